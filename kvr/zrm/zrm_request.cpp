// The request object and its one HTTP exchange.
#include "kvr/zrm/zrm_request.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QIODevice>
#include <QMessageBox>
#include <QSslCertificate>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>

#ifdef __linux__
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "kvr/kvr_limits.h"
#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parsers.h"
#include "kvr/zrm/zrm_request_types.h"

// A text of the record into a member; a failed copy's line names the member.
#define KVR_COPY_MEMBER(member, text) \
    copyMember((member), (text), KVR_NOT_NULL_TEXT(member), __LINE__)

namespace {

// An "https://" URL (direct and tenant mode) goes over the TLS of direct mode.
bool tlsUrl(const char *url)
{
    return KVR_PTR_OK(url) && strncmp(url, "https://", 8) == 0;
}

// True when the row of type has flag (a type without a row has none).
bool typeHasFlag(int type, unsigned flag)
{
    const kvr_request_type_info *row = kvr_request_type(type);
    return row != nullptr && (row->flags & flag) != 0;
}

QByteArray localText(const QString &text)
{
    return text.toLocal8Bit();
}

// Longest reply the exchange keeps, as it arrives and once inflated.
const qint64 kReplyLimit = KVR_REPLY_TEXT_MAX;
// Bytes Qt buffers for a reply before it stops reading from the connection.
const qint64 kReadBuffer = qint64(1) << 20;
// Longest reply head accepted: header lines and bytes.
const int kHeadLines = 1000;
const qint64 kHeadBytes = 64 * 1024;
// Bytes of an error reply that go into the log.
const int kLoggedReplyBytes = 1000;

// The first kLoggedReplyBytes bytes of text with its control characters
// and backslashes escaped, so a reply never forges or floods a log line.
QByteArray loggableText(const QByteArray &text)
{
    static const char hex[] = "0123456789abcdef";
    QByteArray out;
    const int n = std::min(text.size(), kLoggedReplyBytes);
    out.reserve(n + 16);
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    if (text.size() > n) out += "...";
    return out;
}

// The body of a request, read by Qt from here: it cannot be read a second
// time, so Qt never sends the request again on its own (it resends a request
// whose connection closed before the reply, which would repeat an operation
// that changes data, and a second reply broken off the same way may then end
// as a short success). An empty body (GET, DELETE) counts as read from the
// start: Qt has nothing to read, and only a resend rewinds it. refused runs
// when Qt asks for it again.
class OnceBody : public QIODevice
{
public:
    OnceBody(const QByteArray &data, QObject *parent, std::function<void()> refused)
        : QIODevice(parent), mData(data), mRefused(std::move(refused)), mRead(data.isEmpty())
    {
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return mData.size(); }
    bool reset() override
    {
        if (!mRead) return QIODevice::reset();
        if (mRefused) mRefused();
        return false;
    }
    bool seek(qint64 pos) override { return (!mRead || pos == QIODevice::pos()) && QIODevice::seek(pos); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 at = pos();
        const qint64 n = std::min(maxSize, qint64(mData.size()) - at);
        if (n <= 0) return n == 0 ? 0 : -1;
        memcpy(data, mData.constData() + at, size_t(n));
        mRead = true;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray mData;
    const std::function<void()> mRefused;
    bool mRead;
};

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
kvr_zrm_fd_snapshot kvr_zrm_take_fd_snapshot()
{
    kvr_zrm_fd_snapshot snap;
    snap.from = kvr_zrm_lowest_free_fd();
    snap.open = 0;
    for (int i = 0; snap.from >= 0 && i < kMaxProbes; ++i)
        if (fcntl(snap.from + i, F_GETFD) != -1) snap.open |= 1ULL << i;
    return snap;
}

namespace {

// Whether the peer address of fd is one of host's addresses.
bool peerIsHost(const sockaddr_storage &peer, const char *host)
{
    const QHostAddress address(reinterpret_cast<const sockaddr *>(&peer));
    const QHostAddress literal(QString::fromLocal8Bit(host));
    if (!literal.isNull()) return address.isEqual(literal, QHostAddress::TolerantConversion);
    addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0) return false;
    bool same = false;
    for (const addrinfo *a = found; a != nullptr && !same; a = a->ai_next)
        same = address.isEqual(QHostAddress(a->ai_addr), QHostAddress::TolerantConversion);
    freeaddrinfo(found);
    return same;
}

}  // namespace

int kvr_zrm_set_low_delay_on_new(const kvr_zrm_fd_snapshot &before, const char *host, int port,
                                 long long *inode)
{
    if (before.from < 0 || !KVR_PTR_OK(host)) return -1;
    for (int i = 0; i < kMaxProbes; ++i) {
        if (before.open & (1ULL << i)) continue;  // there before: not ours
        const int fd = before.from + i;
        int protocol = 0;
        socklen_t len = sizeof protocol;
        if (getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &len) != 0 ||
            protocol != IPPROTO_TCP || peerPort(fd) != port)
            continue;
        sockaddr_storage peer;
        socklen_t plen = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &plen) != 0 ||
            !peerIsHost(peer, host))
            continue;
        struct stat st;
        if (fstat(fd, &st) != 0) continue;
        const int on = 1;
        if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) continue;
        if (inode != nullptr) *inode = (long long)st.st_ino;
        return fd;
    }
    return -1;
}

void kvr_zrm_shutdown_channel(int fd, long long inode)
{
    // only while it is still the socket found for the request
    if (kvr_zrm_channel_open(fd, inode)) shutdown(fd, SHUT_RDWR);
}

bool kvr_zrm_channel_open(int fd, long long inode)
{
    struct stat st;
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode) && (long long)st.st_ino == inode;
}

int kvr_zrm_hold_channel(int fd, long long inode)
{
    if (!kvr_zrm_channel_open(fd, inode)) return -1;
    const int held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // the descriptor may have changed hands in between
    if (held >= 0 && !kvr_zrm_channel_open(held, inode)) {
        close(held);
        return -1;
    }
    return held;
}

bool kvr_zrm_channel_left_open_by_peer(int fd, long long inode, int held)
{
    if (held < 0 || kvr_zrm_channel_open(fd, inode)) return false;
    char c;
    const ssize_t n = recv(held, &c, 1, MSG_PEEK | MSG_DONTWAIT);
    // bytes Qt did not read, or nothing yet and no end: the peer still sends
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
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

kvr_zrm_fd_snapshot kvr_zrm_take_fd_snapshot()
{
    return kvr_zrm_fd_snapshot{-1, 0};
}

int kvr_zrm_set_low_delay_on_new(const kvr_zrm_fd_snapshot &, const char *, int, long long *)
{
    return -1;
}

void kvr_zrm_shutdown_channel(int, long long) {}

bool kvr_zrm_channel_open(int, long long)
{
    return false;
}

int kvr_zrm_hold_channel(int, long long)
{
    return -1;
}

bool kvr_zrm_channel_left_open_by_peer(int, long long, int)
{
    return false;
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
      mUseProxy(false),
      mFailure(0),
      mChannelFd(-1),
      mChannelInode(0),
      mChannelHeld(-1),
      mAuthOffered(false),
      mCopyFailed(false)
{
    registerMetaTypes();
    if (KVR_PTR_OK(zrm_rqst)) {
        mType = zrm_rqst->type;
        KVR_COPY_MEMBER(mFormat, zrm_rqst->format);
        KVR_COPY_MEMBER(mUrl, zrm_rqst->url);
        KVR_COPY_MEMBER(mVersion, zrm_rqst->version);
        KVR_COPY_MEMBER(mUser, zrm_rqst->user_id);
        KVR_COPY_MEMBER(mPassword, zrm_rqst->password);
        mTimeout = zrm_rqst->timeout;
        KVR_COPY_MEMBER(mVersionZrm, zrm_rqst->version_zrm);
        KVR_COPY_MEMBER(mTransportVersion, zrm_rqst->transport_version);
        KVR_COPY_MEMBER(mTimeStamp, zrm_rqst->time_stamp);
        KVR_COPY_MEMBER(mName, zrm_rqst->name);
        KVR_COPY_MEMBER(mUserName, zrm_rqst->userName);
        KVR_COPY_MEMBER(mAcceptEncoding, zrm_rqst->acceptEncoding);
        KVR_COPY_MEMBER(mAccept, zrm_rqst->accept);
        mDirectMode = zrm_rqst->gruvo_connection != 0;
        mUseProxy = zrm_rqst->proxy_in_use != 0;
    }
    mEventLoop = new QEventLoop(this);
}

void ZrmRequest::copyMember(char *&member, const char *text, const char *condition, int line)
{
    if (!KVR_PTR_OK(text)) return;  // absent in the record: absent here
    member = hesk__str_dup_fn(text, __FILE__, line);
    if (member != nullptr) return;
    kvr_internal_failure(condition, __FILE__, line);
    mCopyFailed = true;
}

ZrmRequest::~ZrmRequest()
{
    abandonReply();
    if (mReply != nullptr) mReply->deleteLater();
    delete mManager;  // takes its replies with it
    mManager = nullptr;
    mReply = nullptr;
    delete mProxy;
    mProxy = nullptr;
#ifdef __linux__
    if (mChannelHeld >= 0) close(mChannelHeld);
#endif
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
    // a text of the record that could not be copied: nothing is sent
    if (mCopyFailed) {
        KVR_TRACE();
        return KVR_ZRM_NOMEM;
    }
    QNetworkRequest request;
    mClock.start();
    mFailure = 0;
    mAuthOffered = false;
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
    const kvr_zrm_fd_snapshot before = kvr_zrm_take_fd_snapshot();
    if (mDirectMode || tlsUrl(mUrl))
        mManager->connectToHostEncrypted(host, port, kvr_zrm_ssl_configuration());
    else
        mManager->connectToHost(host, port);
    if (!waitForReply(mTimeout)) return KVR_ZRM_TIMEOUT;
    if (mFailure != 0) return mFailure;
    // a tunnel the proxy refused leaves the state "not connected"; it is the
    // proxy's 407
    if (proxyRefused()) return httpErrorCode(407);
    if (mConnectionState == KVR_ZRM_STATE_NOT_CONNECTED) return KVR_ZRM_NOT_CONNECTED;
    if (mConnectionState == KVR_ZRM_STATE_NOT_ACCESSIBLE) return KVR_ZRM_NOT_ACCESSIBLE;
    // the request goes out on the channel just opened (to the proxy, when
    // one is in use)
    if (mProxy != nullptr)
        mChannelFd = kvr_zrm_set_low_delay_on_new(before, rq->proxy_url, int(mProxy->port()),
                                                  &mChannelInode);
    else if (rq != nullptr)
        mChannelFd = kvr_zrm_set_low_delay_on_new(before, rq->host_url, int(port), &mChannelInode);
    mChannelHeld = kvr_zrm_hold_channel(mChannelFd, mChannelInode);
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
    try {
        mEventLoop->exec(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    } catch (const std::bad_alloc &) {
        // an allocation of Qt's own on this thread; Qt leaves the loop
        kvr_internal_failure("(replyStr) != 0", __FILE__, __LINE__);
        if (mFailure == 0) mFailure = KVR_ZRM_NOMEM;
    }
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
    if (typeHasFlag(mType, KVR_RQ_TRANSPORT_HEADER))
        setRawHeader(request, "transportVersion", mTransportVersion);
    if (typeHasFlag(mType, KVR_RQ_FORMAT_HEADER)) {
        KVR_REQUIRE_PTR(mFormat, KVR_ZRM_NO_URL);
        setRawHeader(request, "format", mFormat);
    }
    return KVR_OK;
}

int ZrmRequest::sendRequest(QNetworkRequest &request)
{
    KVR_REQUIRE_PTR(mManager, KVR_ZRM_NOMEM);
    if (mDirectMode || tlsUrl(mUrl)) request.setSslConfiguration(kvr_zrm_ssl_configuration());
    // Without an Accept-Encoding of the request's own, Qt offers gzip and
    // deflate itself and inflates the reply without any bound; "identity"
    // asks for the reply as it is.
    if (request.rawHeader("Accept-Encoding").isEmpty())
        request.setRawHeader("Accept-Encoding", "identity");
    const char *method = httpMethod();
    // every request goes out with a body device (empty for GET and DELETE)
    // that Qt cannot rewind to send it again
    // Qt sends the body again on a channel still open only to answer a 401
    // that offers a scheme it negotiates (NTLM); a channel closed before the
    // reply is reopened first
    auto refused = [this]() {
        if (kvr_zrm_channel_open(mChannelFd, mChannelInode)) mAuthOffered = true;
    };
    OnceBody *body = new (std::nothrow) OnceBody(mBody, this, refused);
    KVR_REQUIRE(body != nullptr, "(body) != 0", KVR_ZRM_NOMEM);
    body->open(QIODevice::ReadOnly);
    if (strcmp(method, "PUT") == 0)
        mReply = mManager->put(request, body);
    else if (strcmp(method, "POST") == 0)
        mReply = mManager->post(request, body);
    else
        mReply = mManager->sendCustomRequest(request, QByteArray(method), body);
    KVR_REQUIRE_PTR(mReply, KVR_ZRM_NOMEM);
    connect(mReply, &QNetworkReply::sslErrors, this, &ZrmRequest::slotSslErrors);
    connect(mReply, &QNetworkReply::errorOccurred, this, &ZrmRequest::slotError);
    // Qt keeps at most this much of the reply before it stops reading; the
    // handlers take it as it comes, within the reply limit and the time-out.
    mReply->setReadBufferSize(kReadBuffer);
    connect(mReply, &QNetworkReply::metaDataChanged, this, &ZrmRequest::checkReplyHead);
    connect(mReply, &QNetworkReply::readyRead, this, [this]() {
        checkClock();
        const int st = takeReplyData();
        if (st != KVR_OK) failWait(st);
    });
    connect(mReply, &QNetworkReply::downloadProgress, this, &ZrmRequest::checkClock);

    const bool inTime = waitForReply(mTimeout);
    if (mFailure != 0 || !inTime) {
        abandonReply();
        return inTime ? mFailure : KVR_ZRM_TIMEOUT;
    }
    if (proxyRefused()) return httpErrorCode(407);
    if (mConnectionState == KVR_ZRM_STATE_NOT_CONNECTED) return KVR_ZRM_NOT_CONNECTED;
    if (mConnectionState == KVR_ZRM_STATE_NOT_ACCESSIBLE) return KVR_ZRM_NOT_ACCESSIBLE;
    if (!mReply->isFinished()) {
        // the wait ended without the reply: the host's quit or exit
        hesk__log_write("NONE", "Reply not finished when the wait ended: %lld bytes read\n",
                        (long long)mReplyData.size());
        abandonReply();
        return KVR_ZRM_NO_HTTP_STATUS;
    }
    return KVR_OK;
}

const char *ZrmRequest::httpMethod() const
{
    const kvr_request_type_info *row = kvr_request_type(mType);
    if (hasBody()) return row != nullptr ? row->method : "POST";
    return row != nullptr ? row->bodiless_method : "GET";
}

int ZrmRequest::checkReply(char **zrm_reply, int *replySize, bool *reply_ok)
{
    const QVariant status =
        mReply != nullptr ? mReply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    // a 401 offering a scheme Qt negotiates (NTLM) makes Qt send the
    // request again, which a body refuses; the 401 is the answer
    if (!status.isValid()) return mAuthOffered ? httpErrorCode(401) : KVR_ZRM_NO_HTTP_STATUS;
    KVR_PASS_ON(checkHttpStatus(status.toInt()));
    // A transport error after the status line (the connection dropped in
    // the middle of the body) leaves an incomplete answer.
    if (mReply->error() != QNetworkReply::NoError) return KVR_ZRM_NO_HTTP_STATUS;
    // Qt takes a chunk size it cannot read for the last chunk and ends the
    // reply there, closing its connection as bytes follow; the peer, which
    // has not closed, was still sending the reply
    if (mReply->rawHeader("Transfer-Encoding").toLower().contains("chunked") &&
        !mReply->rawHeader("Connection").toLower().contains("close") &&
        !mReply->rawHeader("Proxy-Connection").toLower().contains("close") &&
        kvr_zrm_channel_left_open_by_peer(mChannelFd, mChannelInode, mChannelHeld)) {
        hesk__log_write("NONE", "Chunked reply broken off: %lld bytes read\n",
                        (long long)mReplyData.size());
        return KVR_ZRM_NO_HTTP_STATUS;
    }
    KVR_PASS_ON(readReply(zrm_reply, replySize, reply_ok));
    return KVR_OK;
}

int ZrmRequest::checkHttpStatus(int status)
{
    if (status == 200) return KVR_OK;
    if (status != 500) return httpErrorCode(status);

    KVR_PASS_ON(takeReplyData());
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
    const int st = takeReplyData();
    hesk__log_write("NONE", ZRM_MSG(2035, "HTTP error: %d, %s\n"), status,
                    loggableText(mReplyData).constData());
    return st != KVR_OK ? st : code;
}

int ZrmRequest::readReply(char **zrm_reply, int *replySize, bool *reply_ok)
{
    KVR_PASS_ON(takeReplyData());
    KVR_REQUIRE(KVR_PTR_OK(zrm_reply) && KVR_PTR_OK(replySize) && KVR_PTR_OK(reply_ok),
                "((ullong)(zrm_reply) > 1000) && ((ullong)(replySize) > 1000) && "
                "((ullong)(reply_ok) > 1000)",
                KVR_ZRM_BAD_ARG);
    *zrm_reply = nullptr;
    *replySize = 0;
    *reply_ok = false;
    // a reply for a parser is read as text: a gzip transport encoding comes
    // off first, within the base library's bounds and the reply limit; raw
    // replies stay as sent
    const QByteArray encoding =
        mReply != nullptr ? mReply->rawHeader("Content-Encoding").trimmed().toLower() : QByteArray();
    if (KVR_PTR_OK(mParser) && (encoding == "gzip" || encoding == "x-gzip") &&
        !mReplyData.isEmpty()) {
        int size = 0;
        if (hesk__compress_gzbuffer_orig_size(mReplyData.constData(), mReplyData.size(), &size) !=
            0) {
            hesk__log_write("NONE", "Compressed reply not readable: %d bytes\n",
                            int(mReplyData.size()));
            return KVR_ZRM_NO_HTTP_STATUS;
        }
        // the trailer's claim sizes the text; inflating stops there
        if (size > kReplyLimit) {
            hesk__log_write("NONE", "Reply refused: %d bytes once inflated, more than %lld\n", size,
                            (long long)kReplyLimit);
            return KVR_ZRM_NOMEM;
        }
        char *text = static_cast<char *>(KVR_MALLOC(size_t(size) + 1));
        KVR_REQUIRE_EXPR(text != nullptr, KVR_ZRM_NOMEM);
        int length = 0;
        if (hesk__compress_read_gzbuffer(mReplyData.constData(), mReplyData.size(), size, text,
                                         &length) != 0) {
            KVR_FREE(text);
            hesk__log_write("NONE", "Compressed reply not readable: %d bytes\n",
                            int(mReplyData.size()));
            return KVR_ZRM_NO_HTTP_STATUS;
        }
        text[length] = '\0';
        *zrm_reply = text;
        *replySize = length;
        *reply_ok = true;
        return KVR_OK;
    }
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

int ZrmRequest::takeReplyData()
{
    if (mReply == nullptr) return KVR_OK;
    const qint64 available = mReply->bytesAvailable();
    if (available <= 0) return KVR_OK;
    const qint64 have = mReplyData.size();
    if (available > kReplyLimit - have) {
        hesk__log_write("NONE", "Reply refused: more than %lld bytes\n", (long long)kReplyLimit);
        return KVR_ZRM_NOMEM;
    }
    try {
        mReplyData.resize(int(have + available));
    } catch (const std::bad_alloc &) {
        mReplyData.clear();
        mReplyData.squeeze();
        kvr_internal_failure("(replyStr) != 0", __FILE__, __LINE__);
        return KVR_ZRM_NOMEM;
    }
    const qint64 got = mReply->read(mReplyData.data() + have, available);
    mReplyData.resize(int(have + std::max<qint64>(got, 0)));
    return KVR_OK;
}

void ZrmRequest::failWait(int status)
{
    if (mFailure == 0) mFailure = status;
    mEventLoop->quit();
}

void ZrmRequest::abandonReply()
{
    if (mReply == nullptr || mReply->isFinished()) return;
    disconnect(mReply, nullptr, this, nullptr);
    if (mManager != nullptr) disconnect(mManager, nullptr, this, nullptr);
    mReply->abort();
    // Qt's thread may be busy reading what the peer still sends; with the
    // channel shut down it stops, and the manager ends without waiting
    kvr_zrm_shutdown_channel(mChannelFd, mChannelInode);
    mChannelFd = -1;
}

void ZrmRequest::checkClock()
{
    // Qt delivers data in events of its own; the time-out's timer may not
    // get its turn while a peer keeps them coming
    if (mFailure == 0 && !mTimedOut && mTimeout > 0 && mClock.isValid() &&
        mClock.elapsed() >= mTimeout)
        slotTimeoutElapsed();
}

void ZrmRequest::checkReplyHead()
{
    checkClock();
    if (mReply == nullptr || mFailure != 0) return;
    const QList<QNetworkReply::RawHeaderPair> &head = mReply->rawHeaderPairs();
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair &h : head) bytes += h.first.size() + h.second.size() + 4;
    if (head.size() > kHeadLines || bytes > kHeadBytes) {
        hesk__log_write("NONE", "Reply head refused: %d header lines, %lld bytes\n",
                        int(head.size()), (long long)bytes);
        failWait(KVR_ZRM_NO_HTTP_STATUS);
        return;
    }
    const QVariant length = mReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > kReplyLimit) {
        hesk__log_write("NONE", "Reply refused: %lld bytes announced\n", length.toLongLong());
        failWait(KVR_ZRM_NOMEM);
    }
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
