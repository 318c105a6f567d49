// SOAP call machinery without a peer: the call table and its lookup per mode,
// the endpoint and the settings placed on the context, the request
// descriptor, the error and server-exception mapping with the report file,
// the readiness checks and the set-up of the context at initialisation.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "kvr/wsa/soap/wsa_soap.h"
#include "kvr/wsa/wsa_connection.h"
#include "clean_state.h"
#include "kvr/wsa/wsa_state.h"
#include "soapH.h"
#include "test_support.h"

using kvr_test::LogCapture;

using kvr_test::read_file;

namespace {

// Base fixture of the lookup, endpoint, error and set-up tests. SetUp points the report path into
// the temporary directory, so a test can tell whether a report was written by whether the file
// exists. No context or connection is made here: a test calls plain_context() and direct_host()
// itself, and one that leaves either out does so to test its absence.
class SoapCallsTest : public kvr_test::CleanTest {
protected:
    void SetUp() override
    {
        report = dir.path() + "/report.zrm";
        // The path goes into a fixed array, so snprintf cuts one that is too long. The tests read
        // `report`, which is not cut, and would then look at a different file from the one
        // written.
        snprintf(ws_report_path, sizeof ws_report_path, "%s", report.c_str());
    }
    // A SOAP context as the set-up makes it, without TLS.
    void plain_context()
    {
        // soap_init1 sets up a context in storage it is given, so raw memory is enough, but no
        // field may be read before that call.
        soap_descriptor = (struct soap *)malloc(sizeof(struct soap));
        soap_init1(soap_descriptor, SOAP_IO_KEEPALIVE | SOAP_ENC_MTOM);
    }
    // Selects direct mode over SOAP and fills in the server. The strings are heap copies because
    // the descriptor's strings are released with KVR_FREE, as EndpointPreconditions does with
    // host_url. A second call in the same test would overwrite the pointers without releasing the
    // first copies.
    void direct_host(const char *host, int port)
    {
        gruvo_connection = 1;
        soap_protocol = 1;
        server_descriptor.host_url = hesk__str_dup_fn(host, __FILE__, __LINE__);
        server_descriptor.port = port;
        server_descriptor.timeout = 17;
        server_descriptor.user_id = hesk__str_dup_fn("svc-user", __FILE__, __LINE__);
        server_descriptor.password = hesk__str_dup_fn("svc-pass", __FILE__, __LINE__);
    }

    kvr_test::TempDir dir{"kvr_soap_calls"};
    std::string report;
};

// ---- call table -------------------------------------------------------------------------------

struct CallRow {
    int call_id;
    int primary;      // service id, -1 empty
    int alternative;  // service id, -1 empty
};

// Expected services by call id, in id order, which is not the order of the stored table. The
// primary column applies while gruvo_connection is 0 and the alternative column while it is 1:
// call 2 goes to service 1 in the first case and to service 8 in the second. Calls 9 and 22 have
// no primary service.
const CallRow kCallRows[] = {
    {0, 0, 7},   {1, 0, -1},  {2, 1, 8},   {3, 2, 9},   {4, 2, 9},   {5, 2, 9},
    {6, 2, 9},   {7, 2, -1},  {8, 3, 10},  {9, -1, 11}, {10, 3, 10}, {11, 3, 10},
    {12, 4, 9},  {13, 4, 9},  {14, 4, -1}, {15, 5, -1}, {16, 5, -1}, {17, 6, -1},
    {18, 6, -1}, {19, 6, -1}, {20, 6, -1}, {21, 6, -1}, {22, -1, 11},
};

class SoapCallTable : public kvr_test::CleanTest {};

TEST_F(SoapCallTable, StoredOrderAndServices)
{
    // The position in the table is not the call id. Call 22 is stored at index 8, so calls 8 to 21
    // each sit one place after their id; call 8 is at index 9.
    const int order[KVR_SOAP_CALL_COUNT] = {0,  1,  2,  3,  4,  5,  6,  7,  22, 8,  9, 10,
                                            11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int i = 0; i < KVR_SOAP_CALL_COUNT; ++i) EXPECT_EQ(order[i], soap_call_table[i].call_id);
    for (const CallRow &r : kCallRows) {
        // The row is searched by id because indexing with the id would give the wrong row from 8
        // on. It stays null when the id is absent, and the assertion after the loop then stops the
        // test before it is dereferenced.
        const soap_call_t *row = nullptr;
        for (const soap_call_t &c : soap_call_table)
            if (c.call_id == r.call_id) row = &c;
        ASSERT_NE(nullptr, row) << r.call_id;
        EXPECT_EQ(r.primary, row->primary.service_id) << r.call_id;
        EXPECT_EQ(r.alternative, row->alternative.service_id) << r.call_id;
        // A side has a stub exactly when it has a service. A service without a stub, or a stub
        // without a service, would let the lookup report success with half a result.
        EXPECT_EQ(r.primary >= 0, row->primary.stub != nullptr) << r.call_id;
        EXPECT_EQ(r.alternative >= 0, row->alternative.stub != nullptr) << r.call_id;
    }
}

TEST_F(SoapCallTable, StubsOfNamedOperations)
{
    // The indexes 0 and 8 used in this test are positions in the stored table. Position 8 holds
    // call 22, which the test confirms before it compares that row's stub.
    const soap_call_t &version = soap_call_table[0];
    EXPECT_EQ(reinterpret_cast<kvr_soap_stub_t>(&soap_call___ConfigurationManager__getVersion),
              version.primary.stub);
    EXPECT_EQ(reinterpret_cast<kvr_soap_stub_t>(&soap_call___DorvakApplicationsServices__getVersion),
              version.alternative.stub);
    // The table keeps stubs as one generic pointer type, which loses the request and response
    // types. This function gives them back as a type_info, and a call can be checked against it
    // before the pointer is cast back and used.
    EXPECT_TRUE(*kvr_wsa_soap_stub_type(version.alternative.stub) ==
                typeid(kvr_soap_stub_fn<_DorvakApplicationsServices1__getVersion,
                                        _DorvakApplicationsServices1__getVersionResponse>));
    const soap_call_t &bom = soap_call_table[8];
    EXPECT_EQ(22, bom.call_id);
    EXPECT_EQ(reinterpret_cast<kvr_soap_stub_t>(&soap_call___DorvakApplicationsPart2Services__bomValidation),
              bom.alternative.stub);
    // read_file is an ordinary function and no stub. An address that is not known must give null,
    // not the type of some other operation.
    EXPECT_EQ(nullptr, kvr_wsa_soap_stub_type(reinterpret_cast<kvr_soap_stub_t>(&read_file)));
}

TEST_F(SoapCallTable, ServiceNamesAndNamespaceTables)
{
    // Listed by service id, the numbers used in kCallRows. Ids 0 to 6 occur there only as primary
    // services and 7 to 11 only as alternatives. The names also form the last part of the endpoint
    // address, so a changed spelling changes where calls are sent.
    const char *names[KVR_SOAP_SERVICE_COUNT] = {
        "GKFConfigurationManager", "ManufacturersManager", "PartsManager",
        "GraphicsPackagesManager", "ExtendedPartsManager", "ContentCreationManager",
        "ManufacturerAliasesManager", "DorvakApplicationsServices",
        "DorvakApplicationsManufacturerServices", "DorvakApplicationsPartServices",
        "DorvakApplicationsPackageServices", "DorvakApplicationsPart2Services"};
    for (int i = 0; i < KVR_SOAP_SERVICE_COUNT; ++i) {
        EXPECT_STREQ(names[i], web_service_table[i].service_name);
        // Compares pointers, not contents: the service table and kvr_soap_namespaces() must hand
        // out the same namespace table.
        EXPECT_EQ(kvr_soap_namespaces(i), web_service_table[i].namespaces);
        EXPECT_NE(nullptr, web_service_table[i].namespaces);
    }
}

// ---- lookup --------------------------------------------------------------------------------------

struct LookupMode {
    const char *name;
    unsigned char direct, soap;
};

// WithParamInterface is used because SoapCallsTest already derives from the gtest Test class.
// TestWithParam would bring in that base a second time.
class SoapLookupTest : public SoapCallsTest, public ::testing::WithParamInterface<LookupMode> {};

TEST_P(SoapLookupTest, EveryRowInThisMode)
{
    const LookupMode m = GetParam();
    plain_context();
    direct_host("127.0.0.1", 9443);
    // direct_host() sets both flags to 1, so the mode under test has to be written after it.
    gruvo_connection = m.direct;
    soap_protocol = m.soap;
    for (const CallRow &r : kCallRows) {
        char *endpoint = nullptr;
        // Starts as a non-null address so that the null check after a refused lookup shows the
        // function cleared it. With a null start the check would pass even if the pointer had not
        // been touched.
        kvr_soap_stub_t stub = reinterpret_cast<kvr_soap_stub_t>(&read_file);
        const int service = m.direct ? r.alternative : r.primary;
        const int st = kvr_wsa_soap_call_lookup(r.call_id, &endpoint, &stub);
        // The status of an empty side names the mode and not the call: call 1 in direct mode gives
        // 296050, and call 9 in classic mode gives 296051.
        if (service < 0) {
            EXPECT_EQ(m.direct ? 296050 : 296051, st) << r.call_id;
            EXPECT_EQ(nullptr, stub);
            EXPECT_EQ(nullptr, endpoint);
            continue;
        }
        ASSERT_EQ(0, st) << r.call_id;
        EXPECT_NE(nullptr, stub);
        if (m.direct && m.soap) {
            ASSERT_NE(nullptr, endpoint);
            EXPECT_EQ(std::string("https://127.0.0.1:9443/gateway2/services/") +
                          web_service_table[service].service_name,
                      endpoint);
        } else {
            EXPECT_EQ(nullptr, endpoint) << "the stub's built-in endpoint";
        }
        KVR_FREE(endpoint);
    }
}

// gtest accepts only letters, digits and underscores in these names and needs them to be unique,
// so a new mode needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Modes, SoapLookupTest,
                         ::testing::Values(LookupMode{"classic", 0, 0}, LookupMode{"classic_soap", 0, 1},
                                           LookupMode{"direct", 1, 0}, LookupMode{"direct_soap", 1, 1}),
                         [](const ::testing::TestParamInfo<LookupMode> &i) { return i.param.name; });

TEST_F(SoapCallsTest, LookupRefusesBadArguments)
{
    LogCapture log;
    char *endpoint = nullptr;
    kvr_soap_stub_t stub = nullptr;
    EXPECT_EQ(296001, kvr_wsa_soap_call_lookup(-1, &endpoint, &stub));
    // 23 is the first id past the last call, 22. Together with -1 it tests both ends of the range.
    EXPECT_EQ(296001, kvr_wsa_soap_call_lookup(23, &endpoint, &stub));
    // The log holds the text of the failed condition with its macros expanded. Rewording the check
    // in the library breaks this comparison even when its behaviour stays the same.
    EXPECT_TRUE(log.contains("((call_id) >= 0 && (call_id) < "
                             "((sizeof(soap_call_table)/sizeof((soap_call_table)[0]))))"));
    EXPECT_EQ(296001, kvr_wsa_soap_call_lookup(0, nullptr, &stub));
    EXPECT_EQ(296001, kvr_wsa_soap_call_lookup(0, &endpoint, nullptr));
    EXPECT_TRUE(log.contains("((ullong)(service_endpoint) > 1000) && ((ullong)(call_addr) > 1000)"));
    // Each of the four refused lookups above sounds the error once.
    EXPECT_EQ(4, hesk_stub__err_sound_count());
}

// ---- endpoint and context settings ------------------------------------------------------------

TEST_F(SoapCallsTest, EndpointPlacesTheSettingsOnTheContext)
{
    plain_context();
    direct_host("gw.example", 8443);
    proxy_descriptor.host_url = hesk__str_dup_fn("proxy.example", __FILE__, __LINE__);
    proxy_descriptor.port = 3128;
    proxy_descriptor.user_id = hesk__str_dup_fn("puser", __FILE__, __LINE__);
    proxy_descriptor.password = hesk__str_dup_fn("ppass", __FILE__, __LINE__);
    // A literal, unlike the heap copies around it, so this member must not be passed to KVR_FREE.
    proxy_descriptor.auth_realm = "ZRM";
    // The out pointer comes in holding an older string, and the result must replace it entirely.
    char *endpoint = hesk__str_dup_fn("earlier", __FILE__, __LINE__);
    ASSERT_EQ(0, kvr_wsa_soap_endpoint(11, &endpoint));
    EXPECT_STREQ("https://gw.example:8443/gateway2/services/DorvakApplicationsPart2Services", endpoint);
    struct soap *s = soap_descriptor;
    EXPECT_EQ(kvr_soap_namespaces(11), s->namespaces);
    EXPECT_STREQ("svc-user", s->userid);
    EXPECT_STREQ("svc-pass", s->passwd);
    EXPECT_STREQ("gw.example", s->host);
    EXPECT_EQ(8443, s->port);
    // gSOAP reads a positive timeout as seconds and a negative one as microseconds, so the 17 set
    // by direct_host() has to arrive unscaled and with its sign.
    EXPECT_EQ(17, s->recv_timeout);
    EXPECT_EQ(17, s->send_timeout);
    // an unreachable host and a slow reply end at the same setting
    EXPECT_EQ(17, s->connect_timeout);
    EXPECT_EQ(17, s->transfer_timeout);
    EXPECT_STREQ("proxy.example", s->proxy_host);
    EXPECT_EQ(3128, s->proxy_port);
    EXPECT_STREQ("puser", s->proxy_userid);
    EXPECT_STREQ("ppass", s->proxy_passwd);
    EXPECT_STREQ("ZRM", s->authrealm);
    KVR_FREE(endpoint);

    // Only the scheme changes. The port stays 8443, since it comes from the server descriptor and
    // is not derived from the scheme.
    http_scheme = 1;
    ASSERT_EQ(0, kvr_wsa_soap_endpoint(7, &endpoint));
    EXPECT_STREQ("http://gw.example:8443/gateway2/services/DorvakApplicationsServices", endpoint);
    KVR_FREE(endpoint);
}

TEST_F(SoapCallsTest, EndpointWithoutProxyLeavesTheContextsProxyAlone)
{
    plain_context();
    direct_host("gw.example", 443);
    // Planted before the call because a null start could not tell fields left alone from fields
    // cleared. proxy_descriptor has no host in this test, and that is what makes the endpoint code
    // skip the proxy settings.
    soap_descriptor->proxy_host = "kept.example";
    soap_descriptor->proxy_port = 81;
    char *endpoint = nullptr;
    ASSERT_EQ(0, kvr_wsa_soap_endpoint(7, &endpoint));
    EXPECT_STREQ("kept.example", soap_descriptor->proxy_host);
    EXPECT_EQ(81, soap_descriptor->proxy_port);
    KVR_FREE(endpoint);
}

TEST_F(SoapCallsTest, LongHostReachesTheContextCut)
{
    plain_context();
    // The context's host is a fixed array, so of these 1500 characters 1023 and the closing null
    // fit. The call still succeeds and logs the cut once, whereas a host too long for the endpoint
    // buffer is refused, as EndpointPreconditions shows.
    const std::string host(1500, 'h');
    direct_host(host.c_str(), 443);
    LogCapture log;
    char *endpoint = nullptr;
    ASSERT_EQ(0, kvr_wsa_soap_endpoint(7, &endpoint));
    EXPECT_EQ(host.substr(0, 1023), soap_descriptor->host);
    EXPECT_EQ(1, log.count_level("INTERNAL"));
    EXPECT_TRUE(log.contains("((server_descriptor.host_url)?(int)strlen(server_descriptor.host_url):0) "
                             "<= (sizeof(soap_descriptor.host)-1)"));
    KVR_FREE(endpoint);
}

TEST_F(SoapCallsTest, EndpointPreconditions)
{
    plain_context();
    char *endpoint = nullptr;
    // Must run before direct_host(), while the server has no host. The later calls break one
    // condition each, and the port is put back to 443 before the long host is tried, so that only
    // the length can be the cause there.
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(0, &endpoint)) << "no host";
    direct_host("gw.example", 443);
    // Service ids run from 0 to 11, so 12 is the first one out of range.
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(12, &endpoint));
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(-1, &endpoint));
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(0, nullptr));
    server_descriptor.port = -1;
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(0, &endpoint));
    server_descriptor.port = 443;
    const std::string huge(5000, 'h');
    KVR_FREE(server_descriptor.host_url);
    server_descriptor.host_url = hesk__str_dup_fn(huge.c_str(), __FILE__, __LINE__);
    LogCapture log;
    EXPECT_EQ(296001, kvr_wsa_soap_endpoint(0, &endpoint)) << "does not fit the endpoint buffer";
    EXPECT_EQ(nullptr, endpoint);
    EXPECT_TRUE(log.contains("INTERNAL: (needed >= 0 && needed < KVR_SOAP_ENDPOINT_SIZE) at "))
        << log.text();
}

TEST_F(SoapCallsTest, CaFilePathThatDoesNotFitIsRefused)
{
    hesk_stub__cfg_set("installation_path", "/opt/quilm");
    const std::string whole = "/opt/quilm/all/certificate/cacerts.pem";
    // Room for the path and its closing null, filled with '#' so that leftover zeros cannot end
    // the string by luck. The path has 38 characters: a size of 39 passes, while the second call's
    // size of 38 leaves no room for the null and fails n < size.
    std::vector<char> path(whole.size() + 1, '#');
    ASSERT_EQ(0, kvr_wsa_soap_cafile(path.data(), path.size()));
    EXPECT_EQ(whole, path.data());
    LogCapture log;
    EXPECT_EQ(296001, kvr_wsa_soap_cafile(path.data(), whole.size()));
    EXPECT_TRUE(log.contains("INTERNAL: (n >= 0 && (size_t)n < size) at ")) << log.text();
}

TEST_F(SoapCallsTest, EndpointBufferOutOfMemory)
{
    plain_context();
    direct_host("gw.example", 443);
    char *endpoint = nullptr;
    // Armed only after plain_context() and direct_host() have made their own allocations, so the
    // failure falls on the endpoint call, and disarmed straight after it.
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(296002, kvr_wsa_soap_endpoint(0, &endpoint));
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(nullptr, endpoint);
}

TEST_F(SoapCallsTest, CallWithoutContextIsRefused)
{
    direct_host("gw.example", 443);
    _DorvakApplicationsServices1__getVersion req = {};
    _DorvakApplicationsServices1__getVersionResponse resp = {};
    // plain_context() is left out, so the context is null. The call is refused before the error
    // mapping runs, which is why no report appears, and the status again depends on the mode.
    EXPECT_EQ(296050, kvr_wsa_soap_call(0, &req, &resp));
    gruvo_connection = 0;
    EXPECT_EQ(296051, kvr_wsa_soap_call(0, &req, &resp));
    EXPECT_FALSE(std::ifstream(report).good()) << "no report";
}

TEST_F(SoapCallsTest, CallOfAnotherOperationsTypeIsRefused)
{
    plain_context();
    direct_host("127.0.0.1", 1);
    // call id 2 is the manufacturers list, not the version
    _DorvakApplicationsServices1__getVersion req = {};
    _DorvakApplicationsServices1__getVersionResponse resp = {};
    LogCapture log;
    // In direct mode call 2 selects a stub of service 8, while the arguments have the types of the
    // version call. Calling a function through a pointer of the wrong type is undefined behaviour,
    // so the types must be compared before the stub is used.
    EXPECT_EQ(296001, kvr_wsa_soap_call(2, &req, &resp));
    EXPECT_TRUE(log.contains("stub type of the call matches"));
    EXPECT_FALSE(std::ifstream(report).good()) << "nothing was sent";
}

// ---- request descriptor --------------------------------------------------------------------------

TEST_F(SoapCallsTest, RequestDescriptorFromTheModuleState)
{
    kvr_request_descriptor_t &r = request_descriptor;
    r.client_details.build = hesk__str_dup_fn("B", __FILE__, __LINE__);
    r.client_details.version = hesk__str_dup_fn("V", __FILE__, __LINE__);
    r.client_details.transport_version[0] = hesk__str_dup_fn("T0", __FILE__, __LINE__);
    r.client_details.transport_version[1] = hesk__str_dup_fn("T1", __FILE__, __LINE__);
    r.attachment_content_type = hesk__str_dup_fn("XStream", __FILE__, __LINE__);
    r.domain_type[0] = hesk__str_dup_fn("GKF", __FILE__, __LINE__);
    r.domain_type[1] = hesk__str_dup_fn("VTORNIC", __FILE__, __LINE__);
    r.initiator = hesk__str_dup_fn("vTornic", __FILE__, __LINE__);
    // The four flags alternate between 0 and 1, so a mix-up of two neighbouring members shows in
    // the checks below.
    r.binary_content_type = 0;
    r.gkf_domain = 1;
    r.zrm_domain = 0;
    r.xstream_content_type = 1;

    kvr_soap_request_descriptor<DorvakApplicationsPartServices6__RequestDescriptor> first;
    // Without arguments, fill() takes index 0 of the transport versions and domain types, and the
    // attachment type from the module state. fill(1, "xml") below takes index 1 of both and puts
    // its own text in place of the stored attachment type.
    const auto *d = first.fill();
    EXPECT_STREQ("XStream", d->attachmentContentType);
    EXPECT_STREQ("B", d->clientDetails->build);
    EXPECT_STREQ("V", d->clientDetails->version);
    EXPECT_STREQ("T0", d->clientDetails->transportVersion);
    EXPECT_STREQ("GKF", d->domainType);
    EXPECT_STREQ("vTornic", d->initiator);
    // These members are pointers in the generated type. A null one would leave the element out of
    // the message instead of sending false.
    EXPECT_EQ(false_, *d->binaryContentType);
    EXPECT_EQ(true_, *d->gKFDomain);
    EXPECT_EQ(false_, *d->zRMDomain);
    EXPECT_EQ(true_, *d->xStreamContentType);

    kvr_soap_request_descriptor<DorvakApplicationsPartServices6__RequestDescriptor> second;
    d = second.fill(1, "xml");
    EXPECT_STREQ("xml", d->attachmentContentType);
    EXPECT_STREQ("T1", d->clientDetails->transportVersion);
    EXPECT_STREQ("VTORNIC", d->domainType);

    // the gateway2 part2 descriptor has two members more, left out
    kvr_soap_request_descriptor<DorvakApplicationsPart2Services4__RequestDescriptor> part2;
    const auto *p2 = part2.fill();
    EXPECT_EQ(nullptr, p2->ip);
    EXPECT_EQ(nullptr, p2->vQNVXMLDomain);
    EXPECT_STREQ("GKF", p2->domainType);
    // a gateway descriptor
    kvr_soap_request_descriptor<PartsManager11__RequestDescriptor> gateway;
    EXPECT_STREQ("T0", gateway.fill()->clientDetails->transportVersion);
}

// ---- error mapping --------------------------------------------------------------------------------

struct ErrorCase {
    int error;
    int status;
};

// Pairs of a gSOAP error number and the status it must map to. Neighbours can differ: 46 gives
// 296003 but 47 gives 296001, and -1 gives 296003 but -2 gives 296001. Among the HTTP codes, 404
// and 407 do not share the status of 200, 401 and 500.
const ErrorCase kErrorCases[] = {
    {-1, 296003}, {1, 296003},  {2, 296003},  {3, 296003},  {4, 296003},  {5, 296003},
    {6, 296003},  {12, 296003}, {19, 296003}, {20, 296004}, {21, 296004}, {22, 296003},
    {27, 296003}, {28, 296009}, {29, 296003}, {30, 296003}, {44, 296003}, {46, 296003},
    {47, 296001}, {200, 296001}, {401, 296001}, {404, 296003}, {407, 296045}, {500, 296001},
    {-2, 296001}, {52, 296001},
};

class SoapErrorTest : public SoapCallsTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(SoapErrorTest, StatusReportAndActionLine)
{
    plain_context();
    service_approved = 1;
    // planted as a failed call leaves it on the context
    soap_descriptor->error = GetParam().error;
    LogCapture log;
    EXPECT_EQ(GetParam().status, kvr_wsa_map_soap_error(GetParam().error));
    const std::string text = read_file(report);
    const std::string head = " COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n"
                             "HOST:  PORT: 0 SERVICE VERSION ??? ZRM VERSION ???\n\n";
    EXPECT_EQ(0u, text.find(head));
    EXPECT_GT(text.size(), head.size()) << "the runtime's description of the error";
    EXPECT_TRUE(log.contains("ACTION: Unable to connect to ZRM: for details please see - " + report));
    // Error 28 alone withdraws the approval set above; the other errors in the table leave it at
    // 1.
    EXPECT_EQ(GetParam().error == 28 ? 0 : 1, service_approved);
}

INSTANTIATE_TEST_SUITE_P(Errors, SoapErrorTest, ::testing::ValuesIn(kErrorCases));

TEST_F(SoapCallsTest, NoErrorNoReport)
{
    LogCapture log;
    // There is no context in this test, so a zero error has to return before anything on the
    // context is read.
    EXPECT_EQ(0, kvr_wsa_map_soap_error(0));
    EXPECT_FALSE(std::ifstream(report).good());
    EXPECT_FALSE(log.contains("ACTION"));
}

// A fault planted on the context as the runtime keeps a received one.
struct ExceptionCase {
    const char *class_name;  // after the prefix; nullptr: reason given whole
    const char *reason;      // whole reason when class_name is nullptr
    int status;
    const char *report;  // message of the report, nullptr for none
};

const std::string kPrefix = KVR_EXCEPTION_PREFIX;

// Rows with a null report expect neither a file nor an ACTION line. The last two names are one
// character longer and one shorter than SPException, so a match on the beginning of a name would
// give them 296014 instead of 296010.
const ExceptionCase kExceptionCases[] = {
    {"domain.model.graphics.exception.InvalidGraphicsPackageNameException", nullptr, 296011, nullptr},
    {"domain.cc.ZRMRequestEntityExistsException", nullptr, 296013, nullptr},
    {"domain.cc.SPException", nullptr, 296014, "Server exception"},
    {"domain.services.vpackage.exceptions.MaxPackagesExidedException", nullptr, 296015, nullptr},
    {"dao.exceptions.parts.PartMpnMcodeNoSuchEntityException", nullptr, 296016, nullptr},
    {"dao.exceptions.manufacturers.ManufacturerMcodeNoSuchEntityException", nullptr, 296017, nullptr},
    {"dao.exceptions.manufacturers.ManufacturerAliasNameCustomerNoSuchEntityException", nullptr, 296018,
     nullptr},
    {"dao.exceptions.Unknown", nullptr, 296010, "Server error"},
    {"domain.cc.SPExceptionX", nullptr, 296010, "Server error"},
    {"domain.cc.SPExceptio", nullptr, 296010, "Server error"},
};

class ServerExceptionTest
    : public SoapCallsTest,
      public ::testing::WithParamInterface<std::tuple<ExceptionCase, int>> {};

TEST_P(ServerExceptionTest, PlantedFaultOfEachErrorNumber)
{
    const ExceptionCase c = std::get<0>(GetParam());
    const int error = std::get<1>(GetParam());
    plain_context();
    soap_set_namespaces(soap_descriptor, kvr_soap_namespaces(7));
    const std::string reason = kPrefix + c.class_name + ": the message";
    // This call also sets the context's own error number, so the number under test reaches the
    // mapping only through its argument.
    soap_receiver_fault(soap_descriptor, reason.c_str(), nullptr);
    LogCapture log;
    EXPECT_EQ(c.status, kvr_wsa_map_soap_error(error));
    if (c.report) {
        EXPECT_TRUE(log.contains(std::string("ACTION: ") + c.report + ": for details please see - "));
        EXPECT_NE(std::string::npos, read_file(report).find(reason)) << "the fault in the report";
    } else {
        EXPECT_FALSE(log.contains("ACTION"));
        EXPECT_FALSE(std::ifstream(report).good());
    }
}

// Ten classes with four error numbers make 40 tests. The expected status depends on the fault text
// alone, whichever number comes with it.
INSTANTIATE_TEST_SUITE_P(Table, ServerExceptionTest,
                         ::testing::Combine(::testing::ValuesIn(kExceptionCases),
                                            ::testing::Values(1, 2, 5, 12)));

TEST_F(SoapCallsTest, ReasonsThatAreNoExceptionClass)
{
    plain_context();
    soap_set_namespaces(soap_descriptor, kvr_soap_namespaces(7));
    struct {
        std::string reason;
        int status;
        bool report;
    } const cases[] = {
        {kPrefix + "dao.exceptions.NoColon", 296010, false},
        {kPrefix + std::string(500 - kPrefix.size(), 'x') + ": at the limit", 296010, true},
        {kPrefix + std::string(501 - kPrefix.size(), 'x') + ": too long", 296010, false},
        {kPrefix, 296003, true},                         // 14 characters: an ordinary fault
        {"other.package.SomeException: text", 296003, true},
        {"", 296003, true},
    };
    for (const auto &c : cases) {
        // Each case is judged by whether the file exists, so a report left by the case before
        // would count as its own.
        unlink(report.c_str());
        soap_receiver_fault(soap_descriptor, c.reason.c_str(), nullptr);
        EXPECT_EQ(c.status, kvr_wsa_map_soap_error(2)) << c.reason.substr(0, 40);
        EXPECT_EQ(c.report, std::ifstream(report).good()) << c.reason.substr(0, 40);
    }
    EXPECT_EQ(296010, kvr_wsa_map_server_exception(nullptr));
}

// ---- report file -----------------------------------------------------------------------------------

TEST_F(SoapCallsTest, ReportLayoutAndReplacement)
{
    server_descriptor.host_url = hesk__str_dup_fn("h", __FILE__, __LINE__);
    server_descriptor.port = 8081;
    server_descriptor.zrm_version = hesk__str_dup_fn("5.2.0", __FILE__, __LINE__);
    kvr_wsa_write_error_report("first");
    std::string text = read_file(report);
    // The title's indent agrees with centring it over the line below. That line has 56 characters
    // here and the title 47, and (56 - 47) / 2 gives 4 spaces. With no host or versions the line
    // has 50, which gives the single space seen in the other tests. Without a context nothing
    // follows the heading.
    EXPECT_EQ("    COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n"
              "HOST: h PORT: 8081 SERVICE VERSION ??? ZRM VERSION 5.2.0\n\n",
              text);
    plain_context();
    soap_set_namespaces(soap_descriptor, kvr_soap_namespaces(7));
    soap_receiver_fault(soap_descriptor, "second fault", nullptr);
    kvr_wsa_write_error_report("second");
    text = read_file(report);
    EXPECT_EQ(0u, text.find("    COMMUNICATION ERROR REPORT")) << "replaced, not appended";
    // The first and last places of the title are the same, so it occurs once.
    EXPECT_EQ(text.rfind("COMMUNICATION ERROR REPORT"), text.find("COMMUNICATION ERROR REPORT"));
    EXPECT_NE(std::string::npos, text.find("second fault"));
}

// The runtime's description of a fault goes into the report whole up to
// KVR_REPORT_FAULT_MAX bytes; a longer one is cut there and marked.
TEST_F(SoapCallsTest, ReportCutsALongFaultDescription)
{
    plain_context();
    soap_set_namespaces(soap_descriptor, kvr_soap_namespaces(7));
    // the runtime's own description of a fault whose detail has n bytes
    auto plant = [](size_t n) {
        soap_receiver_fault(soap_descriptor, "pkg.Boom: broken", std::string(n, 'D').c_str());
        soap_descriptor->error = SOAP_SVR_FAULT;
        // soap_print_fault writes to a stream, so the text is caught in a temporary file. ftell
        // after the write gives its length, and the rewind is needed both to go back to the start
        // and to switch the stream from writing to reading.
        FILE *f = tmpfile();
        soap_print_fault(soap_descriptor, f);
        std::string text((size_t)ftell(f), '\0');
        rewind(f);
        EXPECT_EQ(text.size(), fread(&text[0], 1, text.size(), f));
        fclose(f);
        return text;
    };
    // The length of the description without its detail. A detail of max - around_detail bytes then
    // fills the limit exactly, one byte more is the smallest that is cut, and 30 million bytes
    // lies far beyond it.
    const size_t around_detail = plant(1).size() - 1;
    const std::string head = " COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n"
                             "HOST:  PORT: 0 SERVICE VERSION ??? ZRM VERSION ???\n\n";
    const size_t max = KVR_REPORT_FAULT_MAX;
    for (const size_t detail : {max - around_detail, max - around_detail + 1, (size_t)30 * 1000 * 1000}) {
        // Besides returning the text, plant() leaves the fault on the context, and the report
        // written next is made from that fault.
        const std::string description = plant(detail);
        kvr_wsa_write_error_report("Unable to connect to ZRM");
        const std::string text = read_file(report);
        if (description.size() <= max) {
            // Compared with == inside EXPECT_TRUE because EXPECT_EQ would print both strings on
            // failure, and they can be very large.
            EXPECT_TRUE(head + description == text) << "detail " << detail << ": whole";
        } else {
            EXPECT_TRUE(head + description.substr(0, max) + KVR_REPORT_CUT_MARK == text)
                << "detail " << detail << ": cut, " << text.size() << " bytes";
        }
        EXPECT_LE(text.size(), head.size() + max + strlen(KVR_REPORT_CUT_MARK));
    }
}

TEST_F(SoapCallsTest, ReportWithoutHostOrVersions)
{
    kvr_wsa_write_error_report("m");
    EXPECT_EQ(" COMMUNICATION ERROR REPORT FOR ZRM WEB SERVICES\n"
              "HOST:  PORT: 0 SERVICE VERSION ??? ZRM VERSION ???\n\n",
              read_file(report));
}

TEST_F(SoapCallsTest, ReportFileThatCannotBeOpened)
{
    // The directories in this path are not created, so opening the file fails. The ACTION line is
    // still logged with the path after the open error.
    const std::string path = dir.path() + "/missing/dir/report.zrm";
    snprintf(ws_report_path, sizeof ws_report_path, "%s", path.c_str());
    LogCapture log;
    kvr_wsa_write_error_report("Unable to connect to ZRM");
    EXPECT_TRUE(log.contains("ERROR: Unable to open web service report file - " + path));
    EXPECT_TRUE(log.contains("ACTION: Unable to connect to ZRM: for details please see - " + path));
}

// ---- readiness ----------------------------------------------------------------------------------------

TEST_F(SoapCallsTest, ReadinessChecks)
{
    LogCapture log;
    // The offline state is tested on its own first. service_approved is then set before the
    // compatibility check, so that kvr_wsa_soap_ready() finds an approved service and has no first
    // connection to make.
    zrm_offline = 1;
    EXPECT_EQ(296040, kvr_wsa_soap_ready());
    zrm_offline = 0;
    service_approved = 1;
    server_compatible = 0;
    log.clear();
    EXPECT_EQ(296005, kvr_wsa_soap_ready());
    EXPECT_TRUE(log.contains("ERROR: "));
    server_compatible = 1;
    EXPECT_EQ(0, kvr_wsa_soap_ready());
    // called from within the first connection (a host's timer during its
    // exchange): no gate, and no second first connection
    service_approved = 0;
    zrm_offline = 0;
    connection_in_progress = 1;
    log.clear();
    EXPECT_EQ(0, kvr_wsa_soap_ready());
    EXPECT_FALSE(log.contains("HAS NOT BEEN ESTABLISHED")) << log.text();
    connection_in_progress = 0;
}

TEST_F(SoapCallsTest, TheProbeRunsNoReadinessChecks)
{
    // before the first connection, on the SOAP road, without a context: the
    // probe makes its call and nothing else, and the state stays as it was
    direct_host("gw.example", 443);
    LogCapture log;
    char *version = nullptr;
    EXPECT_EQ(296050, kvr_wsa_probe(&version));
    EXPECT_EQ(nullptr, version);
    EXPECT_TRUE(log.contains("ERROR: The SOAP context is not set up: call 0 not made"));
    EXPECT_FALSE(log.contains("HAS NOT BEEN ESTABLISHED")) << "no first connection ran";
    EXPECT_FALSE(log.contains("No connection established")) << "no readiness refusal";
    EXPECT_EQ(0, zrm_offline);
    EXPECT_EQ(0, service_approved);
}

// ---- set-up at initialisation ------------------------------------------------------------------------

TEST_F(SoapCallsTest, NoContextWhileTheFlagIsClear)
{
    // The environment asks for direct mode but soap_protocol stays 0. The variables alone must not
    // create a context.
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", "gw.example");
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(nullptr, soap_descriptor);
    EXPECT_EQ(0, kvr__wsa_soap_protocol());
}

TEST_F(SoapCallsTest, DirectModeContextWithTls)
{
    // Below the installation path, this is the place where kvr_wsa_soap_cafile() looks. The file
    // has to exist before kvr__wsa_init() runs, because the TLS set-up loads it then.
    const std::string certs = dir.path() + "/all/certificate";
    ASSERT_EQ(0, system(("mkdir -p '" + certs + "'").c_str()));
    // any readable PEM file: loading it is what the set-up does
    ASSERT_EQ(0, system(("openssl req -x509 -newkey rsa:2048 -nodes -keyout /dev/null -subj /CN=t "
                         "-days 1 -out '" + certs + "/cacerts.pem' 2>/dev/null").c_str()));
    hesk_stub__cfg_set("installation_path", dir.path().c_str());
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", "gw.example");
    soap_protocol = 1;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    ASSERT_NE(nullptr, soap_descriptor);
    EXPECT_EQ(0, zrm_offline);
    EXPECT_TRUE(soap_descriptor->imode & SOAP_IO_KEEPALIVE);
    EXPECT_TRUE(soap_descriptor->omode & SOAP_IO_KEEPALIVE);
    EXPECT_TRUE(soap_descriptor->omode & SOAP_ENC_MTOM);
    const unsigned short flags = soap_descriptor->ssl_flags;
    EXPECT_TRUE(flags & SOAP_SSL_REQUIRE_SERVER_AUTHENTICATION);
    EXPECT_TRUE(flags & SOAP_SSL_NO_DEFAULT_CA_PATH);
    // The flags that weaken the check are tested for absence as well, since they could be set next
    // to the required ones and undo them.
    EXPECT_EQ(0, flags & (SOAP_SSL_NO_AUTHENTICATION | SOAP_SSL_SKIP_HOST_CHECK |
                          SOAP_SSL_ALLOW_EXPIRED_CERTIFICATE));
    EXPECT_EQ(certs + "/cacerts.pem", soap_descriptor->cafile);
    EXPECT_NE(nullptr, soap_descriptor->ctx) << "the TLS context was made";
    // a second initialisation releases the first context and makes a new one
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    ASSERT_NE(nullptr, soap_descriptor);
    EXPECT_NE(nullptr, soap_descriptor->ctx);
    // without the flag the next initialisation leaves none
    soap_protocol = 0;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(nullptr, soap_descriptor);
}

TEST_F(SoapCallsTest, MissingCaFileLeavesTheLibraryOffline)
{
    hesk_stub__cfg_set("installation_path", dir.path().c_str());
    env.set("ZRM_DIRECT_CONNECTION", "YES");
    env.set("ZRM_SERVICE_HOST", "gw.example");
    soap_protocol = 1;
    std::string path = dir.path() + "/ws";
    LogCapture log;
    // The argument replaces the report path from SetUp and gets .zrm added, so the report is
    // expected at that path and not at `report`. The failed TLS set-up shows in zrm_offline and
    // not in the return value, and the context remains.
    ASSERT_EQ(0, kvr__wsa_init(path.c_str())) << "initialisation goes on";
    EXPECT_EQ(1, zrm_offline);
    ASSERT_NE(nullptr, soap_descriptor);
    EXPECT_TRUE(log.contains("ACTION: Unable to connect to ZRM: for details please see - " + path + ".zrm"));
    EXPECT_TRUE(std::ifstream(path + ".zrm").good());
}

TEST_F(SoapCallsTest, TenantModeSetsUpNoContextAndNoTls)
{
    env.set("ZRM_CONTENT_SERVICE", "YES");
    env.set("ZRM_SERVICE_HOST", "gw.example");
    // The flag is set, yet this mode must ignore it. The test prepares no certificate file, so an
    // attempt to set up TLS would be expected to show as an ACTION line and an offline library, as
    // in the test above.
    soap_protocol = 1;
    LogCapture log;
    ASSERT_EQ(0, kvr__wsa_init(nullptr));
    EXPECT_EQ(nullptr, soap_descriptor);
    EXPECT_EQ(0, zrm_offline);
    EXPECT_FALSE(log.contains("ACTION"));
}

}  // namespace
