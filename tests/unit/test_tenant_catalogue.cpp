// Manufacturers list, customers, manufacturer aliases and temporary parts on
// the tenant road, through the scripted proxy library.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kvr/wsa/wsa_customers.h"
#include "kvr/wsa/wsa_state.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "webservices_hesk.h"

using kvr_test::LogCapture;

namespace {

// This is the id that script_proxy gives ORION AVIONICS, and it also stands in the second row of
// kRows. The three copies must stay equal, or the tests that compare ids fail.
const char kOrion[] = "IJFE05CB4V4N57L12BQK543J14EPX71Y";

// Supplies the replies that most alias tests need, a good login and one known customer, plus
// helpers to read the proxy's record and to free row lists. Tests add or replace replies for the
// operation they are about.
class TenantCatalogueTest : public kvr_test::TenantFixture {
protected:
    void script_proxy() override
    {
        // The tests below never script a login themselves, so they depend on this reply. After
        // webservices_stub__reset the customer list is scripted again where it is needed, but not
        // the login, since that is made once per process.
        webservices_stub__script("login", 0, nullptr, 0);
        webservices_stub__script("get_all_customers", 0, "ORION AVIONICS|IJFE05CB4V4N57L12BQK543J14EPX71Y\n", 0);
    }
    // The recorded calls of one operation, in order.
    static std::vector<std::string> calls_of(const std::string &op)
    {
        std::vector<std::string> out;
        const std::string all = webservices_stub__calls();
        size_t pos = 0;
        while (pos < all.size()) {
            size_t nl = all.find('\n', pos);
            // If the last line has no newline, nl is npos and the length becomes a huge number.
            // substr then stops at the end of the text, so the line is still taken whole.
            std::string line = all.substr(pos, nl - pos);
            // A line counts if it is the bare operation name or the name followed by a space.
            // Comparing one character more than the name keeps out operations whose longer name
            // merely starts with op.
            if (line == op || line.compare(0, op.size() + 1, op + " ") == 0) out.push_back(line);
            // The npos case needs its own branch: npos + 1 wraps to 0, and the loop would start
            // again at the beginning without end.
            pos = nl == std::string::npos ? all.size() : nl + 1;
        }
        return out;
    }
    static void free_rows(char **rows, int n)
    {
        // The rows go first because their addresses are read from the array. Each row is its own
        // allocation here, so freeing the array alone would leave n blocks behind.
        for (int i = 0; i < n; ++i) hesk__mem_free(rows[i], 1, __FILE__, __LINE__);
        hesk__mem_free(rows, 1, __FILE__, __LINE__);
    }
};

// ---- manufacturers ----------------------------------------------------------------------

TEST_F(TenantCatalogueTest, ManufacturerRowsAndTheProxyListReleased)
{
    webservices_stub__script("get_all_manufacturers", 0, "G1|one|two|three\nG2|a|b|c\n", 0);
    char **rows = nullptr;
    // Starting at -1 makes it visible if the call returns without writing the count.
    int n = -1;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    ASSERT_EQ(2, n);
    // The last two fields change places on the way out: the proxy's "G1|one|two|three" becomes
    // "G1|one|three|two". Code that splits these rows must use this order, not the proxy's.
    EXPECT_STREQ("G1|one|three|two", rows[0]);
    EXPECT_STREQ("G2|a|c|b", rows[1]);
    free_rows(rows, n);
    EXPECT_EQ(live, hesk_stub__live_allocations());  // records, blocks and items released
    // No login was made beforehand, so the catalogue call itself must have done it.
    EXPECT_EQ(1, webservices_stub__call_count("login"));
}

TEST_F(TenantCatalogueTest, ManufacturersEmptyFailingAndOutOfMemory)
{
    char **rows = nullptr;
    int n = -1;
    webservices_stub__script("get_all_manufacturers", 0, "", 1);
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    // An empty list is a success with a null array and count 0, not an array of length zero. A
    // failing proxy leaves the same two values, so only the status tells the cases apart.
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, n);

    webservices_stub__script("get_all_manufacturers", 4711, nullptr, 1);
    EXPECT_EQ(4711, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, n);
    EXPECT_EQ(live, hesk_stub__live_allocations());

    // a row that cannot be allocated: nothing handed over, everything released
    for (int at = 1; at <= 12; ++at) {
        SCOPED_TRACE(at);
        webservices_stub__script("get_all_manufacturers", 0, "G1|one|two|three\nG2|a|b|c\n", 1);
        // Each pass makes a different allocation fail, from the first to the twelfth. The login
        // was already made above, so the counting covers the list call alone.
        hesk_stub__fail_alloc_at(at);
        const int st = kvr__wsa_get_all_manufacturers(&rows, &n);
        // Switched off at once, so that no later allocation in the test is hit by the injected
        // failure.
        hesk_stub__fail_alloc_at(0);
        // Success is allowed, as when at lies beyond the last allocation the call makes. The list
        // must then be complete, never shortened to the rows that fitted.
        if (st == 0) {
            ASSERT_EQ(2, n);
            free_rows(rows, n);
            // The next pass hands rows in again, and the call releases an array it finds there.
            // Keeping the old pointer would free the same block twice.
            rows = nullptr;
        } else {
            // Memory can run out on either side, in the conversion or in the proxy library, and
            // each side has its own status.
            EXPECT_TRUE(st == KVR_WSA_NOMEM || st == WEBSERVICES_NO_MEMORY) << st;
            EXPECT_EQ(nullptr, rows);
            EXPECT_EQ(0, n);
        }
        // Checked in every pass, so a leak is pinned to the allocation that failed.
        EXPECT_EQ(live, hesk_stub__live_allocations());
    }
}

TEST_F(TenantCatalogueTest, HeldArrayIsReleasedItsRowsNot)
{
    webservices_stub__script("get_all_manufacturers", 0, "", 0);
    char *row = static_cast<char *>(hesk__mem_malloc(8, 1, __FILE__, __LINE__));
    // The array comes from hesk__mem_malloc because the call will release it with the matching
    // allocator. An array on the stack could not be passed in this way.
    char **held = static_cast<char **>(hesk__mem_malloc(sizeof(char *), 1, __FILE__, __LINE__));
    held[0] = row;
    strcpy(row, "mine");
    char **rows = held;
    int n = 1;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(nullptr, rows);
    // The row is still readable after its array has gone. A caller who passes in an old list must
    // free the rows first or keep other pointers to them, otherwise they are lost.
    EXPECT_STREQ("mine", row);
    hesk__mem_free(row, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_all_manufacturers(nullptr, &n));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_get_all_manufacturers(&rows, nullptr));
}

// ---- customers --------------------------------------------------------------------------

TEST_F(TenantCatalogueTest, CustomerNamesCompareUpperCasedThenAsGiven)
{
    // The login is made once, ahead of the loop, so the resets inside it do not have to script it
    // again.
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    webservices_stub__script("get_all_customers", 0,
                             "|NO-NAME\nHELIX MEDICAL|HELIX-ID\nTrident Marine|TRIDENT-ID\nacme corp|ACME-ID\n", 0);
    webservices_stub__script("add_customer", 0, nullptr, 0);
    struct Case {
        const char *name, *id;
    } cases[] = {
        {"helix medical", "HELIX-ID"},     // lower case finds the capitals
        {"HELIX MEDICAL", "HELIX-ID"},
        {"acme corp", "ACME-ID"},          // added before under the name as given: found again
        {"trident marine", nullptr},       // mixed case listed: not this name
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the record of calls, so that the counts below belong to one case. The replies are
        // scripted afresh after it.
        webservices_stub__reset();
        webservices_stub__script("get_all_customers", 0,
                                 "|NO-NAME\nHELIX MEDICAL|HELIX-ID\nTrident Marine|TRIDENT-ID\nacme corp|ACME-ID\n", 0);
        webservices_stub__script("add_customer", 0, nullptr, 0);
        char *id = nullptr;
        // Set to the opposite of what the first cases expect, so a flag that is never written
        // shows up.
        bool created = true;
        ASSERT_EQ(0, kvr_wsa_tenant_customers(c.name, &id, &created));
        ASSERT_NE(nullptr, id);
        if (c.id) {
            EXPECT_STREQ(c.id, id);
            EXPECT_FALSE(created);
            EXPECT_EQ(0, webservices_stub__call_count("add_customer"));
        } else {
            EXPECT_TRUE(created);
            const std::vector<std::string> adds = calls_of("add_customer");
            ASSERT_EQ(1u, adds.size());
            // A new customer is stored under the name as given, not in capitals. The id sent to
            // the proxy is the very one returned to the caller.
            EXPECT_EQ("add_customer name=" + std::string(c.name) + " id=" + id, adds[0]);
            EXPECT_EQ(32u, strlen(id));
            // The new id uses digits and the letters A to Y, without Z. strspn has to cover all 32
            // characters for the two lengths to be equal.
            EXPECT_EQ(strlen(id), strspn(id, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXY"));
        }
        hesk__mem_free(id, 1, __FILE__, __LINE__);
    }
    char *id = nullptr;
    // No name means no customer, which is a success with a null id. The created flag is optional,
    // but the place for the id is not.
    ASSERT_EQ(0, kvr_wsa_tenant_customers(nullptr, &id, nullptr));
    EXPECT_EQ(nullptr, id);
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_tenant_customers("X", nullptr, nullptr));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, CustomerLookupFailuresPassUp)
{
    // The login comes first so that the id is looked up through the proxy. The lookup takes
    // another road while the process is not logged in.
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    char *id = nullptr;
    webservices_stub__script("get_all_customers", 5150, nullptr, 1);
    EXPECT_EQ(5150, kvr__wsa_get_customer_id("ORION AVIONICS", &id));
    // A failed list must not be taken for an empty one, which would lead to adding a customer that
    // may already exist.
    EXPECT_EQ(nullptr, id);
    webservices_stub__script("get_all_customers", 0, "ORION AVIONICS|IJFE05CB4V4N57L12BQK543J14EPX71Y\n", 0);
    webservices_stub__script("add_customer", 6160, nullptr, 1);
    EXPECT_EQ(6160, kvr__wsa_get_customer_id("NEWCOMER", &id));
    // The id made up for NEWCOMER is not handed out when adding fails, since the proxy does not
    // know it.
    EXPECT_EQ(nullptr, id);
    // add_customer is still scripted to fail with 6160, so status 0 also shows that a listed
    // customer is not added again.
    ASSERT_EQ(0, kvr__wsa_get_customer_id("orion avionics", &id));
    EXPECT_STREQ(kOrion, id);
    hesk__mem_free(id, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// ---- aliases ----------------------------------------------------------------------------

const char kRows[] =
    "WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5||VISH|Vishay\n"
    "7HR2G4GGKS5W5PTFPYLPN126M44RAVC6|IJFE05CB4V4N57L12BQK543J14EPX71Y|ACME|Acme\n";

TEST_F(TenantCatalogueTest, AliasListOfACustomer)
{
    // In kRows the fields are alias GUID, customer id, manufacturer code and manufacturer name.
    // The first row has an empty customer id and is returned all the same.
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    char **rows = nullptr;
    int n = 0;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturer_aliases("orion avionics", &rows, &n));
    ASSERT_EQ(2, n);
    // The expected text runs from the start of kRows up to its first newline, so the row must come
    // back unchanged and without the line end.
    EXPECT_EQ(std::string(kRows, strchr(kRows, '\n')), rows[0]);
    // This list is released with the library's own list function, while the manufacturer rows
    // above are freed one by one.
    hesk__str_list_text_free(rows, n);
    // The name travels as the caller wrote it, in small letters. The id belongs to the entry in
    // capitals, found by the customer lookup.
    EXPECT_EQ(std::vector<std::string>{"get_all_aliases customer=orion avionics customer_id=" +
                                       std::string(kOrion)},
              calls_of("get_all_aliases"));

    // a customer added by this call has no aliases to ask for
    webservices_stub__script("add_customer", 0, nullptr, 0);
    // rows still holds the address of the freed list and must be cleared before it is passed in
    // again.
    rows = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturer_aliases("NEWCOMER", &rows, &n));
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, n);
    // The count stays at 1 from the first half of the test, so nothing was asked for NEWCOMER.
    EXPECT_EQ(1, webservices_stub__call_count("get_all_aliases"));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, AddLogsInBeforeLookingTheCustomerUp)
{
    webservices_stub__script("add_manufacturer_alias", 0, nullptr, 0);
    char *names[] = {const_cast<char *>("Vishay Intertechnology"), const_cast<char *>("Acme")};
    char *codes[] = {const_cast<char *>("VISH"), const_cast<char *>("ACME")};
    // the first call of the process: the customer id comes from the proxy, not over HTTP
    ASSERT_EQ(0, kvr__wsa_add_manufacturer_aliases("ORION AVIONICS", names, codes, 2));
    const std::string calls = webservices_stub__calls();
    // The record must begin with the login. If the customer were looked up first, the lookup would
    // run before the process is on the tenant road.
    EXPECT_EQ(0u, calls.find("login "));
    const std::vector<std::string> adds = calls_of("add_manufacturer_alias");
    ASSERT_EQ(2u, adds.size());
    std::string guids[2];
    for (int i = 0; i < 2; ++i) {
        // The GUID is new in each run, so it is cut out of the recorded line, from behind the five
        // characters of "guid=" to the next space. It is then put into the expected line, which
        // lets the rest be compared in full.
        const size_t g = adds[i].find("guid=") + 5;
        guids[i] = adds[i].substr(g, adds[i].find(' ', g) - g);
        EXPECT_EQ(32u, guids[i].size());
        EXPECT_EQ("add_manufacturer_alias guid=" + guids[i] + " manufacturer=" + names[i] +
                      " mcode=" + codes[i] + " customer=ORION AVIONICS customer_id=" + kOrion +
                      " alias_type=3",
                  adds[i]);
    }
    // One GUID per alias. If the two were equal, the aliases could not be told apart when updated
    // or removed later.
    EXPECT_NE(guids[0], guids[1]);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, AddStopsAtTheFirstFailureAndCutsLongTexts)
{
    // The two lengths lie on either side of the limit: 64 characters fit into the field beside its
    // terminator, 65 are one too many.
    const std::string exact(64, 'e'), longer(65, 'l');
    char *names[] = {const_cast<char *>(exact.c_str()), const_cast<char *>(longer.c_str()),
                     const_cast<char *>("third")};
    char *codes[] = {const_cast<char *>("A"), const_cast<char *>("B"), const_cast<char *>("C")};
    webservices_stub__script("add_manufacturer_alias", 777, nullptr, 0);
    EXPECT_EQ(777, kvr__wsa_add_manufacturer_aliases(nullptr, names, codes, 3));
    // Three names were given but only one call was made. The status 777 does not tell the caller
    // at which name the loop stopped.
    EXPECT_EQ(1, webservices_stub__call_count("add_manufacturer_alias"));
    webservices_stub__reset();
    webservices_stub__script("add_manufacturer_alias", 0, nullptr, 0);
    LogCapture log;
    EXPECT_EQ(0, kvr__wsa_add_manufacturer_aliases(nullptr, names, codes, 3));
    const std::vector<std::string> adds = calls_of("add_manufacturer_alias");
    ASSERT_EQ(3u, adds.size());
    EXPECT_NE(std::string::npos, adds[0].find(" manufacturer=" + exact + " "));
    // Cutting is not an error: the alias is sent with the first 64 characters and the call still
    // returns 0. Only the log shows that a character was lost.
    EXPECT_NE(std::string::npos, adds[1].find(" manufacturer=" + longer.substr(0, 64) + " "));
    EXPECT_TRUE(log.contains("((aliases_data->aliases[i].manufacturer)?(int)strlen(aliases_data->"
                             "aliases[i].manufacturer):0) <= (sizeof(alias_descr.manufacturer)-1)"))
        << log.text();
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, UpdateSendsEveryNameOnceAGuidIsFound)
{
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    webservices_stub__script("update_manufacturer_alias", 0, nullptr, 0);
    // Only "Acme" is in the alias list. It stands in the middle so that names before and after the
    // match are both tested.
    char *names[] = {const_cast<char *>("Nope"), const_cast<char *>("Acme"),
                     const_cast<char *>("Nada")};
    char *codes[] = {const_cast<char *>("N1"), const_cast<char *>("ACM2"), const_cast<char *>("N3")};
    ASSERT_EQ(0, kvr__wsa_update_manufacturer_aliases("ORION AVIONICS", names, codes, 3));
    const std::vector<std::string> ups = calls_of("update_manufacturer_alias");
    ASSERT_EQ(3u, ups.size());
    // An unknown name is sent with an empty GUID. The search over the list decides whether to send
    // at all, not which names to send.
    EXPECT_EQ(0u, ups[0].find("update_manufacturer_alias guid= manufacturer=Nope mcode=N1"));
    // The GUID is found by manufacturer name, and the new code ACM2 goes out under it. The list
    // still has ACME there, so a changed code does not prevent the match.
    EXPECT_EQ(0u, ups[1].find("update_manufacturer_alias guid=7HR2G4GGKS5W5PTFPYLPN126M44RAVC6 "
                              "manufacturer=Acme mcode=ACM2 customer=ORION AVIONICS"));
    EXPECT_EQ(0u, ups[2].find("update_manufacturer_alias guid= manufacturer=Nada"));
    // the customer is looked up for the list and once more for the call, not per name
    EXPECT_EQ(2, webservices_stub__call_count("get_all_customers"));

    webservices_stub__reset();
    webservices_stub__script("get_all_customers", 0, "ORION AVIONICS|IJFE05CB4V4N57L12BQK543J14EPX71Y\n", 0);
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    char *none[] = {const_cast<char *>("Nope"), const_cast<char *>("Nada")};
    ASSERT_EQ(0, kvr__wsa_update_manufacturer_aliases("ORION AVIONICS", none, codes, 2));
    // With no name found, nothing is sent and the status is still 0. A caller cannot tell from it
    // that no alias was changed.
    EXPECT_EQ(0, webservices_stub__call_count("update_manufacturer_alias"));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, CheckSetsOneBytePerName)
{
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    // Names are compared exactly, so "acme" does not find "Acme". A null entry is allowed and
    // counts as not found.
    char *names[] = {const_cast<char *>("Acme"), const_cast<char *>("acme"), nullptr,
                     const_cast<char *>("Vishay")};
    // One byte more than there are names. The last 9 must survive, which shows that the call
    // writes exactly four bytes.
    unsigned char exists[5] = {9, 9, 9, 9, 9};
    // The codes may be null, since only the names are looked up.
    ASSERT_EQ(0, kvr__wsa_check_manufacturer_aliases("ORION AVIONICS", names, nullptr, 4, exists));
    EXPECT_EQ(1, exists[0]);
    EXPECT_EQ(0, exists[1]);
    EXPECT_EQ(0, exists[2]);
    EXPECT_EQ(1, exists[3]);
    EXPECT_EQ(9, exists[4]);
    EXPECT_EQ(2, webservices_stub__call_count("get_all_customers"));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_check_manufacturer_aliases(nullptr, names, nullptr, 4, nullptr));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, FirstRemoveActsForTheGivenCustomer)
{
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    webservices_stub__script("remove_manufacturer_alias", 0, nullptr, 0);
    char *names[] = {const_cast<char *>("Acme"), const_cast<char *>("Gone"),
                     const_cast<char *>("Vishay")};
    // Makes sure that the remove below is the first call, so the login happens inside it. The
    // given customer must not get lost on the way.
    ASSERT_FALSE(kvr__wsa_tenant_login());
    ASSERT_EQ(0, kvr__wsa_remove_manufacturer_aliases("ORION AVIONICS", names, nullptr, 3));
    // "Gone" is skipped without a call and does not stop the loop. This differs from update, which
    // sends unknown names with an empty GUID.
    EXPECT_EQ((std::vector<std::string>{
                  "remove_manufacturer_alias customer=ORION AVIONICS alias_name=Acme "
                  "guid=7HR2G4GGKS5W5PTFPYLPN126M44RAVC6",
                  "remove_manufacturer_alias customer=ORION AVIONICS alias_name=Vishay "
                  "guid=WE69FXLAKCEBP2FMLNDL02HIHUJFXLO5"}),
              calls_of("remove_manufacturer_alias"));
    EXPECT_EQ(std::vector<std::string>{"get_all_aliases customer=ORION AVIONICS customer_id=" +
                                       std::string(kOrion)},
              calls_of("get_all_aliases"));
    // the customer is looked up for the list and once more for the call, not per name
    EXPECT_EQ(2, webservices_stub__call_count("get_all_customers"));
    // remove reports no bad argument
    EXPECT_EQ(0, kvr__wsa_remove_manufacturer_aliases("X", nullptr, nullptr, 1));
    EXPECT_EQ(0, kvr__wsa_remove_manufacturer_aliases("X", names, nullptr, 0));
    webservices_stub__script("remove_manufacturer_alias", 99, nullptr, 0);
    EXPECT_EQ(99, kvr__wsa_remove_manufacturer_aliases("ORION AVIONICS", names, nullptr, 3));
    // Two calls from the first remove and one from this one: the loop ends when "Acme" fails with
    // 99, and "Vishay" is not tried.
    EXPECT_EQ(3, webservices_stub__call_count("remove_manufacturer_alias"));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

kvr_part_data_t part(const char *manufacturer, const char *mcode)
{
    // Everything else in the record is zero. The texts are cut to the size of their fields, and
    // the manufacturer field must hold more than 64 characters, or the upload test could not
    // exceed the alias limit.
    kvr_part_data_t p = {};
    snprintf(p.manufacturer, sizeof p.manufacturer, "%s", manufacturer);
    snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s", mcode);
    return p;
}

TEST_F(TenantCatalogueTest, UploadAddsOrElseUpdates)
{
    const std::string longer(70, 'M');
    kvr_part_data_t parts[] = {part("Acme", "ACME"), part(longer.c_str(), "LONG")};
    kvr_parts_container_t data = {parts, 2, nullptr, nullptr, nullptr};
    // Adding always fails here, so each part has to go on to the update. The 888 is not reported
    // as long as the update works.
    webservices_stub__script("add_manufacturer_alias", 888, nullptr, 0);
    webservices_stub__script("get_all_aliases", 0, kRows, 0);
    webservices_stub__script("update_manufacturer_alias", 0, nullptr, 0);
    bool ok = false;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_TRUE(ok);
    const std::vector<std::string> ups = calls_of("update_manufacturer_alias");
    ASSERT_EQ(2u, ups.size());
    // The 70 characters are cut to 64 as in the other alias calls. The customer is empty, because
    // an upload is not made for any one customer.
    EXPECT_NE(std::string::npos, ups[1].find("manufacturer=" + longer.substr(0, 64) + " mcode=LONG customer= "));
    EXPECT_TRUE(log.contains("((partsData->parts[i].manufacturer)?(int)strlen(partsData->parts[i]."
                             "manufacturer):0) <= (64)"));
    EXPECT_EQ(live, hesk_stub__live_allocations());

    webservices_stub__script("update_manufacturer_alias", 999, nullptr, 0);
    // When the update fails as well, its status is returned and not that of the add. The flag goes
    // back to false from the true of the first upload.
    EXPECT_EQ(999, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_FALSE(ok);
    // No parts is a success by status, but the flag stays false. Callers who want to know whether
    // anything was uploaded must read the flag.
    data.num = 0;
    EXPECT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_FALSE(ok);
    data.num = -1;
    // A negative count gives the out-of-memory status, unlike a null pointer, which is a bad
    // argument.
    EXPECT_EQ(KVR_WSA_NOMEM, kvr__wsa_upload_local_aliases(&data, &ok));
    // The count is made valid again so that the null parts pointer is what gets refused.
    data.num = 2;
    data.parts = nullptr;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_upload_local_aliases(nullptr, &ok));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_upload_local_aliases(&data, nullptr));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, OfflineAliasExportsDoNothing)
{
    kvr__wsa_set_zrm_offline(1);
    char **rows = nullptr;
    // The outputs start with values the calls would not produce, to show which ones are written
    // when offline: the count becomes 0 and the upload flag false, while the exists byte keeps its
    // 7.
    int n = 5;
    char *names[] = {const_cast<char *>("Acme")};
    unsigned char exists[1] = {7};
    bool ok = true;
    kvr_parts_container_t data = {};
    EXPECT_EQ(0, kvr__wsa_get_all_manufacturer_aliases("X", &rows, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(0, kvr__wsa_add_manufacturer_aliases("X", names, names, 1));
    EXPECT_EQ(0, kvr__wsa_update_manufacturer_aliases("X", names, names, 1));
    EXPECT_EQ(0, kvr__wsa_remove_manufacturer_aliases("X", names, names, 1));
    EXPECT_EQ(0, kvr__wsa_check_manufacturer_aliases("X", names, names, 1, exists));
    EXPECT_EQ(7, exists[0]);
    // The container has a null parts pointer, which is refused when online. Status 0 shows that
    // the offline flag is asked before the arguments.
    EXPECT_EQ(0, kvr__wsa_upload_local_aliases(&data, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    EXPECT_EQ(nullptr, rows);
    EXPECT_EQ(0, webservices_stub__call_count(nullptr));
}

// ---- temporary parts --------------------------------------------------------------------

TEST_F(TenantCatalogueTest, TemporaryByPartTextsInProxyOrder)
{
    webservices_stub__script("add_temporary_by_part", 0, "True", 0);
    const std::string mpn70(70, 'p');
    bool ok = false;
    LogCapture log;
    // The function takes the code before the part number, for the new part and then for the
    // existing one. The proxy wants the part number first in both pairs, so all four texts have
    // different values to reveal a mix-up.
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_part("NEWC", mpn70.c_str(), "BORS", "BS-LM358", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::vector<std::string>{"add_temporary_by_part mpn=" + mpn70.substr(0, 64) +
                                       " mcode=NEWC mpn_existing=BS-LM358 mcode_existing=BORS"},
              calls_of("add_temporary_by_part"));
    EXPECT_TRUE(log.contains("((mpn)?(int)strlen(mpn):0) <= (sizeof(tempPart[0])-1)")) << log.text();
    // the tenant road does not ask the offline flag
    kvr__wsa_set_zrm_offline(1);
    // The reply is a text, and the flag is taken from it. "False" is still a successful call, so
    // ok has to be read as well as the status. It starts as true to show that it is written.
    webservices_stub__script("add_temporary_by_part", 0, "False", 0);
    ok = true;
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_part("NEWC", "X", "BORS", "BS-LM358", &ok));
    EXPECT_FALSE(ok);
    // Each row leaves out a different one of the five pointers, so every check is reached on its
    // own. The process is still offline here, and the arguments are checked all the same.
    struct {
        const char *a, *b, *c, *d;
        bool *ok;
    } bad[] = {{"A", "B", "C", "D", nullptr}, {nullptr, "B", "C", "D", &ok},
               {"A", nullptr, "C", "D", &ok}, {"A", "B", nullptr, "D", &ok},
               {"A", "B", "C", nullptr, &ok}};
    for (const auto &b : bad)
        EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_add_temporary_by_part(b.a, b.b, b.c, b.d, b.ok));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(TenantCatalogueTest, TemporaryByPackageResolvesTheFirstPackage)
{
    // Two packages share the name. The GUID of the first is used, and the second has a text that
    // would stand out in the recorded call.
    webservices_stub__script("find_package", 0, "SOIC8|11H4O7BHX8A57BHXI05XUU6Y2FETETHP\nSOIC8|SECOND\n", 0);
    webservices_stub__script("add_temporary_by_package", 0, "TRUE", 0);
    bool ok = false;
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "SOIC8", &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::vector<std::string>{"add_temporary_by_package mpn=NEW-1 mcode=NEWC "
                                       "package=11H4O7BHX8A57BHXI05XUU6Y2FETETHP"},
              calls_of("add_temporary_by_package"));
    const std::vector<std::string> searches = calls_of("find_package");
    ASSERT_EQ(1u, searches.size());
    // The package is looked up by exact name, with the equal operator, before the temporary part
    // is sent.
    EXPECT_NE(std::string::npos, searches[0].find("filter0=name|Package||equal|SOIC8||")) << searches[0];
    EXPECT_EQ(live, hesk_stub__live_allocations());

    // no package: 296007, nothing sent, the flag false; the search's arrays released
    webservices_stub__script("find_package", 0, "", 0);
    ok = true;
    EXPECT_EQ(KVR_WSA_PKG_NOT_FOUND, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "NOPE", &ok));
    EXPECT_FALSE(ok);
    // The one call is that of the first half, so nothing was added for the unknown package.
    EXPECT_EQ(1, webservices_stub__call_count("add_temporary_by_package"));
    webservices_stub__script("find_package", 31, nullptr, 0);
    EXPECT_EQ(31, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "SOIC8", &ok));
    // The search is still scripted to fail with 31. A bad argument instead shows that an empty or
    // null package name is refused before the search.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "", &ok));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", nullptr, &ok));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// A package GUID longer than a GUID field is cut to it, logged once.
TEST_F(TenantCatalogueTest, TemporaryByPackageCutsALongGuid)
{
    // 40 characters against a limit of 32, so the last eight are dropped and the call goes on with
    // the shortened GUID.
    const std::string guid(40, 'G');
    webservices_stub__script("find_package", 0, ("SOIC8|" + guid + "\n").c_str(), 0);
    webservices_stub__script("add_temporary_by_package", 0, "TRUE", 0);
    bool ok = false;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_add_temporary_by_package("NEWC", "NEW-1", "SOIC8", &ok));
    EXPECT_EQ(std::vector<std::string>{"add_temporary_by_package mpn=NEW-1 mcode=NEWC package=" +
                                       guid.substr(0, 32)},
              calls_of("add_temporary_by_package"));
    EXPECT_TRUE(log.contains("INTERNAL: (((parts_array.pkg_guids[0])?(int)strlen(parts_array."
                             "pkg_guids[0]):0) <= (32)) at "))
        << log.text();
    // The cut is reported in one place only. A second message would mean that the long text had
    // travelled on to another copy.
    EXPECT_EQ(1, log.count_level("INTERNAL"));
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

}  // namespace

namespace {

// Names longer than the fields: never compared or searched cut, so never
// taken for another customer or package.
TEST_F(TenantCatalogueTest, LongNamesAreNotTakenForOthers)
{
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    // In capitals and cut to 64 characters, the asked name would equal the listed one. Its 69
    // characters therefore have to be compared whole.
    const std::string listed(64, 'N'), asked = std::string(64, 'n') + "-more";
    webservices_stub__script("get_all_customers", 0, (listed + "|PREFIX-ID\n" + std::string(69, 'N') + "|LONG-ID\n").c_str(), 0);
    webservices_stub__script("add_customer", 0, nullptr, 0);
    char *id = nullptr;
    bool created = false;
    ASSERT_EQ(0, kvr_wsa_tenant_customers(asked.c_str(), &id, &created));
    EXPECT_TRUE(created);
    // The new customer must not receive the id of the one whose name is merely its beginning.
    EXPECT_STRNE("PREFIX-ID", id);
    hesk__mem_free(id, 1, __FILE__, __LINE__);
    // The opposite case: a listed name of 69 characters is found by its full length, so long names
    // are not simply treated as unknown.
    ASSERT_EQ(0, kvr_wsa_tenant_customers(std::string(69, 'n').c_str(), &id, &created));
    EXPECT_FALSE(created);
    EXPECT_STREQ("LONG-ID", id);
    hesk__mem_free(id, 1, __FILE__, __LINE__);

    // The proxy would answer any search with a package. If the long name were cut and searched,
    // the call would find one and go on.
    webservices_stub__script("find_package", 0, "P|G\n", 0);
    bool ok = true;
    LogCapture log;
    // 65 characters are one over the limit. Manufacturer texts and GUIDs are shortened, but a
    // package name is refused, because a shortened name could belong to another package.
    EXPECT_EQ(KVR_WSA_BAD_ARG,
              kvr__wsa_add_temporary_by_package("M", "P", std::string(65, 'p').c_str(), &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(0, webservices_stub__call_count("find_package"));
    // The refusal leaves one message in the log, which tells it apart from the other bad
    // arguments.
    EXPECT_EQ(1, log.count_level("INTERNAL")) << log.text();
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

}  // namespace
