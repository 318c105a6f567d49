// The SOAP roads of direct mode with the SOAP-protocol flag set, against the
// generated SOAP server (kvr-soap-peer), and the same operations over HTTP
// against the emulator: both read tests/fixtures/catalogue.json, so each
// operation gives the same result on either road. Then what only the SOAP
// road has: the legacy searches, their refusals and faults.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalogue_texts.h"
#include "child_process.h"
#include "clean_state.h"
#include "emulator_fixture.h"
#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_raw.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/wsa/wsa_temporary.h"
#include "part_data.h"
#include "soap_peer_fixture.h"
#include "soapH.h"
#include "test_support.h"
#include "text_outputs.h"
#include "webservices_hesk.h"
#include "wire_support.h"

using kvr_test::Emulator;
using kvr_test::gunzip;
using kvr_test::HostKeys;
using kvr_test::kept_raw_reply;
using kvr_test::kPackageMetadata;
using kvr_test::kPartMetadata;
using kvr_test::kR0603;
using kvr_test::kR0805;
using kvr_test::free_loopback_port;
using kvr_test::LogCapture;
using kvr_test::make_filter;
using kvr_test::make_part;
using kvr_test::SoapPeer;
using kvr_test::take;

namespace {

// Runs the library's web service calls in this process and compares their texts, structs and
// status codes with fixed expectations. A shared fixture starts an HTTPS emulator and a TLS SOAP
// peer per suite, and its start() points the library's global state at one of them. The first
// suite repeats each test on both roads, and the legacy searches run on the SOAP road. The last
// two suites need no server: they set the mode globals by hand and check which calls are refused
// and which ones open a SOAP connection.
const char kSi2302[] =
    "[{\"bodyX\":2.9,\"bodyY\":1.3,\"cpn\":\"CPN-2001\",\"leadCount\":3,\"location\":\"Quilm\","
    "\"location_id\":3,\"manufacturer\":\"VISHAY\",\"mcode\":\"VISH\",\"mpn\":\"SI2302CDS\","
    "\"package\":\"SOT23-3\",\"pitch\":0.95,\"status\":1}]";

// A SOAP context allocated as the library allocates its own (it releases it).
struct soap *library_context()
{
    // malloc leaves the struct unset and soap_init1 gives it its start values and default
    // callbacks, so a callback such as fopen may be replaced only after this.
    struct soap *ctx = (struct soap *)malloc(sizeof(struct soap));
    soap_init1(ctx, SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
    return ctx;
}

// Direct mode, initialised from the environment; the SOAP road sets the flag
// (as only the tests do) and talks to the peer.
class DirectModeTest : public kvr_test::CleanTest {
protected:
    // Starting two servers is slow, so they are shared by the tests of a suite and only the
    // library's state is set up anew for each test.
    static void SetUpTestSuite()
    {
        emulator_ = new Emulator(kvr_test::https_options());
        kvr_test::SoapPeerOptions options;
        options.tls = true;
        // The extended search is expected to return the same JSON row on both roads, so the peer
        // is asked for that form of reply.
        options.extra_args = {"--search-form", "json"};
        options.version_text = kvr_test::kSoapPeerGoodVersion;
        peer_ = new SoapPeer(options);
    }
    static void TearDownTestSuite()
    {
        delete emulator_;
        delete peer_;
        emulator_ = nullptr;
        peer_ = nullptr;
    }

    // The order matters: the environment, the CA file and the protocol flag have to be in place
    // before kvr__wsa_init, and the descriptor's port and the approval globals are set after it.
    // The assertions return from this function only, but a fatal failure during SetUp also keeps
    // the test body from running.
    void start(bool soap)
    {
        ASSERT_TRUE(emulator_->started()) << emulator_->error();
        ASSERT_TRUE(peer_->started()) << peer_->error();
        env.set("ZRM_SERVICE_TIMEOUT", "10");
        env.set("ZRM_DIRECT_CONNECTION", "YES");
        // the first connection of direct mode reads the port from the host text
        env.set("ZRM_SERVICE_HOST", soap ? ("localhost:" + std::to_string(peer_->port())).c_str() : "localhost");
        Emulator::trust_test_ca();
        // Set before the initialisation, which is expected to leave a SOAP context behind when the
        // flag is on.
        soap_protocol = soap ? 1 : 0;
        // the SOAP road over TLS, verified against the installation's CA file
        ASSERT_TRUE(SoapPeer::install_ca(installation(), SoapPeer::test_ca_file()));
        ASSERT_EQ(0, kvr__wsa_init((installation() + "/report").c_str()));
        if (soap) {
            // A missing context or an offline library would let later calls be refused or return
            // early, and the failures would then point at the wrong place.
            ASSERT_NE(nullptr, soap_descriptor);
            ASSERT_EQ(0, zrm_offline);
            server_descriptor.port = peer_->port();
            // the first connection is not what these tests look at
            service_approved = 1;
            server_compatible = 1;
        } else {
            // The host text has no port on this road, so the emulator's port goes straight into
            // the descriptor. The approval globals stay as the initialisation left them.
            server_descriptor.port = emulator_->port();
        }
    }
    // The installation directory of these tests (CA file, report).
    static std::string installation()
    {
        // Created at the first call and shared by the whole process. An empty path means the
        // directory could not be made; the fallback then keeps paths such as /report from being
        // built at the file system root.
        static const kvr_test::TempDir dir("kvr-soap-roads");
        return dir.path().empty() ? "/nonexistent" : dir.path();
    }

    static Emulator *emulator_;
    static SoapPeer *peer_;
};
Emulator *DirectModeTest::emulator_ = nullptr;
SoapPeer *DirectModeTest::peer_ = nullptr;

// ---- one suite, both roads ---------------------------------------------------------------------

class BothRoads : public DirectModeTest, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is the road: false runs the test over HTTP against the emulator, true over
    // SOAP against the peer.
    void SetUp() override { start(GetParam()); }
};

TEST_P(BothRoads, PartAndPackageMetadata)
{
    // Starts with an earlier text, so a call that left the result alone or appended to it would
    // fail the comparison.
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    ASSERT_EQ(0, kvr__wsa_get_part_metadata(&resp));
    EXPECT_EQ(kPartMetadata, take(resp));
    ASSERT_EQ(0, kvr__wsa_get_package_metadata(&resp));
    EXPECT_EQ(kPackageMetadata, take(resp));
}

TEST_P(BothRoads, PackagesByName)
{
    char *resp = nullptr;
    // The unknown middle name is passed over without an error: three names give two rows, in the
    // order asked for, joined by a newline with none at the end.
    ASSERT_EQ(0, kvr__wsa_get_package_by_name("R0603,NOSUCH,R0805", &resp));
    EXPECT_EQ(std::string(kR0603) + "\n" + kR0805, take(resp));
    // An absent name list is an error of its own, and the result is null afterwards.
    EXPECT_EQ(296011, kvr__wsa_get_package_by_name(nullptr, &resp));
    EXPECT_EQ(nullptr, resp);
}

TEST_P(BothRoads, PlainExtendedSearch)
{
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_extend_search_part("VISH", "SI2302CDS", 5, &resp));
    EXPECT_EQ(kSi2302, take(resp));
}

TEST_P(BothRoads, PartsGeometry)
{
    // The answer holds package geometry, not parts: the first and third key lead to packages R0603
    // and R0805, and the unknown second key adds nothing.
    HostKeys keys({{"VISH", "CRCW060310K0FKEA"}, {"NONE", "X"}, {"ACME", "AC0805-4K7"}});
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(std::string(kR0603) + "\n" + kR0805, take(resp));
}

TEST_P(BothRoads, BomValidation)
{
    kvr_part_data_t in[2] = {make_part("MY-1", "SI2302CDS", "VISHAY"),
                             make_part("MY-2", "NOPE-1", "Vishay Intertechnology")};
    kvr_parts_container_t container = {in, 2, nullptr, nullptr, nullptr};
    // The caller supplies the output slots, one for each input part, and the call fills in the
    // count, which starts at 0 here.
    std::vector<kvr_bom_part_t> out(2);
    kvr_bom_response_t resp = {out.data(), 0};
    ASSERT_EQ(0, kvr__wsa_bom_validation(&container, &resp));
    ASSERT_EQ(2, resp.num);
    EXPECT_STREQ("VISH", out[0].partData.zrmMcode);
    EXPECT_STREQ("MY-1", out[0].partData.cpn);
    EXPECT_STREQ("SOT23-3", out[0].partData.cadPackage);
    EXPECT_EQ(2.9, out[0].partData.bodyX);
    EXPECT_EQ(3, out[0].partData.leadCount);
    // Part and manufacturer are judged separately. The first part matches and gets 1; the second
    // has an unknown part number and gets 0, yet its manufacturer is still EXACT, although it is
    // written as Vishay Intertechnology and not VISHAY.
    EXPECT_EQ(1, out[0].matchType);
    EXPECT_STREQ("EXACT", out[0].manufacturerValidation.type);
    ASSERT_EQ(1, out[0].possiblePartsNum);
    EXPECT_TRUE(out[0].possibleParts[0].recommended);
    EXPECT_EQ(0, out[1].matchType);
    EXPECT_STREQ("EXACT", out[1].manufacturerValidation.type);
}

TEST_P(BothRoads, PackageOfATemporaryPart)
{
    // A guid is 32 characters long, so the buffer needs 33 bytes with the terminator. The old
    // content shows that the call overwrites it.
    char guid[33] = "old";
    bool found = false;
    ASSERT_EQ(0, kvr_wsa_resolve_temp_package("SOIC8", guid, &found));
    EXPECT_TRUE(found);
    EXPECT_STREQ("11H4O7BHX8A57BHXI05XUU6Y2FETETHP", guid);
    // found is still true from the call before, so this also checks that a failed lookup sets it
    // back to false.
    EXPECT_EQ(296007, kvr_wsa_resolve_temp_package("NOSUCH", guid, &found));
    EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(HttpAndSoap, BothRoads, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &i) {
                             return std::string(i.param ? "Soap" : "Http");
                         });

// ---- the legacy searches ------------------------------------------------------------------------

class LegacySearch : public DirectModeTest {
protected:
    void SetUp() override { start(true); }
};

TEST_F(LegacySearch, PartSearchHandsTheReplyDocumentOn)
{
    const kvr_filter_t f = make_filter(0, "mpn", 7, "CRCW0603*");
    // The earlier text must be gone afterwards, replaced by the reply document.
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    ASSERT_EQ(0, kvr__wsa_find_part_Old(&f, 1, &resp));
    const std::string doc =
        "<parts><part><mcode>VISH</mcode><mpn>CRCW060310K0FKEA</mpn></part><part><mcode>VISH</mcode>"
        "<mpn>CRCW060347K0FKEA</mpn></part><part><mcode>ACME</mcode><mpn>CRCW060310K0FKEA</mpn></part>"
        "</parts>";
    EXPECT_EQ(doc, take(resp));
    // the raw reply is kept as received: compressed
    const std::string raw = kept_raw_reply();
    // The size is checked before the first byte is read. A gzip stream begins with 0x1f, which
    // shows that the kept copy is the compressed one while the caller got the inflated text.
    ASSERT_GT(raw.size(), 2u);
    EXPECT_EQ('\x1f', raw[0]);
    EXPECT_EQ(doc, gunzip(raw));
}

TEST_F(LegacySearch, PackageSearchAndItsGuid)
{
    const kvr_filter_t f = make_filter(1, "name", 0, "R0603");
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_find_package_Old(&f, 1, &resp));
    const std::string doc = take(resp);
    EXPECT_EQ("<packages><package><guid>Q81OOKHBWV1UA9U718W9BL7AFES3HL0K</guid><name>R0603</name>"
              "</package></packages>",
              doc);
    char guid[256];
    // Runs the same search and hands back just the guid found in the document above. The buffer
    // size goes along so that the call knows how much room it has.
    ASSERT_EQ(0, kvr_wsa_resolve_temp_package_soap(&f, guid, sizeof guid));
    EXPECT_STREQ("Q81OOKHBWV1UA9U718W9BL7AFES3HL0K", guid);
    const kvr_filter_t none = make_filter(1, "name", 0, "NOSUCH");
    EXPECT_EQ(296007, kvr_wsa_resolve_temp_package_soap(&none, guid, sizeof guid));
    // A search without a hit empties the buffer, so the guid of the earlier search cannot be taken
    // for its result.
    EXPECT_STREQ("", guid);
}

TEST_F(LegacySearch, OfflineReturnsAtOnceAndLeavesAnAbsentResultAlone)
{
    // Offline is tested before the arguments: a null result pointer gives 0 here, while the same
    // package search online gives 296001.
    zrm_offline = 1;
    const kvr_filter_t f = make_filter(0, "mpn", 7, "*");
    EXPECT_EQ(0, kvr__wsa_find_part_Old(&f, 1, nullptr));
    EXPECT_EQ(0, kvr__wsa_find_package_Old(&f, 1, nullptr));
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    EXPECT_EQ(0, kvr__wsa_find_part_Old(&f, 1, &resp));
    // The status is 0 although nothing was searched, so a caller has to look at the result as well
    // as the status.
    EXPECT_EQ(nullptr, resp);
}

TEST_F(LegacySearch, AbsentArguments)
{
    const kvr_filter_t f = make_filter(0, "mpn", 7, "*");
    char *resp = nullptr;
    EXPECT_EQ(296001, kvr__wsa_find_part_Old(nullptr, 1, &resp));
    EXPECT_EQ(296001, kvr__wsa_find_package_Old(&f, 1, nullptr));
    EXPECT_EQ(nullptr, resp);
}

TEST_F(LegacySearch, AFaultLeavesNothingAndTheNextCallWorks)
{
    // The initiator is pointed at a local array for the failing calls, so the old pointer must be
    // put back before this function ends. The checks in between are non-fatal for that reason: a
    // failed one does not return early and skip the restore.
    char *saved = request_descriptor.initiator;
    char fault[] = "FAULT:pkg.Boom: broken";
    request_descriptor.initiator = fault;
    const kvr_filter_t f = make_filter(1, "name", 0, "R0805");
    char *resp = nullptr;
    EXPECT_NE(0, kvr__wsa_find_package_Old(&f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    // The failed call must not leave a raw reply behind that could be read as its own.
    EXPECT_EQ("", kept_raw_reply());
    HostKeys keys({{"ACME", "AC0805-4K7"}});
    EXPECT_NE(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    request_descriptor.initiator = saved;
    ASSERT_EQ(0, kvr__wsa_find_package_Old(&f, 1, &resp));
    EXPECT_NE(std::string::npos, take(resp).find("<name>R0805</name>"));
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(kR0805, take(resp));
}

TEST_F(LegacySearch, GeometryWithoutKnownPartsEndsTheMessage)
{
    // checkStatus answers no data: nothing to ask for, and the context is free again
    HostKeys keys({{"NONE", "X"}});
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&keys.rq, &resp));
    EXPECT_EQ(nullptr, resp);
    EXPECT_EQ(nullptr, soap_descriptor->alist);  // nothing of the message left
    // A second request on the same context shows that the early end of the first one left it ready
    // for use.
    HostKeys known({{"VISH", "CRCW060310K0FKEA"}});
    ASSERT_EQ(0, kvr__wsa_get_parts_geometry(&known.rq, &resp));
    EXPECT_EQ(kR0603, take(resp));
}

TEST_F(LegacySearch, TheFirstConnectionRunsBeforeTheSearch)
{
    // over SOAP too: the peer's version answers it
    service_approved = 0;
    const kvr_filter_t f = make_filter(1, "name", 0, "SOIC8");
    char *resp = nullptr;
    ASSERT_EQ(0, kvr__wsa_find_package_Old(&f, 1, &resp));
    // start() had set the approval to skip the first connection; the test cleared it, and the
    // search has to set it again by connecting first.
    EXPECT_EQ(1, service_approved);
    EXPECT_NE(std::string::npos, take(resp).find("<name>SOIC8</name>"));
}

TEST_F(LegacySearch, AFirstConnectionThatFailsLeavesTheLibraryOffline)
{
    service_approved = 0;
    // port 443 of this machine: nothing listens there
    hesk__mem_free(server_descriptor.host_url, 1, __FILE__, __LINE__);
    // The library owns this text, so the old one is released and the new one comes from its own
    // allocator. start() had stored a port in the host text; without one, the first connection no
    // longer reaches the peer, even though the descriptor's port field still holds the peer's
    // port.
    server_descriptor.host_url = hesk__str_dup_fn("localhost", __FILE__, __LINE__);
    LogCapture log;
    const kvr_filter_t f = make_filter(1, "name", 0, "SOIC8");
    char *resp = nullptr;
    EXPECT_EQ(296040, kvr__wsa_find_package_Old(&f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    // The failure is remembered in global state, not just reported to the caller, and it changes
    // what later calls do.
    EXPECT_EQ(1, zrm_offline);
    // offline from now on: the next search returns at once
    EXPECT_EQ(0, kvr__wsa_find_part_Old(&f, 1, &resp));
}

TEST_F(LegacySearch, ManufacturersListKeepsEachTextWhole)
{
    // The count starts at -1, so a call that never set it would be noticed.
    char **rows = nullptr;
    int n = -1;
    ASSERT_EQ(0, kvr__wsa_get_all_manufacturers(&rows, &n));
    ASSERT_EQ(8, n);
    // six fields: the HTTP road cuts its rows to four, this one does not
    EXPECT_STREQ("VISH|VISHAY|VSH|US|vishay.example|ACTIVE", rows[0]);
    EXPECT_STREQ("GALC|GALENA CONNECTORS|GAL|MX|galena.example", rows[7]);
    // The caller owns both the rows and the array that holds them. The rows go first, because
    // their pointers are gone once the array is released.
    for (int i = 0; i < n; ++i) hesk__mem_free(rows[i], 1, __FILE__, __LINE__);
    hesk__mem_free(rows, 1, __FILE__, __LINE__);
}

// Without the context the legacy searches refuse: 296050 in direct mode, 296051
// in the other modes; nothing is sent.
struct RefusalCase {
    const char *name;
    bool direct;
    bool tenant;
    int code;
};

class LegacyRefusal : public kvr_test::CleanTestWithParam<RefusalCase> {};

TEST_P(LegacyRefusal, WithoutTheSoapContext)
{
    const RefusalCase &c = GetParam();
    gruvo_connection = c.direct;
    tenant_mode = c.tenant;
    // Skips the first connection, so the refusal can come from the absent context and not from a
    // failed attempt to connect.
    service_approved = 1;
    ASSERT_EQ(nullptr, soap_descriptor);
    LogCapture log;
    const kvr_filter_t f = make_filter(0, "mpn", 7, "*");
    char *resp = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    EXPECT_EQ(c.code, kvr__wsa_find_part_Old(&f, 1, &resp));
    EXPECT_EQ(nullptr, resp);
    // The result is null by now, so this call also covers a result pointer with nothing in it to
    // replace.
    EXPECT_EQ(c.code, kvr__wsa_find_package_Old(&f, 1, &resp));
    EXPECT_FALSE(log.contains("ACTION")) << log.text();
}

INSTANTIATE_TEST_SUITE_P(Modes, LegacyRefusal,
                         ::testing::Values(RefusalCase{"Classic", false, false, 296051},
                                           RefusalCase{"Tenant", false, true, 296051},
                                           RefusalCase{"Direct", true, false, 296050}),
                         [](const ::testing::TestParamInfo<RefusalCase> &i) { return std::string(i.param.name); });

// ---- the flag decides: with it clear no SOAP variant runs, in any mode -------------------------

int soap_connects = 0;
// Takes the place of the runtime's connect callback. It counts the attempt and then reports a TCP
// error with an invalid socket, so the stub gives up before it sends anything and no server is
// needed.
SOAP_SOCKET count_connect(struct soap *soap, const char *, const char *, int)
{
    ++soap_connects;
    soap->error = SOAP_TCP_ERROR;
    return SOAP_INVALID_SOCKET;
}

struct Variant {
    const char *name;
    std::function<int()> call;
};

// The closures run after this function has returned and they capture no data, so the part, the
// container that points to it and the key are static. With plain locals the container and the
// request would point at dead memory.
std::vector<Variant> variants()
{
    static kvr_part_data_t part = make_part("", "SI2302CDS", "VISHAY");
    static kvr_parts_container_t container = {&part, 1, nullptr, nullptr, nullptr};
    static kvr_part_key_t key = {};
    snprintf(key.mcode, sizeof key.mcode, "VISH");
    snprintf(key.mpn, sizeof key.mpn, "SI2302CDS");
    // Turns an operation with a text result into a call without arguments. The result starts as
    // null and is released whatever the status was. The parameter is a plain function pointer,
    // which the lambdas below can convert to because they capture nothing.
    auto text = [](int (*op)(char **)) {
        return [op]() {
            char *r = nullptr;
            const int st = op(&r);
            hesk__mem_free(r, 1, __FILE__, __LINE__);
            return st;
        };
    };
    return {
        {"manufacturers", kvr_test::all_manufacturers_released},
        {"part_metadata", text(kvr__wsa_get_part_metadata)},
        {"package_metadata", text(kvr__wsa_get_package_metadata)},
        {"package_by_name", text([](char **r) { return kvr__wsa_get_package_by_name("R0603", r); })},
        {"extend_search", text([](char **r) { return kvr__wsa_extend_search_part("VISH", "SI*", 5, r); })},
        {"parts_geometry", text([](char **r) {
             kvr_zrm_rqst_t rq = {};
             rq.parts_keys.keys = &key;
             rq.parts_keys.num = 1;
             return kvr__wsa_get_parts_geometry(&rq, r);
         })},
        {"bom_validation", [] {
             // One output slot is enough, because the container holds one part.
             kvr_bom_part_t out = {};
             kvr_bom_response_t resp = {&out, 0};
             return kvr__wsa_bom_validation(&container, &resp);
         }},
        {"temporary_by_package", [] {
             bool ok = false;
             return kvr__wsa_add_temporary_by_package("NEW", "NEW-1", "R0603", &ok);
         }},
    };
}

struct FlagCase {
    const char *name;
    bool direct, tenant, flag;
};

class SoapFlag : public kvr_test::CleanTestWithParam<FlagCase> {};

TEST_P(SoapFlag, DecidesWhetherTheVariantsRun)
{
    const FlagCase &c = GetParam();
    for (const Variant &v : variants()) {
        // The variants run one after another in one process, so each begins from a fresh state and
        // the settings have to follow the reset. Otherwise an effect of one call, such as going
        // offline, could hide the connection of the next.
        kvr_wsa_reset_state();
        gruvo_connection = c.direct;
        tenant_mode = c.tenant;
        soap_protocol = c.flag;
        // a context that counts every connection a SOAP call opens
        soap_descriptor = library_context();
        // The callback can be replaced only once the context has been initialised.
        soap_descriptor->fopen = count_connect;
        server_descriptor.host_url = hesk__str_dup_fn("127.0.0.1", __FILE__, __LINE__);
        // A free port on the loopback address, so calls that take the HTTP road do not reach a
        // real service.
        server_descriptor.port = free_loopback_port();
        server_descriptor.timeout = 5;
        service_approved = 1;
        http_scheme = 1;
        // Cleared right before the call, so the number belongs to this variant alone.
        soap_connects = 0;
        // The status is ignored on purpose: the test asks which road was taken, and the counter
        // alone tells that.
        v.call();
        // Both conditions are needed: a set flag in classic or tenant mode must give 0, and so
        // must direct mode with the flag clear. The expected value is exactly 1, so a second
        // attempt after the failed connection would fail the test too.
        if (c.flag && c.direct)
            EXPECT_EQ(1, soap_connects) << v.name;
        else
            EXPECT_EQ(0, soap_connects) << v.name;
    }
}

// The three modes with the flag clear and then set. Classic is the mode with neither direct nor
// tenant on.
INSTANTIATE_TEST_SUITE_P(Modes, SoapFlag,
                         ::testing::Values(FlagCase{"ClassicClear", false, false, false},
                                           FlagCase{"DirectClear", true, false, false},
                                           FlagCase{"TenantClear", false, true, false},
                                           FlagCase{"ClassicSet", false, false, true},
                                           FlagCase{"TenantSet", false, true, true},
                                           FlagCase{"DirectSet", true, false, true}),
                         [](const ::testing::TestParamInfo<FlagCase> &i) { return std::string(i.param.name); });

}  // namespace
