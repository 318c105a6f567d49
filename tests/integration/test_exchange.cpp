// One HTTP exchange of the request client against the emulator on 127.0.0.1:
// wire form per request type, status mapping, time-out, dropped and refused
// connections, and TLS 1.2 in direct mode.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "clean_state.h"
#include "integration/child_process.h"
#include "integration/emulator_fixture.h"
#include "kvr/kvr_wsa.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"
#include "request_record.h"
#include "suite_emulator.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::RecordedRequest;

using kvr_test::LogCapture;
using kvr_test::captured;
using kvr_test::count_of;

namespace {


// A request record as kvr_wsa_build_request leaves it; texts owned here.
class Record : public kvr_test::RequestRecord
{
public:
    Record(const Emulator &emu, int type, const std::string &path, bool direct = false)
        : RequestRecord(emu, type, path, direct, direct)
    {
    }
};

// One emulator per suite; scripts and records are reset for every test.
class ExchangeTest : public kvr_test::SuiteEmulatorTest
{
protected:
    RecordedRequest onlyRequest()
    {
        const std::vector<RecordedRequest> seen = emu().requests();
        EXPECT_EQ(seen.size(), 1u);
        return seen.empty() ? RecordedRequest() : seen.back();
    }
    // Raw exchange of a plain request of type 0 against path.
    int rawExchange(Record &r) { return kvr_zrm_execute_raw(&r.rq); }
};

// ---- wire form per request type ---------------------------------------------------------------

struct Inputs {
    kvr_part_key_t key;
    kvr_part_data_t part;
    kvr_parts_container_t container;
    kvr_alias_t alias;
    kvr_aliases_data_t aliases;
    char *cpns[1];
    char filters[32];
    char packageName[16];
    char manufacturer[8];
    char mcode[8];
    char cpn[8];
};

struct WireCase {
    const char *name;
    int type;  // the request object is of the type's class
    const char *path;
    const char *method;
    bool transportVersion;
    bool format;
    const char *body;
};

const WireCase kWireCases[] = {
    {"version", KVR_RQ_VERSION, "/zrmservices/rest/config/server/local/version", "GET", false,
     false, ""},
    {"manufacturers", KVR_RQ_MANUFACTURERS, "/zrmservices/rest/manufacturers/all?format=short",
     "GET", false, false, ""},
    {"part_status", KVR_RQ_PART_STATUS, "/zrmservices/rest/parts/validation", "POST", true, true,
     R"([{"mpn":"M1","mcode":"C1"}])"},
    {"geometry", KVR_RQ_PARTS_GEOMETRY, "/zrmservices/rest/parts/get/bystatus", "POST", true, true,
     R"([{"mpn":"M1","mcode":"C1","location":{"id":1,"location":"Site"}}])"},
    {"find_part", KVR_RQ_FIND_PART, "/zrmservices/rest/parts/search/names?maxNumberOfResults=5",
     "POST", true, false, "<filters/>"},
    {"packages_by_name", KVR_RQ_PACKAGES_BY_NAME, "/zrmservices/rest/packages/get/byname", "POST",
     true, true, R"(["SO8","QFN"])"},
    {"extended_search", KVR_RQ_EXTENDED_SEARCH, "/zrmservices/rest/remote/parts/search", "POST",
     true, true,
     R"({"mpn":"M1","mcode":"C1","maxResults":3,"fields":null,"filtersXml":"<filters/>",)"
     R"("mcodeRegex":false})"},
    {"update_aliases", KVR_RQ_UPDATE_ALIASES, "/zrmservices/rest/manufacturers/aliases", "PUT",
     false, false, R"([{"name":"Acme","aliasType":0,"manufacturer":{"mcode":"AC"}}])"},
    {"add_aliases", KVR_RQ_ADD_ALIASES, "/zrmservices/rest/manufacturers/aliases", "POST", false,
     false, R"([{"name":"Acme","aliasType":0,"manufacturer":{"mcode":"AC"}}])"},
    {"remove_alias", KVR_RQ_REMOVE_ALIAS, "/zrmservices/rest/manufacturers/aliases/Acme", "DELETE",
     false, false, ""},
    {"bom_validation", KVR_RQ_BOM_VALIDATION, "/zrmservices/rest/parts/bomValidation", "POST", true,
     false, R"([{"mpn":"M1","manufacturer":"Acme","cpn":"CP1"}])"},
    {"parts_by_cpn", KVR_RQ_PARTS_BY_CPN, "/zrmservices/rest/parts/cpnValidation", "POST", true,
     false, R"([{"cpn":"CP1"}])"},
    {"cpns_inuse", KVR_RQ_CPNS_IN_USE, "/zrmservices/rest/parts/cpns/inuse", "GET", true, false,
     ""},
    {"upload_aliases", KVR_RQ_UPLOAD_ALIASES, "/zrmservices/rest/manufacturers/aliases", "POST",
     true, false, R"([{"name":"Acme","manufacturer":{"mcode":""}}])"},
    {"temporary_by_part", KVR_RQ_TEMPORARY_BY_PART, "/zrmservices/rest/parts/temporaryByPart",
     "POST", true, false, R"({"mpn":"N1","mcode":"NC","targetMpn":"","targetMcode":""})"},
    {"content_creation", KVR_RQ_CONTENT_CREATION, "/zrmservices/rest/cc/init", "POST", false, false,
     R"({"name":"unknown;unknown;rev0","parts":[{"mpn":"M1","manufacturerName":"Acme",)"
     R"("cpn":"CP1","use":true,"files":null,"datasheetUrl":null,"id":1,"withAttachments":false}]})"},
    {"check_credentials", KVR_RQ_CHECK_CREDENTIALS, "/zrmservices/rest/cc/registered", "GET", false,
     false, ""},
    {"manufacturer_validation", KVR_RQ_MANUFACTURER_VALIDATION,
     "/zrmservices/rest/parts/manufacturerValidation", "POST", true, false,
     R"([{"mpn":"M1","manufacturer":"Acme","cpn":"CP1"}])"},
    {"customer_search", KVR_RQ_CUSTOMER_SEARCH,
     "/zrmservices/rest/manufacturers/aliases/customers/search", "POST", false, false, "Acme"},
};

class WireTest : public ExchangeTest, public ::testing::WithParamInterface<WireCase> {};

TEST_P(WireTest, MethodPathHeadersAndBody)
{
    const WireCase &c = GetParam();
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","status":200,"body":"True"})"));
    Record r(emu(), c.type, c.path);
    Inputs in;
    memset(&in, 0, sizeof in);
    snprintf(in.key.mpn, 65, "M1");
    snprintf(in.key.mcode, 65, "C1");
    in.key.location_id = 1;
    snprintf(in.key.zrm_location, 65, "Site");
    r.rq.parts_keys.keys = &in.key;
    r.rq.parts_keys.num = 1;
    r.rq.max_results = 3;
    snprintf(in.filters, sizeof in.filters, "<filters/>");
    r.rq.filters_text = c.type == KVR_RQ_CUSTOMER_SEARCH ? const_cast<char *>("Acme") : in.filters;
    snprintf(in.packageName, sizeof in.packageName, "SO8,QFN");
    r.rq.packageName = in.packageName;
    snprintf(in.part.mpn, 65, "M1");
    snprintf(in.part.manufacturer, 513, "Acme");
    snprintf(in.part.cpn, 65, "CP1");
    in.container.parts = &in.part;
    in.container.num = c.type == KVR_RQ_CHECK_CREDENTIALS ? 0 : 1;
    r.rq.partsData = &in.container;
    snprintf(in.manufacturer, sizeof in.manufacturer, "Acme");
    snprintf(in.mcode, sizeof in.mcode, "AC");
    in.alias.manufacturer = in.manufacturer;
    in.alias.mcode = in.mcode;
    in.aliases.aliases = &in.alias;
    in.aliases.num = 1;
    r.rq.aliases_data = &in.aliases;
    snprintf(in.cpn, sizeof in.cpn, "CP1");
    in.cpns[0] = in.cpn;
    r.rq.cpns = in.cpns;
    r.rq.cpns_num = 1;
    snprintf(r.rq.temp_by_part.mpn_new, 65, "N1");
    snprintf(r.rq.temp_by_part.mcode_new, 65, "NC");

    std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(&r.rq, nullptr);
    char *reply = nullptr;
    int size = 0;
    bool ok = false;
    ASSERT_EQ(kvr_zrm_run_request(request.get(), &reply, &size, &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(std::string(reply, size_t(size)), "True");
    hesk__mem_free(reply, 1, __FILE__, __LINE__);

    const RecordedRequest seen = onlyRequest();
    EXPECT_EQ(seen.method, c.method);
    EXPECT_EQ(seen.path, c.path);
    EXPECT_EQ(seen.body, c.body);
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("Content-Length"), std::to_string(strlen(c.body)));
    // "kvrclient:secret"
    EXPECT_EQ(seen.header("Authorization"), "Basic a3ZyY2xpZW50OnNlY3JldA==");
    EXPECT_EQ(seen.header("Name"), "ZRM");
    EXPECT_EQ(seen.header("Build"), "TS-42");
    EXPECT_EQ(seen.header("username"), "tester");
    EXPECT_EQ(seen.header("Version"), "12.1");
    EXPECT_FALSE(seen.has_header("Accept"));
    EXPECT_EQ(seen.has_header("transportVersion"), c.transportVersion);
    if (c.transportVersion) {
        EXPECT_EQ(seen.header("transportVersion"), "5.2.0");
    }
    EXPECT_EQ(seen.has_header("format"), c.format);
    if (c.format) {
        EXPECT_EQ(seen.header("format"), "xml");
    }
}

INSTANTIATE_TEST_SUITE_P(PerType, WireTest, ::testing::ValuesIn(kWireCases),
                         [](const ::testing::TestParamInfo<WireCase> &i) { return i.param.name; });

TEST_F(ExchangeTest, AuthorizationWithoutUserAndPassword)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","body":"1.0"})"));
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    r.clear(&r.rq.user_id);
    r.clear(&r.rq.password);
    ASSERT_EQ(rawExchange(r), 0);
    EXPECT_EQ(onlyRequest().header("Authorization"), "Basic Og==");
}

// ---- entry points -----------------------------------------------------------------------------

TEST_F(ExchangeTest, EntryPointsHandTheReplyToTheirParser)
{
    ASSERT_TRUE(emu().script(
        R"([{"path":"/zrmservices/rest/config","body":"ZRM 9.9"},)"
        R"({"path":"/zrmservices/rest/manufacturers/aliases","method":"PUT","body":"TRUE"},)"
        R"({"path":"/zrmservices/rest/parts/temporaryByPackage","body":"false"},)"
        R"({"path":"/zrmservices/rest/parts/bomValidation","body":"{\"parts\":[{\"mpn\":\"A\"},{\"mpn\":\"B\"}]}"}])"));
    {
        Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
        kvr_string_response_t resp = {nullptr};
        ASSERT_EQ(kvr_zrm_get_version(&r.rq, &resp), 0);
        ASSERT_NE(resp.str, nullptr);
        EXPECT_STREQ(resp.str, "ZRM 9.9");
        hesk__mem_free(resp.str, 1, __FILE__, __LINE__);
    }
    {
        Record r(emu(), 18, "/zrmservices/rest/manufacturers/aliases");
        bool ok = false;
        ASSERT_EQ(kvr_zrm_update_aliases(&r.rq, &ok), 0);
        EXPECT_TRUE(ok);
    }
    {
        Record r(emu(), 27, "/zrmservices/rest/parts/temporaryByPackage");
        bool ok = true;
        ASSERT_EQ(kvr_zrm_add_temporary(&r.rq, &ok), 0);
        EXPECT_FALSE(ok);
    }
    {
        // a reply with more validated parts than requested stays within the array
        Record r(emu(), 22, "/zrmservices/rest/parts/bomValidation");
        kvr_part_data_t part;
        memset(&part, 0, sizeof part);
        snprintf(part.mpn, 65, "A");
        snprintf(part.manufacturer, 513, "Acme");
        kvr_parts_container_t container = {&part, 1, nullptr, nullptr, nullptr};
        r.rq.partsData = &container;
        std::unique_ptr<kvr_bom_part_t> out(new kvr_bom_part_t());
        kvr_bom_response_t resp = {out.get(), 0};
        ASSERT_EQ(kvr_zrm_bom_validation(&r.rq, &resp), 0);
        EXPECT_EQ(resp.num, 1);
        EXPECT_STREQ(out->partData.mpn, "A");
    }
    const std::vector<RecordedRequest> seen = emu().requests();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].body,
              R"([{"mpnMcode":{"mpn":"","searchedMcode":"","mcode":""},"graphicsPackageGuid":""}])");
}

TEST_F(ExchangeTest, RawEntryKeepsAnEmptyReply)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/parts/metadata","body":""})"));
    Record r(emu(), 5, "/zrmservices/rest/parts/metadata");
    ASSERT_EQ(kvr_zrm_execute_raw(&r.rq), 0);
    ASSERT_NE(r.rq.reply, nullptr);
    EXPECT_EQ(r.rq.reply[0], '\0');
    EXPECT_EQ(r.rq.reply_size, 0);
}

// ---- failed allocations -------------------------------------------------------------------------

// Each allocation of a version call fails in turn: the call fails with a log
// line, or succeeds; whatever reaches the wire is the whole request, every
// header as without a failure. "Build" is a fresh token each call; when the
// token cannot be made the call goes on without it.
TEST_F(ExchangeTest, EveryFailedAllocationOfAVersionCallSendsTheWholeRequestOrNone)
{
    env.set("ZRM_SERVICE_HOST", emu().host_port().c_str());
    env.set("ZRM_SERVICE_TIMEOUT", "10");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    const auto version = []() {
        char *text = nullptr;
        const int st = kvr__wsa_get_version(&text);
        hesk__mem_free(text, 1, __FILE__, __LINE__);
        return st;
    };
    const long live = hesk_stub__live_allocations();
    const long before = hesk_stub__allocation_calls();
    ASSERT_EQ(0, version());
    const long allocations = hesk_stub__allocation_calls() - before;
    const RecordedRequest whole = onlyRequest();
    ASSERT_TRUE(whole.has_header("Authorization"));
    ASSERT_GT(allocations, 20);

    int refused_unsent = 0;
    for (int n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_TRUE(emu().clear_requests());
        LogCapture log;
        hesk_stub__fail_alloc_at(n);
        const int st = version();
        hesk_stub__fail_alloc_at(0);
        const std::vector<RecordedRequest> seen = emu().requests();
        if (st != 0) {
            EXPECT_TRUE(log.count_level("INTERNAL") + log.count_level("ERROR") > 0) << st;
            if (seen.empty()) ++refused_unsent;
        }
        for (const RecordedRequest &r : seen) {
            EXPECT_EQ(whole.method, r.method);
            EXPECT_EQ(whole.path, r.path);
            for (const auto &h : whole.headers) {
                if (h.first == "Build") continue;
                EXPECT_TRUE(r.has_header(h.first)) << h.first;
                EXPECT_EQ(h.second, r.header(h.first)) << h.first;
            }
            EXPECT_EQ(whole.headers.size(), r.headers.size() + (r.has_header("Build") ? 0 : 1));
        }
        EXPECT_EQ(live, hesk_stub__live_allocations());
    }
    EXPECT_GT(refused_unsent, 0);
}

// ---- HTTP status ----------------------------------------------------------------------------------

struct StatusCase {
    int status;
    const char *body;
    int code;
};

const StatusCase kStatusCases[] = {
    {201, "", KVR_ZRM_HTTP_OTHER},
    {204, "", KVR_ZRM_HTTP_OTHER},
    {400, "bad request", KVR_ZRM_HTTP_400},
    {401, "", KVR_ZRM_HTTP_401},
    {403, "", KVR_ZRM_HTTP_403},
    {404, "Not Found", KVR_ZRM_HTTP_404},
    {405, "", KVR_ZRM_HTTP_405},
    {406, "", KVR_ZRM_HTTP_406},
    {407, "", KVR_ZRM_PROXY_AUTH},
    {408, "", KVR_ZRM_HTTP_408},
    {500, "", KVR_ZRM_HTTP_500_EMPTY},
    {500, "User not authenticated", KVR_ZRM_NOT_AUTHENTICATED},
    {500, "User not authenticated\\n", KVR_ZRM_HTTP_500},
    {500,
     KVR_EXCEPTION_PREFIX
     "domain.services.manufacturer.exceptions.ManufacturerAliasException: Storage Error",
     KVR_ZRM_ALIAS_STORAGE},
    {500, "x " KVR_EXCEPTION_PREFIX "domain.services.vpackage.exceptions.MaxPackagesExidedException",
     KVR_ZRM_MAX_PACKAGES},
    {500, "java.lang.NullPointerException", KVR_ZRM_HTTP_500},
};

class StatusTest : public ExchangeTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusTest, MapsTheStatusAndReportsOnce)
{
    const StatusCase &c = GetParam();
    ASSERT_TRUE(emu().script(std::string(R"({"path":"/zrmservices/rest/","status":)") +
                             std::to_string(c.status) + R"(,"body":")" + c.body + R"("})"));
    LogCapture log;
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    EXPECT_EQ(rawExchange(r), c.code);
    EXPECT_EQ(r.rq.reply, nullptr);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 1) << captured();
    char message[2000];
    hesk__err_mess(c.code, message);
    EXPECT_NE(captured().find(std::string("ERROR: ") + message + "\n"), std::string::npos);

    // the next request still works
    hesk_stub__log_clear();
    Record next(emu(), 0, "/zrmservices/rest/config/server/local/version");
    EXPECT_EQ(rawExchange(next), 0);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 0);
}

INSTANTIATE_TEST_SUITE_P(Table, StatusTest, ::testing::ValuesIn(kStatusCases));

TEST_F(ExchangeTest, Status200WithEmptyBodyGivesAOneByteText)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","status":200,"body":""})"));
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    ASSERT_EQ(rawExchange(r), 0);
    ASSERT_NE(r.rq.reply, nullptr);
    EXPECT_EQ(r.rq.reply_size, 0);
    EXPECT_EQ(r.rq.reply[0], '\0');
}

TEST_F(ExchangeTest, Status404LogsTheServerText)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","status":404,"body":"no such %s"})"));
    LogCapture log;
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    EXPECT_EQ(rawExchange(r), KVR_ZRM_HTTP_404);
    EXPECT_NE(captured().find("NONE: HTTP error: 404, no such %s\n"), std::string::npos)
        << captured();
}

// ---- time-out, refused and dropped connections -----------------------------------------------------

TEST_F(ExchangeTest, TimeOutOfOneSecondAgainstAReplyAfterTwo)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","delay_ms":2000,"body":"late"})"));
    LogCapture log;
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    r.rq.timeout = 1000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(rawExchange(r), KVR_ZRM_TIMEOUT);
    // it gave up at its own time-out, not when the reply came
    EXPECT_LT(timer.elapsed(), 1900);
    EXPECT_EQ(r.rq.reply, nullptr);
    EXPECT_NE(captured().find("NONE: Timeout elapsed: timeout=1000 msec\n"), std::string::npos);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 1);

    hesk_stub__log_clear();
    Record next(emu(), 0, "/zrmservices/rest/config/server/local/version");
    EXPECT_EQ(rawExchange(next), 0);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 0);
}

TEST_F(ExchangeTest, TimeOutZeroWaitsForTheReply)
{
    ASSERT_TRUE(emu().script(R"({"path":"/zrmservices/rest/","delay_ms":300,"body":"late"})"));
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    r.rq.timeout = 0;
    ASSERT_EQ(rawExchange(r), 0);
    EXPECT_EQ(r.reply(), "late");
}


TEST_F(ExchangeTest, ConnectionRefused)
{
    LogCapture log;
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    const int port = kvr_test::free_loopback_port();  // nothing listens there
    ASSERT_GT(port, 0);
    r.set(&r.rq.url, "http://127.0.0.1:" + std::to_string(port) + "/zrmservices/rest/x");
    r.rq.port = port;
    r.rq.timeout = 5000;
    EXPECT_EQ(rawExchange(r), KVR_ZRM_NOT_CONNECTED);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 1);
    EXPECT_NE(captured().find("NONE: Network connection error: 1, "), std::string::npos);
    Record next(emu(), 0, "/zrmservices/rest/config/server/local/version");
    EXPECT_EQ(rawExchange(next), 0);
}

TEST_F(ExchangeTest, TypeWithoutUrlSendsNothing)
{
    LogCapture log;
    Record r(emu(), 7, "");
    r.clear(&r.rq.url);
    EXPECT_EQ(rawExchange(r), KVR_ZRM_NO_URL);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 1);
    EXPECT_TRUE(emu().requests().empty());
}

TEST_F(ExchangeTest, TimingLinesNameTheRequest)
{
    LogCapture log;
    Record quiet(emu(), 0, "/zrmservices/rest/config/server/local/version");
    ASSERT_EQ(rawExchange(quiet), 0);
    EXPECT_EQ(captured().find("GET VERSION"), std::string::npos);
    kvr_zrm_timing = true;
    Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
    const int st = rawExchange(r);
    kvr_zrm_timing = false;
    EXPECT_EQ(st, 0);
    EXPECT_NE(captured().find("NONE: GET VERSION: request started\n"), std::string::npos);
    EXPECT_NE(captured().find("NONE: GET VERSION: request finished after "), std::string::npos);
}

TEST_F(ExchangeTest, ConnectionDropped)
{
    for (const char *close : {"middle", "before"}) {
        ASSERT_TRUE(emu().reset());
        ASSERT_TRUE(emu().script(std::string(R"({"path":"/zrmservices/rest/","times":0,"close":")") +
                                 close + R"(","body":"0123456789abcdef"})"));
        LogCapture log;
        Record r(emu(), 0, "/zrmservices/rest/config/server/local/version");
        EXPECT_EQ(rawExchange(r), KVR_ZRM_NO_HTTP_STATUS) << close;
        EXPECT_EQ(r.rq.reply, nullptr);
        EXPECT_EQ(count_of(captured(), "ERROR: "), 1) << close;
        ASSERT_TRUE(emu().reset());
        Record next(emu(), 0, "/zrmservices/rest/config/server/local/version");
        EXPECT_EQ(rawExchange(next), 0) << close;
    }
}

// ---- TLS 1.2 in direct mode -----------------------------------------------------------------------

class TlsTest : public kvr_test::CleanTest
{
protected:
    void SetUp() override { ASSERT_TRUE(Emulator::trust_test_ca()); }
};

TEST_F(TlsTest, TestCaIsTrustedAndDirectHeadersAreSent)
{
    Emulator emu(kvr_test::https_options());
    ASSERT_TRUE(emu.started()) << emu.error();
    ASSERT_TRUE(emu.script(R"({"path":"/zrmservices/rest/","body":"secure"})"));
    LogCapture log;
    Record r(emu, 0, "/zrmservices/rest/config/server/local/version", true);
    ASSERT_EQ(kvr_zrm_execute_raw(&r.rq), 0) << captured();
    EXPECT_EQ(r.reply(), "secure");
    const std::vector<RecordedRequest> seen = emu.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Accept-Encoding"), "gzip, deflate");
    EXPECT_EQ(seen[0].header("Accept"), "*/*");
    EXPECT_EQ(seen[0].header("Version"), "12.1-direct");
    EXPECT_EQ(seen[0].header("Name"), "vQNV");
    EXPECT_EQ(count_of(captured(), "ERROR: "), 0);

    // a second exchange on a new request works as well
    Record again(emu, 0, "/zrmservices/rest/config/server/local/version", true);
    EXPECT_EQ(kvr_zrm_execute_raw(&again.rq), 0);
}

TEST_F(TlsTest, WithoutTheTestCaTheServerIsNotTrusted)
{
    hesk_stub__cfg_set("zrm_ca_file", "");
    Emulator emu(kvr_test::https_options());
    ASSERT_TRUE(emu.started()) << emu.error();
    LogCapture log;
    Record r(emu, 0, "/zrmservices/rest/config/server/local/version", true);
    EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_NOT_CONNECTED);
    EXPECT_EQ(count_of(captured(), "ERROR: "), 1);
    EXPECT_TRUE(emu.requests().empty());
}

TEST_F(TlsTest, OtherHostNameOrUnknownCaFails)
{
    for (const char *certificate : {"wrong", "selfsigned"}) {
        Emulator emu(kvr_test::https_options(certificate));
        ASSERT_TRUE(emu.started()) << emu.error();
        LogCapture log;
        Record r(emu, 0, "/zrmservices/rest/config/server/local/version", true);
        EXPECT_EQ(kvr_zrm_execute_raw(&r.rq), KVR_ZRM_NOT_CONNECTED) << certificate;
        EXPECT_EQ(r.rq.reply, nullptr);
        EXPECT_EQ(count_of(captured(), "ERROR: "), 1) << certificate;
        EXPECT_NE(captured().find("NONE: Socket connection error: "), std::string::npos)
            << certificate;
        // nothing reached the service
        EXPECT_TRUE(emu.requests().empty()) << certificate;
    }
}

}  // namespace
