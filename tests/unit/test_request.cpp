// The request object without a network: headers, methods, status mapping,
// reply copies, the error report, entry-point argument checks and names.
#include <gtest/gtest.h>

#include <QAuthenticator>
#include <QMetaMethod>
#include <QNetworkProxy>
#include <QNetworkRequest>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "clean_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request.h"
#include "test_support.h"

using kvr_test::LogCapture;
using kvr_test::captured;
using kvr_test::count_of;

namespace {

// Exposes the internal steps that run after the reply arrived.
class TestRequest : public ZrmRequest
{
public:
    using ZrmRequest::ZrmRequest;
    using ZrmRequest::checkHttpStatus;
    using ZrmRequest::httpErrorCode;
    using ZrmRequest::readReply;
    // Stands in for the network: the bytes set here are what checkHttpStatus and readReply then
    // work on, so a test can give any reply without an exchange.
    void setReplyData(const QByteArray &data) { mReplyData = data; }
};

// The record's text fields take writable char pointers, hence arrays instead of string literals.
// The colon inside the password checks that it goes into the Authorization value unchanged, after
// the colon that separates it from the user.
char g_url[] = "http://127.0.0.1:8081/zrmservices/rest/x";
char g_user[] = "user";
char g_password[] = "p:ss";
char g_name[] = "ZRM";
char g_build[] = "TS-1";
char g_me[] = "me";
// The two versions differ so that a test can tell which of them was sent.
char g_version[] = "V-direct";
char g_versionZrm[] = "V-classic";
char g_transport[] = "5.2.0";
char g_format[] = "xml";
char g_encoding[] = "gzip, deflate";
char g_accept[] = "*/*";

// Builds a record with every text that the headers need. The record borrows the global arrays and
// owns nothing, so it can be returned by value and needs no release. Fields not set here are null
// or 0 from the memset, among them the body texts and, in classic mode, acceptEncoding and accept.
kvr_zrm_rqst_t fullRecord(int type, bool direct)
{
    kvr_zrm_rqst_t rq;
    memset(&rq, 0, sizeof rq);
    rq.type = type;
    rq.url = g_url;
    rq.user_id = g_user;
    rq.password = g_password;
    rq.name = g_name;
    rq.time_stamp = g_build;
    rq.userName = g_me;
    rq.version = g_version;
    rq.version_zrm = g_versionZrm;
    rq.transport_version = g_transport;
    rq.format = g_format;
    rq.timeout = 5000;
    if (direct) {
        rq.gruvo_connection = 1;
        rq.acceptEncoding = g_encoding;
        rq.accept = g_accept;
    }
    return rq;
}

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Lists the raw headers in the order in which they were set, so comparing two lists checks the
// order as well as names and values.
HeaderList headersOf(const QNetworkRequest &request)
{
    HeaderList out;
    for (const QByteArray &name : request.rawHeaderList())
        out.emplace_back(name.toStdString(), request.rawHeader(name).toStdString());
    return out;
}

// "user:p:ss" in base64
const char kAuth[] = "Basic dXNlcjpwOnNz";

// What the record type decides about the headers. In the table below each type that sends format
// also sends transportVersion, but not the reverse: types 6 and 11 send transportVersion alone.
struct HeaderCase {
    int type;
    bool transportVersion;
    bool format;
};

// Every request type, with the two headers that depend on it.
const HeaderCase kHeaderCases[] = {
    {0, false, false},  {1, false, false},  {2, false, false},  {3, true, true},
    {4, true, true},    {5, false, false},  {6, true, false},   {7, false, false},
    {8, true, true},    {9, false, false},  {10, false, false}, {11, true, false},
    {12, true, true},   {13, true, true},   {14, false, false}, {15, false, false},
    {16, false, false}, {17, false, false}, {18, false, false}, {19, false, false},
    {20, false, false}, {21, false, false}, {22, true, false},  {23, true, false},
    {24, true, false},  {25, true, false},  {26, true, false},  {27, true, false},
    {28, false, false}, {29, false, false}, {30, true, false},  {31, false, false},
};

class HeaderTest : public kvr_test::CleanTestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ClassicAndDirectHeaders)
{
    const HeaderCase &c = GetParam();
    // The record holds both version texts in both modes, so it is the mode, not the presence of a
    // text, that picks V-direct or V-classic for the Version header.
    for (bool direct : {false, true}) {
        kvr_zrm_rqst_t rq = fullRecord(c.type, direct);
        ZrmRequest request(&rq);
        QNetworkRequest net;
        ASSERT_EQ(request.prepareRequest(net), 0);
        EXPECT_EQ(net.url().toString().toStdString(), g_url);
        // The list is in sending order, and later entries are appended in that order too.
        // Content-Length is 0 for each type because no body has been built: the test does not call
        // resetBody.
        HeaderList expected = {{"Content-Type", "application/json"},
                            {"Content-Length", "0"},
                            {"Authorization", kAuth},
                            {"Name", "ZRM"},
                            {"Build", "TS-1"},
                            {"username", "me"}};
        if (direct) {
            expected.push_back({"Accept-Encoding", "gzip, deflate"});
            expected.push_back({"Accept", "*/*"});
            expected.push_back({"Version", "V-direct"});
        } else {
            expected.push_back({"Version", "V-classic"});
        }
        if (c.transportVersion) expected.push_back({"transportVersion", "5.2.0"});
        if (c.format) expected.push_back({"format", "xml"});
        EXPECT_EQ(headersOf(net), expected) << "type " << c.type << (direct ? " direct" : " classic");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryType, HeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<HeaderCase> &i) {
                             // Names each case after its type, such as type12, so a failure can be
                             // found without counting table rows. The names must be unique, which
                             // holds because each type appears once.
                             return "type" + std::to_string(i.param.type);
                         });

class Headers : public kvr_test::CleanTest {};

// Null texts leave their headers out, here Name, Build, username and Version. Authorization is
// still sent: with user and password both absent, the single colon between them is encoded, and
// one byte 0x3A gives "Og==" in base64.
TEST_F(Headers, AbsentValuesAreNotSentAndTheColonAlwaysIs)
{
    kvr_zrm_rqst_t rq;
    memset(&rq, 0, sizeof rq);
    rq.type = KVR_RQ_VERSION;
    rq.url = g_url;
    ZrmRequest request(&rq);
    QNetworkRequest net;
    ASSERT_EQ(request.prepareRequest(net), 0);
    const HeaderList expected = {{"Content-Type", "application/json"},
                              {"Content-Length", "0"},
                              {"Authorization", "Basic Og=="}};
    EXPECT_EQ(headersOf(net), expected);
}

TEST_F(Headers, ContentLengthIsTheBodySize)
{
    kvr_zrm_rqst_t rq = fullRecord(11, false);
    char filters[] = "<filters>\xc3\xa4</filters>";  // two UTF-8 bytes
    rq.filters_text = filters;
    ZrmRequest request(&rq);
    // The body has to be built before prepareRequest, which takes Content-Length from the body as
    // it stands at that moment.
    request.resetBody();
    QNetworkRequest net;
    ASSERT_EQ(request.prepareRequest(net), 0);
    // The length must count bytes. The filter text holds one character stored as two bytes, so a
    // count of characters would be one too small and the end of the body would be lost.
    EXPECT_EQ(net.rawHeader("Content-Length").toStdString(),
              std::to_string(request.body().size()));
    // Guards the comparison above, which would also hold if the body were empty and both sides
    // were 0.
    EXPECT_GT(request.body().size(), 0);
}

TEST_F(Headers, MissingUrlOrFormat)
{
    LogCapture log;
    kvr_zrm_rqst_t rq = fullRecord(0, false);
    // The url is cleared before the request is constructed, because the constructor takes its own
    // copies and later changes to the record have no effect.
    rq.url = nullptr;
    {
        ZrmRequest request(&rq);
        QNetworkRequest net;
        EXPECT_EQ(request.prepareRequest(net), KVR_ZRM_NO_URL);
    }
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(mUrl) > 1000)) at "), std::string::npos);
    // These are the types marked as sending format in kHeaderCases. A missing format gives the
    // same code as a missing url, so the logged condition is what tells the two apart.
    for (int type : {3, 4, 8, 12, 13}) {
        rq = fullRecord(type, false);
        rq.format = nullptr;
        ZrmRequest request(&rq);
        QNetworkRequest net;
        EXPECT_EQ(request.prepareRequest(net), KVR_ZRM_NO_URL) << type;
    }
    EXPECT_EQ(count_of(captured(), "INTERNAL: (((ullong)(mFormat) > 1000)) at "), 5);
    // types that send no format do not need one
    rq = fullRecord(6, false);
    rq.format = nullptr;
    ZrmRequest request(&rq);
    QNetworkRequest net;
    EXPECT_EQ(request.prepareRequest(net), 0);
}

class Request : public kvr_test::CleanTest {};

TEST_F(Request, CopiesTheRecordTextsAndReleasesThem)
{
    // The baseline is taken before the request exists and compared after the inner block has
    // destroyed it, so a text copy that the destructor forgets shows up as a surplus block.
    const long live = hesk_stub__live_allocations();
    char url[] = "http://h:1/zrmservices/rest/a";
    kvr_zrm_rqst_t rq = fullRecord(0, true);
    rq.url = url;
    {
        ZrmRequest request(&rq);
        EXPECT_GT(hesk_stub__live_allocations(), live);
        url[7] = 'X';  // the request holds its own copy
        QNetworkRequest net;
        ASSERT_EQ(request.prepareRequest(net), 0);
        EXPECT_EQ(net.url().host().toStdString(), "h");
        EXPECT_EQ(request.connectionState(), KVR_ZRM_STATE_NOT_CONNECTED);
    }
    EXPECT_EQ(hesk_stub__live_allocations(), live);
}

// Each copy of a direct-mode record fails in turn: its member is named at
// level INTERNAL and execute fails with 293002 before it connects (to a
// port where nothing listens), leaving the outputs alone.
TEST_F(Request, FailedCopyOfAnyTextFailsTheExchangeBeforeItStarts)
{
    // The order matters: the n-th allocation of the constructor must be the copy of members[n -
    // 1], so 1 is mFormat and 12 is mAccept. If the constructor copies its texts in another order,
    // this list has to follow. Direct mode is used because the last two texts are null in a
    // classic record and there would be no copy to fail.
    const char *const members[] = {"mFormat",    "mUrl",          "mVersion",          "mUser",
                                   "mPassword",  "mVersionZrm",   "mTransportVersion", "mTimeStamp",
                                   "mName",      "mUserName",     "mAcceptEncoding",   "mAccept"};
    kvr_zrm_rqst_t rq = fullRecord(12, true);
    char loopback[] = "127.0.0.1";
    rq.host_url = loopback;
    rq.port = 1;
    const long live = hesk_stub__live_allocations();
    for (size_t n = 1; n <= sizeof members / sizeof members[0]; ++n) {
        SCOPED_TRACE(members[n - 1]);
        LogCapture log;
        hesk_stub__fail_alloc_at(int(n));
        {
            ZrmRequest request(&rq);
            // The failure is switched off before execute runs, so the KVR_ZRM_NOMEM below comes
            // from what the constructor remembered and not from a new failed allocation.
            hesk_stub__fail_alloc_at(0);
            EXPECT_EQ(count_of(log.text(), "INTERNAL: "), 1);
            EXPECT_NE(log.text().find(std::string("INTERNAL: ((") + members[n - 1] +
                                      ") != ((void *)0)) at "),
                      std::string::npos)
                << log.text();
            // The outputs start with values that a finished or reset exchange would not leave, so
            // the checks after execute show that none of the three was written.
            char *reply = reinterpret_cast<char *>(0x1);
            int size = -1;
            bool ok = true;
            EXPECT_EQ(request.execute(&reply, &size, &ok), KVR_ZRM_NOMEM);
            EXPECT_EQ(reply, reinterpret_cast<char *>(0x1));
            EXPECT_EQ(size, -1);
            EXPECT_TRUE(ok);
            EXPECT_EQ(request.connectionState(), KVR_ZRM_STATE_NOT_CONNECTED);
        }
        EXPECT_EQ(hesk_stub__live_allocations(), live);
    }
    hesk_stub__err_sound_reset();
}

// ---- meta-object and slots ------------------------------------------------------------------------

class MetaObject : public kvr_test::CleanTest {};

TEST_F(MetaObject, TenPrivateSlotsInOrder)
{
    const QMetaObject &mo = ZrmRequest::staticMetaObject;
    EXPECT_STREQ(mo.superClass()->className(), "QObject");
    // Slots are found by these exact signatures when they are invoked by name, so renaming one or
    // changing a parameter type breaks such calls at run time, not at compile time. The two forms
    // of slotConnectionDestroyed count as two methods.
    const char *expected[] = {
        "slotTimeoutElapsed()",
        "slotReplyFinished(QNetworkReply*)",
        "slotHandShakeFinished(QNetworkReply*)",
        "slotConnectionDestroyed(QObject*)",
        "slotConnectionDestroyed()",
        "slotNetworkAccessibility(QNetworkAccessManager::NetworkAccessibility)",
        "slotNetworkErrors(QNetworkReply*,QList<QSslError>)",
        "slotSslErrors(QList<QSslError>)",
        "slotError(QNetworkReply::NetworkError)",
        "slotProxyAuthentication(QNetworkProxy,QAuthenticator*)",
    };
    // methodOffset is the number of methods inherited from QObject, so the difference counts those
    // that ZrmRequest declares itself.
    ASSERT_EQ(mo.methodCount() - mo.methodOffset(), 10);
    for (int i = 0; i < 10; ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        EXPECT_EQ(m.methodSignature().toStdString(), expected[i]);
        EXPECT_EQ(m.methodType(), QMetaMethod::Slot);
        EXPECT_EQ(m.access(), QMetaMethod::Private);
    }
    EXPECT_EQ(mo.propertyCount() - mo.propertyOffset(), 0);
    EXPECT_STREQ(ContentCreationRequest::staticMetaObject.className(), "ContentCreationRequest");
    // The derived class has a meta-object with its own name but adds no methods, so its total
    // equals that of ZrmRequest.
    EXPECT_EQ(ContentCreationRequest::staticMetaObject.methodCount(), mo.methodCount());
    BomValidationRequest bom;
    // This class has no meta-object of its own and reports the name of its base, so the class name
    // cannot be used to recognise it at run time.
    EXPECT_STREQ(bom.metaObject()->className(), "ZrmRequest");
}

class Slots : public kvr_test::CleanTest {};

TEST_F(Slots, ConnectionStatesAndMessages)
{
    LogCapture log;
    ZrmRequest request;
    // The slots are private, so they are called by name through the meta-object. The direct
    // connection runs the slot before invokeMethod returns, which lets the next line check its
    // effect without an event loop.
    ASSERT_TRUE(QMetaObject::invokeMethod(&request, "slotSslErrors", Qt::DirectConnection,
                                          Q_ARG(QList<QSslError>, QList<QSslError>())));
    EXPECT_EQ(request.connectionState(), KVR_ZRM_STATE_NOT_CONNECTED);

    // Moves the state away from not connected first; otherwise the check after the SSL error could
    // not tell a change from the initial state.
    QMetaObject::invokeMethod(&request, "slotConnectionDestroyed", Qt::DirectConnection);
    EXPECT_EQ(request.connectionState(), KVR_ZRM_STATE_DESTROYED);
    QList<QSslError> errors = {QSslError(QSslError::HostNameMismatch)};
    QMetaObject::invokeMethod(&request, "slotSslErrors", Qt::DirectConnection,
                              Q_ARG(QList<QSslError>, errors));
    EXPECT_EQ(request.connectionState(), KVR_ZRM_STATE_NOT_CONNECTED);
    // 22 is the numeric value of QSslError::HostNameMismatch, the error put in the list above.
    EXPECT_NE(captured().find("NONE: Socket connection error: 22, "), std::string::npos);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // Unknown accessibility ends in the same state as no access, and just the logged line differs.
    // An accessible network logs nothing.
    const struct {
        QNetworkAccessManager::NetworkAccessibility accessible;
        int state;
        const char *line;
    } cases[] = {
        {QNetworkAccessManager::Accessible, KVR_ZRM_STATE_ACCESSIBLE, ""},
        {QNetworkAccessManager::NotAccessible, KVR_ZRM_STATE_NOT_ACCESSIBLE,
         "NONE: The network is not currently accessible!\n"},
        {QNetworkAccessManager::UnknownAccessibility, KVR_ZRM_STATE_NOT_ACCESSIBLE,
         "NONE: The network accessibility cannot be determined!\n"},
    };
    for (const auto &c : cases) {
        // Without this the lines of earlier rounds would still be there, and the exact comparison
        // below would fail.
        hesk_stub__log_clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(
            &request, "slotNetworkAccessibility", Qt::DirectConnection,
            Q_ARG(QNetworkAccessManager::NetworkAccessibility, c.accessible)));
        EXPECT_EQ(request.connectionState(), c.state);
        EXPECT_EQ(captured(), c.line);
    }
#pragma GCC diagnostic pop
}

TEST_F(Slots, ProxyAuthenticationUnderACoreApplicationOnlyLogs)
{
    LogCapture log;
    ZrmRequest request;
    QNetworkProxy proxy(QNetworkProxy::HttpProxy, "proxy.local", 3128, "user", "hidden");
    QAuthenticator authenticator;
    ASSERT_TRUE(QMetaObject::invokeMethod(&request, "slotProxyAuthentication", Qt::DirectConnection,
                                          Q_ARG(QNetworkProxy, proxy),
                                          Q_ARG(QAuthenticator *, &authenticator)));
    // The comparison is exact, so it also shows that neither the user nor the password of the
    // proxy reaches the log.
    EXPECT_EQ(captured(), "NONE: Proxy authentication required for host = proxy.local, port = 3128\n");
    EXPECT_TRUE(authenticator.user().isEmpty());
    // The authenticator stays empty although the proxy object carries a user and a password: the
    // slot does not pass them on.
    EXPECT_TRUE(authenticator.password().isEmpty());
}

// ---- methods -------------------------------------------------------------------------------------

class Methods : public kvr_test::CleanTest {};

TEST_F(Methods, ByTypeAndBody)
{
    // The method depends on the type and on whether there is a body. Type 18 turns from GET into
    // PUT once it has one, and type 20 from DELETE into POST.
    const struct {
        int type;
        bool body;
        const char *method;
    } cases[] = {
        {0, false, "GET"},  {6, true, "POST"},    {18, true, "PUT"},  {18, false, "GET"},
        {19, true, "POST"}, {20, false, "DELETE"}, {20, true, "POST"}, {24, false, "GET"},
        {22, true, "POST"}, {28, false, "GET"},
    };
    for (const auto &c : cases) {
        kvr_zrm_rqst_t rq = fullRecord(c.type, false);
        char filters[] = "<filters/>";
        ZrmRequest request(&rq);
        if (c.body) request.addMember(filters, true, nullptr);
        EXPECT_STREQ(request.httpMethod(), c.method) << c.type;
    }
    // an options request goes without its body
    for (int type : {24, 20}) {
        // Type 20 shows the difference from a plain request: with a body a ZrmRequest of that type
        // uses POST, but an OptionsRequest stays with DELETE and sends a length of 0.
        kvr_zrm_rqst_t rq = fullRecord(type, false);
        OptionsRequest request(&rq);
        request.addMember("[]", true, nullptr);
        EXPECT_STREQ(request.httpMethod(), type == 20 ? "DELETE" : "GET");
        QNetworkRequest net;
        ASSERT_EQ(request.prepareRequest(net), 0);
        EXPECT_EQ(net.rawHeader("Content-Length").toStdString(), "0");
    }
}

// ---- HTTP status -----------------------------------------------------------------------------------

struct StatusCase {
    int status;
    // The reply body, which takes part in the mapping when the status is 500.
    const char *text;
    // The code that checkHttpStatus must return, 0 for success. In the table 200 is the one status
    // that gives 0; even 201 and 204 count as failures.
    int code;
};

// A short name for the prefix, joined to the class paths below as adjacent string literals, so
// KVR_EXCEPTION_PREFIX has to remain a literal. It is undefined again after the table.
#define PKG KVR_EXCEPTION_PREFIX
const StatusCase kStatusCases[] = {
    {200, "", 0},
    {201, "", KVR_ZRM_HTTP_OTHER},
    {204, "", KVR_ZRM_HTTP_OTHER},
    {301, "moved", KVR_ZRM_HTTP_OTHER},
    {400, "bad", KVR_ZRM_HTTP_400},
    {401, "", KVR_ZRM_HTTP_401},
    {403, "", KVR_ZRM_HTTP_403},
    {404, "Not Found", KVR_ZRM_HTTP_404},
    {405, "", KVR_ZRM_HTTP_405},
    {406, "", KVR_ZRM_HTTP_406},
    {407, "", KVR_ZRM_PROXY_AUTH},
    {408, "", KVR_ZRM_HTTP_408},
    {409, "", KVR_ZRM_HTTP_OTHER},
    {502, "", KVR_ZRM_HTTP_OTHER},
    {500, "", KVR_ZRM_HTTP_500_EMPTY},
    {500, "User not authenticated", KVR_ZRM_NOT_AUTHENTICATED},
    {500, "User not authenticated\n", KVR_ZRM_HTTP_500},
    {500, "user not authenticated", KVR_ZRM_HTTP_500},
    {500, PKG "domain.services.manufacturer.exceptions.ManufacturerAliasException: Storage Error",
     KVR_ZRM_ALIAS_STORAGE},
    {500, PKG "domain.services.manufacturer.exceptions.ManufacturerAliasException: Storage Error.",
     KVR_ZRM_HTTP_500},
    {500, "Exception " PKG "domain.services.vpackage.exceptions.MaxPackagesExidedException: 10",
     KVR_ZRM_MAX_PACKAGES},
    {500, "domain.services.vpackage.exceptions.MaxPackagesExidedException", KVR_ZRM_HTTP_500},
    {500, "boom %s %n", KVR_ZRM_HTTP_500},
};
#undef PKG

class StatusTest : public kvr_test::CleanTestWithParam<StatusCase> {};

// For status 500 the text decides. "User not authenticated" and the alias storage text must match
// exactly: a line end, another case or a final point gives the general code. The package limit is
// recognised with other text before and after it, but not without the prefix. The row with %s and
// %n checks that a reply is never used as a format string.
TEST_P(StatusTest, MapsStatusAndText)
{
    const StatusCase &c = GetParam();
    LogCapture log;
    TestRequest request;
    request.setReplyData(QByteArray(c.text));
    EXPECT_EQ(request.checkHttpStatus(c.status), c.code);
    // the text is logged with its line ends escaped
    std::string logged;
    for (const char *p = c.text; *p != '\0'; ++p)
        logged += *p == '\n' ? std::string("\\n") : std::string(1, *p);
    const std::string log2035 =
        "NONE: HTTP error: " + std::to_string(c.status) + ", " + logged + "\n";
    // Recognised texts and an empty 500 have codes of their own and come without the general HTTP
    // error line. The other failures write it exactly once.
    const bool mapped = c.code != 0 && c.code != KVR_ZRM_HTTP_500_EMPTY &&
                        c.code != KVR_ZRM_NOT_AUTHENTICATED && c.code != KVR_ZRM_ALIAS_STORAGE &&
                        c.code != KVR_ZRM_MAX_PACKAGES;
    EXPECT_EQ(count_of(captured(), "HTTP error: "), mapped ? 1 : 0);
    if (mapped) {
        EXPECT_NE(captured().find(log2035), std::string::npos) << captured();
    }
    // An empty 500 is instead logged as a failed internal check, with the text of the condition.
    if (c.code == KVR_ZRM_HTTP_500_EMPTY) {
        EXPECT_NE(captured().find("INTERNAL: (!((errStr) ? (errStr)[0]=='\\0' : 1)) at "),
                  std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StatusTest, ::testing::ValuesIn(kStatusCases));

class HttpErrorCode : public kvr_test::CleanTest {};

// The class paths in kStatusCases follow the prefix directly, so its final point is what separates
// the two parts; without it, the joined names would not match.
TEST_F(HttpErrorCode, PrefixIsFourteenCharactersEndingInAPoint)
{
    const std::string prefix = KVR_EXCEPTION_PREFIX;
    EXPECT_EQ(prefix.size(), 14u);
    EXPECT_EQ(prefix.back(), '.');
}

// ---- reply copies --------------------------------------------------------------------------------

class ReadReply : public kvr_test::CleanTest {};

TEST_F(ReadReply, CopiesTheBytesWithATerminator)
{
    TestRequest request;
    request.setReplyData(QByteArray("ab\0cd", 5));
    char *reply = nullptr;
    int size = -1;
    bool ok = false;
    ASSERT_EQ(request.readReply(&reply, &size, &ok), 0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(size, 5);
    // Six bytes are compared although size is 5: the sixth is the terminator, which size does not
    // count. The zero byte in the middle must not end the copy.
    EXPECT_EQ(memcmp(reply, "ab\0cd", 6), 0);
    hesk__mem_free(reply, 1, __FILE__, __LINE__);
}

// An empty reply is a success and still gives an allocated text, so a caller can read it as a
// string without a null check but has to free it all the same.
TEST_F(ReadReply, EmptyReplyIsAOneByteText)
{
    TestRequest request;
    char *reply = nullptr;
    int size = -1;
    bool ok = false;
    ASSERT_EQ(request.readReply(&reply, &size, &ok), 0);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply[0], '\0');
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(ok);
    hesk__mem_free(reply, 1, __FILE__, __LINE__);
}

TEST_F(ReadReply, Limits)
{
    LogCapture log;
    TestRequest request;
    char *reply = reinterpret_cast<char *>(0x1);
    int size = -1;
    bool ok = true;
    EXPECT_EQ(request.readReply(nullptr, &size, &ok), KVR_ZRM_BAD_ARG);
    // The address 8 is not null but is refused too, because the check wants addresses above 1000.
    // The pointer must be rejected before it is used, as writing to it would crash.
    EXPECT_EQ(request.readReply(&reply, reinterpret_cast<int *>(8), &ok), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(zrm_reply) > 1000) && ((ullong)(replySize) > "
                              "1000) && ((ullong)(reply_ok) > 1000)) at "),
              std::string::npos);

    // no room for the terminator in an int: refused before anything is read
    reply = nullptr;
    size = 0;
    ok = false;
    // With INT_MAX bytes, the terminator would need a size of 2147483648, which does not fit an
    // int. The source is null on purpose: any attempt to copy before the size check would crash.
    // The second call passes 2147483657, which must be judged as a 64-bit value and not after
    // narrowing.
    EXPECT_EQ(ZrmRequest::copyReplyText(nullptr, INT_MAX, &reply, &size, &ok), KVR_ZRM_NOMEM);
    EXPECT_EQ(ZrmRequest::copyReplyText(nullptr, qint64(INT_MAX) + 10, &reply, &size, &ok),
              KVR_ZRM_NOMEM);
    EXPECT_NE(captured().find("INTERNAL: (size + 1 > 0) at "), std::string::npos);
    EXPECT_EQ(reply, nullptr);
    EXPECT_FALSE(ok);

    // out of memory: outputs stay empty
    request.setReplyData("data");
    // A wrong pointer to start with, so that the null below proves the failure path cleared it and
    // the caller has nothing to free.
    reply = reinterpret_cast<char *>(0x1);
    hesk_stub__fail_alloc_at(1);
    EXPECT_EQ(request.readReply(&reply, &size, &ok), KVR_ZRM_NOMEM);
    hesk_stub__fail_alloc_at(0);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(ok);
    EXPECT_NE(captured().find("INTERNAL: ((replyStr) != 0) at "), std::string::npos);
}

class ParseReply : public kvr_test::CleanTest {};

// Without a parser the reply is not looked at and the null target is accepted, with status 0.
TEST_F(ParseReply, WithoutParserDoesNothing)
{
    ZrmRequest request;
    EXPECT_EQ(request.parseReply("[1]", nullptr), 0);
}

TEST_F(ParseReply, SetsTheModeAndPassesTheStatus)
{
    BooleanResponse parser;
    // The request holds a pointer to the parser, so the parser is declared first: it is then
    // destroyed last and outlives the request.
    ZrmRequest request(nullptr, &parser);
    bool value = false;
    EXPECT_EQ(request.parseReply("tRuE", &value), 0);
    EXPECT_TRUE(value);
    LogCapture log;
    // The parser's own code comes back unchanged, so callers of parseReply must expect parser
    // codes as well as request codes.
    EXPECT_EQ(request.parseReply("True", nullptr), KVR_PARSE_BAD_ARG);
    EXPECT_NE(captured().find("status check failed"), std::string::npos);
}

class ParseBomValidation : public kvr_test::CleanTest {};

TEST_F(ParseBomValidation, ParsesAGivenReplyWithinTheBound)
{
    std::vector<kvr_bom_part_t> parts(2);
    memset(parts.data(), 0, parts.size() * sizeof(kvr_bom_part_t));
    kvr_bom_response_t resp = {parts.data(), 0};
    const char reply[] = R"({"parts":[{"mpn":"A"},{"mpn":"B"},{"mpn":"C"}]})";
    // The bound is the size of the caller's array. The reply has three parts and the array two, so
    // the third is dropped and the status is still 0; a caller that needs to know about dropped
    // parts cannot tell from the result.
    EXPECT_EQ(kvr_zrm_parse_bom_validation(reply, true, &resp, 2), 0);
    EXPECT_EQ(resp.num, 2);
    EXPECT_STREQ(parts[0].partData.mpn, "A");
    EXPECT_STREQ(parts[1].partData.mpn, "B");
}

// ---- error report ----------------------------------------------------------------------------------

class ReportError : public kvr_test::CleanTest {};

TEST_F(ReportError, WritesTheMessageAndItsExtensionOnce)
{
    LogCapture log;
    char expected[2000];
    hesk__err_mess(KVR_ZRM_TIMEOUT, expected);
    // The extension is set after the expected message has been fetched, and its %s and %n must
    // come out as written, since the report may not use it as a format.
    hesk_stub__err_ext_set("detail %s %n");
    kvr_zrm_report_error(KVR_ZRM_TIMEOUT);
    EXPECT_EQ(captured(), std::string("ERROR: ") + expected + "\ndetail %s %n\n");
    // Reporting uses the extension up. If it stayed, the next report, for another error, would
    // carry a detail that does not belong to it.
    EXPECT_EQ(hesk__err_ext_get(KVR_ZRM_TIMEOUT), nullptr);

    hesk_stub__log_clear();
    kvr_zrm_report_error(KVR_ZRM_HTTP_404);
    hesk__err_mess(KVR_ZRM_HTTP_404, expected);
    EXPECT_EQ(captured(), std::string("ERROR: ") + expected + "\n");
}

TEST_F(ReportError, ExtensionThatSilencesTheReport)
{
    LogCapture log;
    // With this extension the report writes nothing at all, yet the extension is cleared as after
    // a normal report, so it does not silence the next one.
    hesk_stub__err_ext_set(".no.text.no.text.123");
    kvr_zrm_report_error(KVR_ZRM_TIMEOUT);
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(hesk__err_ext_get(KVR_ZRM_TIMEOUT), nullptr);
}

TEST_F(ReportError, LongExtensionIsCut)
{
    LogCapture log;
    const std::string ext(3000, 'e');
    hesk_stub__err_ext_set(ext.c_str());
    kvr_zrm_report_error(KVR_ZRM_TIMEOUT);
    char message[2000];
    hesk__err_mess(KVR_ZRM_TIMEOUT, message);
    const std::string line = captured();
    // "ERROR: " + 1999 characters + line end
    EXPECT_EQ(line.size(), 7u + 1999u + 1u);
    // The message and its line break survive whole, so the cut falls in the extension.
    EXPECT_EQ(line.substr(7, strlen(message) + 1), std::string(message) + "\n");
}

// ---- entry points ------------------------------------------------------------------------------

class EntryPoints : public kvr_test::CleanTest {};

TEST_F(EntryPoints, ArgumentErrors)
{
    LogCapture log;
    EXPECT_EQ(kvr_zrm_execute_raw(nullptr), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(zrm_rqst) > 1000)) at "), std::string::npos);
    kvr_string_response_t str = {nullptr};
    EXPECT_EQ(kvr_zrm_content_creation(nullptr, &str), KVR_ZRM_BAD_ARG);
    // A rejected call leaves the response as it was, so the caller has nothing to release.
    EXPECT_EQ(str.str, nullptr);
    char *reply = nullptr;
    int size = 0;
    bool ok = false;
    EXPECT_EQ(kvr_zrm_run_request(nullptr, &reply, &size, &ok), KVR_ZRM_BAD_ARG);
    EXPECT_EQ(kvr_zrm_execute(nullptr, &str), KVR_ZRM_BAD_ARG);
    EXPECT_NE(captured().find("INTERNAL: (((ullong)(request) > 1000)) at "), std::string::npos);
    bool flag = true;
    EXPECT_EQ(kvr_zrm_add_temporary(nullptr, &flag), KVR_ZRM_BAD_ARG);
    // nothing went out, so nothing was reported
    EXPECT_EQ(captured().find("ERROR: "), std::string::npos);
}

TEST_F(EntryPoints, TemporaryWithAnotherTypeFailsSilently)
{
    LogCapture log;
    // None of these types is the one that this call handles. The mismatch is told by the return
    // code alone, so a caller that ignores it gets no hint from the log.
    for (int type : {25, 0, 28}) {
        kvr_zrm_rqst_t rq = fullRecord(type, false);
        bool flag = true;
        EXPECT_EQ(kvr_zrm_add_temporary(&rq, &flag), KVR_ZRM_BAD_ARG);
    }
    EXPECT_EQ(captured(), "");
}

// A type without a row of the table, or no record, gets a plain request.
TEST_F(EntryPoints, NewRequestOfATypeWithoutARowIsPlain)
{
    // -1 and 32 lie just outside the range 0 to 31 that kHeaderCases covers; the others lie inside
    // it.
    for (int type : {-1, 1, 7, 9, 14, 15, 32}) {
        kvr_zrm_rqst_t rq = fullRecord(type, false);
        std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(&rq, nullptr);
        // typeid compares the exact dynamic type, so a derived request would fail here, where a
        // dynamic_cast would accept it.
        EXPECT_EQ(typeid(*request), typeid(ZrmRequest)) << type;
        EXPECT_EQ(request->type(), type);
    }
    std::unique_ptr<ZrmRequest> request = kvr_zrm_new_request(nullptr, nullptr);
    EXPECT_EQ(typeid(*request), typeid(ZrmRequest));
    // A request made without a record reports type -1, so it cannot be mistaken for type 0, which
    // is a valid type.
    EXPECT_EQ(request->type(), -1);
}

// ---- request names -------------------------------------------------------------------------------

class RequestNames : public kvr_test::CleanTest {};

TEST_F(RequestNames, CatalogueTextPerType)
{
    const struct {
        int type;
        const char *name;
    } cases[] = {
        {0, "GET VERSION"}, {2, "GET ALL MANUFACTURERS AS SHORT STRING"}, {3, "CHECK STATUS"},
        {4, "GET PARTS GEOMETRY"}, {6, "FIND BY PARTS"}, {21, "CHECK ALIAS EXISTANCE"},
        {22, "BOM VALIDATION"}, {24, "GET PARTS BY CPNS INUSE"}, {31, "ALIAS_SEARCH"},
        {7, ""}, {9, ""}, {12, ""}, {13, ""}, {14, ""}, {15, ""}, {29, ""}, {-1, ""}, {32, ""},
    };
    // A type without a name, and even one out of range such as -1 or 32, gives an empty text and
    // not null, so the result can be printed unchecked.
    for (const auto &c : cases) EXPECT_STREQ(kvr_zrm_request_name(c.type), c.name) << c.type;
    // The last field of the catalogue id repeats the name, as in the cases above.
    EXPECT_STREQ(kvr_request_type(KVR_RQ_VERSION)->catalogue_id,
                 "@$@#kvr_zrm_services@$@#GENERAL@$@#93@$@#GET VERSION");
    EXPECT_STREQ(kvr_request_type(KVR_RQ_CUSTOMER_SEARCH)->catalogue_id,
                 "@$@#kvr_zrm_services@$@#GENERAL@$@#106@$@#ALIAS_SEARCH");
    // the map holds the named rows of the table, each under its type
    size_t named = 0;
    for (const kvr_request_type_info &row : kvr_request_types) {
        EXPECT_STREQ(kvr_zrm_request_name(row.type), row.name) << row.enum_name;
        if (row.name[0] != '\0') ++named;
    }
    // Equal counts show that the map has no unnamed rows and that no two named rows share a type,
    // since a shared type would make the map smaller.
    EXPECT_EQ(kvr_zrm_request_names().size(), named);
    // Both calls must return the same object, so the map is not rebuilt for each lookup and
    // references into it stay usable.
    EXPECT_EQ(&kvr_zrm_request_names(), &kvr_zrm_request_names());
}

}  // namespace
