// BOM, manufacturer and customer-part-number validation on the tenant road:
// the records handed to the proxy library and the conversion of its results,
// including results whose counts do not match their arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clean_state.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/wsa/wsa_validation.h"
#include "part_data.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "webservices_hesk.h"

using kvr_test::LogCapture;
using kvr_test::make_part;

namespace {

// A result part array of n elements from the base library's allocator (the
// conversion releases it).
kvr_tenant_result_part_t *result_parts(int n)
{
    // The block has to come from hesk__mem_calloc because the conversion frees it through the same
    // library; memory from new or the C heap would not match. The tests set only the counts and
    // texts they need and rely on the rest of each record starting as zero.
    return (kvr_tenant_result_part_t *)hesk__mem_calloc((size_t)n, sizeof(kvr_tenant_result_part_t),
                                                        1, __FILE__, __LINE__);
}

class TenantValidationTest : public kvr_test::TenantFixture {
protected:
    // The login answer is status 0 without rows. The last argument 0 puts no limit on how often it
    // is given, so every operation of a test can log in. FailedLoginEndsEveryOperation later
    // replaces this answer with its own.
    void script_proxy() override { webservices_stub__script("login", 0, nullptr, 0); }
};

// Follows two parts through the whole operation: the host's container becomes raw records, the
// proxy stub writes them to its call record, and the scripted rows come back through the
// conversion into the caller's array. The call record checks the way out and the fields of out
// check the way back.
TEST_F(TenantValidationTest, BomRecordsAndResult)
{
    // The customer=ACME expected in the call record comes from this setting; the operation itself
    // takes no customer argument.
    hesk_stub__cfg_set("current_data_context", "ACME");
    kvr_part_data_t in[2] = {make_part("C1", "P1", "Maker Inc", "MK"), make_part("C2", "P2", "Other")};
    // The two values tell truncation apart from other conversions: 2.9 must arrive as 2, where
    // rounding gives 3, and -1.7 must arrive as -1, where rounding or flooring gives -2.
    in[0].bodyX = 2.9;
    in[1].bodyX = -1.7;
    kvr_parts_container_t container = {in, 2, nullptr, nullptr, nullptr};
    // Columns of a row: cpn, mpn, manufacturer, mcode, match type, validated manufacturer,
    // validation type, matches, candidates. Matches are key=value pairs split by semicolons. A
    // candidate lists mpn, mcode, package, reason, location, status and recommended, so
    // P1B,MK,SOIC8,5,1,0,0 gives reason 5, location 1, status 0 and not recommended. The second
    // row leaves both lists empty and must yield counts of 0.
    webservices_stub__script(
        "bom_validation", 0,
        "C1|P1|Maker Inc|MK|3|Maker Inc|exact|MK=Maker Inc;MK2=Maker Two|P1,MK,SOIC8,4,2,1,1;P1B,MK,SOIC8,5,1,0,0\n"
        "C2|P2|Other||0|Other|none||",
        0);
    // The response carries a pointer and a count but no capacity, so the caller sizes the array
    // after the container: one entry for each of the two parts.
    std::vector<kvr_bom_part_t> out(2);
    kvr_bom_response_t resp = {out.data(), 0};
    ASSERT_EQ(0, kvr__wsa_bom_validation(&container, &resp));
    const std::string calls = webservices_stub__calls();
    // The record is searched in two pieces because the raw_version value between them is not fixed
    // by this test.
    EXPECT_NE(std::string::npos,
              calls.find("bom_validation num=2 customer=ACME raw_version=") )
        << calls;
    // dimensions truncated toward zero
    EXPECT_NE(std::string::npos, calls.find("part0=C1|P1|Maker Inc|MK|2 part1=C2|P2|Other||-1"))
        << calls;

    ASSERT_EQ(2, resp.num);
    const kvr_bom_part_t &a = out[0];
    EXPECT_STREQ("C1", a.partData.cpn);
    EXPECT_STREQ("P1", a.partData.mpn);
    EXPECT_STREQ("Maker Inc", a.partData.manufacturer);
    EXPECT_STREQ("MK", a.partData.zrmMcode);
    EXPECT_EQ(3, a.matchType);
    // The manufacturer operation turns the same word into EXACT, see ManufacturerTypesAreMapped;
    // code that reads both results must not compare the two type texts directly.
    EXPECT_STREQ("exact", a.manufacturerValidation.type);  // not mapped on this road
    ASSERT_EQ(2, a.manufacturerValidation.matchesNum);
    EXPECT_STREQ("MK2", a.manufacturerValidation.matches[1].key);
    EXPECT_STREQ("Maker Two", a.manufacturerValidation.matches[1].value);
    ASSERT_EQ(2, a.possiblePartsNum);
    EXPECT_STREQ("P1B", a.possibleParts[1].mpn);
    EXPECT_STREQ("MK", a.possibleParts[1].zrmMcode);
    EXPECT_STREQ("SOIC8", a.possibleParts[1].zrmPkg);
    EXPECT_EQ(5, a.possibleParts[1].reason);
    EXPECT_EQ(1, a.possibleParts[1].location);
    EXPECT_EQ(0, a.possibleParts[1].status);
    EXPECT_TRUE(a.possibleParts[0].recommended);
    EXPECT_FALSE(a.possibleParts[1].recommended);
    EXPECT_STREQ("none", out[1].manufacturerValidation.type);
    EXPECT_EQ(0, out[1].possiblePartsNum);
    // The results went into the caller's own array, so nothing is left for the caller to free. Raw
    // records, option records and the proxy's result array must all be gone by now.
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// A container with a count of 0 is an error here, unlike a missing container, which counts as
// nothing to do and returns 0. Both operations stop before the proxy is called, and the status is
// KVR_WSA_NOMEM although no allocation failed.
TEST_F(TenantValidationTest, EmptyContainersAreRefused)
{
    kvr_part_data_t p = make_part("C", "P", "M");
    // The part pointer is valid, so the refusal can rest only on the count.
    kvr_parts_container_t empty = {&p, 0, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    kvr_manuf_validation_response_t mv = {};
    LogCapture log;
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_bom_validation(&empty, &resp));
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_manufacturer_validation(&empty, &mv));
    // One line for each of the two refused calls; a second message from a deeper layer would raise
    // the count and fail here.
    EXPECT_EQ(2, log.count_level("INTERNAL"));
    EXPECT_TRUE(log.contains("INTERNAL: (num > 0) at "));
    EXPECT_EQ(0, webservices_stub__call_count("bom_validation"));
    EXPECT_EQ(0, webservices_stub__call_count("manuf_validation"));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// The proxy's status has to reach the caller unchanged. The two operations get different numbers,
// 5150 and 5151, so that a status left over from the first cannot pass for the second. The records
// built for the call are released on this path too, and the outputs stay empty.
TEST_F(TenantValidationTest, ProxyFailurePassesThroughAndReleasesTheRecords)
{
    kvr_part_data_t p = make_part("C", "P", "M");
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    webservices_stub__script("bom_validation", 5150, nullptr, 0);
    EXPECT_EQ(5150, kvr__wsa_bom_validation(&container, &resp));
    EXPECT_EQ(0, resp.num);
    kvr_manuf_validation_response_t mv = {};
    webservices_stub__script("manuf_validation", 5151, nullptr, 0);
    EXPECT_EQ(5151, kvr__wsa_manufacturer_validation(&container, &mv));
    EXPECT_EQ(nullptr, mv.manuf_validations);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Lets the first, second, third and later allocations fail in turn and checks after each round
// that both operations released what they had built up to that point. Once n exceeds the number of
// allocations an operation makes, it simply succeeds, so a round may end either way.
TEST_F(TenantValidationTest, AllocationFailuresReleaseWhatTheCallMade)
{
    kvr_part_data_t p[2] = {make_part("C", "P", "M"), make_part("D", "Q", "N")};
    kvr_parts_container_t container = {p, 2, nullptr, nullptr, nullptr};
    // Both scripts carry the limit 0, so one setup serves all 39 rounds.
    webservices_stub__script("bom_validation", 0, "C|P|M||0|M|none||", 0);
    webservices_stub__script("manuf_validation", 0, "M|exact|\nN|none|", 0);
    int failures = 0;
    for (int n = 1; n < 40; ++n) {
        kvr_bom_part_t out[2] = {};
        kvr_bom_response_t resp = {out, 0};
        kvr_manuf_validation_response_t mv = {};
        hesk_stub__fail_alloc_at(n);
        const int a = kvr__wsa_bom_validation(&container, &resp);
        // Armed again because the count starts afresh with each call of this function; without it
        // the second operation would run with whatever the first one left of the countdown.
        hesk_stub__fail_alloc_at(n);
        const int b = kvr__wsa_manufacturer_validation(&container, &mv);
        hesk_stub__fail_alloc_at(0);
        if (a != 0 || b != 0) ++failures;
        // The BOM results lie in the array on the stack, so the manufacturer array is the only
        // block a successful round leaves to the caller. It has to go before the live count is
        // compared.
        hesk__mem_free(mv.manuf_validations, 1, __FILE__, __LINE__);
        EXPECT_EQ(live, hesk_stub__live_allocations()) << "allocation " << n;
    }
    // Guards the loop against passing for the wrong reason: if no injected failure ever reached an
    // operation, the leak checks above would prove nothing about the error paths.
    EXPECT_GT(failures, 0);
}

// Only two words of the proxy are translated: extended becomes EXTENDED_MATCH and exact becomes
// EXACT. Everything else tried here, including EXACT in capitals and the unknown word other, ends
// as NONE.
TEST_F(TenantValidationTest, ManufacturerTypesAreMapped)
{
    kvr_part_data_t p[4] = {make_part("", "", "A"), make_part("", "", "B"), make_part("", "", "C"),
                            make_part("", "", "D")};
    kvr_parts_container_t container = {p, 4, nullptr, nullptr, nullptr};
    webservices_stub__script("manuf_validation", 0,
                             "A|extended|A1=Alpha;A2=Alpha Two\nB|EXACT|\nC|exact|C=Ce\nD|other|", 0);
    kvr_manuf_validation_response_t mv = {};
    ASSERT_EQ(0, kvr__wsa_manufacturer_validation(&container, &mv));
    ASSERT_EQ(4, mv.num);
    // The array is allocated to the number of entries, so capacity and count agree after a
    // success.
    EXPECT_EQ(4, mv.capacity);
    EXPECT_STREQ("EXTENDED_MATCH", mv.manuf_validations[0].type);
    EXPECT_STREQ("NONE", mv.manuf_validations[1].type);  // letter case counts
    EXPECT_STREQ("EXACT", mv.manuf_validations[2].type);
    EXPECT_STREQ("NONE", mv.manuf_validations[3].type);
    EXPECT_EQ(2, mv.manuf_validations[0].matchesNum);
    EXPECT_STREQ("Alpha Two", mv.manuf_validations[0].matches[1].value);
    EXPECT_STREQ("A", mv.manuf_validations[0].manufacturer);
    // The caller owns the array after a success. One free brings the live count back, which shows
    // that the matches lie inside the entries and are not blocks of their own.
    hesk__mem_free(mv.manuf_validations, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Each absent argument of the BOM records is named; nothing is allocated.
TEST_F(TenantValidationTest, BomPartsNameTheAbsentArgument)
{
    kvr_part_data_t p = make_part("C", "M", "F");
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    kvr_raw_part_t *raw = nullptr;
    kvr_part_opt_t *opt = nullptr;
    // Each row leaves out one argument and keeps the other two valid, so the logged condition can
    // be traced to exactly that argument. The conditions compare the address with 1000, which
    // refuses very small addresses as well as null.
    const struct {
        const kvr_parts_container_t *parts;
        kvr_raw_part_t **raw;
        kvr_part_opt_t **opt;
        const char *condition;
    } rows[] = {
        {nullptr, &raw, &opt, "((ullong)(partsData) > 1000)"},
        {&container, nullptr, &opt, "((ullong)(partsRawData_p) > 1000)"},
        {&container, &raw, nullptr, "((ullong)(partsOptData_p) > 1000)"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.condition);
        // A capture for each row keeps the count of INTERNAL lines below to that row alone.
        LogCapture log;
        EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_tenant_bom_parts(row.parts, row.raw, row.opt));
        EXPECT_TRUE(log.contains(kvr_test::internal_line(row.condition))) << log.text();
        EXPECT_EQ(1, log.count_level("INTERNAL"));
    }
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// A host name filling its whole field reaches the proxy cut to 512 characters.
TEST_F(TenantValidationTest, ManufacturerNameOfAFullFieldIsCut)
{
    kvr_part_data_t p = make_part("", "", "");
    memset(p.manufacturer, 'F', sizeof p.manufacturer);  // without a terminator
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    webservices_stub__script("manuf_validation", 0, "F|exact|", 0);
    kvr_manuf_validation_response_t mv = {};
    LogCapture log;
    // The cut is logged but is not an error; the operation goes on with the shortened name.
    ASSERT_EQ(0, kvr__wsa_manufacturer_validation(&container, &mv));
    const std::string calls = webservices_stub__calls();
    // The line break at the end of the sought text fixes where the name stops: with 513 characters
    // sent, the 512th F would be followed by another F and the search would fail.
    EXPECT_NE(std::string::npos, calls.find(" name0=" + std::string(512, 'F') + "\n")) << calls;
    // The message quotes the check as it is written in the library, variable names included, so
    // renaming one of them there also means changing this text.
    EXPECT_TRUE(log.contains("INTERNAL: (((zrm_rqst->partsData->parts[i].manufacturer)?(int)strlen("
                             "zrm_rqst->partsData->parts[i].manufacturer):0) <= (512)) at "))
        << log.text();
    EXPECT_EQ(1, log.count_level("INTERNAL"));
    hesk__mem_free(mv.manuf_validations, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// A success without any entry counts as a failure for manufacturers, while
// kvr__wsa_get_parts_by_cpn accepts the same situation with status 0, see PartsByCpn. The caller's
// record must stay as it was, with no array and both counts at 0.
TEST_F(TenantValidationTest, ManufacturerResultOfNoEntriesIsRefused)
{
    kvr_part_data_t p = make_part("", "", "A");
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    webservices_stub__script("manuf_validation", 0, nullptr, 0);
    kvr_manuf_validation_response_t mv = {};
    LogCapture log;
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_manufacturer_validation(&container, &mv));
    EXPECT_TRUE(log.contains("INTERNAL: (resp->num > 0) at ")) << log.text();
    EXPECT_EQ(nullptr, mv.manuf_validations);
    EXPECT_EQ(0, mv.num);
    EXPECT_EQ(0, mv.capacity);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- results whose counts do not match their arrays ------------------------------------

TEST_F(TenantValidationTest, BomResultIsBoundedByTheHostArray)
{
    // The proxy reports three parts while the conversion is told below that the host has room for
    // two.
    kvr_tenant_bom_result_t result = {result_parts(3), 3};
    for (int i = 0; i < 3; ++i) snprintf(result.parts[i].partData.mpn, 65, "P%d", i);
    // One entry more than the conversion may use, so that a write past the limit lands in memory
    // the test owns and can inspect.
    std::vector<kvr_bom_part_t> out(3);
    // A recognisable value that the conversion would overwrite if it touched the third entry.
    out[2].matchType = 4242;  // beyond the host's array of two
    kvr_bom_response_t resp = {out.data(), 0};
    LogCapture log;
    ASSERT_EQ(0, kvr_wsa_tenant_bom_result(&result, &resp, 2));
    EXPECT_EQ(2, resp.num);
    EXPECT_STREQ("P1", out[1].partData.mpn);
    EXPECT_STREQ("", out[2].partData.mpn);
    EXPECT_EQ(4242, out[2].matchType);
    EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
    // The conversion takes over the proxy's array, including the part it could not deliver, frees
    // it and clears the pointer, so the caller must neither use nor free it afterwards.
    EXPECT_EQ(nullptr, result.parts);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// The first three numbers are the counts a proxy result claims; the want_ numbers are the counts
// the host must see. They differ whenever a claim does not fit the fixed arrays of a record, which
// hold 10 matches and 100 candidates.
struct CountCase {
    const char *name;
    int parts;
    int matches;
    int candidates;
    int want_parts;
    int want_matches;
    int want_candidates;
};

// The rows walk around the limits: 10 and 100 pass unchanged, 11 becomes 10, 101 becomes 100, and
// 1 << 30, which is 1073741824, is held to the same limits. Negative counts become 0. With a
// negative number of parts no part is converted at all, so its valid counts of 1 and 1 also come
// out as 0.
const CountCase kCountCases[] = {
    {"Fits", 1, 10, 100, 1, 10, 100},
    {"TooManyMatches", 1, 11, 0, 1, 10, 0},
    {"TooManyCandidates", 1, 0, 101, 1, 0, 100},
    {"HugeCounts", 1, 1 << 30, 1 << 30, 1, 10, 100},
    {"NegativeCounts", 1, -5, -1, 1, 0, 0},
    {"NegativeParts", -3, 1, 1, 0, 0, 0},
};

// The parameter interface is added on its own because the fixture already derives from the test
// base class; TestWithParam would bring in that base a second time.
class BomCountTest : public TenantValidationTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(BomCountTest, CountsAreTheEntriesWritten)
{
    const CountCase &c = GetParam();
    // The array really has one element in each case, even where the count says -3, and the
    // conversion has to free it in that case too.
    kvr_tenant_bom_result_t result = {result_parts(1), c.parts};
    result.parts[0].vendorValidation.matchesNum = c.matches;
    result.parts[0].candidatesNum = c.candidates;
    // All slots get a text whatever the claimed count is, so a text found in the output shows
    // which slot was copied.
    for (int m = 0; m < 10; ++m) snprintf(result.parts[0].vendorValidation.matches[m].key, 65, "K%d", m);
    for (int k = 0; k < 100; ++k) snprintf(result.parts[0].candidates[k].mpn, 65, "C%d", k);
    // The trailing parentheses zero the entries. The NegativeParts case depends on it: nothing is
    // written there, and the counts read back below must still be 0.
    std::unique_ptr<kvr_bom_part_t[]> out(new kvr_bom_part_t[2]());
    kvr_bom_response_t resp = {out.get(), 0};
    ASSERT_EQ(0, kvr_wsa_tenant_bom_result(&result, &resp, 1));
    EXPECT_EQ(c.want_parts, resp.num);
    EXPECT_EQ(c.want_matches, out[0].manufacturerValidation.matchesNum);
    EXPECT_EQ(c.want_candidates, out[0].possiblePartsNum);
    // The text of the last slot shows that the limit keeps the 100th entry instead of stopping one
    // short.
    if (c.want_candidates == 100) {
        EXPECT_STREQ("C99", out[0].possibleParts[99].mpn);
    }
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// The case name becomes part of the test name, so it must be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Counts, BomCountTest, ::testing::ValuesIn(kCountCases),
                         [](const ::testing::TestParamInfo<CountCase> &i) { return i.param.name; });

// Every text of a proxy record may fill its field without a terminator.
TEST_F(TenantValidationTest, FullFieldsWithoutTerminatorAreReadBounded)
{
    // Filled fields leave no zero byte at their end, so an unbounded strlen or strcpy would run on
    // into the next field. The host's texts must still end properly, cut to the room they have.
    kvr_tenant_bom_result_t result = {result_parts(1), 1};
    kvr_tenant_result_part_t &part = result.parts[0];
    memset(part.partData.cpn, 'C', sizeof part.partData.cpn);
    memset(part.partData.mpn, 'M', sizeof part.partData.mpn);
    memset(part.partData.manufacturer, 'F', sizeof part.partData.manufacturer);
    memset(part.partData.mcode, 'D', sizeof part.partData.mcode);
    memset(part.vendorValidation.manufacturer, 'V', sizeof part.vendorValidation.manufacturer);
    memset(part.vendorValidation.type, 'T', sizeof part.vendorValidation.type);
    part.vendorValidation.matchesNum = 1;
    memset(part.vendorValidation.matches[0].key, 'K', sizeof part.vendorValidation.matches[0].key);
    memset(part.vendorValidation.matches[0].value, 'W', sizeof part.vendorValidation.matches[0].value);
    part.candidatesNum = 1;
    memset(part.candidates[0].mpn, 'P', sizeof part.candidates[0].mpn);
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    LogCapture log;
    ASSERT_EQ(0, kvr_wsa_tenant_bom_result(&result, &resp, 1));
    EXPECT_EQ(std::string(64, 'C'), out.partData.cpn);
    EXPECT_EQ(std::string(64, 'M'), out.partData.mpn);
    EXPECT_EQ(std::string(512, 'F'), out.partData.manufacturer);
    EXPECT_EQ(std::string(64, 'D'), out.partData.zrmMcode);
    EXPECT_EQ(std::string(512, 'V'), out.manufacturerValidation.manufacturer);
    EXPECT_EQ(std::string(64, 'T'), out.manufacturerValidation.type);
    EXPECT_EQ(std::string(64, 'K'), out.manufacturerValidation.matches[0].key);
    EXPECT_EQ(std::string(130, 'W'), out.manufacturerValidation.matches[0].value);  // fits
    EXPECT_EQ(std::string(64, 'P'), out.possibleParts[0].mpn);
    EXPECT_TRUE(log.contains("INTERNAL: (((part.partData.mpn)?(int)strlen(part.partData.mpn):0) <= "
                             "(sizeof(bomPart->partData.mpn)-1)) at "))
        << log.text();
    // Nine fields were filled. The match value fits its host field with all 130 characters and
    // logs nothing; each of the other eight is cut and logs one line.
    EXPECT_EQ(8, log.count_level("INTERNAL"));

    kvr_tenant_manuf_result_t mres = {(kvr_vendor_validation_t *)hesk__mem_calloc(
                                          1, sizeof(kvr_vendor_validation_t), 1, __FILE__, __LINE__),
                                      1};
    memset(mres.vendorData[0].manufacturer, 'V', sizeof mres.vendorData[0].manufacturer);
    // A type made only of the letter e matches neither known word, so it is mapped to NONE and not
    // copied.
    memset(mres.vendorData[0].type, 'e', sizeof mres.vendorData[0].type);
    // The count exceeds the 10 matches a record holds and must come out as 10, the same limit as
    // on the BOM side.
    mres.vendorData[0].matchesNum = 12;
    kvr_manuf_validation_response_t mv = {};
    ASSERT_EQ(0, kvr_wsa_tenant_manuf_result(&mres, &mv));
    ASSERT_EQ(1, mv.num);
    EXPECT_EQ(std::string(512, 'V'), mv.manuf_validations[0].manufacturer);
    EXPECT_STREQ("NONE", mv.manuf_validations[0].type);
    EXPECT_EQ(10, mv.manuf_validations[0].matchesNum);
    hesk__mem_free(mv.manuf_validations, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Covers both ways a manufacturer result can be unusable, and then a failure inside the
// conversion. In each case the caller's record stays empty and the proxy's array, where there is
// one, is released.
TEST_F(TenantValidationTest, ManufacturerResultCountsAreChecked)
{
    // no entries, a negative count, and a count without an array are refused
    const struct {
        // The count is tested before the array: with -4 and no array the message names the count,
        // and only a positive count such as 3 gets as far as the check of the pointer.
        int num;
        bool array;
        const char *log;
    } refused[] = {
        {0, false, "INTERNAL: (resp->num > 0) at "},
        {0, true, "INTERNAL: (resp->num > 0) at "},
        {-4, false, "INTERNAL: (resp->num > 0) at "},
        {3, false, "INTERNAL: (((ullong)(result->vendorData) > 1000)) at "},
    };
    // Shared by all rows and by the allocation case below, so anything a refused call wrote into
    // it would still show up later.
    kvr_manuf_validation_response_t mv = {};
    for (const auto &row : refused) {
        SCOPED_TRACE(row.num);
        kvr_tenant_manuf_result_t result = {
            row.array ? (kvr_vendor_validation_t *)hesk__mem_calloc(1, sizeof(kvr_vendor_validation_t),
                                                                    1, __FILE__, __LINE__)
                      : nullptr,
            row.num};
        LogCapture log;
        EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_tenant_manuf_result(&result, &mv));
        EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
        EXPECT_TRUE(log.contains(row.log)) << log.text();
        EXPECT_EQ(nullptr, mv.manuf_validations);
        EXPECT_EQ(0, mv.num);
        EXPECT_EQ(0, mv.capacity);
        EXPECT_EQ(live, hesk_stub__live_allocations());
    }

    // counts are set only once the array exists
    kvr_tenant_manuf_result_t two = {(kvr_vendor_validation_t *)hesk__mem_calloc(
                                         2, sizeof(kvr_vendor_validation_t), 1, __FILE__, __LINE__),
                                     2};
    // Armed only after the input array exists; set earlier, the failure would hit that allocation
    // of the test and never reach the conversion.
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(KVR_WSA_NOMEM, kvr_wsa_tenant_manuf_result(&two, &mv));
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(nullptr, mv.manuf_validations);
    EXPECT_EQ(0, mv.num);
    EXPECT_EQ(0, mv.capacity);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Runs through the outcomes of the lookup in turn: a result, a success without a result, a missing
// response record and a failing proxy. The last three leave nothing to release.
TEST_F(TenantValidationTest, PartsByCpn)
{
    char cpn1[] = "CPN-1", cpn2[] = "CPN-2";
    char *names[] = {cpn1, cpn2};
    std::string long_id(70, 'I');
    // The joined string is a temporary that ends with this statement, so the test relies on the
    // stub keeping its own copy of the rows. The 70 characters of the second mcode must come back
    // as 64.
    webservices_stub__script("get_parts_by_cpn", 0, ("CPN-1|P1|MK\nCPN-2|P2|" + long_id).c_str(), 0);
    kvr_cpn_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn(names, 2, &r));
    ASSERT_EQ(2, r.num);
    EXPECT_EQ(2, r.capacity);
    EXPECT_STREQ("CPN-1", r.parts[0].cpn);
    EXPECT_STREQ("P1", r.parts[0].mpn);
    EXPECT_STREQ("MK", r.parts[0].zrmMcode);
    EXPECT_EQ(std::string(64, 'I'), r.parts[1].zrmMcode);
    EXPECT_NE(std::string::npos,
              std::string(webservices_stub__calls()).find("get_parts_by_cpn count=2 name0=CPN-1 name1=CPN-2"));
    hesk__mem_free(r.parts, 1, __FILE__, __LINE__);

    // no result: untouched
    webservices_stub__script("get_parts_by_cpn", 0, nullptr, 0);
    // The count 5 and the capacity 6 are markers. A success without rows must leave the record
    // alone, so callers have to initialise it before the call.
    kvr_cpn_response_t untouched = {nullptr, 5, 6};
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn(names, 1, &untouched));
    EXPECT_EQ(5, untouched.num);
    // A missing response is refused here, whereas the two validation operations return 0 for it.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_parts_by_cpn(names, 1, nullptr));
    webservices_stub__script("get_parts_by_cpn", 77, nullptr, 0);
    EXPECT_EQ(77, kvr__wsa_get_parts_by_cpn(names, 1, &untouched));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantValidationTest, CpnsInUseComeFromTheProxy)
{
    int in_use = -1;
    webservices_stub__script("get_parts_by_cpn_inuse", 0, "1", 0);
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(1, in_use);
    // The stub leaves its output alone when it fails, so the 0 expected below is written by the
    // library: after a failure the caller reads 0 and not the 1 of the call before.
    webservices_stub__script("get_parts_by_cpn_inuse", 9, nullptr, 0);
    EXPECT_EQ(9, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(0, in_use);
}

// The login status becomes the status of the operation, checked here with the BOM validation,
// whose proxy call must not happen at all.
TEST_F(TenantValidationTest, FailedLoginEndsEveryOperation)
{
    webservices_stub__script("login", 4711, nullptr, 0);
    kvr_part_data_t p = make_part("C", "P", "M");
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    EXPECT_EQ(4711, kvr__wsa_bom_validation(&container, &resp));
    EXPECT_EQ(0, webservices_stub__call_count("bom_validation"));
}

// ---- arguments and the offline and direct short cuts ---------------------------------------

class ValidationArguments : public kvr_test::CleanTest {};

// The steps build on each other: missing arguments first, then offline, then online with a direct
// connection, and last the SOAP protocol on top of it. The final count of 0 covers them all, so no
// step may reach the proxy.
TEST_F(ValidationArguments, MissingRecordsAndOfflineShortCuts)
{
    LogCapture log;
    kvr_part_data_t p = make_part("C", "P", "M");
    kvr_parts_container_t container = {&p, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    kvr_manuf_validation_response_t mv = {};
    // a missing container or record: nothing done
    EXPECT_EQ(0, kvr__wsa_bom_validation(nullptr, &resp));
    EXPECT_EQ(0, kvr__wsa_bom_validation(&container, nullptr));
    EXPECT_EQ(0, kvr__wsa_manufacturer_validation(nullptr, &mv));
    EXPECT_EQ(0, kvr__wsa_manufacturer_validation(&container, nullptr));
    // parts to validate but no array to write them into
    kvr_bom_response_t no_array = {nullptr, 0};
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_bom_validation(&container, &no_array));

    char cpn[] = "C1";
    char *names[] = {cpn};
    kvr_cpn_response_t cr = {};
    kvr__wsa_set_zrm_offline(1);
    // size 0 is refused even offline
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_parts_by_cpn(names, 0, &cr));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_parts_by_cpn(nullptr, 1, &cr));
    EXPECT_TRUE(log.contains("INTERNAL: (((ullong)(names_list) > 1000) && size > 0) at "));
    // With valid arguments the offline lookup succeeds without a result. The two refusals above
    // show that the argument check comes before the offline short cut.
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn(names, 1, &cr));
    EXPECT_EQ(0, kvr__wsa_bom_validation(&container, &resp));
    EXPECT_EQ(0, resp.num);
    EXPECT_EQ(0, kvr__wsa_manufacturer_validation(&container, &mv));
    EXPECT_EQ(nullptr, mv.manuf_validations);
    int in_use = -1;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_parts_by_cpn_inuse(nullptr));
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(2, in_use);  // classic mode, offline

    kvr__wsa_set_zrm_offline(0);
    // With a direct connection the lookup returns 0 without a result, and the in-use question is
    // answered with 0 where it was 2 offline.
    gruvo_connection = 1;
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn(names, 1, &cr));
    EXPECT_EQ(nullptr, cr.parts);
    EXPECT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(0, in_use);
    // direct mode with the SOAP protocol: the road of this build is missing
    soap_protocol = 1;
    EXPECT_EQ(KVR_WSA_NO_SOAP_DIRECT, kvr__wsa_bom_validation(&container, &resp));
    // A null name asks for the total over all operations, login included.
    EXPECT_EQ(0, webservices_stub__call_count(nullptr));
}

class ValidationUrl : public kvr_test::CleanTest {};

// The function replaces r.url by a longer string with two parameters added. They start with a
// question mark if the URL has no query yet and with an ampersand if it has one, as the two cases
// show.
TEST_F(ValidationUrl, DirectModeParameters)
{
    struct {
        const char *url;
        const char *want;
    } const cases[] = {
        {"https://h:443/zrmservices/rest/parts/partValidation",
         "https://h:443/zrmservices/rest/parts/partValidation?accurateOnly=true&validateManufacturers=true"},
        {"https://h:443/zrmservices/rest/parts/partValidation?customerName=ACME",
         "https://h:443/zrmservices/rest/parts/partValidation?customerName=ACME&accurateOnly=true&"
         "validateManufacturers=true"},
    };
    for (const auto &c : cases) {
        kvr_zrm_rqst_t r = {};
        // The URL must be a heap string from this allocator because the function exchanges it;
        // whichever string is there afterwards belongs to the caller and is freed below.
        r.url = (char *)KVR_STRDUP(c.url);
        ASSERT_EQ(0, kvr_wsa_direct_validation_url(&r));
        EXPECT_STREQ(c.want, r.url);
        KVR_FREE(r.url);
    }
    // a URL longer than the buffer is logged and cut at 1400 characters
    LogCapture log;
    kvr_zrm_rqst_t r = {};
    r.url = (char *)KVR_STRDUP(std::string(1500, 'u').c_str());
    ASSERT_EQ(0, kvr_wsa_direct_validation_url(&r));
    // The 1500 characters already exceed the limit, so the result holds the first 1400 of them and
    // no parameters, and the status is still 0.
    EXPECT_EQ(std::string(1400, 'u'), r.url);
    EXPECT_TRUE(log.contains(
        "INTERNAL: (((zrm_rqst.url)?(int)strlen(zrm_rqst.url):0) <= (sizeof(info_str)-1)) at "));
    KVR_FREE(r.url);
    r.url = (char *)KVR_STRDUP("https://h/x");
    // Set after the URL was copied, so that the failure hits the copy made inside the function.
    // The old URL must then stay in place, neither freed nor changed, because the caller still
    // owns it.
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(KVR_COPY_FAILED, kvr_wsa_direct_validation_url(&r));
    hesk_stub__fail_alloc_at(0);
    EXPECT_STREQ("https://h/x", r.url);
    KVR_FREE(r.url);
}

}  // namespace
