// The SOAP bindings against a real peer: a server generated from the same
// service headers, on 127.0.0.1. Every operation answers; every operation
// carries a fault back with its reason and detail; one context serves calls
// of several services in turn.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "clean_state.h"
#include "soap_peer_fixture.h"
#include "soap_test_support.h"

namespace {

using namespace kvr_test;

// Starts one SOAP peer per test suite and drives the generated client stubs against it over the
// loopback interface. The operation table turns each stub into a function that takes a context, an
// endpoint and an initiator, so one parameterised test can put them all through success, fault and
// success again. The tests at the end fill requests by hand and check the decoded values. Decoded
// replies and fault texts belong to the SOAP context, so each test reads them before it calls
// soap_end or moves on to another service.
class SoapPeerTest : public kvr_test::CleanTest {
protected:
    // Runs once for each suite built on this fixture, so the plain tests and the parameterised
    // ones each get a peer of their own, held in the shared static pointer.
    static void SetUpTestSuite() { peer_ = new SoapPeer(); }
    static void TearDownTestSuite()
    {
        delete peer_;
        peer_ = nullptr;
    }
    // A fatal failure here keeps the test body from running, so a peer that did not start shows
    // its own error text instead of a row of failed connections.
    void SetUp() override { ASSERT_TRUE(peer_->started()) << peer_->error(); }
    static SoapPeer *peer_;
};
SoapPeer *SoapPeerTest::peer_ = nullptr;

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores. The service id picks both the context's namespace table and the endpoint, and has
// to match the service whose stub is called.
struct PeerCase {
    const char *name;
    int service_id;
    // calls the stub with a filled descriptor whose initiator is given
    std::function<int(struct soap *, const char *endpoint, const char *initiator)> call;
};
// Without this, a failing case would be printed as raw bytes.
std::ostream &operator<<(std::ostream &os, const PeerCase &c) { return os << c.name; }

// Pastes the generated names together: svc ConfigurationManager with op getVersion gives the
// request type _ConfigurationManager1__getVersion, the same name with Response for the reply, and
// the stub soap_call___ConfigurationManager__getVersion. TYPES takes a pair such as CM as one
// argument, because the comma inside it appears only after the arguments have been split. The
// descriptor is a local of the lambda, so it outlives the call that reads it through param0. The
// reply is dropped and the stub's status is the result.
#define KVR_PEER(sid, svc, op, TYPES)                                                            \
    PeerCase{#svc "_" #op, sid, [](struct soap *s, const char *url, const char *initiator) {    \
                 TestDescriptor<TYPES> d;                                                        \
                 d.rd.initiator = const_cast<char *>(initiator);                                \
                 _##svc##1__##op req;                                                           \
                 req.param0 = &d.rd;                                                            \
                 _##svc##1__##op##Response resp;                                                \
                 return soap_call___##svc##__##op(s, url, nullptr, &req, &resp);                \
             }}

// Each pair names the request descriptor and client details types of one service. The numbers
// inside the generated names differ from service to service, so a pair cannot be built from the
// service name and is spelled out here.
#define CM ConfigurationManager8__RequestDescriptor, ConfigurationManager13__ClientDetails
#define MM ManufacturersManager8__RequestDescriptor, ManufacturersManager12__ClientDetails
#define PM PartsManager11__RequestDescriptor, PartsManager16__ClientDetails
#define GPM GraphicsPackagesManager9__RequestDescriptor, GraphicsPackagesManager12__ClientDetails
#define EPM ExtendedPartsManager7__RequestDescriptor, ExtendedPartsManager5__ClientDetails
#define CCM ContentCreationManager4__RequestDescriptor, ContentCreationManager9__ClientDetails
#define MAM ManufacturerAliasesManager4__RequestDescriptor, ManufacturerAliasesManager9__ClientDetails
#define DAS DorvakApplicationsServices4__RequestDescriptor, DorvakApplicationsServices2__ClientDetails
#define DAMS DorvakApplicationsManufacturerServices4__RequestDescriptor, DorvakApplicationsManufacturerServices2__ClientDetails
#define DAPS DorvakApplicationsPartServices6__RequestDescriptor, DorvakApplicationsPartServices4__ClientDetails
#define DAPKS DorvakApplicationsPackageServices4__RequestDescriptor, DorvakApplicationsPackageServices2__ClientDetails
#define DAP2S DorvakApplicationsPart2Services4__RequestDescriptor, DorvakApplicationsPart2Services2__ClientDetails

// An operation name may occur under several services, such as getVersion under ids 0 and 7, which
// is why the case name carries the service as well. A row with the wrong id would still compile,
// but would send the stub's request to another service's endpoint.
std::vector<PeerCase> peer_cases()
{
    return {
        KVR_PEER(0, ConfigurationManager, getVersion, CM),
        KVR_PEER(0, ConfigurationManager, getUsageDescription, CM),
        KVR_PEER(1, ManufacturersManager, getAllManufacturersAsShortString, MM),
        KVR_PEER(2, PartsManager, checkStatus, PM),
        KVR_PEER(2, PartsManager, getPartsForPartsStatus, PM),
        KVR_PEER(2, PartsManager, getPartMetaData, PM),
        KVR_PEER(2, PartsManager, findParts, PM),
        KVR_PEER(2, PartsManager, addTemporaryParts, PM),
        KVR_PEER(3, GraphicsPackagesManager, getGraphicsPackagesByName, GPM),
        KVR_PEER(3, GraphicsPackagesManager, getGraphicsPackageMetaData, GPM),
        KVR_PEER(3, GraphicsPackagesManager, findPackageNames, GPM),
        KVR_PEER(4, ExtendedPartsManager, searchPart, EPM),
        KVR_PEER(4, ExtendedPartsManager, searchPartWithConstraints, EPM),
        KVR_PEER(4, ExtendedPartsManager, addTemporaryParts, EPM),
        KVR_PEER(5, ContentCreationManager, getCreditTracking, CCM),
        KVR_PEER(5, ContentCreationManager, createZRMRequest, CCM),
        KVR_PEER(6, ManufacturerAliasesManager, getAllManufacturersAliasAsShortString, MAM),
        KVR_PEER(6, ManufacturerAliasesManager, updateGKFManufacturersAlias, MAM),
        KVR_PEER(6, ManufacturerAliasesManager, addGKFManufacturersAlias, MAM),
        KVR_PEER(6, ManufacturerAliasesManager, removeGKFManufacturersAlias, MAM),
        KVR_PEER(6, ManufacturerAliasesManager, checkExistence, MAM),
        KVR_PEER(7, DorvakApplicationsServices, getVersion, DAS),
        KVR_PEER(8, DorvakApplicationsManufacturerServices, getAllManufacturersAsShortString, DAMS),
        KVR_PEER(9, DorvakApplicationsPartServices, checkStatus, DAPS),
        KVR_PEER(9, DorvakApplicationsPartServices, getPartsForPartsStatus, DAPS),
        KVR_PEER(9, DorvakApplicationsPartServices, getPartMetaData, DAPS),
        KVR_PEER(9, DorvakApplicationsPartServices, findParts, DAPS),
        KVR_PEER(9, DorvakApplicationsPartServices, searchPart, DAPS),
        KVR_PEER(9, DorvakApplicationsPartServices, searchPartWithConstraints, DAPS),
        KVR_PEER(10, DorvakApplicationsPackageServices, findPackageNames, DAPKS),
        KVR_PEER(10, DorvakApplicationsPackageServices, getGraphicsPackageMetaData, DAPKS),
        KVR_PEER(10, DorvakApplicationsPackageServices, getGraphicsPackagesByName, DAPKS),
        KVR_PEER(11, DorvakApplicationsPart2Services, getPackagesAsXML, DAP2S),
        KVR_PEER(11, DorvakApplicationsPart2Services, bomValidation, DAP2S),
    };
}

// The parameter interface is mixed in separately because the base fixture already derives from the
// test class of the framework.
class SoapPeerOperation : public SoapPeerTest, public ::testing::WithParamInterface<PeerCase> {};

TEST_P(SoapPeerOperation, AnswersAndFaults)
{
    // One context serves all three calls, so a fault that left it in a bad state would show up in
    // the last one.
    const PeerCase &c = GetParam();
    SoapContext ctx(c.service_id);
    const std::string url = peer_->endpoint(soap_service_name(c.service_id));
    EXPECT_EQ(0, c.call(ctx, url.c_str(), "I")) << c.name;
    // Releases what the call decoded and keeps the context itself usable for the next call.
    soap_end(ctx);

    // the same context, the next call: a receiver fault with reason and detail
    // a Receiver fault: error 2
    EXPECT_EQ(2, c.call(ctx, url.c_str(), "FAULT:pkg.Boom: broken")) << c.name;
    // The text after the FAULT: prefix of the initiator comes back as the fault reason. The
    // function returns the address of a string pointer, so both levels are checked before the text
    // is read.
    const char **reason = soap_faultstring(ctx);
    ASSERT_TRUE(reason && *reason);
    EXPECT_STREQ("pkg.Boom: broken", *reason);
    // The detail arrives as XML text, and just the error code element is looked for in it.
    const char **detail = soap_faultdetail(ctx);
    ASSERT_TRUE(detail && *detail);
    EXPECT_NE(nullptr, strstr(*detail, "<errorCode>500</errorCode>")) << *detail;
    soap_end(ctx);

    // and a good call again after the fault
    EXPECT_EQ(0, c.call(ctx, url.c_str(), "I")) << c.name;
}

INSTANTIATE_TEST_SUITE_P(AllOperations, SoapPeerOperation, ::testing::ValuesIn(peer_cases()),
                         [](const ::testing::TestParamInfo<PeerCase> &i) { return std::string(i.param.name); });

TEST_F(SoapPeerTest, SearchPartAndManufacturersFromTheCatalogue)
{
    SoapContext ctx(9);
    TestDescriptor<DAPS> d(true, "T1", "D1");
    // The limit is passed by address, so it has to live until the call returns. With two matching
    // rows the limit of 5 is not reached.
    int max = 5;
    _DorvakApplicationsPartServices1__searchPart req;
    req.param0 = &d.rd;
    req.param1 = const_cast<char *>("CRCW0603");
    req.param2 = const_cast<char *>("VISH");
    req.param3 = &max;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    ASSERT_EQ(0, soap_call___DorvakApplicationsPartServices__searchPart(
                     ctx, peer_->endpoint("DorvakApplicationsPartServices").c_str(), nullptr, &req, &resp));
    // The reply is a block of bytes with a length, so the text is built from pointer and size and
    // not read as a terminated string.
    ASSERT_NE(nullptr, resp.return_);
    EXPECT_EQ("VISH|CRCW060310K0FKEA|R0603\nVISH|CRCW060347K0FKEA|R0603\n",
              std::string(reinterpret_cast<char *>(resp.return_->__ptr), resp.return_->__size));
    soap_end(ctx);

    // the next call on the same context goes to another service with its table
    soap_set_namespaces(ctx, kvr_soap_namespaces(8));
    TestDescriptor<DAMS> m;
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortString mreq;
    mreq.param0 = &m.rd;
    _DorvakApplicationsManufacturerServices1__getAllManufacturersAsShortStringResponse mresp;
    ASSERT_EQ(0, soap_call___DorvakApplicationsManufacturerServices__getAllManufacturersAsShortString(
                     ctx, peer_->endpoint("DorvakApplicationsManufacturerServices").c_str(), nullptr, &mreq, &mresp));
    // The count is checked first, because the array is indexed right after it.
    ASSERT_EQ(8, mresp.__sizereturn);
    EXPECT_STREQ("VISH|VISHAY|VSH|US|vishay.example|ACTIVE", mresp.return_[0]);
}

// The SOAP version follows from the namespace table that the context of service 2 starts with; the
// runtime records it as 1 for SOAP 1.1 and 2 for SOAP 1.2.
TEST_F(SoapPeerTest, SoapOneOneTableTalksSoapOneOne)
{
    SoapContext ctx(2);
    TestDescriptor<PM> d;
    PartsManager13__MpnMcode keys[2];
    keys[0].mcode = const_cast<char *>("VISH");
    keys[0].mpn = const_cast<char *>("SI2302CDS");
    keys[1].mcode = const_cast<char *>("NONE");
    keys[1].mpn = const_cast<char *>("X");
    _PartsManager1__checkStatus req;
    req.param0 = &d.rd;
    // The runtime reads this many elements from param5, so the number must equal the length of the
    // array. Of the two keys sent, the unknown NONE and X pair gives no row in the answer.
    req.__sizeparam5 = 2;
    req.param5 = keys;
    _PartsManager1__checkStatusResponse resp;
    ASSERT_EQ(0, soap_call___PartsManager__checkStatus(ctx, peer_->endpoint("PartsManager").c_str(), nullptr, &req, &resp));
    EXPECT_EQ(1, ctx.get()->version);
    ASSERT_NE(nullptr, resp.return_);
    EXPECT_EQ("VISH|SI2302CDS|1\n", std::string(reinterpret_cast<char *>(resp.return_->__ptr), resp.return_->__size));
}

TEST_F(SoapPeerTest, BooleansBothWays)
{
    SoapContext ctx(6);
    TestDescriptor<MAM> d;
    ManufacturerAliasesManager5__GKFManufacturerAlias aliases[2];
    aliases[0].name = const_cast<char *>("Vishay Intertechnology");
    aliases[1].name = const_cast<char *>("Nobody");
    _ManufacturerAliasesManager1__checkExistence req;
    req.param0 = &d.rd;
    req.__sizeparam1 = 2;
    req.param1 = aliases;
    _ManufacturerAliasesManager1__checkExistenceResponse resp;
    ASSERT_EQ(0, soap_call___ManufacturerAliasesManager__checkExistence(
                     ctx, peer_->endpoint("ManufacturerAliasesManager").c_str(), nullptr, &req, &resp));
    // Results stand in the order of the request: the known name at index 0 gives true_, the
    // unknown one at index 1 gives false_.
    ASSERT_EQ(2, resp.__sizereturn);
    EXPECT_EQ(true_, resp.return_[0]);
    EXPECT_EQ(false_, resp.return_[1]);
}

}  // namespace
