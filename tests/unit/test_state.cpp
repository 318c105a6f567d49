// Connection state: initialisation from the environment, release, flags,
// client identification and the exported symbol set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clean_state.h"
#include "hesk_infrasecure.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

using kvr_test::LogCapture;

namespace {

class StateTest : public kvr_test::CleanTest {};

// Turns a text that may be null into a std::string, so that expected and actual values compare by
// content; building a std::string from a null pointer directly is undefined.
std::string text_or_null(const char *s) { return s ? s : "<null>"; }

// Deciphers a base64 text of kvr_wsa_encrypt_field.
std::string decipher(const char *b64)
{
    unsigned char *data = nullptr;
    int len = 0;
    // Failures come back as marker texts, because a gtest ASSERT cannot be used in a function that
    // returns a value. The caller's comparison then fails and shows the marker.
    if (hesk__str_decode64(b64, &data, (int)strlen(b64), &len) != 0) return "<bad base64>";
    // The key data has to be set before the decrypt call, which itself is given only the key name.
    hesk__isec_set_keydata(kvr_wsa_key_data(), KVR_KEY_DATA_LEN);
    unsigned char *plain = nullptr;
    int plain_len = 0;
    int st = hesk__isec_decrypt_buffer(data, len, KVR_KEY_NAME, &plain, &plain_len);
    // The decoded bytes are released before the status is looked at, so both outcomes free them.
    // They go back through the hesk allocator, whereas the deciphered text below is released with
    // free.
    hesk__mem_free(data, 1, __FILE__, __LINE__);
    if (st != 0) return "<not enciphered>";
    // Built from pointer and length, so the deciphered bytes need no terminating zero.
    std::string out((const char *)plain, (size_t)plain_len);
    free(plain);
    return out;
}

// One environment and the state that initialisation must make of it. A null input stands for a
// variable that is not set.
struct HostCase {
    const char *name;
    const char *content;    // ZRM_CONTENT_SERVICE
    const char *direct;     // ZRM_DIRECT_CONNECTION
    const char *host;       // ZRM_SERVICE_HOST
    const char *want_host;
    int want_port;
    unsigned char want_tenant;
    unsigned char want_direct;
    // Whether the warning about an illegal ZRM_SERVICE_HOST must appear; false means it must be
    // absent.
    bool want_1696;
};

// Only the exact text YES selects a mode, and tenant mode goes before direct mode. In either mode
// a given host is taken whole with port 443, even with a colon in it; otherwise it is split at the
// colon and needs a port from 1 to 65535. 4294975377 is 2^32 + 8081, so cut to 32 bits it would
// look like the default port, and only the warning shows that it was refused.
const HostCase kHostCases[] = {
    {"unset", nullptr, nullptr, nullptr, "localhost", 8081, 0, 0, false},
    {"classic_port", nullptr, nullptr, "srv.local:9090", "srv.local", 9090, 0, 0, false},
    {"classic_no_colon", nullptr, nullptr, "srv.local", "localhost", 8081, 0, 0, true},
    {"classic_colon_only", nullptr, nullptr, "srv.local:", "localhost", 8081, 0, 0, true},
    {"classic_letters", nullptr, nullptr, "srv.local:abc", "localhost", 8081, 0, 0, true},
    {"direct_whole_text", nullptr, "YES", "srv.local:9090", "srv.local:9090", 443, 0, 1, false},
    {"direct_default", nullptr, "YES", nullptr, "localhost", 8081, 0, 1, false},
    {"tenant_whole_text", "YES", nullptr, "srv.local:9090", "srv.local:9090", 443, 1, 0, false},
    {"tenant_wins", "YES", "YES", "cloud", "cloud", 443, 1, 0, false},
    {"tenant_lower_case", "yes", nullptr, "srv:7000", "srv", 7000, 0, 0, false},
    {"direct_lower_case", nullptr, "yes", "srv:7000", "srv", 7000, 0, 0, false},
    {"classic_port_1", nullptr, nullptr, "srv:1", "srv", 1, 0, 0, false},
    {"classic_port_65535", nullptr, nullptr, "srv:65535", "srv", 65535, 0, 0, false},
    {"classic_port_0", nullptr, nullptr, "srv:0", "localhost", 8081, 0, 0, true},
    {"classic_port_negative", nullptr, nullptr, "srv:-80", "localhost", 8081, 0, 0, true},
    {"classic_port_above_65535", nullptr, nullptr, "srv:70000", "localhost", 8081, 0, 0, true},
    {"classic_port_wraps_to_8081", nullptr, nullptr, "h:4294975377", "localhost", 8081, 0, 0, true},
    {"classic_port_beyond_64_bits", nullptr, nullptr, "h:99999999999999999999999", "localhost",
     8081, 0, 0, true},
};

// Joins the clean state of StateTest with a table row as parameter, which gtest offers through
// WithParamInterface for fixtures that already derive from Test.
class InitHostTest : public StateTest, public ::testing::WithParamInterface<HostCase> {};

TEST_P(InitHostTest, SettlesModeHostAndPort)
{
    const HostCase &c = GetParam();
    env.set("ZRM_CONTENT_SERVICE", c.content);
    env.set("ZRM_DIRECT_CONNECTION", c.direct);
    env.set("ZRM_SERVICE_HOST", c.host);
    // The capture has to exist before init runs, since the warning is written during that call.
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(std::string(c.want_host), text_or_null(server_descriptor.host_url));
    EXPECT_EQ(c.want_port, server_descriptor.port);
    EXPECT_EQ(c.want_tenant, kvr__wsa_tenant_mode());
    EXPECT_EQ(c.want_direct, kvr__wsa_gruvo_connection());
    EXPECT_EQ(0, kvr__wsa_zrm_offline());
    EXPECT_EQ(0, kvr__wsa_service_approved());
    EXPECT_EQ(0, server_compatible);
    EXPECT_EQ(120, server_descriptor.timeout);
    // Comparing the two flags checks both directions: the warning appears for a refused host and
    // stays away for an accepted one.
    EXPECT_EQ(c.want_1696,
              log.contains("WARNING: Illegal value of environment variable ZRM_SERVICE_HOST\n"
                           "Application will use default host and port\n"));
}

// Names each instance after its row, so a failure report tells which case broke. gtest requires
// these names to be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Hosts, InitHostTest, ::testing::ValuesIn(kHostCases),
                         [](const auto &info) { return std::string(info.param.name); });

// NO_HOST overrules the direct mode asked for here: the direct flag is still set, but init returns
// 0 without filling any descriptor text.
TEST_F(StateTest, NoHostGoesOfflineWithoutDescriptorTexts)
{
    env.set("ZRM_SERVICE_HOST", "NO_HOST");
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(1, kvr__wsa_zrm_offline());
    EXPECT_EQ(0, kvr__wsa_service_approved());
    EXPECT_EQ(1, kvr__wsa_gruvo_connection());
    EXPECT_EQ(nullptr, server_descriptor.host_url);
    EXPECT_EQ(nullptr, server_descriptor.user_id);
    EXPECT_EQ(nullptr, request_descriptor.client_details.build);
    EXPECT_EQ(
        "WARNING: There is no connection to ZRM services, because the ZRM host is defined as "
        "NO_HOST.\nThe ZRM is in offline mode, and ZRM services are not available.\nIf you wish "
        "to access ZRM services, set a legal host and port in\nenvironment variable "
        "ZRM_SERVICE_HOST, and restart Quilm QNV.\n",
        log.text());

    char host[KVR_HOST_NAME_SIZE] = "";
    // Offline, connect still succeeds and hands the word NO_HOST to the caller in place of a host
    // name.
    EXPECT_EQ(0, kvr__wsa_connect(host));
    EXPECT_STREQ("NO_HOST", host);
}

// A NO_HOST initialisation after a complete one keeps nothing of it.
TEST_F(StateTest, NoHostAfterAnEarlierHostReleasesEverything)
{
    // Runs once in classic and once in direct mode, because the two modes fill the descriptors
    // differently and both sets of texts must go.
    for (const char *direct : {(const char *)nullptr, "YES"}) {
        kvr_wsa_reset_state();
        // Taken after the reset, so that nothing left from the previous round counts towards the
        // baseline.
        const long before = hesk_stub__live_allocations();
        env.set("ZRM_DIRECT_CONNECTION", direct);
        env.set("ZRM_SERVICE_HOST", "srv.local:9090");
        env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
        env.set("ZRM_SERVICE_PROXY_PORT", "3128");
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        // Makes sure that the first init did fill the descriptors; otherwise the null checks below
        // would hold without anything having been released.
        ASSERT_NE(nullptr, server_descriptor.host_url);

        env.set("ZRM_SERVICE_HOST", "NO_HOST");
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        EXPECT_EQ(1, kvr__wsa_zrm_offline());
        EXPECT_EQ(nullptr, server_descriptor.host_url);
        EXPECT_EQ(nullptr, server_descriptor.user_id);
        EXPECT_EQ(nullptr, server_descriptor.password);
        EXPECT_EQ(nullptr, request_descriptor.client_details.build);
        EXPECT_EQ(nullptr, request_descriptor.client_details.version);
        EXPECT_EQ(nullptr, request_descriptor.initiator);
        EXPECT_EQ(nullptr, proxy_descriptor.host_url);
        EXPECT_EQ(0, proxy_in_use);
        // Null pointers alone would not show a leak, so the allocation count must also return to
        // its starting value.
        EXPECT_EQ(before, hesk_stub__live_allocations());

        char host[KVR_HOST_NAME_SIZE] = "";
        EXPECT_EQ(0, kvr__wsa_connect(host));
        EXPECT_STREQ("NO_HOST", host);
    }
}

TEST_F(StateTest, TimeoutFromEnvironment)
{
    struct {
        const char *value;
        // Leading digits are enough, so 45s gives 45. Letters alone leave the field as it was,
        // which is 0 straight after a reset, while an unset variable gives the default of 120.
        int want;
    } const rows[] = {{"30", 30}, {nullptr, 120}, {"abc", 0}, {"45s", 45}};
    for (const auto &r : rows) {
        kvr_wsa_reset_state();
        env.set("ZRM_SERVICE_TIMEOUT", r.value);
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        EXPECT_EQ(r.want, server_descriptor.timeout) << text_or_null(r.value);
    }
    // letters on a second initialisation keep the earlier value
    env.set("ZRM_SERVICE_TIMEOUT", "30");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    env.set("ZRM_SERVICE_TIMEOUT", "later");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(30, server_descriptor.timeout);
}

// One value of the time-out variable, read by a second init that finds 30 seconds already in
// place.
struct TimeoutCase {
    const char *name;
    const char *value;  // ZRM_SERVICE_TIMEOUT
    int want;           // seconds, after an earlier initialisation with 30
    bool want_warning;
};

// The limit comes from the later conversion to milliseconds: 2147483 seconds make 2147483000,
// which fits a signed 32-bit int with its maximum of 2147483647, while 2147484 seconds do not.
// 4294967326 is 2^32 + 30 and would wrap to the earlier value of 30, so the expected 120 proves
// that it was refused and not just cut.
const TimeoutCase kTimeoutCases[] = {
    {"zero", "0", 0, false},
    {"largest", "2147483", 2147483, false},
    {"letters_keep_earlier", "abc", 30, false},
    {"negative", "-5", 120, true},
    {"minus_zero", "-0", 0, false},
    {"milliseconds_overflow", "2147484", 120, true},
    {"wraps_to_30", "4294967326", 120, true},
    {"beyond_64_bits", "-99999999999999999999999", 120, true},
};

class TimeoutTest : public StateTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(TimeoutTest, CheckedReading)
{
    const TimeoutCase &c = GetParam();
    // The first init uses 30 because it differs from the default of 120, which lets the rows tell
    // a kept value from a replaced one.
    env.set("ZRM_SERVICE_TIMEOUT", "30");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    env.set("ZRM_SERVICE_TIMEOUT", c.value);
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(c.want, server_descriptor.timeout);
    EXPECT_EQ(c.want_warning,
              log.contains("WARNING: Illegal value of environment variable ZRM_SERVICE_TIMEOUT\n"
                           "Application will use the default time-out of 120 seconds\n"))
        << log.text();
    // The connection descriptor carries the time-out in milliseconds, so 30 seconds must arrive as
    // 30000. The largest accepted value has to survive this step as well.
    kvr_connection_descriptor_t cd = {};
    ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&cd));
    EXPECT_EQ(1000LL * c.want, (long long)cd.timeout);
}

INSTANTIATE_TEST_SUITE_P(Values, TimeoutTest, ::testing::ValuesIn(kTimeoutCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StateTest, ReportPath)
{
    // The default path is in place before any init, and an empty argument leaves it alone; a given
    // name gets the suffix .zrm.
    EXPECT_STREQ("web_service_report", ws_report_path);
    ASSERT_EQ(0, kvr__wsa_init(""));
    EXPECT_STREQ("web_service_report", ws_report_path);
    ASSERT_EQ(0, kvr__wsa_init("comm"));
    EXPECT_STREQ("comm.zrm", ws_report_path);

    // exactly 512 characters fit; ".zrm" is cut to the bound
    std::string at_limit(512, 'r');
    ASSERT_EQ(0, kvr__wsa_init(at_limit.c_str()));
    EXPECT_EQ(at_limit, std::string(ws_report_path));

    // 513 characters: refused at once, nothing else changes
    kvr__wsa_close();
    LogCapture log;
    int sounds = hesk_stub__err_sound_count();
    std::string too_long(513, 'r');
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_init(too_long.c_str()));
    EXPECT_EQ(at_limit, std::string(ws_report_path));
    // The close above emptied the descriptors, so a null host here shows that the refused call
    // returned before building them.
    EXPECT_EQ(nullptr, server_descriptor.host_url);
    // A refused argument is reported by exactly one error sound besides the log line.
    EXPECT_EQ(sounds + 1, hesk_stub__err_sound_count());
    EXPECT_TRUE(log.contains("INTERNAL: (((report_path)?(int)strlen(report_path):0) <= 512) at "));
}

// Classic mode sends its client details as readable text. There is no separate raw_version then,
// and it stays null.
TEST_F(StateTest, PlainClientDetailsInClassicMode)
{
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    const kvr_request_descriptor_t &rd = request_descriptor;
    EXPECT_STREQ("@BUILD_DATE@", rd.client_details.build);
    EXPECT_STREQ("2.0.0", rd.client_details.transport_version[0]);
    EXPECT_STREQ("1.0", rd.client_details.transport_version[1]);
    EXPECT_STREQ("2.0", rd.client_details.version);
    EXPECT_EQ(nullptr, rd.client_details.raw_version);
    EXPECT_STREQ("XStream", rd.attachment_content_type);
    EXPECT_STREQ("GKF", rd.domain_type[0]);
    EXPECT_STREQ("VTORNIC", rd.domain_type[1]);
    EXPECT_STREQ("vTornic", rd.initiator);
    EXPECT_EQ(0, rd.binary_content_type);
    EXPECT_EQ(1, rd.gkf_domain);
    EXPECT_EQ(0, rd.zrm_domain);
    EXPECT_EQ(1, rd.xstream_content_type);
    EXPECT_STREQ("kvrclient", server_descriptor.user_id);
}

// Direct mode enciphers the versions and the build stamp, so the test deciphers them before
// comparing. The client version is joined from two settings, 14 and 3 giving 14.3, and raw_version
// keeps the same text in the clear.
TEST_F(StateTest, EncipheredClientDetailsInDirectMode)
{
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    hesk_stub__cfg_set("host_version_major", "14");
    hesk_stub__cfg_set("host_version_minor", "3");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    const kvr_request_descriptor_t &rd = request_descriptor;
    EXPECT_EQ("3.0", decipher(rd.client_details.transport_version[0]));
    EXPECT_EQ("3.0", decipher(rd.client_details.transport_version[1]));
    EXPECT_STREQ("14.3", rd.client_details.raw_version);
    EXPECT_EQ("14.3", decipher(rd.client_details.version));
    std::string stamp = decipher(rd.client_details.build);
    // The stamp depends on the time, so only its shape is checked: ten characters of date, a space
    // and eight of time make 19. The ASSERT also protects the index below.
    ASSERT_EQ(19u, stamp.size()) << stamp;  // "YYYY-MM-DD HH:MM:SS"
    EXPECT_EQ(' ', stamp[10]);
    // Direct mode gives these four fields one and the same text, where classic mode has a
    // different one for each.
    for (char **t : {&request_descriptor.attachment_content_type, &request_descriptor.domain_type[0],
                     &request_descriptor.domain_type[1], &request_descriptor.initiator})
        EXPECT_STREQ("vQNV", *t);
}

TEST_F(StateTest, ServerAccountComesFromSettings)
{
    hesk_stub__cfg_set("zrm_server_user", "alice");
    hesk_stub__cfg_set("zrm_server_password", "pw");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_STREQ("alice", server_descriptor.user_id);
    EXPECT_STREQ("pw", server_descriptor.password);
}

// One set of proxy variables and the proxy descriptor expected from it; null inputs are unset
// variables, and null expectations are fields that stay empty.
struct ProxyCase {
    const char *name;
    const char *host, *port, *user, *password;
    bool want_in_use;
    const char *want_host, *want_user, *want_password;
    int want_port;
};

// A proxy counts only with a non-empty host and a port from 1 to 65535. If either fails, nothing
// is kept, not even valid credentials. Empty credentials are stored as null, the same as unset
// ones. 4294970424 is 2^32 + 3128 and must be refused, not wrapped to 3128.
const ProxyCase kProxyCases[] = {
    {"none", nullptr, "3128", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"empty_host", "", "3128", nullptr, nullptr, false, nullptr, nullptr, nullptr, 0},
    {"port_unset", "proxy", nullptr, "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_zero", "proxy", "0", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_letters", "proxy", "x1", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_negative", "proxy", "-3128", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_above_65535", "proxy", "70000", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_wraps_to_3128", "proxy", "4294970424", "u", "p", false, nullptr, nullptr, nullptr, 0},
    {"port_65535", "proxy", "65535", nullptr, nullptr, true, "proxy", nullptr, nullptr, 65535},
    {"no_credentials", "proxy", "3128", nullptr, nullptr, true, "proxy", nullptr, nullptr, 3128},
    {"empty_credentials", "proxy", "3128", "", "", true, "proxy", nullptr, nullptr, 3128},
    {"credentials", "proxy", "3128", "u", "p", true, "proxy", "u", "p", 3128},
};

class ProxyTest : public StateTest, public ::testing::WithParamInterface<ProxyCase> {};

TEST_P(ProxyTest, DirectModeProxySettings)
{
    const ProxyCase &c = GetParam();
    // The proxy variables are read in direct mode only, so without this line every row would end
    // with no proxy.
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_PROXY_HOST", c.host);
    env.set("ZRM_SERVICE_PROXY_PORT", c.port);
    env.set("ZRM_SERVICE_PROXY_USER", c.user);
    env.set("ZRM_SERVICE_PROXY_PASSWORD", c.password);
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(c.want_in_use, proxy_in_use != 0);
    EXPECT_EQ(text_or_null(c.want_host), text_or_null(proxy_descriptor.host_url));
    EXPECT_EQ(text_or_null(c.want_user), text_or_null(proxy_descriptor.user_id));
    EXPECT_EQ(text_or_null(c.want_password), text_or_null(proxy_descriptor.password));
    EXPECT_EQ(c.want_port, proxy_descriptor.port);
    // The realm is a fixed text that accompanies an accepted proxy, so rows without a proxy make
    // no demand on it.
    if (c.want_in_use) {
        EXPECT_STREQ("ZRM", proxy_descriptor.auth_realm);
    }
}

// An earlier initialisation with a complete proxy changes nothing of the
// outcome: in particular no proxy flag without a proxy host stays behind.
TEST_P(ProxyTest, SameOutcomeAfterAnEarlierProxy)
{
    const ProxyCase &c = GetParam();
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    // These values differ from those of all table rows, so anything that survives the second init
    // shows up in the comparisons.
    env.set("ZRM_SERVICE_PROXY_HOST", "earlier-proxy");
    env.set("ZRM_SERVICE_PROXY_PORT", "8080");
    env.set("ZRM_SERVICE_PROXY_USER", "eu");
    env.set("ZRM_SERVICE_PROXY_PASSWORD", "ep");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    // Without an accepted first proxy the rest of the test would prove nothing about leftovers.
    ASSERT_EQ(1, proxy_in_use);

    env.set("ZRM_SERVICE_PROXY_HOST", c.host);
    env.set("ZRM_SERVICE_PROXY_PORT", c.port);
    env.set("ZRM_SERVICE_PROXY_USER", c.user);
    env.set("ZRM_SERVICE_PROXY_PASSWORD", c.password);
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(c.want_in_use, proxy_in_use != 0);
    EXPECT_EQ(text_or_null(c.want_host), text_or_null(proxy_descriptor.host_url));
    EXPECT_EQ(text_or_null(c.want_user), text_or_null(proxy_descriptor.user_id));
    EXPECT_EQ(c.want_port, proxy_descriptor.port);

    // a direct-mode request record carries the proxy only when there is one
    kvr_zrm_rqst_t rq = {};
    rq.type = 0;
    ASSERT_EQ(0, kvr_wsa_build_request(&rq));
    EXPECT_EQ(c.want_in_use, rq.proxy_in_use != 0);
    // The flag and the URL in the record must agree, since a set flag with a null URL would
    // announce a proxy that cannot be reached.
    EXPECT_EQ(c.want_in_use, rq.proxy_url != nullptr);
    kvr_wsa_free_request(&rq);
}

INSTANTIATE_TEST_SUITE_P(Proxies, ProxyTest, ::testing::ValuesIn(kProxyCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A proxy port that "%d" would take but no socket can use switches the proxy
// off with a warning; a port refused as not a number or below 1 does so
// silently.
TEST_F(StateTest, ProxyPortBeyond65535WarnsAndUsesNoProxy)
{
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
    const std::string warning =
        "WARNING: Illegal value of environment variable ZRM_SERVICE_PROXY_PORT\n"
        "Application will use no proxy\n";
    // The first two ports are whole numbers above 65535 and warn. The others are below 1 or no
    // number and must leave the log without the warning, although they switch the proxy off just
    // the same.
    struct {
        const char *port;
        bool warns;
    } const rows[] = {{"65536", true}, {"4294970424", true}, {"0", false}, {"-1", false},
                      {"x", false}};
    for (const auto &row : rows) {
        env.set("ZRM_SERVICE_PROXY_PORT", row.port);
        // A new capture for each row keeps the warning of an earlier row from counting for a
        // silent one.
        LogCapture log;
        ASSERT_EQ(0, kvr__wsa_init(nullptr)) << row.port;
        EXPECT_EQ(0, proxy_in_use) << row.port;
        EXPECT_EQ(nullptr, proxy_descriptor.host_url) << row.port;
        EXPECT_EQ(row.warns, log.contains(warning)) << row.port;
    }
}

TEST_F(StateTest, ClassicModeReadsNoProxy)
{
    // Host and port would make a complete proxy in direct mode, so it is the mode alone that keeps
    // them out here.
    env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
    env.set("ZRM_SERVICE_PROXY_PORT", "3128");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(0, proxy_in_use);
    EXPECT_EQ(nullptr, proxy_descriptor.host_url);
}

// Puts recognisable passwords into the proxy variables and the server settings, then searches
// everything logged from init through close for them.
TEST_F(StateTest, SecretsNeverReachTheLog)
{
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
    env.set("ZRM_SERVICE_PROXY_PORT", "3128");
    env.set("ZRM_SERVICE_PROXY_USER", "puser");
    env.set("ZRM_SERVICE_PROXY_PASSWORD", "Pr0xy-Secret");
    hesk_stub__cfg_set("zrm_server_password", "Srv-Secret");
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_init("report"));
    kvr__wsa_close();
    EXPECT_EQ(std::string::npos, log.text().find("Pr0xy-Secret"));
    EXPECT_EQ(std::string::npos, log.text().find("Srv-Secret"));
}

// Close frees the descriptor texts but leaves modes, port and proxy flag as they were. After it,
// proxy_in_use can be 1 with a null proxy host, so the flag alone does not prove that there is a
// host to use.
TEST_F(StateTest, CloseReleasesTextsAndKeepsFlags)
{
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", "cloud");
    env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
    env.set("ZRM_SERVICE_PROXY_PORT", "3128");
    long before = hesk_stub__live_allocations();
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_GT(hesk_stub__live_allocations(), before);
    EXPECT_EQ(0, kvr__wsa_close());
    EXPECT_EQ(before, hesk_stub__live_allocations());
    EXPECT_EQ(nullptr, server_descriptor.host_url);
    EXPECT_EQ(nullptr, proxy_descriptor.host_url);
    EXPECT_EQ(1, kvr__wsa_gruvo_connection());
    EXPECT_EQ(1, proxy_in_use);
    EXPECT_EQ(443, server_descriptor.port);
    // A second close must find the pointers already null; freeing them again would corrupt the
    // heap or upset the count.
    EXPECT_EQ(0, kvr__wsa_close());  // nothing left to release
    EXPECT_EQ(before, hesk_stub__live_allocations());
}

TEST_F(StateTest, ReinitReleasesEarlierTexts)
{
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    // The baseline is taken after the first init, because one set of texts is meant to stay
    // allocated. Each later init may only replace that set.
    long after_first = hesk_stub__live_allocations();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(after_first, hesk_stub__live_allocations());
}

TEST_F(StateTest, EveryAllocationFailureOfDirectInitIsClean)
{
    // fail each allocation of a direct-mode init in turn: a clean 296002 or
    // a passed-on status, and nothing left allocated
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_PROXY_HOST", "proxy");
    env.set("ZRM_SERVICE_PROXY_PORT", "3128");
    env.set("ZRM_SERVICE_PROXY_USER", "u");
    env.set("ZRM_SERVICE_PROXY_PASSWORD", "p");
    long before = hesk_stub__live_allocations();
    int failures = 0;
    // The failure point moves one allocation further each round, until init succeeds because it
    // needs fewer than n allocations. The limit of 200 only keeps the loop finite.
    for (int n = 1; n < 200; ++n) {
        // Each round starts from an empty state, so that a failure is not mixed up with texts of
        // the round before.
        kvr_wsa_reset_state();
        hesk_stub__fail_alloc_at(n);
        int st = kvr__wsa_init(nullptr);
        // Switches the forced failure off before any clean-up or check, so that it cannot strike
        // outside init.
        hesk_stub__fail_alloc_at(0);
        if (st == 0) {
            // A successful init owns its texts, so they have to be released before the count can
            // match the baseline.
            kvr__wsa_close();
            EXPECT_EQ(before, hesk_stub__live_allocations());
            break;
        }
        ++failures;
        EXPECT_NE(0, st);
        EXPECT_EQ(nullptr, server_descriptor.host_url) << "allocation " << n;
        EXPECT_EQ(before, hesk_stub__live_allocations()) << "allocation " << n;
    }
    // Guards against a loop that ends at once: with too few failures the forced errors would not
    // have reached the allocations of init.
    EXPECT_GT(failures, 10);
}

TEST_F(StateTest, ConnectArguments)
{
    LogCapture log;
    int sounds = hesk_stub__err_sound_count();
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connect(nullptr));
    // The check demands an address above 1000, so 1000 is the highest one refused. It is turned
    // down by value and never written to.
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr__wsa_connect(reinterpret_cast<char *>(1000)));
    EXPECT_EQ(sounds + 2, hesk_stub__err_sound_count());
    EXPECT_TRUE(log.contains("INTERNAL: (((ullong)(host_name) > 1000)) at "));

    // without a host set, connect initialises first
    env.set("ZRM_SERVICE_HOST", "srv:9000");
    char host[KVR_HOST_NAME_SIZE] = "";
    // The refused calls above left no host behind, so this call has to run init itself and read
    // the variable just set.
    EXPECT_EQ(0, kvr__wsa_connect(host));
    EXPECT_STREQ("srv", host);
    EXPECT_EQ(9000, server_descriptor.port);
}

// The host buffer holds KVR_HOST_NAME_SIZE bytes, whatever the environment says.
TEST_F(StateTest, ConnectCopiesAtMostTheBufferSize)
{
    // The lengths lie on both sides of the limit: one byte less than the buffer still leaves room
    // for the terminating zero, the full size does not, and 5000 is far beyond it.
    struct {
        size_t length;
        bool cut;
    } const rows[] = {{KVR_HOST_NAME_SIZE - 1, false}, {KVR_HOST_NAME_SIZE, true}, {5000, true}};
    for (const auto &row : rows) {
        kvr_wsa_reset_state();
        env.set("ZRM_DIRECT_CONNECTION", "YES");  // the whole value is the host
        env.set("ZRM_SERVICE_HOST", std::string(row.length, 'h').c_str());
        // The 64 extra bytes behind the official size are filled with G and act as a guard zone
        // that shows any write past the end.
        std::vector<char> buffer(KVR_HOST_NAME_SIZE + 64, 'G');
        LogCapture log;
        const int sounds = hesk_stub__err_sound_count();
        // A name that is too long is no failure for the caller: connect returns 0 and delivers the
        // shortened text, while the log and one error sound report the cut.
        ASSERT_EQ(0, kvr__wsa_connect(buffer.data())) << row.length;
        const size_t want = row.cut ? KVR_HOST_NAME_SIZE - 1 : row.length;
        EXPECT_EQ(std::string(want, 'h'), std::string(buffer.data())) << row.length;
        // Starts at the first byte after the official size, so every guard byte is compared.
        for (size_t i = KVR_HOST_NAME_SIZE; i < buffer.size(); ++i)
            ASSERT_EQ('G', buffer[i]) << row.length << ": byte " << i;
        EXPECT_EQ(row.cut, log.contains("INTERNAL: (((server_descriptor.host_url)?(int)strlen("
                                        "server_descriptor.host_url):0) <= (KVR_HOST_NAME_SIZE-1)) at "))
            << row.length;
        EXPECT_EQ(sounds + (row.cut ? 1 : 0), hesk_stub__err_sound_count()) << row.length;
    }
}

TEST_F(StateTest, FlagSetters)
{
    kvr__wsa_set_zrm_offline(1);
    kvr__wsa_set_tenant_mode(1);
    kvr__wsa_set_service_approved(1);
    EXPECT_EQ(1, kvr__wsa_zrm_offline());
    EXPECT_EQ(1, kvr__wsa_tenant_mode());
    EXPECT_EQ(1, kvr__wsa_service_approved());
    // These three have no setter call in this test and must read 0, which shows that the setters
    // above touch only their own flags.
    EXPECT_EQ(0, kvr__wsa_soap_protocol());
    EXPECT_EQ(0, kvr__wsa_linux_os());
    EXPECT_EQ(0, kvr__wsa_tenant_login());
    // init reads the mode anew
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    // No variable asks for offline or tenant mode here, so init must overwrite the values set by
    // hand.
    EXPECT_EQ(0, kvr__wsa_zrm_offline());
    EXPECT_EQ(0, kvr__wsa_tenant_mode());
}

TEST_F(StateTest, EncryptFieldRoundTripAndArguments)
{
    char *out = nullptr;
    ASSERT_EQ(0, kvr_wsa_encrypt_field("hello", &out));
    EXPECT_EQ("hello", decipher(out));
    hesk__mem_free(out, 1, __FILE__, __LINE__);
    // A null text is accepted and enciphered like an empty one, so callers need not check for it;
    // only a null output pointer is refused.
    ASSERT_EQ(0, kvr_wsa_encrypt_field(nullptr, &out));
    EXPECT_EQ("", decipher(out));
    hesk__mem_free(out, 1, __FILE__, __LINE__);
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_encrypt_field("x", nullptr));

    // key data that is not 548 bytes is refused
    hesk_stub__cfg_set("zrm_key_data", "c2hvcnQ=");
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_encrypt_field("x", &out));
    // The variable still held the address freed above, so null proves that a refused call clears
    // the output and leaves the caller nothing to release.
    EXPECT_EQ(nullptr, out);
}

// The shared library exports the host interface and nothing else: no gSOAP
// runtime function, serializer or namespace table, and none of the toolchain's
// symbols (nm -D --defined-only lists no _init or _fini for it).
TEST(SharedLibrary, ExportsOnlyTheHostInterface)
{
    // Asks nm for the dynamic symbols that the library defines itself, so imported ones do not
    // appear.
    std::string cmd = std::string("nm -D --defined-only ") + KVR_SHARED_LIBRARY;
    FILE *p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    char line[1024];
    int exported = 0;
    std::string others;
    while (fgets(line, sizeof line, p) != nullptr) {
        char type = 0;
        char name[900] = "";
        // A line of nm holds address, type and name. The address is skipped, and the width of 899
        // leaves room for the zero in the 900-byte name. Lines without all three parts are passed
        // over.
        if (sscanf(line, "%*s %c %899s", &type, name) != 2) continue;
        std::string n = name;
        // rfind with position 0 can match only at the start, which makes it a test for the prefix.
        if (n.rfind("kvr__wsa_", 0) == 0) {
            ++exported;
            continue;
        }
        // Foreign names are collected instead of failing at the first one, so the final comparison
        // lists them all.
        others += n + " ";
    }
    pclose(p);
    // If nm fails or prints nothing, no foreign symbol turns up either, so a minimum number of
    // interface functions is required as well.
    EXPECT_GT(exported, 10);
    EXPECT_EQ("", others);
}

}  // namespace
