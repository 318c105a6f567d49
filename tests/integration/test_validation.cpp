// BOM, manufacturer and customer-part-number validation through the exported
// interface against the emulator, in classic and direct mode: the wire form,
// the records filled, and replies that do not fit the records.
#include <gtest/gtest.h>

#include <QByteArray>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "mode_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "part_data.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::LogCapture;
using kvr_test::make_part;
using kvr_test::RecordedRequest;

namespace {

// A script answering path once with body.
std::string body_script(const std::string &path, const std::string &body, int status = 200)
{
    // The body travels as base64, so quotes, control bytes or broken JSON in it cannot disturb the
    // script's own JSON. The path is pasted in as it stands and must hold nothing that needs
    // escaping.
    return "{\"path\":\"" + path + "\",\"status\":" + std::to_string(status) + ",\"body_base64\":\"" +
           QByteArray::fromStdString(body).toBase64().toStdString() + "\"}";
}

// A BOM reply of n parts; the first has the given number of matches and
// possible parts.
std::string bom_reply(int n, int matches, int possible)
{
    // For example bom_reply(3, 2, 2) gives P0 the matches K0 and K1 and the possible parts Q0 and
    // Q1, while P1 and P2 get both arrays empty.
    std::string out = "{\"parts\":[";
    for (int i = 0; i < n; ++i) {
        out += std::string(i ? "," : "") + "{\"mpn\":\"P" + std::to_string(i) +
               "\",\"manufacturerValidation\":{\"type\":\"EXACT\",\"matches\":[";
        // The test of i inside the loop condition leaves the array empty for every part but the
        // first; the comma goes before an entry, so none trails the last one.
        for (int m = 0; i == 0 && m < matches; ++m)
            out += std::string(m ? "," : "") + "{\"key\":\"K" + std::to_string(m) + "\",\"value\":\"V\"}";
        out += "]},\"possibleParts\":[";
        for (int k = 0; i == 0 && k < possible; ++k)
            out += std::string(k ? "," : "") + "{\"mpn\":\"Q" + std::to_string(k) + "\"}";
        out += "]}";
    }
    return out + "]}";
}

// Each test runs once in classic and once in direct mode, through the instantiations at the end of
// the file; direct() tells a test which answers to expect.
class ValidationTest : public kvr_test::ModeTest {
protected:
    // Without the query that direct mode adds: the tests append it where they compare a request,
    // and scripts are registered under the bare path.
    std::string bom_path() const
    {
        return direct() ? "/zrmservices/rest/parts/partValidation"
                        : "/zrmservices/rest/parts/bomValidation";
    }

    std::vector<RecordedRequest> seen() { return emu().requests(); }
};

TEST_P(ValidationTest, BomValidationWireFormAndResult)
{
    kvr_part_data_t in[2] = {make_part("MY-1", "SI2302CDS", "VISHAY"),
                             make_part("MY-2", "NOPE-1", "Vishay Intertechnology")};
    kvr_parts_container_t container = {in, 2, nullptr, nullptr, nullptr};
    // The caller provides the result records, one for each part asked; the response only points at
    // them, and its num starts at 0 until the call sets it.
    std::vector<kvr_bom_part_t> out(2);
    kvr_bom_response_t resp = {out.data(), 0};
    ASSERT_EQ(0, kvr__wsa_bom_validation(&container, &resp));
    auto rq = seen();
    // Both parts travel in one request. The count is asserted, not just expected, because rq[0] on
    // an empty vector would be undefined.
    ASSERT_EQ(1u, rq.size());
    EXPECT_EQ("POST", rq[0].method);
    EXPECT_EQ(bom_path() + (direct() ? "?accurateOnly=true&validateManufacturers=true" : ""),
              rq[0].path);
    ASSERT_EQ(2, resp.num);
    EXPECT_STREQ("SI2302CDS", out[0].partData.mpn);
    EXPECT_STREQ("VISH", out[0].partData.zrmMcode);
    EXPECT_STREQ("MY-1", out[0].partData.cpn);
    EXPECT_STREQ("SOT23-3", out[0].partData.cadPackage);
    EXPECT_EQ(2.9, out[0].partData.bodyX);
    EXPECT_EQ(3, out[0].partData.leadCount);
    EXPECT_EQ(1, out[0].matchType);
    EXPECT_STREQ("EXACT", out[0].manufacturerValidation.type);
    ASSERT_EQ(1, out[0].manufacturerValidation.matchesNum);
    EXPECT_STREQ("VISH", out[0].manufacturerValidation.matches[0].key);
    ASSERT_EQ(1, out[0].possiblePartsNum);
    EXPECT_TRUE(out[0].possibleParts[0].recommended);
    EXPECT_STREQ("SOT23-3", out[0].possibleParts[0].zrmPkg);
    // The part match and the manufacturer match are separate results: NOPE-1 is not found, yet its
    // manufacturer still validates.
    EXPECT_EQ(0, out[1].matchType);
    EXPECT_STREQ("EXACT", out[1].manufacturerValidation.type);  // through the alias
}

TEST_P(ValidationTest, CustomerNameComesFirstInTheQuery)
{
    // The space and the ampersand must be escaped, giving Lab%20A%26B; a bare ampersand would end
    // the value and start another parameter.
    hesk_stub__cfg_set("current_data_context", "Lab A&B");
    kvr_part_data_t in = make_part("", "SI2302CDS", "VISHAY");
    kvr_parts_container_t container = {&in, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    ASSERT_EQ(0, kvr__wsa_bom_validation(&container, &resp));
    auto rq = seen();
    ASSERT_EQ(1u, rq.size());
    // The customer name takes the question mark, so direct mode's own parameters follow with an
    // ampersand here.
    EXPECT_EQ(bom_path() + "?customerName=Lab%20A%26B" +
                  (direct() ? "&accurateOnly=true&validateManufacturers=true" : ""),
              rq[0].path);
    EXPECT_EQ(1, resp.num);
}

TEST_P(ValidationTest, ManufacturerValidation)
{
    // the body carries only parts with a part number and a manufacturer
    kvr_part_data_t in[4] = {make_part("", "X1", "VISHAY"), make_part("", "X2", "BOREALIS"),
                             make_part("", "", "SKIPPED"), make_part("", "X3", "NOBODY")};
    kvr_parts_container_t container = {in, 4, nullptr, nullptr, nullptr};
    kvr_manuf_validation_response_t mv = {};
    ASSERT_EQ(0, kvr__wsa_manufacturer_validation(&container, &mv));
    auto rq = seen();
    ASSERT_EQ(1u, rq.size());
    EXPECT_EQ("/zrmservices/rest/parts/manufacturerValidation", rq[0].path);
    // Four parts go in and three results come out. Results follow the parts sent, not the input
    // array, so after the skipped in[2] the result at index 2 belongs to in[3].
    ASSERT_EQ(3, mv.num);
    EXPECT_STREQ("EXACT", mv.manuf_validations[0].type);
    EXPECT_STREQ("EXTENDED_MATCH", mv.manuf_validations[1].type);
    EXPECT_STREQ("BORS", mv.manuf_validations[1].matches[0].key);
    EXPECT_STREQ("NONE", mv.manuf_validations[2].type);
    EXPECT_EQ(0, mv.manuf_validations[2].matchesNum);
    // Here the call allocates the result array and the caller releases it, unlike BOM validation,
    // which fills the caller's records.
    hesk__mem_free(mv.manuf_validations, 1, __FILE__, __LINE__);
}

TEST_P(ValidationTest, CheckConnectionAsksForADummyValidation)
{
    char *response = nullptr;
    ASSERT_EQ(0, kvr__wsa_check_connection(&response));
    EXPECT_STREQ("5.2.0-April 28 2019-0-|-1.0-5.2.0", response);
    hesk__mem_free(response, 1, __FILE__, __LINE__);
    // Cleared so that the check after the failing call cannot look at the pointer just freed.
    response = nullptr;
    auto rq = seen();
    ASSERT_EQ(1u, rq.size());
    EXPECT_EQ("/zrmservices/rest/parts/manufacturerValidation", rq[0].path);
    EXPECT_NE(std::string::npos, rq[0].body.find("DUMMY_MPN")) << rq[0].body;
    EXPECT_NE(std::string::npos, rq[0].body.find("VISHAY")) << rq[0].body;

    ASSERT_TRUE(emu().script(body_script("/zrmservices/rest/parts/manufacturerValidation", "x", 500)));
    EXPECT_NE(0, kvr__wsa_check_connection(&response));
    EXPECT_STREQ("5.2.0-April 28 2019-0-|-1.0-5.2.0", response);  // the caller's on every path
    hesk__mem_free(response, 1, __FILE__, __LINE__);
}

TEST_P(ValidationTest, PartsByCpn)
{
    // Writable arrays, because the call takes plain char pointers and a string literal does not
    // convert to one in C++.
    char a[] = "CPN-1001", b[] = "CPN-3001";
    char *names[] = {a, b};
    kvr_cpn_response_t r = {};
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn(names, 2, &r));
    // Direct mode reports success without sending a request and leaves no records, so there is
    // nothing to release before returning.
    if (direct()) {
        EXPECT_EQ(0u, seen().size());
        EXPECT_EQ(nullptr, r.parts);
        return;
    }
    auto rq = seen();
    ASSERT_EQ(1u, rq.size());
    EXPECT_EQ("/zrmservices/rest/parts/cpnValidation", rq[0].path);
    ASSERT_EQ(2, r.num);
    EXPECT_STREQ("CPN-1001", r.parts[0].cpn);
    EXPECT_STREQ("CRCW060310K0FKEA", r.parts[0].mpn);
    EXPECT_STREQ("BORS", r.parts[1].zrmMcode);
    hesk__mem_free(r.parts, 1, __FILE__, __LINE__);
}

TEST_P(ValidationTest, CpnsInUse)
{
    // A start value outside the results 0, 1 and 2, so a call that never writes it is noticed.
    int in_use = -1;
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    if (direct()) {
        EXPECT_EQ(0, in_use);
        EXPECT_EQ(0u, seen().size());
        return;
    }
    EXPECT_EQ(1, in_use);
    auto rq = seen();
    // The order matters: the service version is read first and decides whether the in-use question
    // is asked at all.
    ASSERT_EQ(2u, rq.size());
    EXPECT_EQ("/zrmservices/rest/config/server/local/version", rq[0].path);
    EXPECT_EQ("/zrmservices/rest/parts/cpns/inuse", rq[1].path);

    // the service version cannot be read: not asked, value 2
    ASSERT_TRUE(emu().script(body_script("/zrmservices/rest/config/server/local/version", "no", 500)));
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(2, in_use);
    // the exchange fails: 0
    ASSERT_TRUE(emu().script(body_script("/zrmservices/rest/parts/cpns/inuse", "no", 500)));
    // The version script was used up by the call before, so this one gets as far as the in-use
    // request. The status stays 0 even when the exchange fails; the value going from 2 to 0 shows
    // the outcome.
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(0, in_use);
    ASSERT_TRUE(emu().script(body_script("/zrmservices/rest/parts/cpns/inuse", "False")));
    ASSERT_EQ(0, kvr__wsa_get_parts_by_cpn_inuse(&in_use));
    EXPECT_EQ(0, in_use);
}

// The counts are what the caller's records should hold after the call, not what the reply
// contains.
struct BadReplyCase {
    const char *name;
    std::string body;
    bool ok;            // status 0
    int parts;          // resp.num
    int matches;        // of the first part
    int possible;       // of the first part
};

// Excess entries are dropped and the call still succeeds: 5 parts for 2 asked leave 2, 11 matches
// leave 10, 101 possible parts leave 100. A reply that cannot be parsed fails as a whole.
std::vector<BadReplyCase> bad_reply_cases()
{
    // The brackets balance, so it is the depth of 2000 arrays and not the syntax that makes this
    // reply fail.
    std::string deep = "{\"parts\":[";
    for (int i = 0; i < 2000; ++i) deep += "[";
    for (int i = 0; i < 2000; ++i) deep += "]";
    deep += "]}";
    // This reply is 346 bytes long, so the cut at 173 falls just after the complete first part.
    // The zero counts expected for it show that nothing of a half-read reply is handed over.
    const std::string full = bom_reply(3, 2, 2);
    return {
        {"MorePartsThanAsked", bom_reply(5, 1, 1), true, 2, 1, 1},
        {"ElevenMatches", bom_reply(1, 11, 0), true, 1, 10, 0},
        {"HundredAndOnePossibleParts", bom_reply(1, 0, 101), true, 1, 0, 100},
        {"NestedTooDeep", deep, false, 0, 0, 0},
        {"CutOff", full.substr(0, full.size() / 2), false, 0, 0, 0},
    };
}

// Adds no members; the separate suite name needs its own instantiation below, or its test would
// not run.
class BadBomReplyTest : public ValidationTest {};

TEST_P(BadBomReplyTest, BoundedAndTheNextCallWorks)
{
    for (const BadReplyCase &c : bad_reply_cases()) {
        SCOPED_TRACE(c.name);
        // The script answers once, so only the first call of each round meets the bad reply.
        ASSERT_TRUE(emu().script(body_script(bom_path(), c.body)));
        kvr_part_data_t in[2] = {make_part("", "A", "VISHAY"), make_part("", "B", "VISHAY")};
        kvr_parts_container_t container = {in, 2, nullptr, nullptr, nullptr};
        // one element more than the host declares, to see that nothing is written there
        std::unique_ptr<kvr_bom_part_t[]> out(new kvr_bom_part_t[3]());
        // The array is zeroed, and a stray write could leave a 0 as well, hence a mark that no
        // reply here produces.
        out[2].matchType = 4242;
        kvr_bom_response_t resp = {out.get(), 0};
        LogCapture log;
        const int st = kvr__wsa_bom_validation(&container, &resp);
        // Only success or failure is compared, so the exact error status is left open.
        EXPECT_EQ(c.ok, st == 0) << st;
        EXPECT_EQ(c.parts, resp.num);
        EXPECT_EQ(c.matches, out[0].manufacturerValidation.matchesNum);
        EXPECT_EQ(c.possible, out[0].possiblePartsNum);
        EXPECT_EQ(4242, out[2].matchType);
        EXPECT_STREQ("", out[2].partData.mpn);
        // An error line is demanded only when the call fails; cutting a reply down to size need
        // not log one.
        if (!c.ok) {
            EXPECT_GE(log.count_level("ERROR"), 1) << log.text();
        }

        // Same parts and same records, still filled from the bad reply: both parts must come back,
        // so neither the failure nor the leftovers affect the next call.
        kvr_bom_response_t again = {out.get(), 0};
        EXPECT_EQ(0, kvr__wsa_bom_validation(&container, &again));
        EXPECT_EQ(2, again.num);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ValidationTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             // The returned text ends the test's name, as in
                             // Modes/ValidationTest.CpnsInUse/Classic, in place of a bare index.
                             return i.param ? "Direct" : "Classic";
                         });
INSTANTIATE_TEST_SUITE_P(Modes, BadBomReplyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return i.param ? "Direct" : "Classic";
                         });

}  // namespace
