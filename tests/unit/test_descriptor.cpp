// Connection descriptor, request record completion, customer query, release.
#include <cctype>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "clean_state.h"
#include "hesk_infrasecure.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_util.h"
#include "kvr/wsa/wsa_cipher.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "test_support.h"

using kvr_test::captured;
using kvr_test::count_of;
using kvr_test::internal_line;

namespace {

// Checks how the connection state turns into a connection descriptor and then into a request
// record, and how that record is released. A test sets environment variables, initialises the
// state for classic, direct or tenant mode, calls the function and compares members, log lines,
// error sounds and live allocations. Tests that loop over modes or rows must reset the state and
// clear the connection variables before each init, since both are shared between rounds. The
// tables hold the expected URLs, and the order of the owned members shows where a build stopped
// after a failed allocation.
enum class Mode { Classic, Direct, Tenant };

// Fixture whose helpers prepare the environment before the state is initialised. Each test sees a
// log and a sound counter that start after init.
class DescriptorTest : public kvr_test::CleanTest {
protected:
    // Initialises the state for a mode; host NULL keeps the default.
    void init(Mode mode, const char *host = nullptr)
    {
        // The variables must be set before kvr__wsa_init, which derives mode, host and port from
        // them. Classic needs no variable, so it is what remains when neither of the other two is
        // set.
        if (host != nullptr) env.set("ZRM_SERVICE_HOST", host);
        if (mode == Mode::Direct) env.set("ZRM_DIRECT_CONNECTION", "YES");
        if (mode == Mode::Tenant) env.set("ZRM_CONTENT_SERVICE", "YES");
        ASSERT_EQ(0, kvr__wsa_init(nullptr));
        // Drops what init logged or sounded, so that exact counts such as "one line" refer to the
        // call under test alone.
        hesk_stub__log_clear();
        hesk_stub__err_sound_reset();
    }

    // Sets the proxy variables and has to run before init. A null user or password leaves its
    // variable unset, which is how the case of a proxy without credentials is made.
    void set_proxy(const char *host, const char *port, const char *user, const char *password)
    {
        env.set("ZRM_SERVICE_PROXY_HOST", host);
        env.set("ZRM_SERVICE_PROXY_PORT", port);
        if (user) env.set("ZRM_SERVICE_PROXY_USER", user);
        if (password) env.set("ZRM_SERVICE_PROXY_PASSWORD", password);
    }

    // Captures the log for the lifetime of the fixture; the tests read it through captured().
    kvr_test::LogCapture log_;
};

// ---- connection descriptor ---------------------------------------------------------------

typedef char (kvr_connection_descriptor_t::*UrlMember)[513];

// Pairs a descriptor member with its path. The member pointer type fixes the array size at 513,
// that is 512 characters and the terminator, so a member of another size does not compile in the
// table.
struct UrlRow {
    UrlMember member;
    const char *path;
};

// Expected path of each URL member, without scheme, host and port. upload_aliases_url and
// aliases_url share one path, so equal entries here are intended.
const UrlRow kUrlRows[] = {
    {&kvr_connection_descriptor_t::cc_init_url, "/zrmservices/rest/cc/init"},
    {&kvr_connection_descriptor_t::parts_by_status_url, "/zrmservices/rest/parts/get/bystatus"},
    {&kvr_connection_descriptor_t::packages_by_name_url, "/zrmservices/rest/packages/get/byname"},
    {&kvr_connection_descriptor_t::packages_names_url, "/zrmservices/rest/packages/get/names"},
    {&kvr_connection_descriptor_t::remote_parts_search_url, "/zrmservices/rest/remote/parts/search"},
    {&kvr_connection_descriptor_t::parts_search_url, "/zrmservices/rest/parts/search/names"},
    {&kvr_connection_descriptor_t::packages_search_url, "/zrmservices/rest/packages/search/names"},
    {&kvr_connection_descriptor_t::parts_validation_url, "/zrmservices/rest/parts/validation"},
    {&kvr_connection_descriptor_t::cc_link_url, "/zrmservices/rest/cc/link"},
    {&kvr_connection_descriptor_t::cc_registered_url, "/zrmservices/rest/cc/registered"},
    {&kvr_connection_descriptor_t::parts_as_xml_url, "/zrmservices/rest/parts/get_parts_as_xml"},
    {&kvr_connection_descriptor_t::bom_validation_url, "/zrmservices/rest/parts/bomValidation"},
    {&kvr_connection_descriptor_t::part_validation_url, "/zrmservices/rest/parts/partValidation"},
    {&kvr_connection_descriptor_t::cpn_validation_url, "/zrmservices/rest/parts/cpnValidation"},
    {&kvr_connection_descriptor_t::cpns_inuse_url, "/zrmservices/rest/parts/cpns/inuse"},
    {&kvr_connection_descriptor_t::upload_aliases_url, "/zrmservices/rest/manufacturers/aliases"},
    {&kvr_connection_descriptor_t::temporary_by_part_url, "/zrmservices/rest/parts/temporaryByPart"},
    {&kvr_connection_descriptor_t::temporary_by_package_url,
     "/zrmservices/rest/parts/temporaryByPackage"},
    {&kvr_connection_descriptor_t::version_url, "/zrmservices/rest/config/server/local/version"},
    {&kvr_connection_descriptor_t::manufacturers_url, "/zrmservices/rest/manufacturers/all"},
    {&kvr_connection_descriptor_t::part_metadata_url, "/zrmservices/rest/parts/metadata"},
    {&kvr_connection_descriptor_t::package_metadata_url, "/zrmservices/rest/packages/metadata"},
    {&kvr_connection_descriptor_t::aliases_all_url, "/zrmservices/rest/manufacturers/aliases/all"},
    {&kvr_connection_descriptor_t::aliases_url, "/zrmservices/rest/manufacturers/aliases"},
    {&kvr_connection_descriptor_t::aliases_exist_url,
     "/zrmservices/rest/manufacturers/aliases/exist"},
    {&kvr_connection_descriptor_t::customers_search_url,
     "/zrmservices/rest/manufacturers/aliases/customers/search"},
    {&kvr_connection_descriptor_t::manufacturer_validation_url,
     "/zrmservices/rest/parts/manufacturerValidation"},
};

// A mode with its host setting and the scheme, host and port that every URL must then begin with.
struct ModeRow {
    Mode mode;
    const char *host;
    const char *prefix;
};

// Without a host the classic default is localhost:8081. A host without a port gets 443 and https
// in direct and tenant mode, while classic stays on http with the port given.
const ModeRow kModeRows[] = {
    {Mode::Classic, nullptr, "http://localhost:8081"},
    {Mode::Classic, "zrm.lan:9090", "http://zrm.lan:9090"},
    {Mode::Direct, "gw.example.test", "https://gw.example.test:443"},
    // tenant mode sends the service account's credentials too: never in clear
    {Mode::Tenant, "gw.example.test", "https://gw.example.test:443"},
};

// The descriptor with guard bytes behind it.
struct GuardedDescriptor {
    // Must stay the first member, so that a write past the end of the descriptor lands in the
    // guard behind it.
    kvr_connection_descriptor_t cd;
    unsigned char guard[64];
    // Fills the descriptor as well as the guard. A member the call never wrote therefore still
    // reads 0xA5, which the test with the unreadable host version relies on.
    GuardedDescriptor() { memset((void *)this, 0xA5, sizeof(*this)); }
    bool guard_intact() const
    {
        for (unsigned char b : guard)
            if (b != 0xA5) return false;
        return true;
    }
};

// Goes through every mode and every URL member. An untouched member would hold 0xA5 bytes and
// differ from the expected text, so a URL the function forgets is caught too.
TEST_F(DescriptorTest, WritesEveryUrlInEveryMode)
{
    for (const ModeRow &row : kModeRows) {
        SCOPED_TRACE(row.prefix);
        // The previous row's state and variables have to go before init runs again; otherwise a
        // leftover ZRM_DIRECT_CONNECTION would turn the tenant row into a mix of both modes.
        kvr_wsa_reset_state();
        env.clear_connection();
        init(row.mode, row.host);
        GuardedDescriptor g;
        ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
        for (const UrlRow &u : kUrlRows)
            EXPECT_EQ(std::string(row.prefix) + u.path, g.cd.*(u.member));
        EXPECT_TRUE(g.guard_intact());
        EXPECT_EQ(0, hesk_stub__err_sound_count());
    }
}

TEST_F(DescriptorTest, CopiesTheConnectionState)
{
    env.set("ZRM_SERVICE_TIMEOUT", "30");
    set_proxy("proxy.example.test", "3128", "puser", "ppass");
    init(Mode::Direct, "gw.example.test");
    // Set after init, because init leaves the server version absent. The text is allocated since
    // server_descriptor owns its strings.
    server_descriptor.zrm_version = KVR_STRDUP("7.1.2");

    GuardedDescriptor g;
    ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
    const kvr_client_details_t &cd = request_descriptor.client_details;
    // The variable holds seconds and the descriptor milliseconds: "30" becomes 30000. The default
    // of 120000 appears in the next test.
    EXPECT_EQ(30000, g.cd.timeout);
    EXPECT_STREQ(server_descriptor.user_id, g.cd.user_id);
    EXPECT_STREQ(server_descriptor.password, g.cd.password);
    EXPECT_STREQ("7.1.2", g.cd.zrm_version);
    EXPECT_STREQ(cd.transport_version[0], g.cd.transportVersion);
    EXPECT_STREQ(cd.version, g.cd.version);
    EXPECT_STREQ(cd.raw_version, g.cd.raw_version);
    EXPECT_STREQ("proxy.example.test", g.cd.proxy_url);
    EXPECT_EQ(3128, g.cd.proxy_port);
    EXPECT_STREQ("puser", g.cd.proxy_user);
    EXPECT_STREQ("ppass", g.cd.proxy_password);
    EXPECT_TRUE(g.guard_intact());
}

// A source that is absent must give an empty text or a zero port, not leave the member unwritten.
// The 0xA5 fill makes the difference visible.
TEST_F(DescriptorTest, AbsentSourcesGiveEmptyMembers)
{
    init(Mode::Classic);  // no proxy, no server version yet
    GuardedDescriptor g;
    ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
    EXPECT_STREQ("", g.cd.zrm_version);
    EXPECT_STREQ("", g.cd.raw_version);
    EXPECT_STREQ("", g.cd.proxy_url);
    EXPECT_EQ(0, g.cd.proxy_port);
    EXPECT_STREQ("", g.cd.proxy_user);
    EXPECT_STREQ("", g.cd.proxy_password);
    EXPECT_EQ(120000, g.cd.timeout);
}

// Deciphers a time-stamp token back to its text.
std::string decipher_token(const char *token)
{
    unsigned char *data = nullptr;
    int data_len = 0;
    // The token is base64 around encrypted data, so it is decoded first. Failures come back as a
    // readable text that cannot match the time stamp shape, and the calling test then prints it.
    if (hesk__str_decode64(token, &data, (int)strlen(token), &data_len) != 0) return "<no base64>";
    const unsigned char *key_data = kvr_wsa_key_data();
    unsigned char *plain = nullptr;
    int plain_len = 0;
    std::string text = "<not deciphered>";
    // The conditions run from left to right and each needs the one before it: key data must exist
    // and be set before the buffer can be decrypted.
    if (key_data != nullptr && hesk__isec_set_keydata(key_data, KVR_KEY_DATA_LEN) == 0 &&
        hesk__isec_decrypt_buffer(data, data_len, KVR_KEY_NAME, &plain, &plain_len) == 0)
        text.assign((const char *)plain, (size_t)plain_len);
    // The two buffers come from different allocators: the decrypted text is released with free,
    // the decoded data with hesk__mem_free. free accepts the null pointer left by a failed
    // decryption.
    free(plain);
    hesk__mem_free(data, 1, __FILE__, __LINE__);
    return text;
}

// Two calls in a row must give different tokens, although both can fall into the same second and
// so carry the same text. Code that compares tokens for equality would not work.
TEST_F(DescriptorTest, FreshTimeStampTokenEachCall)
{
    for (Mode mode : {Mode::Classic, Mode::Direct}) {
        kvr_wsa_reset_state();
        env.clear_connection();
        init(mode, mode == Mode::Direct ? "gw.example.test" : nullptr);
        kvr_connection_descriptor_t first = {};
        kvr_connection_descriptor_t second = {};
        ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&first));
        ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&second));
        ASSERT_STRNE("", first.time_stamp);
        EXPECT_STRNE(first.time_stamp, second.time_stamp);
        // "YYYY-MM-DD HH:MM:SS"
        const std::string text = decipher_token(first.time_stamp);
        // In the shape, d stands for a digit and any other character for itself. The sizes are
        // compared first, so the loop cannot index past the shorter text, and it stops at the
        // first mismatch.
        const std::string shape = "dddd-dd-dd dd:dd:dd";
        bool matches = text.size() == shape.size();
        for (size_t i = 0; matches && i < shape.size(); ++i)
            matches = shape[i] == 'd' ? isdigit((unsigned char)text[i]) != 0 : text[i] == shape[i];
        EXPECT_TRUE(matches) << text;
    }
}

// Key data that cannot be decoded costs the time stamp but not the call: the status is 0, the
// token is empty and the URLs are still written.
TEST_F(DescriptorTest, TimeStampEmptyWhenTokenCannotBeMade)
{
    init(Mode::Classic);
    hesk_stub__cfg_set("zrm_key_data", "not base64 key data");
    GuardedDescriptor g;
    ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
    EXPECT_STREQ("", g.cd.time_stamp);
    EXPECT_EQ("http://localhost:8081/zrmservices/rest/cc/init", std::string(g.cd.cc_init_url));
}

// A user name length and whether it has to be cut, which also decides if a log line and an error
// sound are expected.
struct ProxyUserRow {
    size_t length;
    bool cut;
};

TEST_F(DescriptorTest, ProxyTextsBoundedTo64)
{
    // 64 is the longest text that fits and 65 the first that is cut. The quoted condition measures
    // against sizeof - 1, leaving room for the terminator.
    const ProxyUserRow rows[] = {{64, false}, {65, true}, {70, true}};
    const std::string condition =
        internal_line("((proxy_descriptor.user_id)?(int)strlen(proxy_descriptor.user_id):0) <= "
                      "(sizeof(connection_descriptor->proxy_user)-1)");
    for (const ProxyUserRow &row : rows) {
        SCOPED_TRACE(row.length);
        kvr_wsa_reset_state();
        env.clear_connection();
        std::string user(row.length, 'u');
        // The differing first character shows which end is kept: the result must be A followed by
        // 63 times u, not a run of u taken from the tail.
        user[0] = 'A';
        set_proxy("proxy.example.test", "3128", user.c_str(), "secret");
        init(Mode::Direct, "gw.example.test");

        GuardedDescriptor g;
        ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
        EXPECT_EQ(user.substr(0, 64), g.cd.proxy_user);
        EXPECT_STREQ("secret", g.cd.proxy_password);
        EXPECT_EQ(row.cut ? 1 : 0, count_of(captured(), condition)) << captured();
        EXPECT_EQ(row.cut ? 1 : 0, hesk_stub__err_sound_count());
        // The condition is logged, but the user name itself must not reach the log, whether it was
        // cut or not.
        EXPECT_EQ(std::string::npos, captured().find(user.substr(0, 64))) << "text logged";
        EXPECT_TRUE(g.guard_intact());
    }
}

// A server user of 600 characters is cut to 512 and the call still succeeds, with one line naming
// the condition.
TEST_F(DescriptorTest, OverlongServerUserCutWithItsCondition)
{
    init(Mode::Classic);
    // The init call already stored a user here, so that copy is freed before the pointer is
    // replaced.
    KVR_FREE(server_descriptor.user_id);
    server_descriptor.user_id = KVR_STRDUP(std::string(600, 'x').c_str());
    GuardedDescriptor g;
    ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
    EXPECT_EQ(std::string(512, 'x'), g.cd.user_id);
    EXPECT_EQ(1, count_of(captured(),
                          internal_line("((server_descriptor.user_id)?(int)strlen(server_descriptor."
                                        "user_id):0) <= (sizeof(connection_descriptor->user_id)-1)")));
    EXPECT_TRUE(g.guard_intact());
}

TEST_F(DescriptorTest, OverlongUrlsCutTo512WithOneLine)
{
    const char *longest = "/zrmservices/rest/manufacturers/aliases/customers/search";
    // Everything in the longest URL except the host: 8 + 4 + 56 = 68 characters. A host of 444
    // characters thus gives exactly 512, and one of 445 pushes this one URL over the limit.
    const size_t fixed = strlen("https://") + strlen(":443") + strlen(longest);
    struct Row {
        size_t host_length;
        int lines;
    } rows[] = {{512 - fixed, 0}, {512 - fixed + 1, 1}, {700, 1}};
    // With 700 characters the host alone exceeds the limit and every URL is cut, yet the condition
    // is logged once per call and not once per URL.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.host_length);
        kvr_wsa_reset_state();
        env.clear_connection();
        const std::string host(row.host_length, 'h');
        init(Mode::Direct, host.c_str());
        GuardedDescriptor g;
        ASSERT_EQ(0, kvr__wsa_get_connection_descriptor(&g.cd));
        for (const UrlRow &u : kUrlRows) {
            std::string full = "https://" + host + ":443" + u.path;
            EXPECT_EQ(full.substr(0, 512), g.cd.*(u.member));
        }
        EXPECT_EQ(row.lines, count_of(captured(), internal_line("url_len <= 512")));
        EXPECT_EQ(row.lines, hesk_stub__err_sound_count());
        EXPECT_TRUE(g.guard_intact());
    }
}

TEST_F(DescriptorTest, AbsentDescriptorRefused)
{
    init(Mode::Classic);
    // The check is "> 1000", so 1000 is the highest address still refused. The log and the sound
    // counter are reset inside the loop so that each address must report once by itself.
    for (uintptr_t bad : {(uintptr_t)0, (uintptr_t)1000}) {
        hesk_stub__log_clear();
        hesk_stub__err_sound_reset();
        EXPECT_EQ(KVR_WSA_BAD_ARG,
                  kvr__wsa_get_connection_descriptor((kvr_connection_descriptor_t *)bad));
        EXPECT_EQ(1, count_of(captured(),
                              internal_line("((ullong)(connection_descriptor) > 1000)")));
        EXPECT_EQ(1, hesk_stub__err_sound_count());
    }
}

TEST_F(DescriptorTest, UnreadableHostVersionPassedOn)
{
    init(Mode::Classic);
    hesk_stub__cfg_set("host_version_major", "twelve");
    GuardedDescriptor g;
    EXPECT_EQ(HESK_ERR_FORMAT, kvr__wsa_get_connection_descriptor(&g.cd));
    // written before the version read: kept; the time stamp comes after it
    EXPECT_EQ("http://localhost:8081/zrmservices/rest/cc/init", std::string(g.cd.cc_init_url));
    EXPECT_STREQ(server_descriptor.user_id, g.cd.user_id);
    // Still the fill byte, which shows that the function returned before it reached the time
    // stamp.
    EXPECT_EQ(0xA5, (unsigned char)g.cd.time_stamp[0]);
    EXPECT_NE(std::string::npos, captured().find("status check failed at "));

    kvr_zrm_rqst_t rqst = {};
    // The record build passes the same error on and leaves the URL unset. Releasing a record that
    // was only partly built has to work, so the caller can use one cleanup path.
    EXPECT_EQ(HESK_ERR_FORMAT, kvr_wsa_build_request(&rqst));
    EXPECT_EQ(nullptr, rqst.url);
    EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
}

// ---- request record ----------------------------------------------------------------------

struct TypeRow {
    int type;
    const char *classic;    // nullptr: no URL
    const char *direct;
};

// Expected path for each request type in both modes, with -1 and 32 just outside the range that
// has URLs. Types 1, 7, 9, 14 and 15 have none either. The modes differ for type 8 (byname or
// names) and type 22 (bomValidation or partValidation).
const TypeRow kTypeRows[] = {
    {-1, nullptr, nullptr},
    {0, "/zrmservices/rest/config/server/local/version",
     "/zrmservices/rest/config/server/local/version"},
    {1, nullptr, nullptr},
    {2, "/zrmservices/rest/manufacturers/all", "/zrmservices/rest/manufacturers/all"},
    {3, "/zrmservices/rest/parts/validation", "/zrmservices/rest/parts/validation"},
    {4, "/zrmservices/rest/parts/get/bystatus", "/zrmservices/rest/parts/get/bystatus"},
    {5, "/zrmservices/rest/parts/metadata", "/zrmservices/rest/parts/metadata"},
    {6, "/zrmservices/rest/parts/search/names", "/zrmservices/rest/parts/search/names"},
    {7, nullptr, nullptr},
    {8, "/zrmservices/rest/packages/get/byname", "/zrmservices/rest/packages/get/names"},
    {9, nullptr, nullptr},
    {10, "/zrmservices/rest/packages/metadata", "/zrmservices/rest/packages/metadata"},
    {11, "/zrmservices/rest/packages/search/names", "/zrmservices/rest/packages/search/names"},
    {12, "/zrmservices/rest/remote/parts/search", "/zrmservices/rest/remote/parts/search"},
    {13, "/zrmservices/rest/remote/parts/search", "/zrmservices/rest/remote/parts/search"},
    {14, nullptr, nullptr},
    {15, nullptr, nullptr},
    {16, "/zrmservices/rest/cc/init", "/zrmservices/rest/cc/init"},
    {17, "/zrmservices/rest/manufacturers/aliases/all",
     "/zrmservices/rest/manufacturers/aliases/all"},
    {18, "/zrmservices/rest/manufacturers/aliases", "/zrmservices/rest/manufacturers/aliases"},
    {19, "/zrmservices/rest/manufacturers/aliases", "/zrmservices/rest/manufacturers/aliases"},
    {20, "/zrmservices/rest/manufacturers/aliases", "/zrmservices/rest/manufacturers/aliases"},
    {21, "/zrmservices/rest/manufacturers/aliases/exist",
     "/zrmservices/rest/manufacturers/aliases/exist"},
    {22, "/zrmservices/rest/parts/bomValidation", "/zrmservices/rest/parts/partValidation"},
    {23, "/zrmservices/rest/parts/cpnValidation", "/zrmservices/rest/parts/cpnValidation"},
    {24, "/zrmservices/rest/parts/cpns/inuse", "/zrmservices/rest/parts/cpns/inuse"},
    {25, "/zrmservices/rest/manufacturers/aliases", "/zrmservices/rest/manufacturers/aliases"},
    {26, "/zrmservices/rest/parts/temporaryByPart", "/zrmservices/rest/parts/temporaryByPart"},
    {27, "/zrmservices/rest/parts/temporaryByPackage",
     "/zrmservices/rest/parts/temporaryByPackage"},
    {28, "/zrmservices/rest/cc/registered", "/zrmservices/rest/cc/registered"},
    {29, "/zrmservices/rest/cc/link", "/zrmservices/rest/cc/link"},
    {30, "/zrmservices/rest/parts/manufacturerValidation",
     "/zrmservices/rest/parts/manufacturerValidation"},
    {31, "/zrmservices/rest/manufacturers/aliases/customers/search",
     "/zrmservices/rest/manufacturers/aliases/customers/search"},
    {32, nullptr, nullptr},
};

// Builds a record for every row in classic and direct mode. No data context is set here, so types
// 22 and 23 are expected without a customer query.
TEST_F(DescriptorTest, UrlOfEveryRequestType)
{
    for (bool direct : {false, true}) {
        kvr_wsa_reset_state();
        env.clear_connection();
        init(direct ? Mode::Direct : Mode::Classic, direct ? "gw.example.test" : nullptr);
        const std::string prefix = direct ? "https://gw.example.test:443" : "http://localhost:8081";
        for (const TypeRow &row : kTypeRows) {
            SCOPED_TRACE(std::string(direct ? "direct " : "classic ") + std::to_string(row.type));
            kvr_zrm_rqst_t rqst = {};
            rqst.type = row.type;
            ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
            const char *path = direct ? row.direct : row.classic;
            // A type without a URL is not an error: the build returns 0 and leaves url null, so a
            // caller cannot take status 0 as proof that a URL exists.
            if (path == nullptr)
                EXPECT_EQ(nullptr, rqst.url);
            else
                EXPECT_STREQ((prefix + path).c_str(), rqst.url);
            EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
        }
    }
}

// Pins the whole classic record. Versions, format and name are fixed texts, whereas the user and
// password follow server_descriptor.
TEST_F(DescriptorTest, ClassicRecord)
{
    init(Mode::Classic);
    kvr_zrm_rqst_t rqst = {};
    rqst.type = 0;
    ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
    const char *user = nullptr;
    ASSERT_EQ(0, hesk__unix_get_username(&user));

    EXPECT_STREQ("2.0", rqst.version);
    EXPECT_STREQ(server_descriptor.user_id, rqst.user_id);
    EXPECT_STREQ(server_descriptor.password, rqst.password);
    // Nothing has asked the server for its version yet, and the absent value becomes an empty text
    // rather than a null pointer.
    EXPECT_STREQ("", rqst.version_zrm);
    EXPECT_STREQ("5.2.0", rqst.transport_version);
    EXPECT_STREQ("xml", rqst.format);
    ASSERT_NE(nullptr, rqst.time_stamp);
    EXPECT_STRNE("", rqst.time_stamp);
    EXPECT_STREQ("localhost", rqst.host_url);
    EXPECT_EQ(8081, rqst.port);
    EXPECT_STREQ("ZRM", rqst.name);
    EXPECT_STREQ(user, rqst.userName);
    EXPECT_EQ(120000, rqst.timeout);
    EXPECT_EQ(0, rqst.gruvo_connection);
    // These members stay null in classic mode; the direct record further down sets both.
    EXPECT_EQ(nullptr, rqst.acceptEncoding);
    EXPECT_EQ(nullptr, rqst.accept);
    EXPECT_EQ(nullptr, rqst.proxy_url);
    EXPECT_EQ(0, rqst.proxy_in_use);
    EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
}

// Tenant mode keeps the classic name, transport version and null encoding members and changes just
// the scheme and port of the URL.
TEST_F(DescriptorTest, TenantRecordIsClassicOverHttpsOnPort443)
{
    init(Mode::Tenant, "gw.example.test");
    kvr_zrm_rqst_t rqst = {};
    rqst.type = 16;
    ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
    EXPECT_STREQ("https://gw.example.test:443/zrmservices/rest/cc/init", rqst.url);
    EXPECT_STREQ("ZRM", rqst.name);
    EXPECT_STREQ("5.2.0", rqst.transport_version);
    EXPECT_EQ(443, rqst.port);
    EXPECT_EQ(nullptr, rqst.acceptEncoding);
    EXPECT_EQ(nullptr, rqst.accept);
    EXPECT_EQ(0, rqst.proxy_in_use);
    EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
}

// The direct record takes its versions from client_details instead of fixed texts and adds the two
// encoding members. Without a proxy the three proxy texts are null, not empty.
TEST_F(DescriptorTest, DirectRecordWithoutProxy)
{
    init(Mode::Direct, "gw.example.test");
    kvr_zrm_rqst_t rqst = {};
    rqst.type = 6;
    ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
    EXPECT_STREQ("vQNV", rqst.name);
    EXPECT_STREQ(request_descriptor.client_details.transport_version[0], rqst.transport_version);
    EXPECT_STREQ(request_descriptor.client_details.version, rqst.version);
    EXPECT_STREQ("gzip, deflate", rqst.acceptEncoding);
    EXPECT_STREQ("*/*", rqst.accept);
    EXPECT_EQ(1, rqst.gruvo_connection);
    EXPECT_STREQ("gw.example.test", rqst.host_url);
    EXPECT_EQ(443, rqst.port);
    EXPECT_EQ(nullptr, rqst.proxy_url);
    EXPECT_EQ(nullptr, rqst.proxy_user);
    EXPECT_EQ(nullptr, rqst.proxy_password);
    EXPECT_EQ(0, rqst.proxy_port);
    EXPECT_EQ(0, rqst.proxy_in_use);
    EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
}

TEST_F(DescriptorTest, DirectRecordWithProxy)
{
    struct Row {
        const char *user;
        const char *password;
    } rows[] = {{"puser", "ppass"}, {nullptr, nullptr}};
    // Once a proxy host is set, missing credentials become empty texts, whereas they are null
    // without a proxy. proxy_in_use is 1 in both rows, so it follows the host and not the user.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.user ? "with credentials" : "without credentials");
        kvr_wsa_reset_state();
        env.clear_connection();
        set_proxy("proxy.example.test", "3128", row.user, row.password);
        init(Mode::Direct, "gw.example.test");
        kvr_zrm_rqst_t rqst = {};
        rqst.type = 2;
        ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
        EXPECT_STREQ("proxy.example.test", rqst.proxy_url);
        EXPECT_EQ(3128, rqst.proxy_port);
        EXPECT_STREQ(row.user ? row.user : "", rqst.proxy_user);
        EXPECT_STREQ(row.password ? row.password : "", rqst.proxy_password);
        EXPECT_EQ(1, rqst.proxy_in_use);
        EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
    }
}

// A null record is refused before anything is built, with one line and one error sound.
TEST_F(DescriptorTest, AbsentRecordRefused)
{
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_build_request(nullptr));
    EXPECT_EQ(1, count_of(captured(), internal_line("((ullong)(zrm_rqst) > 1000)")));
    EXPECT_EQ(1, hesk_stub__err_sound_count());
}

// Owned members in the order the build sets them.
struct MemberRow {
    const char *name;
    char *kvr_zrm_rqst_t::*member;
};

// The order matters. The allocation test takes the first null entry as the place where the build
// stopped, so a new owned member has to be entered at the position where the build sets it.
const MemberRow kMemberOrder[] = {
    {"url", &kvr_zrm_rqst_t::url},
    {"version", &kvr_zrm_rqst_t::version},
    {"user_id", &kvr_zrm_rqst_t::user_id},
    {"password", &kvr_zrm_rqst_t::password},
    {"version_zrm", &kvr_zrm_rqst_t::version_zrm},
    {"transport_version", &kvr_zrm_rqst_t::transport_version},
    {"format", &kvr_zrm_rqst_t::format},
    {"time_stamp", &kvr_zrm_rqst_t::time_stamp},
    {"host_url", &kvr_zrm_rqst_t::host_url},
    {"name", &kvr_zrm_rqst_t::name},
    {"userName", &kvr_zrm_rqst_t::userName},
    {"acceptEncoding", &kvr_zrm_rqst_t::acceptEncoding},
    {"accept", &kvr_zrm_rqst_t::accept},
    {"proxy_url", &kvr_zrm_rqst_t::proxy_url},
    {"proxy_user", &kvr_zrm_rqst_t::proxy_user},
    {"proxy_password", &kvr_zrm_rqst_t::proxy_password},
};

// Fails each allocation in turn: a failed copy gives 2 with its member's
// condition, keeps the members before it and leaves the later ones absent.
TEST_F(DescriptorTest, FailedCopiesGiveStatus2)
{
    for (int type : {0, 22}) {
        kvr_wsa_reset_state();
        env.clear_connection();
        // Direct mode with proxy and credentials is the setup in which all 16 members are filled.
        // In classic mode the encoding and proxy members stay null, and the search for the first
        // null entry would stop at them.
        set_proxy("proxy.example.test", "3128", "puser", "ppass");
        init(Mode::Direct, "gw.example.test");
        // Gives type 22 a customer query, so its URL goes through the customer URL function. Type
        // 0 takes the plain copy.
        hesk_stub__cfg_set("current_data_context", "Acme");
        const long live = hesk_stub__live_allocations();
        std::set<std::string> failed;
        bool succeeded = false;
        // Moves the failure one allocation further each round until a build gets through without
        // one. The limit of 200 ends the loop if that never happens, and the check on succeeded
        // then fails.
        for (int n = 1; n < 200 && !succeeded; ++n) {
            SCOPED_TRACE("type " + std::to_string(type) + " allocation " + std::to_string(n));
            hesk_stub__log_clear();
            kvr_zrm_rqst_t rqst = {};
            rqst.type = type;
            hesk_stub__fail_alloc_at(n);
            int status = kvr_wsa_build_request(&rqst);
            hesk_stub__fail_alloc_at(0);
            const std::string log = captured();
            if (status == 0) {
                // Status 0 with a logged line means that an allocation did fail but the build
                // carried on without it, as with a time stamp that cannot be made. The loop goes
                // on in that case.
                succeeded = log.empty();  // no allocation failed anywhere
            } else {
                ASSERT_EQ(2, status) << log;
                size_t at = 0;
                // Counts the members that were set. If url and version are present and user_id is
                // null, at is 2 and the logged condition must name user_id.
                while (at < sizeof(kMemberOrder) / sizeof(kMemberOrder[0]) &&
                       rqst.*(kMemberOrder[at].member) != nullptr)
                    ++at;
                ASSERT_LT(at, sizeof(kMemberOrder) / sizeof(kMemberOrder[0]));
                // The URL of type 22 is allocated inside the customer URL function, which logs its
                // own parameter name instead of the record's member.
                const std::string condition =
                    type == 22 && at == 0
                        ? "(*rqst_url) != ((void *)0)"
                        : std::string("(zrm_rqst->") + kMemberOrder[at].name + ") != ((void *)0)";
                EXPECT_EQ(1, count_of(log, internal_line(condition))) << log;
                for (size_t later = at; later < sizeof(kMemberOrder) / sizeof(kMemberOrder[0]);
                     ++later)
                    EXPECT_EQ(nullptr, rqst.*(kMemberOrder[later].member));
                failed.insert(kMemberOrder[at].name);
            }
            // Runs after failed and successful builds alike: releasing a partial record must bring
            // the allocation count back to the baseline in every round.
            EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
            EXPECT_EQ(live, hesk_stub__live_allocations());
        }
        EXPECT_TRUE(succeeded);
        // All 16 members must have failed at least once, so a member whose copy is not checked
        // cannot slip through.
        EXPECT_EQ(sizeof(kMemberOrder) / sizeof(kMemberOrder[0]), failed.size());
    }
}

// Every operation on part keys refuses keys it cannot read, with one line,
// before it looks at the mode or writes an output.
TEST_F(DescriptorTest, UnreadablePartKeysRefusedOnEveryRoad)
{
    // Both part key functions must log this same text. By the condition a count of 0 is acceptable
    // with any pointer, so the rows below use other counts.
    const char *const condition =
        "(rqst->parts_keys.num >= 0) && (rqst->parts_keys.num == 0 || "
        "((ullong)(rqst->parts_keys.keys) > 1000))";
    const auto geometry = [](kvr_zrm_rqst_t *r) {
        char *resp = nullptr;
        const int st = kvr__wsa_get_parts_geometry(r, &resp);
        EXPECT_EQ(nullptr, resp);
        return st;
    };
    // Each entry names an operation, says if the SOAP switches are set, and wraps the call so that
    // the three can run through one loop. The lambdas also check that the output stayed empty.
    const struct {
        const char *name;
        bool soap_road;
        std::function<int(kvr_zrm_rqst_t *)> call;
    } roads[] = {
        {"geometry over HTTP", false, geometry},
        {"geometry over SOAP", true, geometry},
        {"part status", false,
         [](kvr_zrm_rqst_t *r) {
             kvr_search_response_t resp = {};
             const int st = kvr__wsa_check_part_status(r, &resp);
             EXPECT_EQ(0, resp.num);
             return st;
         }},
    };
    kvr_part_key_t key = {};
    const struct {
        int num;
        // A negative count fails even with a valid pointer, a count of 2 fails with null, and a
        // count of 1 fails with address 8, which is not above 1000.
        kvr_part_key_t *keys;
    } unreadable[] = {{-1, &key}, {2, nullptr}, {1, (kvr_part_key_t *)8}};
    for (const auto &road : roads) {
        for (const auto &keys : unreadable) {
            kvr_wsa_reset_state();
            // Both globals are set together to select the SOAP road. They are assigned after the
            // reset, which would otherwise clear them.
            gruvo_connection = soap_protocol = road.soap_road ? 1 : 0;
            hesk_stub__log_clear();
            kvr_zrm_rqst_t rqst = {};
            rqst.parts_keys.num = keys.num;
            rqst.parts_keys.keys = keys.keys;
            EXPECT_EQ(KVR_WSA_BAD_ARG, road.call(&rqst)) << road.name << ", " << keys.num;
            EXPECT_EQ(1, count_of(captured(), internal_line(condition))) << road.name << "\n"
                                                                          << captured();
        }
    }
}

// Separates what the record owns from what it merely points to. Owned members are freed and set to
// null; borrowed ones keep their pointers, and as they are stack objects here, freeing them would
// be an error.
TEST_F(DescriptorTest, FreeRequestReleasesOwnedMembersOnly)
{
    init(Mode::Direct, "gw.example.test");
    const long live = hesk_stub__live_allocations();
    kvr_parts_container_t parts = {};
    kvr_aliases_data_t aliases = {};
    char cpn[] = "CPN-1";
    char *cpns[] = {cpn};
    char reply[] = "kept";

    kvr_zrm_rqst_t rqst = {};
    rqst.type = 6;
    // Keys, package name and filter text come from the KVR allocation macros because the release
    // frees them. A caller that fills these members hands over ownership.
    rqst.parts_keys.keys = (kvr_part_key_t *)KVR_CALLOC(2, sizeof(kvr_part_key_t));
    rqst.parts_keys.num = 2;
    rqst.packageName = KVR_STRDUP("A,B");
    rqst.filters_text = KVR_STRDUP("<filterList/>");
    rqst.partsData = &parts;
    rqst.aliases_data = &aliases;
    rqst.cpns = cpns;
    rqst.reply = reply;
    ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
    EXPECT_EQ(0, kvr_wsa_free_request(&rqst));

    EXPECT_EQ(nullptr, rqst.parts_keys.keys);
    EXPECT_EQ(nullptr, rqst.packageName);
    EXPECT_EQ(nullptr, rqst.filters_text);
    for (const MemberRow &m : kMemberOrder) EXPECT_EQ(nullptr, rqst.*(m.member)) << m.name;
    EXPECT_EQ(&parts, rqst.partsData);
    EXPECT_EQ(&aliases, rqst.aliases_data);
    EXPECT_EQ(cpns, rqst.cpns);
    EXPECT_EQ(reply, rqst.reply);
    EXPECT_EQ(live, hesk_stub__live_allocations());

    // A record with nothing in it and a null pointer are both accepted with status 0 and without
    // an error sound, so cleanup code needs no check of its own.
    kvr_zrm_rqst_t empty = {};
    EXPECT_EQ(0, kvr_wsa_free_request(&empty));
    EXPECT_EQ(0, kvr_wsa_free_request(nullptr));
    EXPECT_EQ(0, hesk_stub__err_sound_count());
}

// ---- customer query -----------------------------------------------------------------------

struct CustomerRow {
    const char *dc;         // nullptr: no data context
    const char *query;      // expected text behind the URL
};

// Absent and empty contexts add nothing to the URL. Letters, digits and - . _ ~ pass unchanged;
// other bytes become % and two upper-case hex digits, so a space is %20 and not +. The two UTF-8
// bytes of the umlaut are encoded one by one as %C3%BC.
const CustomerRow kCustomerRows[] = {
    {nullptr, ""},
    {"", ""},
    {"Acme", "?customerName=Acme"},
    {"Acme Corp", "?customerName=Acme%20Corp"},
    {"R&D", "?customerName=R%26D"},
    {"a+b=c/d?e#f%", "?customerName=a%2Bb%3Dc%2Fd%3Fe%23f%25"},
    {"Az09-._~", "?customerName=Az09-._~"},
    {"M\xC3\xBCller", "?customerName=M%C3%BCller"},
};

TEST_F(DescriptorTest, CustomerQueryOfTypes22And23)
{
    for (bool direct : {false, true}) {
        kvr_wsa_reset_state();
        env.clear_connection();
        init(direct ? Mode::Direct : Mode::Classic, direct ? "gw.example.test" : nullptr);
        const std::string prefix = direct ? "https://gw.example.test:443" : "http://localhost:8081";
        for (const CustomerRow &row : kCustomerRows) {
            SCOPED_TRACE(row.dc ? row.dc : "(none)");
            // A null value stands for an unset context. The setting is changed without a new init,
            // so the build has to read it anew for each request.
            hesk_stub__cfg_set("current_data_context", row.dc);
            for (int type : {22, 23}) {
                const char *path = type == 23 ? "/zrmservices/rest/parts/cpnValidation"
                                   : direct   ? "/zrmservices/rest/parts/partValidation"
                                              : "/zrmservices/rest/parts/bomValidation";
                kvr_zrm_rqst_t rqst = {};
                rqst.type = type;
                ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
                EXPECT_STREQ((prefix + path + row.query).c_str(), rqst.url);
                EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
            }
            // other types never get it
            kvr_zrm_rqst_t rqst = {};
            // Type 3 runs with the same context still set, which shows that the query depends on
            // the request type and not on the context alone.
            rqst.type = 3;
            ASSERT_EQ(0, kvr_wsa_build_request(&rqst));
            EXPECT_STREQ((prefix + "/zrmservices/rest/parts/validation").c_str(), rqst.url);
            EXPECT_EQ(0, kvr_wsa_free_request(&rqst));
        }
    }
    EXPECT_EQ(0, hesk_stub__err_sound_count());
}

TEST_F(DescriptorTest, CustomerUrlHoldsAtMost512)
{
    // Written out instead of using internal_line, because the loop searches for the same text in
    // each round.
    const std::string cut_line = "INTERNAL: ((url_len + query_len) <= (sizeof(url)-1)) at ";
    struct Row {
        // Length of the URL in front of the query. The key "?customerName=" takes 14 characters,
        // so 498 + 14 = 512 leaves no room for even one character of the value.
        size_t url_length;
        const char *dc;
        std::string expected_tail;  // behind the URL
        int lines;
    } rows[] = {
        {497, "x", "?customerName=x", 0},     // exact fit: 497 + 14 + 1 = 512
        {498, "x", "?customerName=", 1},
        {494, "&&", "?customerName=%26", 1},   // 511: the next triplet would end at 514
        {495, "&&", "?customerName=%26", 1},   // 509 + 3 = 512, the next triplet left out
        {496, "&", "?customerName=", 1},       // 510: the triplet does not fit whole
        {505, "Acme", "?custom", 1},           // the key itself is cut
        {512, "Acme", "", 1},
    };
    // Cutting is no failure: the call returns 0 with a shortened query and logs one line. An
    // encoded byte goes in whole or not at all, since half a triplet such as %2 would be an
    // invalid escape.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.url_length);
        hesk_stub__log_clear();
        hesk_stub__err_sound_reset();
        hesk_stub__cfg_set("current_data_context", row.dc[0] ? row.dc : nullptr);
        const std::string cd_url(row.url_length, 'u');
        char *url = nullptr;
        ASSERT_EQ(0, kvr_wsa_customer_url(cd_url.c_str(), &url));
        ASSERT_NE(nullptr, url);
        EXPECT_EQ(cd_url + row.expected_tail, url);
        EXPECT_LE(strlen(url), 512u);
        EXPECT_EQ(row.lines, count_of(captured(), cut_line)) << captured();
        EXPECT_EQ(row.lines, hesk_stub__err_sound_count());
        KVR_FREE(url);
    }
}

// A URL of 600 characters is cut to 512 with its own condition, separate from the one for the
// query. A null URL counts as empty, so the result is the query alone.
TEST_F(DescriptorTest, CustomerUrlOfOverlongOrAbsentDescriptorUrl)
{
    hesk_stub__cfg_set("current_data_context", nullptr);
    const std::string cd_url(600, 'v');
    char *url = nullptr;
    ASSERT_EQ(0, kvr_wsa_customer_url(cd_url.c_str(), &url));
    EXPECT_EQ(cd_url.substr(0, 512), url);
    EXPECT_EQ(1, count_of(captured(),
                          internal_line("((cd_url)?(int)strlen(cd_url):0) <= (sizeof(url)-1)")));
    // The result belongs to the caller, and it has to be freed before the same variable receives
    // the next one.
    KVR_FREE(url);

    hesk_stub__cfg_set("current_data_context", "Acme");
    ASSERT_EQ(0, kvr_wsa_customer_url(nullptr, &url));
    EXPECT_STREQ("?customerName=Acme", url);
    KVR_FREE(url);
}

// A null output pointer is refused as a bad argument, while a failed copy gives status 2.
TEST_F(DescriptorTest, CustomerUrlFailures)
{
    EXPECT_EQ(KVR_WSA_BAD_ARG, kvr_wsa_customer_url("http://h:1/p", nullptr));
    EXPECT_EQ(1, count_of(captured(), internal_line("((ullong)(rqst_url) > 1000)")));
    EXPECT_EQ(1, hesk_stub__err_sound_count());

    hesk_stub__log_clear();
    // The start value is a literal that must not be freed. The function has to overwrite it with
    // null on failure, so a caller that frees the output afterwards does not touch a stale
    // pointer.
    char *url = (char *)"sentinel";
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(2, kvr_wsa_customer_url("http://h:1/p", &url));
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(nullptr, url);
    EXPECT_EQ(1, count_of(captured(), internal_line("(*rqst_url) != ((void *)0)")));
}

}  // namespace
