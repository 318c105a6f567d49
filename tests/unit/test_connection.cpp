// The first connection's steps that need no server: host and port, candidate
// ports, the connection check and the single-step test on the tenant road, the
// status text while offline, and the refusal messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "clean_state.h"
#include "kvr/wsa/wsa_connection.h"
#include "kvr/wsa/wsa_state.h"
#include "tenant_fixture.h"
#include "test_support.h"
#include "webservices_hesk.h"

using kvr_test::LogCapture;

namespace {

// Drives the connection code against stubs, so no server is needed. Plain inputs go through the
// host and port split and the candidate port list. The tenant tests initialise tenant mode, script
// the answers of the login and validation calls, then run the connection check, the single-step
// probe or the status call and compare status codes, outputs, log lines and live allocations. The
// offline tests set the shared globals (server_descriptor, zrm_offline, gruvo_connection,
// proxy_auth_failed) by hand instead. Scripts and globals must be in place before the call under
// test, because that call reads them.
struct HostPortCase {
    const char *text;
    const char *host;
    int port;
};

// 443 is the result whenever the text gives no readable port, and an empty text stays empty rather
// than being an error.
const HostPortCase kHostPortCases[] = {
    {"gateway.example", "gateway.example", 443},
    {"gateway.example:8443", "gateway.example", 8443},
    {"gateway.example:", "gateway.example", 443},    // nothing behind the colon
    {"gateway.example:abc", "gateway.example", 443}, // no number: cut all the same
    {"127.0.0.1:9001", "127.0.0.1", 9001},
    {"", "", 443},
};

class HostPortTest : public kvr_test::CleanTestWithParam<HostPortCase> {};

TEST_P(HostPortTest, SplitsHostAndPort)
{
    // The parser cuts its argument in place, so it needs a writable copy, not the literal of the
    // table. For "gateway.example:8443" the text then ends where the colon stood; c_str() shows
    // that, while text.size() would still give the old length.
    std::string text = GetParam().text;
    // No row expects -1, so a port that is left unwritten fails the comparison.
    int port = -1;
    kvr_wsa_parse_host_port(&text[0], &port);
    EXPECT_STREQ(GetParam().host, text.c_str());
    EXPECT_EQ(GetParam().port, port);
}

INSTANTIATE_TEST_SUITE_P(Texts, HostPortTest, ::testing::ValuesIn(kHostPortCases));

class ConnectionTest : public kvr_test::StubbedTest {
protected:
    // Takes the allocation baseline after the tenant state has been built, so that state does not
    // count as a leak when a test compares against live at its end. ASSERT_EQ returns from the
    // function it stands in, which is why the helper has to return void.
    void init_tenant()
    {
        ASSERT_EQ(0, kvr_test::init_tenant(env));
        live = hesk_stub__live_allocations();
    }
};

// The configured port comes first, followed by 8082, 8081 and 8080 without removing duplicates.
// With gruvo_connection set, 443 is the one candidate for itself, but another port such as 8443
// still gets the three fallbacks.
TEST_F(ConnectionTest, CandidatePorts)
{
    int c[KVR_CANDIDATE_PORTS_MAX] = {};
    ASSERT_EQ(4, kvr_wsa_candidate_ports(9090, c));
    EXPECT_EQ(9090, c[0]);
    EXPECT_EQ(8082, c[1]);
    EXPECT_EQ(8081, c[2]);
    EXPECT_EQ(8080, c[3]);
    ASSERT_EQ(4, kvr_wsa_candidate_ports(8082, c));  // the port itself comes twice
    EXPECT_EQ(8082, c[0]);
    EXPECT_EQ(8082, c[1]);
    ASSERT_EQ(4, kvr_wsa_candidate_ports(443, c));   // classic mode: 443 is a port like others
    gruvo_connection = 1;
    ASSERT_EQ(1, kvr_wsa_candidate_ports(443, c));
    EXPECT_EQ(443, c[0]);
    ASSERT_EQ(4, kvr_wsa_candidate_ports(8443, c));
}

// A pointer argument is refused when its address is not above 1000, and the logged line quotes the
// failed condition word for word. Renaming a parameter in the checked functions therefore changes
// the texts expected here.
TEST_F(ConnectionTest, ArgumentChecks)
{
    LogCapture log;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_check_connection(nullptr));
    EXPECT_TRUE(log.contains("INTERNAL: (((ullong)(resp) > 1000)) at "));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_single_step_validation_supported(nullptr));
    EXPECT_TRUE(log.contains("INTERNAL: (((ullong)(supported_p) > 1000)) at "));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_check_server_version(nullptr));
    EXPECT_TRUE(log.contains("INTERNAL: (((ullong)(compatible) > 1000)) at "));
    // One valid pointer is not enough: response is null while connected is good, and the joint
    // condition still fails.
    unsigned char connected = 0;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_try_ports(nullptr, 0, nullptr, &connected));
    EXPECT_TRUE(log.contains(
        "INTERNAL: (((ullong)(response) > 1000) && ((ullong)(connected) > 1000)) at "));

    int c = 0;
    char buf[64];
    const char *status_check =
        "INTERNAL: (((ullong)(connected) > 1000) && ((ullong)(status_string) > 1000) && "
        "string_len > 0) at ";
    // The three calls below share one condition text, so earlier lines are dropped first and the
    // count of 3 shows that each call logged exactly once.
    log.clear();
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connection_status(nullptr, buf, 10));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connection_status(&c, nullptr, 10));
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connection_status(&c, buf, 0));
    EXPECT_EQ(3, log.count_level("INTERNAL")) << log.text();
    EXPECT_TRUE(log.contains(status_check));
}

// Offline, the probe reports support without any scripted answer. The start value 7 tells a
// written 1 apart from an output that was never touched.
TEST_F(ConnectionTest, SingleStepWhileOffline)
{
    kvr__wsa_set_zrm_offline(1);
    unsigned char supported = 7;
    EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
    EXPECT_EQ(1, supported);
}

// The check logs in, sends one validation for the name VISHAY and hands back a copy of the fixed
// version text. The caller owns that copy and must free it, otherwise the count misses the
// baseline.
TEST_F(ConnectionTest, CheckConnectionValidatesADummyPartOnTheTenantRoad)
{
    init_tenant();
    webservices_stub__script("login", 0, nullptr, 0);
    webservices_stub__script("manuf_validation", 0, "VISHAY|exact|VISH=Vishay", 0);
    char *response = nullptr;
    ASSERT_EQ(0, kvr__wsa_check_connection(&response));
    EXPECT_STREQ(kvr_wsa_fixed_version, response);
    hesk__mem_free(response, 1, __FILE__, __LINE__);
    const std::string calls = webservices_stub__calls();
    EXPECT_NE(std::string::npos, calls.find("manuf_validation customer= count=1 name0=VISHAY\n"))
        << calls;
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

// The response text is set even when the validation status 4711 is passed on, so a caller has to
// free it on failure too.
TEST_F(ConnectionTest, CheckConnectionKeepsTheTextWhenTheValidationFails)
{
    init_tenant();
    webservices_stub__script("login", 0, nullptr, 0);
    webservices_stub__script("manuf_validation", 4711, nullptr, 0);
    char *response = nullptr;
    EXPECT_EQ(4711, kvr__wsa_check_connection(&response));
    EXPECT_STREQ(kvr_wsa_fixed_version, response);
    hesk__mem_free(response, 1, __FILE__, __LINE__);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(ConnectionTest, CheckConnectionOutOfMemory)
{
    init_tenant();
    char *response = nullptr;
    // Makes the next allocation fail, which is the copy for the response, as the logged condition
    // on *resp shows. The switch goes back to 0 before the results are compared.
    hesk_stub__fail_alloc_at(1);
    LogCapture log;
    EXPECT_EQ(KVR_COPY_FAILED, kvr__wsa_check_connection(&response));
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(nullptr, response);
    EXPECT_TRUE(log.contains("INTERNAL: ((*resp) != ((void *)0)) at "));
}

// After a tenant login the probe is the connection check, whose text is the
// fixed one: 5.2.0 supports single-step validation.
TEST_F(ConnectionTest, SingleStepAfterTenantLogin)
{
    init_tenant();
    webservices_stub__script("login", 0, nullptr, 0);
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    webservices_stub__script("manuf_validation", 0, "VISHAY|exact|", 0);
    unsigned char supported = 0;
    EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
    EXPECT_EQ(1, supported);
    // The same probe with a failing validation still returns 0; the failure shows in supported
    // alone, which drops from the 1 of the first call to 0.
    webservices_stub__script("manuf_validation", 4711, nullptr, 0);
    EXPECT_EQ(0, kvr__wsa_single_step_validation_supported(&supported));
    EXPECT_EQ(0, supported);
    EXPECT_EQ(live, hesk_stub__live_allocations());
}

TEST_F(ConnectionTest, FirstConnectionAfterTenantLogin)
{
    init_tenant();
    webservices_stub__script("login", 0, nullptr, 0);
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    webservices_stub__script("manuf_validation", 0, "VISHAY|exact|", 0);
    LogCapture log;
    int connected = 0;
    char status[128];
    // The length passed is the number of characters without the terminator, 127 for this buffer of
    // 128.
    ASSERT_EQ(0, kvr__wsa_connection_status(&connected, status, sizeof status - 1));
    EXPECT_EQ(1, connected);
    EXPECT_STREQ("Connected to tenant.example:443", status);
    EXPECT_EQ(1, kvr__wsa_service_approved());
    EXPECT_STREQ("5.2.0", server_descriptor.zrm_version);
    EXPECT_STREQ("2.0", server_descriptor.server_version);
    EXPECT_TRUE(log.contains("NONE: CONNECTING TO ZRM SERVICES (HOST: tenant.example PORT: 443)...\n"));
    EXPECT_TRUE(log.contains("NONE: SUCCESSFULLY CONNECTED TO ZRM SERVICES (HOST: tenant.example "
                             "PORT: 443)\n\n"));
    // the transport versions belong to classic mode
    EXPECT_STRNE("3.0.0", request_descriptor.client_details.transport_version[0]);
    // approved: it does not run again
    ASSERT_EQ(0, kvr__wsa_connection_status(&connected, status, sizeof status - 1));
    // Two status calls but one validation: the second call answers from the approved state.
    EXPECT_EQ(1, webservices_stub__call_count("manuf_validation"));
}

// After a tenant login the probe's dummy validation must find an entry: an
// answer of none fails the first connection.
TEST_F(ConnectionTest, FirstConnectionAfterTenantLoginFailsOnAnEmptyValidation)
{
    init_tenant();
    webservices_stub__script("login", 0, nullptr, 0);
    ASSERT_EQ(0, kvr__wsa_do_login(1));
    webservices_stub__script("manuf_validation", 0, nullptr, 0);
    LogCapture log;
    // Starts at 1 so that the 0 expected below must have been written. The status call itself
    // returns 0 here; the failed connection is reported through connected and the log.
    int connected = 1;
    char status[128];
    ASSERT_EQ(0, kvr__wsa_connection_status(&connected, status, sizeof status - 1));
    EXPECT_EQ(0, connected);
    EXPECT_EQ(0, kvr__wsa_service_approved());
    EXPECT_TRUE(log.contains("INTERNAL: (resp->num > 0) at ")) << log.text();
    EXPECT_TRUE(log.contains("NONE: CONNECTION TO ZRM SERVICES (HOST: tenant.example PORT: 443) HAS "
                             "NOT BEEN ESTABLISHED!\n\n"))
        << log.text();
}

// A probe that answers without a version text (the version query gives none
// while offline) fails the check cleanly as a malformed text.
TEST_F(ConnectionTest, ProbeWithoutVersionTextIsMalformed)
{
    // The state is filled by hand, without an init call. The host text is allocated because
    // server_descriptor owns its strings, and the baseline is taken after this copy, so the one
    // extra block at the end is first_host_url.
    server_descriptor.host_url = (char *)KVR_STRDUP("zrm.example");
    server_descriptor.port = 8081;
    zrm_offline = 1;
    const long before = hesk_stub__live_allocations();
    LogCapture log;
    unsigned char compatible = 7;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_check_server_version(&compatible));
    EXPECT_EQ(0, compatible);
    EXPECT_TRUE(log.contains(
        "INTERNAL: (next != ((void *)0) && ((next)?(int)strlen(next):0) > 1) at "));
    EXPECT_EQ(nullptr, server_descriptor.zrm_version);
    // what is left: the host text the first connection started from
    EXPECT_STREQ("zrm.example", server_descriptor.first_host_url);
    EXPECT_EQ(before + 1, hesk_stub__live_allocations());
}

// One offline situation: which flags are set, whether a host is left out, and the status text they
// must lead to.
struct StatusCase {
    const char *name;
    bool direct;
    bool no_host;
    bool proxy_auth;
    const char *text;
};

// ProxyAuth and Direct differ in the proxy flag alone, so the failed proxy login must take
// precedence over the general direct text.
const StatusCase kOfflineCases[] = {
    {"NoHost", false, true, false, "ZRM host is defined as NO_HOST"},
    {"ProxyAuth", true, false, true, "Wrong user name or password for proxy connection"},
    {"Direct", true, false, false, "No ZRM direct connection"},
    {"Classic", false, false, false, "Failed to connect to zrm.example:8081"},
};

// WithParamInterface adds the parameter to a fixture that already derives from a test class;
// deriving from TestWithParam as well would bring in a second Test base.
class OfflineStatusTest : public ConnectionTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(OfflineStatusTest, Text)
{
    const StatusCase &c = GetParam();
    if (!c.no_host) {
        server_descriptor.host_url = (char *)KVR_STRDUP("zrm.example");
        server_descriptor.port = 8081;
    }
    gruvo_connection = c.direct;
    proxy_auth_failed = c.proxy_auth;
    zrm_offline = 1;
    int connected = 7;
    char status[128];
    ASSERT_EQ(0, kvr__wsa_connection_status(&connected, status, sizeof status - 1));
    EXPECT_EQ(0, connected);
    EXPECT_STREQ(c.text, status);
    // exact fit, then one character short
    const int len = (int)strlen(c.text);
    // The limit counts characters without the terminator. "No ZRM direct connection" has 24, so a
    // limit of 24 passes and 23 is refused, leaving "?" in the buffer instead of a shortened text.
    ASSERT_EQ(0, kvr__wsa_connection_status(&connected, status, len));
    EXPECT_STREQ(c.text, status);
    LogCapture log;
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connection_status(&connected, status, len - 1));
    EXPECT_STREQ("?", status);
    EXPECT_TRUE(log.contains("INTERNAL: (strlen(hesk__nls_nlst((message))) <= string_len) at "));
}

// The name field becomes part of the test name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Modes, OfflineStatusTest, ::testing::ValuesIn(kOfflineCases),
                         [](const ::testing::TestParamInfo<StatusCase> &i) { return i.param.name; });

// State for one refusal message. A null text leaves the matching server_descriptor member unset,
// which is a different case from an empty text.
struct OfflineReportCase {
    const char *name;
    bool offline;
    const char *host;
    const char *server_version;
    const char *zrm_version;
    const char *text;
};

const OfflineReportCase kReportCases[] = {
    {"NoHost", true, nullptr, nullptr, nullptr,
     "ERROR: There is no connection to ZRM services, because the ZRM host is defined as "
     "NO_HOST.\nThe ZRM is in offline mode, and ZRM services are not available.\nIf you wish to "
     "access ZRM services, set a legal host and port in\nenvironment variable ZRM_SERVICE_HOST, "
     "and restart Quilm QNV.\n"},
    {"Offline", true, "zrm.example", nullptr, nullptr,
     "ERROR: No connection established with ZRM server zrm.example:8081.\nThe ZRM is in offline "
     "mode, and ZRM services are not available.\nIf you wish to access ZRM services, set a legal "
     "host and port in\nenvironment variable ZRM_SERVICE_HOST, and restart Quilm QNV.\n"},
    {"Unsupported", false, "zrm.example", "0.9", "",
     "ERROR: CANNOT CONNECT TO SERVER DUE TO UNSUPPORTED SERVER SOFTWARE\nHOST: zrm.example PORT: "
     "8081 SERVICE VERSION 0.9 ZRM VERSION ???\n"},
    {"WrongHost", false, "zrm.example", "", nullptr,
     "ERROR: CANNOT CONNECT TO SERVER DUE TO WRONG HOST NAME AND/OR PORT\nHOST: zrm.example PORT: "
     "8081\n"},
};

class ReportOfflineTest : public ConnectionTest,
                          public ::testing::WithParamInterface<OfflineReportCase> {};

TEST_P(ReportOfflineTest, Message)
{
    const OfflineReportCase &c = GetParam();
    zrm_offline = c.offline;
    server_descriptor.port = 8081;
    if (c.host) server_descriptor.host_url = (char *)KVR_STRDUP(c.host);
    if (c.server_version) server_descriptor.server_version = (char *)KVR_STRDUP(c.server_version);
    if (c.zrm_version) server_descriptor.zrm_version = (char *)KVR_STRDUP(c.zrm_version);
    LogCapture log;
    kvr_wsa_report_offline();
    // Compares the whole captured log, so an additional line or a changed line break fails as
    // well.
    EXPECT_EQ(c.text, log.text());
}

INSTANTIATE_TEST_SUITE_P(States, ReportOfflineTest, ::testing::ValuesIn(kReportCases),
                         [](const ::testing::TestParamInfo<OfflineReportCase> &i) {
                             return i.param.name;
                         });

}  // namespace
