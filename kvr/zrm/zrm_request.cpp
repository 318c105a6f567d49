// The request object and its one HTTP exchange.
#include "kvr/zrm/zrm_request.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parsers.h"

#define ZRM_MSG(num, text) "@$@#kvr_zrm_services@$@#GENERAL@$@#" #num "@$@#" text

namespace {

char *copyText(const char *text)
{
    return KVR_PTR_OK(text) ? KVR_STRDUP(text) : nullptr;
}

// An "https://" URL (direct and tenant mode) goes over the TLS of direct mode.
bool tlsUrl(const char *url)
{
    return KVR_PTR_OK(url) && strncmp(url, "https://", 8) == 0;
}

// Types that send the "transportVersion" header.
bool sendsTransportVersion(int type)
{
    switch (type) {
    case 3: case 4: case 6: case 8: case 11: case 12: case 13: case 22:
    case 23: case 24: case 25: case 26: case 27: case 30:
        return true;
    default:
        return false;
    }
}

// Types that send the "format" header.
bool sendsFormat(int type)
{
    return type == 3 || type == 4 || type == 8 || type == 12 || type == 13;
}

QByteArray localText(const QString &text)
{
    return text.toLocal8Bit();
}

void registerMetaTypes()
{
    qRegisterMetaType<QNetworkReply *>();
    qRegisterMetaType<QList<QSslError>>();
    qRegisterMetaType<QNetworkReply::NetworkError>();
}

}  // namespace

namespace {

// CA certificates of the last CA file read, with the system's in front.
// Reading the system's takes about 0.1 s, so they are kept; the cache is
// never destroyed, as certificates must not outlive the TLS library.
struct CaCache {
    QByteArray path;
    QList<QSslCertificate> certificates;
};

CaCache &caCache()
{
    static CaCache *cache = new CaCache();
    return *cache;
}

}  // namespace

QSslConfiguration kvr_zrm_ssl_configuration()
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2);
    const char *caFile = nullptr;
    int isSet = 0;
    if (hesk__cfg_get_text("zrm_ca_file", &caFile, &isSet) != 0 || !isSet ||
        !KVR_PTR_OK(caFile) || caFile[0] == '\0')
        return config;
    CaCache &cache = caCache();
    if (cache.path != caFile) {
        cache.path = caFile;
        cache.certificates.clear();
        const QList<QSslCertificate> extra =
            QSslCertificate::fromPath(QString::fromLocal8Bit(caFile), QSsl::Pem);
        if (extra.isEmpty()) {
            hesk__log_write("WARNING", "No CA certificate read from %s\n", caFile);
        } else {
            // explicit CA certificates end the on-demand loading of the
            // system's, so those go in first
            cache.certificates = QSslConfiguration::systemCaCertificates();
            cache.certificates += extra;
        }
    }
    if (!cache.certificates.isEmpty()) config.addCaCertificates(cache.certificates);
    return config;
}

#ifdef __linux__
namespace {

int peerPort(int fd)
{
    sockaddr_storage peer;
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0) return -1;
    if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port);
    return -1;
}

// The probe ends after this many descriptors in a row that are not open, or
// after this many descriptors in all.
const int kFreeRun = 16;
const int kMaxProbes = 64;

}  // namespace

int kvr_zrm_lowest_free_fd()
{
    const int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) close(fd);
    return fd;
}

int kvr_zrm_set_low_delay(int from_fd, int peer_port)
{
    if (from_fd < 0) return 0;
    int count = 0;
    int freeRun = 0;
    for (int fd = from_fd; fd < from_fd + kMaxProbes && freeRun < kFreeRun; ++fd) {
        int protocol = 0;
        socklen_t len = sizeof protocol;
        if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0) {
            freeRun = errno == EBADF ? freeRun + 1 : 0;
            continue;
        }
        freeRun = 0;
        if (protocol != IPPROTO_TCP || peerPort(fd) != peer_port) continue;
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0) ++count;
    }
    return count;
}
#else
int kvr_zrm_lowest_free_fd()
{
    return -1;
}

int kvr_zrm_set_low_delay(int, int)
{
    return 0;
}
#endif

ZrmRequest::ZrmRequest(kvr_zrm_rqst_t *zrm_rqst, ParserBase *parser)
    : QObject(nullptr),
      mType(-1),
      mRequestRecord(zrm_rqst),
      mReply(nullptr),
      mEventLoop(nullptr),
      mTimedOut(false),
      mUser(nullptr),
      mPassword(nullptr),
      mTimeout(0),
      mName(nullptr),
      mVersion(nullptr),
      mVersionZrm(nullptr),
      mFormat(nullptr),
      mTransportVersion(nullptr),
      mUrl(nullptr),
      mTimeStamp(nullptr),
      mUserName(nullptr),
      mParser(parser),
      mAcceptEncoding(nullptr),
      mAccept(nullptr),
      mDirectMode(false),
      mConnectionState(KVR_ZRM_STATE_NOT_CONNECTED),
      mManager(nullptr),
      mProxy(nullptr),
      mUseProxy(false)
{
    registerMetaTypes();
    if (KVR_PTR_OK(zrm_rqst)) {
        mType = zrm_rqst->type;
        mFormat = copyText(zrm_rqst->format);
        mUrl = copyText(zrm_rqst->url);
        mVersion = copyText(zrm_rqst->version);
        mUser = copyText(zrm_rqst->user_id);
        mPassword = copyText(zrm_rqst->password);
        mTimeout = zrm_rqst->timeout;
        mVersionZrm = copyText(zrm_rqst->version_zrm);
        mTransportVersion = copyText(zrm_rqst->transport_version);
        mTimeStamp = copyText(zrm_rqst->time_stamp);
        mName = copyText(zrm_rqst->name);
        mUserName = copyText(zrm_rqst->userName);
        mAcceptEncoding = copyText(zrm_rqst->acceptEncoding);
        mAccept = copyText(zrm_rqst->accept);
        mDirectMode = zrm_rqst->gruvo_connection != 0;
        mUseProxy = zrm_rqst->proxy_in_use != 0;
    }
    mEventLoop = new QEventLoop(this);
}

ZrmRequest::~ZrmRequest()
{
    if (mReply != nullptr) mReply->deleteLater();
    delete mManager;  // takes its replies with it
    mManager = nullptr;
    mReply = nullptr;
    delete mProxy;
    mProxy = nullptr;
    if (mEventLoop != nullptr) mEventLoop->deleteLater();
    KVR_FREE(mUser);
    KVR_FREE(mPassword);
    KVR_FREE(mName);
    KVR_FREE(mVersion);
    KVR_FREE(mVersionZrm);
    KVR_FREE(mFormat);
    KVR_FREE(mTransportVersion);
    KVR_FREE(mUrl);
    KVR_FREE(mTimeStamp);
    KVR_FREE(mUserName);
    KVR_FREE(mAcceptEncoding);
    KVR_FREE(mAccept);
}

bool ZrmRequest::hasBody() const
{
    return !mBody.isEmpty();
}

void ZrmRequest::resetBody()
{
    mBody.clear();
    buildBody();
}

int ZrmRequest::execute(char **zrm_reply, int *replySize, bool *reply_ok)
{
    QNetworkRequest request;
    KVR_PASS_ON(connectToServer());
    KVR_PASS_ON(prepareRequest(request));
    KVR_PASS_ON(sendRequest(request));
    KVR_PASS_ON(checkReply(zrm_reply, replySize, reply_ok));
    return KVR_OK;
}

int ZrmRequest::connectToServer()
{
    const kvr_zrm_rqst_t *rq = record();
    if (mManager == nullptr) {
        mManager = new (std::nothrow) QNetworkAccessManager(this);
        KVR_REQUIRE_PTR(mManager, KVR_ZRM_NOMEM);
        if (mDirectMode && mUseProxy && rq != nullptr) {
            if (mProxy == nullptr) {
                mProxy = new (std::nothrow)
                    QNetworkProxy(QNetworkProxy::HttpProxy, QString::fromLocal8Bit(rq->proxy_url),
                                  quint16(rq->proxy_port), QString::fromLocal8Bit(rq->proxy_user),
                                  QString::fromLocal8Bit(rq->proxy_password));
                KVR_REQUIRE_PTR(mProxy, KVR_ZRM_NOMEM);
            }
            connect(mManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
                    &ZrmRequest::slotProxyAuthentication);
            mManager->setProxy(*mProxy);
            hesk__log_write("NONE", ZRM_MSG(1433, "PROXY assigned: host=%s, port=%d, user=%s"),
                            localText(mProxy->hostName()).constData(), int(mProxy->port()),
                            localText(mProxy->user()).constData());
        }
        connect(mManager, &QNetworkAccessManager::finished, mEventLoop, &QEventLoop::quit);
        connect(mManager, &QNetworkAccessManager::encrypted, this,
                &ZrmRequest::slotHandShakeFinished);
        connect(mManager, &QNetworkAccessManager::finished, this, &ZrmRequest::slotReplyFinished);
        connect(mManager, SIGNAL(destroyed()), this, SLOT(slotConnectionDestroyed()));
        connect(mManager,
                SIGNAL(networkAccessibleChanged(QNetworkAccessManager::NetworkAccessibility)), this,
                SLOT(slotNetworkAccessibility(QNetworkAccessManager::NetworkAccessibility)));
        connect(mManager, &QNetworkAccessManager::sslErrors, this, &ZrmRequest::slotNetworkErrors);
    }
    if (mConnectionState != KVR_ZRM_STATE_NOT_CONNECTED) return KVR_OK;

    const QString host = rq != nullptr ? QString::fromLocal8Bit(rq->host_url) : QString();
    const quint16 port = rq != nullptr ? quint16(rq->port) : 0;
    const int firstNewFd = kvr_zrm_lowest_free_fd();
    if (mDirectMode || tlsUrl(mUrl))
        mManager->connectToHostEncrypted(host, port, kvr_zrm_ssl_configuration());
    else
        mManager->connectToHost(host, port);
    if (!waitForReply(mTimeout)) return KVR_ZRM_TIMEOUT;
    // a tunnel the proxy refused leaves the state "not connected"; it is the
    // proxy's 407
    if (proxyRefused()) return httpErrorCode(407);
    if (mConnectionState == KVR_ZRM_STATE_NOT_CONNECTED) return KVR_ZRM_NOT_CONNECTED;
    if (mConnectionState == KVR_ZRM_STATE_NOT_ACCESSIBLE) return KVR_ZRM_NOT_ACCESSIBLE;
    // the request goes out on the channel just opened (to the proxy, when
    // one is in use)
    kvr_zrm_set_low_delay(firstNewFd, mProxy != nullptr ? int(mProxy->port()) : int(port));
    return KVR_OK;
}

bool ZrmRequest::proxyRefused() const
{
    if (mManager == nullptr) return false;
    const QList<QNetworkReply *> replies = mManager->findChildren<QNetworkReply *>();
    return std::any_of(replies.begin(), replies.end(), [](const QNetworkReply *r) {
        return r->error() == QNetworkReply::ProxyAuthenticationRequiredError;
    });
}

bool ZrmRequest::waitForReply(int timeout)
{
    // The timer is left running: one started for the pre-connect that expires
    // during the send's wait ends that wait, so both share one time-out.
    if (timeout > 0) startWaitTimer(timeout);
    mTimedOut = false;
    mEventLoop->exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    return !mTimedOut;
}

void ZrmRequest::startWaitTimer(int timeout)
{
    // a child of the request: it ends with the request instead of staying
    // registered until it expires
    QTimer *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(timeout < 2000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    connect(timer, &QTimer::timeout, this, &ZrmRequest::slotTimeoutElapsed);
    timer->start(timeout);
}

void ZrmRequest::setRawHeader(QNetworkRequest &request, const char *name, const char *value)
{
    if (!KVR_PTR_OK(value)) return;
    request.setRawHeader(QByteArray(name), QByteArray(value));
}

int ZrmRequest::prepareRequest(QNetworkRequest &request)
{
    KVR_REQUIRE_PTR(mUrl, KVR_ZRM_NO_URL);
    request.setUrl(QUrl(QString::fromUtf8(mUrl), QUrl::TolerantMode));

    setRawHeader(request, "Content-Type", "application/json");
    // the length of what is sent: a request without body sends none
    const QByteArray length = QByteArray::number(hasBody() ? mBody.size() : 0);
    setRawHeader(request, "Content-Length", length.constData());

    QByteArray credentials(mUser != nullptr ? mUser : "");
    credentials += ':';
    credentials += mPassword != nullptr ? mPassword : "";
    const QByteArray authorization = "Basic " + credentials.toBase64();
    setRawHeader(request, "Authorization", authorization.constData());

    setRawHeader(request, "Name", mName);
    setRawHeader(request, "Build", mTimeStamp);
    setRawHeader(request, "username", mUserName);
    if (mDirectMode) {
        setRawHeader(request, "Accept-Encoding", mAcceptEncoding);
        setRawHeader(request, "Accept", mAccept);
        setRawHeader(request, "Version", mVersion);
    } else {
        setRawHeader(request, "Version", mVersionZrm);
    }
    if (sendsTransportVersion(mType)) setRawHeader(request, "transportVersion", mTransportVersion);
    if (sendsFormat(mType)) {
        KVR_REQUIRE_PTR(mFormat, KVR_ZRM_NO_URL);
        setRawHeader(request, "format", mFormat);
    }
    return KVR_OK;
}

int ZrmRequest::sendRequest(QNetworkRequest &request)
{
    KVR_REQUIRE_PTR(mManager, KVR_ZRM_NOMEM);
    if (mDirectMode || tlsUrl(mUrl)) request.setSslConfiguration(kvr_zrm_ssl_configuration());
    const char *method = httpMethod();
    if (strcmp(method, "PUT") == 0)
        mReply = mManager->put(request, mBody);
    else if (strcmp(method, "POST") == 0)
        mReply = mManager->post(request, mBody);
    else if (strcmp(method, "DELETE") == 0)
        mReply = mManager->deleteResource(request);
    else
        mReply = mManager->get(request);
    KVR_REQUIRE_PTR(mReply, KVR_ZRM_NOMEM);
    connect(mReply, &QNetworkReply::sslErrors, this, &ZrmRequest::slotSslErrors);
    connect(mReply, &QNetworkReply::errorOccurred, this, &ZrmRequest::slotError);

    if (!waitForReply(mTimeout)) return KVR_ZRM_TIMEOUT;
    if (proxyRefused()) return httpErrorCode(407);
    if (mConnectionState == KVR_ZRM_STATE_NOT_CONNECTED) return KVR_ZRM_NOT_CONNECTED;
    if (mConnectionState == KVR_ZRM_STATE_NOT_ACCESSIBLE) return KVR_ZRM_NOT_ACCESSIBLE;
    return KVR_OK;
}

const char *ZrmRequest::httpMethod() const
{
    if (hasBody()) return mType == 18 ? "PUT" : "POST";
    return mType == 20 ? "DELETE" : "GET";
}

int ZrmRequest::checkReply(char **zrm_reply, int *replySize, bool *reply_ok)
{
    const QVariant status =
        mReply != nullptr ? mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    if (!status.isValid()) return KVR_ZRM_NO_HTTP_STATUS;
    KVR_PASS_ON(checkHttpStatus(status.toInt()));
    // A transport error after the status line (the connection dropped in
    // the middle of the body) leaves an incomplete answer.
    if (mReply->error() != QNetworkReply::NoError) return KVR_ZRM_NO_HTTP_STATUS;
    KVR_PASS_ON(readReply(zrm_reply, replySize, reply_ok));
    return KVR_OK;
}

int ZrmRequest::checkHttpStatus(int status)
{
    if (status == 200) return KVR_OK;
    if (status != 500) return httpErrorCode(status);

    if (mReply != nullptr) mReplyData = mReply->readAll();
    const char *errStr = mReplyData.constData();
    if (mReplyData.isEmpty() || errStr[0] == '\0') {
        kvr_internal_failure("!((errStr) ? (errStr)[0]=='\\0' : 1)", __FILE__, __LINE__);
        return KVR_ZRM_HTTP_500_EMPTY;
    }
    if (mReplyData == "User not authenticated") return KVR_ZRM_NOT_AUTHENTICATED;
    if (mReplyData == KVR_EXCEPTION_PREFIX
        "domain.services.manufacturer.exceptions.ManufacturerAliasException: Storage Error")
        return KVR_ZRM_ALIAS_STORAGE;
    if (mReplyData.contains(KVR_EXCEPTION_PREFIX
                            "domain.services.vpackage.exceptions.MaxPackagesExidedException"))
        return KVR_ZRM_MAX_PACKAGES;
    return httpErrorCode(500);
}

int ZrmRequest::httpErrorCode(int status)
{
    int code;
    switch (status) {
    case 400: code = KVR_ZRM_HTTP_400; break;
    case 401: code = KVR_ZRM_HTTP_401; break;
    case 403: code = KVR_ZRM_HTTP_403; break;
    case 404: code = KVR_ZRM_HTTP_404; break;
    case 405: code = KVR_ZRM_HTTP_405; break;
    case 406: code = KVR_ZRM_HTTP_406; break;
    case 407: code = KVR_ZRM_PROXY_AUTH; break;
    case 408: code = KVR_ZRM_HTTP_408; break;
    case 500: code = KVR_ZRM_HTTP_500; break;
    default: code = KVR_ZRM_HTTP_OTHER; break;
    }
    if (mReply != nullptr) mReplyData += mReply->readAll();
    hesk__log_write("NONE", ZRM_MSG(2035, "HTTP error: %d, %s\n"), status, mReplyData.constData());
    return code;
}

int ZrmRequest::readReply(char **zrm_reply, int *replySize, bool *reply_ok)
{
    if (mReply != nullptr) mReplyData += mReply->readAll();
    KVR_REQUIRE(KVR_PTR_OK(zrm_reply) && KVR_PTR_OK(replySize) && KVR_PTR_OK(reply_ok),
                "((ullong)(zrm_reply) > 1000) && ((ullong)(replySize) > 1000) && "
                "((ullong)(reply_ok) > 1000)",
                KVR_ZRM_BAD_ARG);
    *zrm_reply = nullptr;
    *replySize = 0;
    *reply_ok = false;
    return copyReplyText(mReplyData.constData(), mReplyData.size(), zrm_reply, replySize,
                         reply_ok);
}

int ZrmRequest::copyReplyText(const char *data, qint64 size, char **zrm_reply, int *replySize,
                              bool *reply_ok)
{
    KVR_REQUIRE(KVR_PTR_OK(zrm_reply) && KVR_PTR_OK(replySize) && KVR_PTR_OK(reply_ok),
                "((ullong)(zrm_reply) > 1000) && ((ullong)(replySize) > 1000) && "
                "((ullong)(reply_ok) > 1000)",
                KVR_ZRM_BAD_ARG);
    KVR_REQUIRE(size >= 0 && size < qint64(INT_MAX), "size + 1 > 0", KVR_ZRM_NOMEM);
    char *replyStr = static_cast<char *>(KVR_MALLOC(size_t(size) + 1));
    KVR_REQUIRE(replyStr != nullptr, "(replyStr) != 0", KVR_ZRM_NOMEM);
    if (size > 0) memcpy(replyStr, data, size_t(size));
    replyStr[size] = '\0';
    *zrm_reply = replyStr;
    *replySize = int(size);
    *reply_ok = true;
    return KVR_OK;
}

int ZrmRequest::parseReply(const char *text, void *resp)
{
    if (!KVR_PTR_OK(mParser)) return KVR_OK;
    mParser->setMode(mDirectMode);
    KVR_PASS_ON(mParser->parse(text, resp));
    return KVR_OK;
}

// ---- slots --------------------------------------------------------------------------------

void ZrmRequest::slotTimeoutElapsed()
{
    mTimedOut = true;
    mEventLoop->quit();
    hesk__log_write("NONE", ZRM_MSG(2060, "Timeout elapsed: timeout=%d msec\n"), mTimeout);
}

void ZrmRequest::slotReplyFinished(QNetworkReply *reply)
{
    if (reply == nullptr) return;
    if (reply->error() == QNetworkReply::NoError) {
        mConnectionState = KVR_ZRM_STATE_CONNECTED;
    } else {
        hesk__log_write("NONE", ZRM_MSG(1894, "Network connection error: %d, %s\n"),
                        int(reply->error()), localText(reply->errorString()).constData());
    }
}

void ZrmRequest::slotHandShakeFinished(QNetworkReply *reply)
{
    mConnectionState = KVR_ZRM_STATE_NOT_CONNECTED;
    if (reply == nullptr) return;
    if (reply->error() != QNetworkReply::NoError) {
        hesk__log_write("NONE", ZRM_MSG(1882, "Network handshake error: %d, %s\n"),
                        int(reply->error()), localText(reply->errorString()).constData());
    } else if (reply->sslConfiguration().sessionProtocol() == QSsl::TlsV1_2) {
        mConnectionState = KVR_ZRM_STATE_CONNECTED;
    } else {
        hesk__log_write("NONE",
                        ZRM_MSG(1876, "Network handshake error: secure protocol does not match!\n"));
    }
}

void ZrmRequest::slotConnectionDestroyed(QObject *obj)
{
    (void)obj;
    mConnectionState = KVR_ZRM_STATE_DESTROYED;
}

// The accessibility report of the manager is deprecated in Qt 5.15 but still
// delivered.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void ZrmRequest::slotNetworkAccessibility(QNetworkAccessManager::NetworkAccessibility accessible)
{
    mConnectionState = KVR_ZRM_STATE_NOT_ACCESSIBLE;
    switch (accessible) {
    case QNetworkAccessManager::Accessible:
        mConnectionState = KVR_ZRM_STATE_ACCESSIBLE;
        break;
    case QNetworkAccessManager::NotAccessible:
        hesk__log_write("NONE", ZRM_MSG(1915, "The network is not currently accessible!\n"));
        break;
    default:
        hesk__log_write("NONE",
                        ZRM_MSG(1918, "The network accessibility cannot be determined!\n"));
        break;
    }
}
#pragma GCC diagnostic pop

void ZrmRequest::slotNetworkErrors(QNetworkReply *reply, const QList<QSslError> &errors)
{
    hesk__log_write("NONE", ZRM_MSG(1927, "Network connection error: %d, %s\n"),
                    reply != nullptr ? int(reply->error()) : 0,
                    reply != nullptr ? localText(reply->errorString()).constData() : "");
    mConnectionState = KVR_ZRM_STATE_NOT_CONNECTED;
    for (const QSslError &e : errors) {
        hesk__log_write("NONE", ZRM_MSG(1933, "Socket connection error: %d, %s\n"),
                        int(e.error()), localText(e.errorString()).constData());
    }
}

void ZrmRequest::slotSslErrors(const QList<QSslError> &errors)
{
    for (const QSslError &e : errors) {
        hesk__log_write("NONE", ZRM_MSG(1944, "Socket connection error: %d, %s\n"),
                        int(e.error()), localText(e.errorString()).constData());
        mConnectionState = KVR_ZRM_STATE_NOT_CONNECTED;
    }
}

void ZrmRequest::slotError(QNetworkReply::NetworkError error)
{
    hesk__log_write("NONE", ZRM_MSG(1951, "Network connection error: %d, %s\n"), int(error),
                    mReply != nullptr ? localText(mReply->errorString()).constData() : "");
}

void ZrmRequest::slotProxyAuthentication(const QNetworkProxy &proxy,
                                         QAuthenticator *authenticator)
{
    (void)authenticator;  // no credentials: the proxy's authentication fails
    hesk__log_write("NONE",
                    ZRM_MSG(1957, "Proxy authentication required for host = %s, port = %d\n"),
                    localText(proxy.hostName()).constData(), int(proxy.port()));
    // A message box needs a widgets application; under a core application
    // it would abort the process.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return;
    QMessageBox box;
    box.setText(QString::fromLocal8Bit(hesk__nls_nlst(
        ZRM_MSG(1961, "Your computer resides behind a network proxy.\n"
                      "Please configure the system proxy and try again."))));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// ---- subclasses without a body of their own ----------------------------------------------

bool OptionsRequest::hasBody() const
{
    return false;
}
