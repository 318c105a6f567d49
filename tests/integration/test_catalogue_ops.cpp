// Manufacturers list, customer ids, manufacturer aliases and temporary parts
// through the exported interface against the emulator, in classic and direct
// mode: the wire form, the results and the state the emulator keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "mode_fixture.h"
#include "part_data.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::EmulatorOptions;
using kvr_test::LogCapture;
using kvr_test::RecordedRequest;

namespace {

// The id the emulator's customer search gives for "HELIX MEDICAL"; kOrion is the one for "ORION
// AVIONICS".
const char kHelix[] = "QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO";
const char kOrion[] = "IJFE05CB4V4N57L12BQK543J14EPX71Y";
const char kAliasesPath[] = "/zrmservices/rest/manufacturers/aliases";
const char kCustomerSearch[] = "/zrmservices/rest/manufacturers/aliases/customers/search";

// Copies the texts, so the caller can free the library's list before comparing. A null list with
// count 0 gives an empty vector.
std::vector<std::string> rows_of(char **rows, int n)
{
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(rows[i] ? rows[i] : "(null)");
    return out;
}

// The emulator is reset for every test: the catalogue's aliases again.
class CatalogueOpsTest : public kvr_test::ModeTest {
protected:
    // "METHOD path" of every request since the last clear.
    std::vector<std::string> seen()
    {
        std::vector<std::string> out;
        for (const RecordedRequest &r : emu().requests()) out.push_back(r.method + " " + r.path);
        return out;
    }
    // Compares the whole "METHOD path" text, query included, so a request for a longer path below
    // the same one is not counted.
    int count_of(const std::string &method_path)
    {
        int n = 0;
        for (const std::string &s : seen()) n += s == method_path;
        return n;
    }
    // Fetches, copies and frees the list, which leaves the live-allocation count as it was. Each
    // call makes requests of its own, so tests that check the traffic clear the record or fetch it
    // beforehand.
    std::vector<std::string> aliases(const char *customer)
    {
        char **rows = nullptr;
        int n = 0;
        EXPECT_EQ(0, kvr__wsa_get_all_manufacturer_aliases(customer, &rows, &n));
        std::vector<std::string> out = rows_of(rows, n);
        hesk__str_list_text_free(rows, n);
        return out;
    }
    // The row of alias name in the list of no customer; "" when absent.
    std::string row_named(const std::string &name)
    {
        // Compares the end of the row with "|" plus the name, so "Parts" does not match a row
        // ending in "|Zeta Parts". The size test comes first because the unsigned subtraction
        // would wrap for a shorter row.
        for (const std::string &r : aliases(nullptr))
            if (r.size() > name.size() && r.compare(r.size() - name.size() - 1, std::string::npos, "|" + name) == 0)
                return r;
        return "";
    }
};

// ---- manufacturers ------------------------------------------------------------------------

TEST_P(CatalogueOpsTest, ManufacturersAreCutToFourFields)
{
    // The rows come back in the order of the reply, each with exactly four fields. The two modes
    // differ in the request, where direct mode adds a format, but not in the result.
    char **rows = nullptr;
    int n = 0;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ((std::vector<std::string>{"VISH|VISHAY|VSH|US", "ACME|ACME PASSIVES|ACM|DE",
                                        "BORS|BOREALIS SEMICONDUCTOR|BOR|FI",
                                        "CORV|CORVID MICRODEVICES|CMD|JP", "DUNM|DUNMORE ELECTRONICS|DUN|GB",
                                        "EAST|EASTGATE COMPONENTS|EGC|TW", "FENW|FENWICK POWER|FWP|US",
                                        "GALC|GALENA CONNECTORS|GAL|MX"}),
              rows_of(rows, n));
    hesk__str_list_text_free(rows, n);
    EXPECT_EQ(std::vector<std::string>{direct()
                                           ? "GET /zrmservices/rest/manufacturers/all?format=short_with_details"
                                           : "GET /zrmservices/rest/manufacturers/all"},
              seen());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// One row has five fields and the other four. The call must not hand out the part of the list it
// could process: the pointer stays null, the count 0 and nothing remains allocated.
TEST_P(CatalogueOpsTest, AnUncuttableRowFailsTheWholeList)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/manufacturers/all",)"
                             R"("body":"[\"A|B|C|D|E\",\"A|B|C|D\"]"})"));
    char **rows = nullptr;
    int n = 0;
    {
        LogCapture log;
        EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_all_manufacturers(&rows, &n));
        EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
    }
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, n);
    EXPECT_EQ(live, hesk_stub__live_allocations());
    // an empty reply is an empty list; the next call works
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/manufacturers/all","body":"[]"})"));
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(nullptr, rows);
    // The scripted empty list served one request, so this call reaches the emulator's own
    // catalogue again and gets its eight rows.
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(8, n);
    hesk__str_list_text_free(rows, n);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- customers ------------------------------------------------------------------------------

TEST_P(CatalogueOpsTest, CustomerIdOverHttp)
{
    char *id = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_customer_id("HELIX MEDICAL", &id));
    // Direct mode reports success without an id and without sending anything, so the rest of the
    // test applies to classic mode.
    if (direct()) {
        EXPECT_EQ(nullptr, id);
        EXPECT_TRUE(seen().empty());
        return;
    }
    EXPECT_STREQ(kHelix, id);
    // The id belongs to the caller, who must free it for the live count at the end to match.
    KVR_FREE(id);
    auto req = emu().requests();
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ(std::string("POST ") + kCustomerSearch, req[0].method + " " + req[0].path);
    EXPECT_EQ("<?xml version = \"1.0\" encoding = \"UTF-8\" standalone = \"yes\"?><filterList "
              "xmlns = \"Quilm.Entities.Boms.PartValidation.PackageFilter\"><filter AttributeCategory = "
              "\"Alias Customer\" AttributeName = \"customer_name\" FilterValue = \"HELIX MEDICAL\" "
              "Predicate = \"equal\"/></filterList>",
              req[0].body);

    // no such customer: no id, none created
    ASSERT_EQ(0, kvr__wsa_get_customer_id("NOBODY", &id));
    EXPECT_EQ(nullptr, id);
    ASSERT_TRUE(emu().script(std::string(R"({"path":")") + kCustomerSearch +
                             R"(","body":"[{\"name\":\"A\",\"guid\":\"FIRST\"},{\"name\":\"B\",\"guid\":\"SECOND\"}]"})"));
    // With two entries in the reply, the id of the first is taken.
    ASSERT_EQ(0, kvr__wsa_get_customer_id("A", &id));
    EXPECT_STREQ("FIRST", id);
    KVR_FREE(id);
    emu().clear_requests();
    // A missing name counts as "no customer" and succeeds without a request, while a missing place
    // for the result is an argument error.
    ASSERT_EQ(0, kvr__wsa_get_customer_id(nullptr, &id));
    EXPECT_EQ(nullptr, id);
    EXPECT_TRUE(seen().empty());
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_customer_id("A", nullptr));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- aliases ------------------------------------------------------------------------------------

TEST_P(CatalogueOpsTest, AliasListOfACustomer)
{
    // A row reads GUID, customer id, manufacturer code and name, separated by bars. The second
    // field is empty for an alias that belongs to no customer, and such rows appear in a
    // customer's list too.
    const std::vector<std::string> rows = aliases("HELIX MEDICAL");
    if (direct()) {
        EXPECT_TRUE(rows.empty());
        EXPECT_TRUE(seen().empty());
        return;
    }
    EXPECT_EQ((std::vector<std::string>{"WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5||VISH|Vishay Intertechnology",
                                        "ELGSMVUV3OX16WMN9GSXK7YAIL899BY0||BORS|Borealis Semi",
                                        "X478EO3VBJUU8FI19BRYP3OLF7X3S99Y|QAWPJH8NHAILI9SEMMSIDPO6YYT4TYWO|EAST|Eastgate",
                                        "RYYRE06QM65GY1SBJUE559J6E83TCJSP||FENW|Fenwick"}),
              rows);
    // The name has to be turned into an id first, because the list URL takes the id.
    EXPECT_EQ((std::vector<std::string>{std::string("POST ") + kCustomerSearch,
                                        std::string("GET ") + kAliasesPath + "/" + kHelix + "?format=short"}),
              seen());
    emu().clear_requests();
    // Without a customer there is nothing to look up, so a single GET of the full list is enough.
    EXPECT_EQ(6u, aliases(nullptr).size());
    EXPECT_EQ(std::vector<std::string>{std::string("GET ") + kAliasesPath + "/all"}, seen());
    EXPECT_EQ(6u, aliases("NOBODY").size());  // no id: the list of type 17 unchanged
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// The host receives the reply's rows themselves: one allocation per alias
// (and a few for the array's growth) beyond what an empty list costs.
TEST_P(CatalogueOpsTest, AliasListHandsTheReplyRowsOver)
{
    if (direct()) GTEST_SKIP() << "aliases are served in classic and tenant mode";
    const int n = 1000;
    std::string body = "[";
    std::vector<std::string> expected;
    for (int i = 0; i < n; ++i) {
        expected.push_back(std::string(32, 'G') + "||VISH|Alias " + std::to_string(i));
        // The backslashes are for the script, where the whole reply is a JSON string: \" there
        // becomes a plain quote in the body the library receives.
        body += std::string(i ? "," : "") + "\\\"" + expected.back() + "\\\"";
    }
    body += "]";
    auto allocations_of_list = [&](const std::string &reply, std::vector<std::string> *rows_out) {
        EXPECT_TRUE(emu().script(std::string(R"({"path":")") + kAliasesPath + R"(/all","body":")" + reply + "\"}"));
        char **rows = nullptr;
        int count = 0;
        // The counter is read directly before and after the library call, so the copying and
        // freeing in this helper stay out of the figure.
        const long before = hesk_stub__allocation_calls();
        EXPECT_EQ(0, kvr__wsa_get_all_manufacturer_aliases(nullptr, &rows, &count));
        const long calls = hesk_stub__allocation_calls() - before;
        if (rows_out != nullptr) *rows_out = rows_of(rows, count);
        hesk__str_list_text_free(rows, count);
        return calls;
    };
    // An empty list gives the cost of the request itself, which is subtracted from the cost of the
    // full one.
    const long empty = allocations_of_list("[]", nullptr);
    std::vector<std::string> rows;
    const long full = allocations_of_list(body, &rows);
    EXPECT_EQ(expected, rows);
    // For 1000 rows the difference may be at most 1020. Copying each row once more would add about
    // 1000 allocations and break the limit.
    EXPECT_LE(full - empty, n + 20);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_P(CatalogueOpsTest, AliasRoundTripByName)
{
    // The interface takes arrays of non-const char pointers, hence the casts of the literals.
    char *names[] = {const_cast<char *>("Zeta Parts"), const_cast<char *>("Omega")};
    char *codes[] = {const_cast<char *>("ACME"), const_cast<char *>("CORV")};
    ASSERT_EQ(0, kvr__wsa_add_manufacturer_aliases(nullptr, names, codes, 2));
    if (direct()) {
        // The value 7 is neither yes nor no. That it is still there after the call shows that
        // direct mode returns success without writing the result, so a host must not read it as an
        // answer.
        unsigned char exists[2] = {7, 7};
        EXPECT_EQ(0, kvr__wsa_check_manufacturer_aliases(nullptr, names, codes, 2, exists));
        EXPECT_EQ(7, exists[0]);
        EXPECT_EQ(0, kvr__wsa_update_manufacturer_aliases(nullptr, names, codes, 2));
        EXPECT_EQ(0, kvr__wsa_remove_manufacturer_aliases(nullptr, names, codes, 2));
        EXPECT_TRUE(seen().empty());
        return;
    }
    // added: one POST, every alias with a GUID of its own
    auto req = emu().requests();
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ("POST", req[0].method);
    EXPECT_EQ(kAliasesPath, req[0].path);
    const std::string zeta = row_named("Zeta Parts"), omega = row_named("Omega");
    // 49 characters: 32 of the GUID, two bars around the empty customer field, 5 for "ACME|" and
    // 10 for the name.
    ASSERT_EQ(32u + 1 + 1 + 5 + 10, zeta.size()) << zeta;
    ASSERT_FALSE(omega.empty());
    // The GUIDs differ from run to run, so they are read back from the list and used in the
    // expected texts below.
    const std::string zeta_guid = zeta.substr(0, 32), omega_guid = omega.substr(0, 32);
    EXPECT_NE(zeta_guid, omega_guid);
    EXPECT_EQ("[{\"name\":\"Zeta Parts\",\"guid\":\"" + zeta_guid +
                  "\",\"aliasType\":3,\"manufacturer\":{\"mcode\":\"ACME\"}},{\"name\":\"Omega\",\"guid\":\"" +
                  omega_guid + "\",\"aliasType\":3,\"manufacturer\":{\"mcode\":\"CORV\"}}]",
              req[0].body);

    // tested by name
    char *probe[] = {const_cast<char *>("Zeta Parts"), const_cast<char *>("Nope"),
                     const_cast<char *>("Vishay Intertechnology"), const_cast<char *>("omega")};
    unsigned char exists[4] = {};
    // The check goes by name alone and accepts null for the codes. An alias the emulator had from
    // the start is found as well, and case counts: "omega" does not match "Omega".
    ASSERT_EQ(0, kvr__wsa_check_manufacturer_aliases(nullptr, probe, nullptr, 4, exists));
    EXPECT_EQ(1, exists[0]);
    EXPECT_EQ(0, exists[1]);
    EXPECT_EQ(1, exists[2]);
    EXPECT_EQ(0, exists[3]);

    // updated: all names sent once one is found, found ones with their GUID
    emu().clear_requests();
    char *upd[] = {const_cast<char *>("Nope"), const_cast<char *>("Zeta Parts"), const_cast<char *>("Nada")};
    char *upd_codes[] = {const_cast<char *>("X1"), const_cast<char *>("BORS"), const_cast<char *>("X3")};
    ASSERT_EQ(0, kvr__wsa_update_manufacturer_aliases(nullptr, upd, upd_codes, 3));
    req = emu().requests();
    // The first request reads the list to find the GUIDs, the second sends the update.
    ASSERT_EQ(2u, req.size());
    EXPECT_EQ("PUT", req[1].method);
    // A name that was not found goes out without a "guid" member but keeps its place in the array.
    EXPECT_EQ("[{\"name\":\"Nope\",\"aliasType\":3,\"manufacturer\":{\"mcode\":\"X1\"}},"
              "{\"name\":\"Zeta Parts\",\"guid\":\"" + zeta_guid +
                  "\",\"aliasType\":3,\"manufacturer\":{\"mcode\":\"BORS\"}},"
                  "{\"name\":\"Nada\",\"aliasType\":3,\"manufacturer\":{\"mcode\":\"X3\"}}]",
              req[1].body);
    EXPECT_EQ(zeta_guid + "||BORS|Zeta Parts", row_named("Zeta Parts"));
    emu().clear_requests();
    // The count of 1 passes just the first name. As none of the names sent is found, the list is
    // read but no PUT follows.
    ASSERT_EQ(0, kvr__wsa_update_manufacturer_aliases(nullptr, upd, upd_codes, 1));  // "Nope" only
    EXPECT_EQ(0, count_of(std::string("PUT ") + kAliasesPath));

    // removed: one DELETE per name to its own GUID
    emu().clear_requests();
    char *rem[] = {const_cast<char *>("Omega"), const_cast<char *>("Nope"), const_cast<char *>("Zeta Parts")};
    // The list is read once for all names; the DELETEs then follow the order of the names given,
    // and "Nope" is passed over without an error.
    ASSERT_EQ(0, kvr__wsa_remove_manufacturer_aliases(nullptr, rem, nullptr, 3));
    EXPECT_EQ((std::vector<std::string>{std::string("GET ") + kAliasesPath + "/all",
                                        std::string("DELETE ") + kAliasesPath + "/" + omega_guid,
                                        std::string("DELETE ") + kAliasesPath + "/" + zeta_guid}),
              seen());
    EXPECT_EQ("", row_named("Zeta Parts"));
    EXPECT_EQ("", row_named("Omega"));
    // The six aliases of the emulator's own catalogue are still there, so the removal touched just
    // the two added ones.
    EXPECT_EQ(6u, aliases(nullptr).size());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_P(CatalogueOpsTest, CustomerAliasesLookTheCustomerUpOncePerCall)
{
    if (direct()) GTEST_SKIP() << "aliases are served in classic and tenant mode";
    char *names[] = {const_cast<char *>("Orion One")};
    char *codes[] = {const_cast<char *>("VISH")};
    ASSERT_EQ(0, kvr__wsa_add_manufacturer_aliases("ORION AVIONICS", names, codes, 1));
    auto req = emu().requests();
    // The customer lookup comes first and the alias POST second, since the body has to carry the
    // id as well as the name.
    ASSERT_EQ(2u, req.size());
    EXPECT_NE(std::string::npos,
              req[1].body.find(std::string("\"customerId\":\"") + kOrion + "\",\"customerName\":\"ORION AVIONICS\""))
        << req[1].body;
    const std::vector<std::string> orion = aliases("ORION AVIONICS");
    ASSERT_FALSE(orion.empty());
    // The new alias is the last row, and its second field holds Orion's id, which ties it to that
    // customer.
    EXPECT_NE(std::string::npos, orion.back().find(std::string("|") + kOrion + "|VISH|Orion One"));
    // helix does not see orion's alias
    for (const std::string &r : aliases("HELIX MEDICAL")) EXPECT_EQ(std::string::npos, r.find("Orion One"));

    emu().clear_requests();
    char *probe[] = {const_cast<char *>("Orion One"), const_cast<char *>("Acme"), const_cast<char *>("Eastgate"),
                     const_cast<char *>("Fenwick"), const_cast<char *>("None")};
    unsigned char exists[5] = {};
    // Names are matched against the rows that apply to Orion: its own and those of no customer.
    // Helix's "Eastgate" is therefore reported as missing although the emulator has it.
    ASSERT_EQ(0, kvr__wsa_check_manufacturer_aliases("ORION AVIONICS", probe, nullptr, 5, exists));
    EXPECT_EQ(1, exists[0]);
    EXPECT_EQ(1, exists[1]);
    EXPECT_EQ(0, exists[2]);  // helix's alias
    EXPECT_EQ(1, exists[3]);  // of no customer
    EXPECT_EQ(0, exists[4]);
    // one lookup for the list, one for the call: not one per name
    EXPECT_EQ(2, count_of(std::string("POST ") + kCustomerSearch));

    emu().clear_requests();
    char *upd_codes[] = {const_cast<char *>("BORS"), const_cast<char *>("ACME"), const_cast<char *>("EAST"),
                         const_cast<char *>("FENW"), const_cast<char *>("NONE")};
    // "Eastgate" and "None" are not found for Orion, but the other three are, so one PUT goes out.
    // Five names still cost just two customer lookups.
    ASSERT_EQ(0, kvr__wsa_update_manufacturer_aliases("ORION AVIONICS", probe, upd_codes, 5));
    EXPECT_EQ(2, count_of(std::string("POST ") + kCustomerSearch));
    EXPECT_EQ(1, count_of(std::string("PUT ") + kAliasesPath));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_P(CatalogueOpsTest, AliasRowsWithoutGuidAreNeverFound)
{
    if (direct()) GTEST_SKIP() << "aliases are served in classic and tenant mode";
    // The first row has an empty GUID, the second has two fields instead of four, and the third is
    // complete. The script uses "times":0 so that both the check and the removal below get this
    // same list.
    ASSERT_TRUE(emu().script(std::string(R"({"path":")") + kAliasesPath +
                             R"(/all","body":"[\"||VISH|NoGuid\",\"short|row\",\"WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5||VISH|Vishay\"]","times":0})"));
    char *names[] = {const_cast<char *>("NoGuid"), const_cast<char *>("row"), const_cast<char *>("Vishay")};
    // Starting from 9 shows that the check writes a 0 for a name it does not find, rather than
    // leaving the element alone.
    unsigned char exists[3] = {9, 9, 9};
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_check_manufacturer_aliases(nullptr, names, nullptr, 3, exists));
    EXPECT_EQ(0, exists[0]);
    EXPECT_EQ(0, exists[1]);
    EXPECT_EQ(1, exists[2]);
    // One warning comes for the whole call, although three names are tested against the list.
    EXPECT_EQ(1, log.count_level("WARNING")) << log.text();
    emu().clear_requests();
    // The count of 2 leaves "Vishay" out. The remaining names have no usable GUID, so the list is
    // read and no DELETE is sent.
    ASSERT_EQ(0, kvr__wsa_remove_manufacturer_aliases(nullptr, names, nullptr, 2));
    EXPECT_EQ(std::vector<std::string>{std::string("GET ") + kAliasesPath + "/all"}, seen());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Each name goes to the GUID of the first row that carries it and applies to
// the customer: a row without GUID is passed over, another customer's row is
// not seen, and a name given twice is removed twice from the list read once.
TEST_P(CatalogueOpsTest, RemovalTakesTheFirstRowOfEachName)
{
    if (direct()) GTEST_SKIP() << "aliases are served in classic and tenant mode";
    // The scripted list holds "Dup" without a GUID, "Dup" with g1, "Dup" with g2, Orion's "Mine"
    // with g3 and "Tail" with g4.
    const std::string g1(32, '1'), g2(32, '2'), g3(32, '3'), g4(32, '4');
    ASSERT_TRUE(emu().script(std::string(R"([{"path":")") + kAliasesPath + R"(/all","body":"[\"||VISH|Dup\",\")" +
                             g1 + R"(||VISH|Dup\",\")" + g2 + R"(||ACME|Dup\",\")" + g3 + "|" + kOrion +
                             R"(|EAST|Mine\",\")" + g4 + R"(||FENW|Tail\"]"},{"path":")" + kAliasesPath +
                             R"(/","method":"DELETE","body":"True","times":0}])"));
    char *names[] = {const_cast<char *>("Dup"), const_cast<char *>("Mine"), const_cast<char *>("Tail"),
                     const_cast<char *>("Dup")};
    // Called for no customer, so Orion's "Mine" is skipped. Both entries of "Dup" resolve to g1,
    // because the list is not read again after the first DELETE; g2 stays untouched.
    ASSERT_EQ(0, kvr__wsa_remove_manufacturer_aliases(nullptr, names, nullptr, 4));
    const std::string del = std::string("DELETE ") + kAliasesPath + "/";
    EXPECT_EQ((std::vector<std::string>{std::string("GET ") + kAliasesPath + "/all", del + g1, del + g4, del + g1}),
              seen());
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- values from the service and the host in request URLs -------------------------------------

// A hostile value and its percent-encoded form; null where it cannot be one
// path segment (the dot segments, which the path would resolve).
struct OutsideValue {
    // Put into the script or the host's setting exactly as written here; the encoded form is what
    // must arrive in the request target.
    const char *value;
    const char *encoded;
};

// A percent sign is encoded itself, so "%2e%2e" becomes "%252e%252e" and decodes back to the same
// text, not to dots. A space becomes %20 and a plus %2B, UTF-8 letters are encoded byte by byte,
// and letters, digits and -._~ stay as they are.
const OutsideValue kOutsideValues[] = {
    {"../../parts/temporaryByPart", "..%2F..%2Fparts%2FtemporaryByPart"},
    {"G1?all=true&x=", "G1%3Fall%3Dtrue%26x%3D"},
    {"../../cc/link?", "..%2F..%2Fcc%2Flink%3F"},
    {"a/b", "a%2Fb"},
    {"%2e%2e", "%252e%252e"},
    {"a#b", "a%23b"},
    {"a b+c", "a%20b%2Bc"},
    {"M\xC3\xBCller", "M%C3%BCller"},
    {"Az09-._~", "Az09-._~"},
    {"..", nullptr},
    {".", nullptr},
};

// Every URL built from a value of the service or the host: the value taken
// in by the call, the requests it makes ("METHOD target" as received), and
// whether the value goes in as a path segment.
struct OutsideSite {
    // Shown in the failure trace together with the value, since a single test walks through all
    // combinations.
    const char *name;
    // Decides what happens to "." and "..": as a path segment they are refused, as a query value
    // they are sent unchanged.
    bool segment;
    // scripts the emulator or the host with value and makes the call
    int (*call)(Emulator &emu, const std::string &value);
    // the requests before the one the value goes into
    std::vector<std::string> before;
    // the request the value goes into, up to and after the encoded value
    std::string head, tail;
};

// Plants value as the GUID of the alias "Victim", whose customer and code fields are empty.
// Removing that name makes the library build the DELETE URL from the planted GUID.
int remove_with_guid(Emulator &emu, const std::string &value)
{
    // the alias row's GUID
    EXPECT_TRUE(emu.script(std::string(R"([{"path":")") + kAliasesPath + R"(/all","body":"[\")" +
                           value + R"(|||Victim\"]"},{"path":")" + kAliasesPath +
                           R"(/","method":"DELETE","body":"True"}])"));
    char *names[] = {const_cast<char *>("Victim")};
    return kvr__wsa_remove_manufacturer_aliases(nullptr, names, nullptr, 1);
}

// Plants value as the id in the answer to the customer search, so it ends up in the URL of the
// list request that follows. The scripted list is empty because only the URL matters here.
int list_with_customer_id(Emulator &emu, const std::string &value)
{
    EXPECT_TRUE(emu.script(std::string(R"([{"path":")") + kCustomerSearch +
                           R"(","body":"[{\"name\":\"X\",\"guid\":\")" + value + R"(\"}]"},{"path":")" +
                           kAliasesPath + R"(/","method":"GET","body":"[]"}])"));
    char **rows = nullptr;
    int n = 0;
    const int st = kvr__wsa_get_all_manufacturer_aliases("X", &rows, &n);
    hesk__str_list_text_free(rows, n);
    return st;
}

int bom_validation_in_context(Emulator &, const std::string &value)
{
    // The value comes from the host's configuration this time and goes into the customerName query
    // parameter. The setting has to be made before the call that builds the URL.
    hesk_stub__cfg_set("current_data_context", value.c_str());
    kvr_part_data_t in = kvr_test::make_part("", "SI2302CDS", "VISHAY");
    kvr_parts_container_t container = {&in, 1, nullptr, nullptr, nullptr};
    kvr_bom_part_t out = {};
    kvr_bom_response_t resp = {&out, 0};
    return kvr__wsa_bom_validation(&container, &resp);
}

int parts_by_cpn_in_context(Emulator &, const std::string &value)
{
    hesk_stub__cfg_set("current_data_context", value.c_str());
    char cpn[] = "CPN-1001";
    char *names[] = {cpn};
    kvr_cpn_response_t r = {};
    const int st = kvr__wsa_get_parts_by_cpn(names, 1, &r);
    // The reply's part array is the caller's to free; left alone, it would show up in the
    // live-allocation check at the end of the test.
    hesk__mem_free(r.parts, 1, __FILE__, __LINE__);
    return st;
}

// The first two entries need an earlier request that delivers the value, which is listed as the
// one before. The data contexts come from the host, so the request with the value is the first one
// there.
const OutsideSite kOutsideSites[] = {
    {"alias_guid", true, remove_with_guid, {std::string("GET ") + kAliasesPath + "/all"},
     std::string("DELETE ") + kAliasesPath + "/", ""},
    {"customer_id", true, list_with_customer_id, {std::string("POST ") + kCustomerSearch},
     std::string("GET ") + kAliasesPath + "/", "?format=short"},
    {"data_context_bom", false, bom_validation_in_context, {},
     "POST /zrmservices/rest/parts/bomValidation?customerName=", ""},
    {"data_context_cpn", false, parts_by_cpn_in_context, {},
     "POST /zrmservices/rest/parts/cpnValidation?customerName=", ""},
};

// Each value reaches the service as one path segment or one query value,
// byte for byte as encoded; a dot segment is refused, nothing sent for it.
TEST_P(CatalogueOpsTest, OutsideValuesStayOneSegmentOrOneQueryValue)
{
    if (direct()) GTEST_SKIP() << "aliases and customer part numbers are served in classic mode";
    for (const OutsideSite &site : kOutsideSites) {
        for (const OutsideValue &v : kOutsideValues) {
            SCOPED_TRACE(std::string(site.name) + " " + v.value);
            // Clears the requests and any script left over from the previous combination, so the
            // comparison below sees just this one's traffic.
            ASSERT_TRUE(emu().reset());
            // Both conditions are needed. For ".." the two path sites must refuse, while the two
            // query sites send it as it stands, which is why the expected text falls back to the
            // raw value.
            const bool refused = site.segment && v.encoded == nullptr;
            std::vector<std::string> expected = site.before;
            // For alias_guid and "a/b" the last expected request is "DELETE
            // /zrmservices/rest/manufacturers/aliases/a%2Fb". In a refused case the expected list
            // ends with the request that delivered the value.
            if (!refused) expected.push_back(site.head + (v.encoded ? v.encoded : v.value) + site.tail);
            LogCapture log;
            EXPECT_EQ(refused ? KVR_WSA_BAD_ARG : 0, site.call(emu(), v.value)) << log.text();
            EXPECT_EQ(expected, seen());
            if (refused) {
                EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
            }
        }
    }
    // Covers all 44 combinations of four sites and eleven values, so a leak on the refusal path
    // fails here as well.
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// Fills just the two fields the alias upload is tested with; the rest is zero. snprintf cuts a
// text that is too long and still ends it with a null.
kvr_part_data_t part(const char *manufacturer, const char *mcode)
{
    kvr_part_data_t p = {};
    snprintf(p.manufacturer, sizeof p.manufacturer, "%s", manufacturer);
    snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", mcode);
    return p;
}

TEST_P(CatalogueOpsTest, UploadOfLocalAliases)
{
    kvr_part_data_t parts[] = {part("Local Acme", "ACME"), part("Local \"Q\"", "CORV")};
    kvr_parts_container_t data = {parts, 2, nullptr, nullptr, nullptr};
    // Starts as true so that the false expected in direct mode can come only from the call itself.
    bool ok = true;
    ASSERT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
    if (direct()) {
        EXPECT_FALSE(ok);
        EXPECT_TRUE(seen().empty());
        return;
    }
    EXPECT_TRUE(ok);
    // the service's version is asked first; the upload is the last request
    auto req = emu().requests();
    ASSERT_FALSE(req.empty());
    // Counts the upload by its exact path instead of expecting a fixed number of requests, because
    // the version query may precede it.
    EXPECT_EQ(1, count_of(std::string("POST ") + kAliasesPath));
    EXPECT_EQ("POST", req.back().method);
    EXPECT_EQ(kAliasesPath, req.back().path);
    // Unlike the body of an added alias, this one has no GUID and no alias type. The quotes within
    // the second name arrive escaped.
    EXPECT_EQ("[{\"name\":\"Local Acme\",\"manufacturer\":{\"mcode\":\"ACME\"}},"
              "{\"name\":\"Local \\\"Q\\\"\",\"manufacturer\":{\"mcode\":\"CORV\"}}]",
              req.back().body);
    EXPECT_NE("", row_named("Local Acme"));
    ASSERT_TRUE(emu().script(std::string(R"({"path":")") + kAliasesPath + R"(","method":"POST","body":"Maybe"})"));
    {
        LogCapture log;
        // The exchange itself succeeded, so the call returns 0; the unexpected answer shows only
        // in the flag and in one warning. A caller has to check both.
        ASSERT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
        EXPECT_FALSE(ok);
        EXPECT_EQ(1, log.count_level("WARNING")) << log.text();
    }
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_upload_local_aliases(nullptr, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_upload_local_aliases(&data, nullptr));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- temporary parts ----------------------------------------------------------------------

TEST_P(CatalogueOpsTest, TemporaryByPartWireForm)
{
    // Six characters more than the request keeps, to show what happens to a part number that is
    // too long.
    const std::string mpn70(70, 'p');
    bool ok = false;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_part("NEWC", mpn70.c_str(), "BORS", "BS-LM358", &ok));
    EXPECT_TRUE(ok);
    // The cut is not an error for the caller: the call succeeds, and the log gets the text of the
    // length condition that failed.
    EXPECT_TRUE(log.contains("((mpn)?(int)strlen(mpn):0) <= (sizeof(zrm_rqst.temp_by_part.mpn_new)-1)"))
        << log.text();
    auto req = emu().requests();
    ASSERT_EQ(1u, req.size());
    EXPECT_EQ("/zrmservices/rest/parts/temporaryByPart", req[0].path);
    // The first 64 characters are sent. The new part comes first in the body and the existing one
    // it refers to follows as the target.
    EXPECT_EQ("{\"mpn\":\"" + mpn70.substr(0, 64) +
                  "\",\"mcode\":\"NEWC\",\"targetMpn\":\"BS-LM358\",\"targetMcode\":\"BORS\"}",
              req[0].body);

    // an answer that is neither True nor False is a refusal, logged
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/parts/temporaryByPart","body":"Maybe"})"));
    // The flag is set to true before each call, so that a false afterwards proves that the call
    // wrote it.
    ok = true;
    log.clear();
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_part("NEWC", "N1", "BORS", "BS-LM358", &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(1, log.count_level("WARNING")) << log.text();
    // a failed exchange leaves the host's flag
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/parts/temporaryByPart","status":500,"body":"x"})"));
    ok = true;
    EXPECT_NE(0, kvr__wsa_add_temporary_by_part("NEWC", "N1", "BORS", "BS-LM358", &ok));
    // On a non-zero return the flag holds whatever the caller put there, so it must not be read
    // without checking the return value first.
    EXPECT_TRUE(ok);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_P(CatalogueOpsTest, TemporaryByPackageResolvesThePackageFirst)
{
    bool ok = false;
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "SOIC8", &ok));
    EXPECT_TRUE(ok);
    auto req = emu().requests();
    ASSERT_EQ(2u, req.size());
    // The search URL is compared by its beginning only; position 0 means that the path starts with
    // this text.
    EXPECT_EQ(0u, req[0].path.find("/zrmservices/rest/packages/search/names"));
    EXPECT_EQ("/zrmservices/rest/parts/temporaryByPackage", req[1].path);
    // The package name itself is not sent here: the request carries the GUID that the search
    // before it delivered for "SOIC8".
    EXPECT_EQ("[{\"mpnMcode\":{\"mpn\":\"NEW-1\",\"searchedMcode\":\"NEWC\",\"mcode\":\"NEWC\"},"
              "\"graphicsPackageGuid\":\"11H4O7BHX8A57BHXI05XUU6Y2FETETHP\"}]",
              req[1].body);

    emu().clear_requests();
    ok = true;
    // An unknown package has a return code of its own and, unlike the failed exchange in the test
    // above, sets the flag to false.
    EXPECT_EQ(KVR_WSA_PKG_NOT_FOUND, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "NOPE", &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(1u, emu().requests().size());  // the search alone
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_P(CatalogueOpsTest, OfflineTemporaryPartsSendNothing)
{
    // SetUp has initialised the library online; switching it afterwards tests the calls themselves
    // and not the initialisation.
    kvr__wsa_set_zrm_offline(1);
    bool ok = true;
    EXPECT_EQ(0, kvr__wsa_add_temporary_by_part("NEWC", "N1", "BORS", "BS-LM358", &ok));
    // The two calls differ although both return 0: by part the flag is still true, by package it
    // becomes false. A host cannot conclude from either that the service was reached.
    EXPECT_TRUE(ok);
    EXPECT_EQ(0, kvr__wsa_add_temporary_by_package("NEWC", "N1", "SOIC8", &ok));
    EXPECT_FALSE(ok);
    char **rows = nullptr;
    // Starts at 3 so that the 0 expected below shows that the count is written even when nothing
    // is fetched.
    int n = 3;
    EXPECT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(seen().empty());
}

// The values are the parameter that direct() returns, so each TEST_P above runs once per mode,
// against that mode's own emulator.
INSTANTIATE_TEST_SUITE_P(Modes, CatalogueOpsTest, ::testing::Values(false, true),
                         kvr_test::mode_name);

// Does not use ModeTest, whose shared emulators run with their usual version; this test needs one
// started with an older version text.
class CatalogueOpsOldService : public kvr_test::CleanTest {};

// A service older than single-step validation takes no upload.
TEST_F(CatalogueOpsOldService, UploadIsNotSent)
{
    EmulatorOptions old;
    old.version_text = "5.1.9";
    Emulator emu(old);
    ASSERT_TRUE(emu.started()) << emu.error();
    // The address must be in the environment before kvr__wsa_init, as in select_mode for the other
    // tests.
    env.set("ZRM_SERVICE_HOST", emu.host_port().c_str());
    env.set("ZRM_SERVICE_TIMEOUT", "10");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    kvr_part_data_t parts[] = {part("Local Acme", "ACME")};
    kvr_parts_container_t data = {parts, 1, nullptr, nullptr, nullptr};
    bool ok = true;
    // A service that is too old is not an error: the call returns 0 and the flag alone tells the
    // host that nothing was uploaded.
    EXPECT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_FALSE(ok);
    // Other requests, such as the version query, are allowed here; just the alias path must not
    // appear, with any method.
    for (const RecordedRequest &r : emu.requests())
        EXPECT_NE(std::string(kAliasesPath), r.path) << r.method;
}

}  // namespace
