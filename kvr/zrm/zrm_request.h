/*
 * One HTTP exchange with the parts-library service: ZrmRequest writes the
 * body of its request type, pre-connects (plain in classic mode, TLS 1.2 in
 * direct mode, optionally through an HTTP proxy), sends the request, waits in
 * a nested event loop bounded by the record's time-out, maps the HTTP status
 * to a status code and copies the reply into a new buffer.
 *
 * A request object serves one exchange on the caller's thread: construct,
 * resetBody, execute, optionally parseReply, destroy. The request record and
 * the parser are borrowed; the reply text handed out by execute belongs to the
 * caller (hesk__mem_free).
 */
#ifndef KVR_ZRM_REQUEST_H
#define KVR_ZRM_REQUEST_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QObject>
#include <QSslConfiguration>
#include <QSslError>
#include <QString>
#include <QStringList>

#include "kvr/kvr_records.h"
#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_request_types.h"

class QAuthenticator;
class QEventLoop;
class ParserBase;

/* Values of ZrmRequest's connection state. */
enum {
    KVR_ZRM_STATE_DESTROYED = 1,
    KVR_ZRM_STATE_NOT_CONNECTED = 2,
    KVR_ZRM_STATE_CONNECTED = 4,
    KVR_ZRM_STATE_NOT_ACCESSIBLE = 8,
    KVR_ZRM_STATE_ACCESSIBLE = 16
};

/* Longest escaped text that addStringMember writes. */
#define KVR_ZRM_MEMBER_TEXT_MAX 512

class ZrmRequest : public QObject
{
    Q_OBJECT

public:
    explicit ZrmRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr);
    ~ZrmRequest() override;

    virtual bool hasBody() const;
    /* Sets URL and headers; 0 or 293003. */
    virtual int prepareRequest(QNetworkRequest &request);
    /* Appends the body of the request type to the body: the table's body
     * writer of the type; a subclass writes its own. */
    virtual void buildBody();

    void resetBody();
    /* The whole exchange; the outputs are written only on success. */
    int execute(char **zrm_reply, int *replySize, bool *reply_ok);
    /* Runs the attached parser (none: 0). */
    int parseReply(const char *text, void *resp);

    const QByteArray &body() const { return mBody; }
    ParserBase *parser() const { return mParser; }
    void setDirectMode(bool direct) { mDirectMode = direct; }
    int type() const { return mType; }
    /* Method of the request: PUT or POST with a body, DELETE or GET without. */
    const char *httpMethod() const;
    int connectionState() const { return mConnectionState; }

    /* Member primitives; each appends to the body. */
    void addMember(const char *value, bool first, const char *name);
    void addNamedValue(const char *value, bool first, const QString &name);
    void addStringMember(const char *text, bool first, const char *name);
    void addBoolMember(bool flag, bool first, const char *name);
    void addIntMember(int value, bool first, const char *name);
    void addDoubleMember(double value, bool first, const char *name);
    void addNullableStringMember(const char *text, bool first, const char *name);
    void appendRawBody(const char *text);
    static QString joinQuotedList(const QStringList &items);
    int addPartKey(int idx);
    int addLocation(int idx);
    void addObjectMember(const char *outer, const char *inner, const char *value);

    /* Backslashes doubled, then a backslash before every double quote. */
    static QString escapeJsonText(const QString &text);
    static QByteArray escapeJsonText(const QByteArray &text);

    /* Copies size bytes of data into a new terminated text for the outputs;
     * refuses a size that leaves no room for the terminator in an int. */
    static int copyReplyText(const char *data, qint64 size, char **zrm_reply, int *replySize,
                             bool *reply_ok);

protected:
    int connectToServer();
    bool waitForReply(int timeout);
    int sendRequest(QNetworkRequest &request);
    int checkReply(char **zrm_reply, int *replySize, bool *reply_ok);
    int checkHttpStatus(int status);
    int httpErrorCode(int status);
    int readReply(char **zrm_reply, int *replySize, bool *reply_ok);
    void setRawHeader(QNetworkRequest &request, const char *name, const char *value);
    /* True when a reply of the manager failed because a proxy refused its
     * authentication: the proxy's 407, which Qt reports without a status. */
    bool proxyRefused() const;
    /* Starts a single-shot timer of the request's own for a wait. */
    void startWaitTimer(int timeout);

    /* Record of the request, or NULL. */
    const kvr_zrm_rqst_t *record() const
    {
        return KVR_PTR_OK(mRequestRecord) ? mRequestRecord : nullptr;
    }

    /* The body writers of the request-type table (kvr/zrm/zrm_request_types.h),
     * which buildBody calls by type. */
    void partStatusBody(const kvr_zrm_rqst_t &rq);
    void geometryBody(const kvr_zrm_rqst_t &rq);
    void packageNamesBody(const kvr_zrm_rqst_t &rq);
    void remoteSearchBody(const kvr_zrm_rqst_t &rq);
    void partSearchBody(const kvr_zrm_rqst_t &rq);
    void filtersTextBody(const kvr_zrm_rqst_t &rq);
    /* The part keys, each with its location when withLocation. */
    void partKeysBody(const kvr_zrm_rqst_t &rq, bool withLocation);

    int mType;
    QByteArray mBody;
    kvr_zrm_rqst_t *mRequestRecord;
    QNetworkReply *mReply;
    QEventLoop *mEventLoop;
    QByteArray mReplyData;
    bool mTimedOut;
    char *mUser;
    char *mPassword;
    int mTimeout;
    char *mName;
    char *mVersion;
    char *mVersionZrm;
    char *mFormat;
    char *mTransportVersion;
    char *mUrl;
    char *mTimeStamp;
    char *mUserName;
    ParserBase *mParser;
    char *mAcceptEncoding;
    char *mAccept;
    bool mDirectMode;
    int mConnectionState;
    QNetworkAccessManager *mManager;
    QNetworkProxy *mProxy;
    bool mUseProxy;

    /* Bookkeeping of the exchange: its clock (started with execute), the
     * status a handler ended a wait with (0: none), and the descriptor of
     * the pre-connected channel (-1: not known). */
    QElapsedTimer mClock;
    int mFailure;
    int mChannelFd;
    qint64 mChannelInode;
    /* A second descriptor of the channel, kept so that its peer's side
     * stays visible after Qt closes it (-1: none). */
    int mChannelHeld;
    /* Qt asked for the body again while the request's channel was still
     * open: the service answered 401 with a scheme Qt negotiates. */
    bool mAuthOffered;
    /* A text of the record could not be copied (logged where it failed):
     * execute sends nothing and fails with 293002. */
    bool mCopyFailed;

    /* member = a private copy of text (absent stays absent); a failed copy
     * logs condition at line and sets mCopyFailed. */
    void copyMember(char *&member, const char *text, const char *condition, int line);

    /* Reads what the reply has ready into mReplyData, within the reply
     * limit; 0 or the status that ends the exchange. */
    int takeReplyData();
    /* Ends the wait with status: the reply is given up. */
    void failWait(int status);
    /* Aborts a reply that has not finished and shuts its channel down. */
    void abandonReply();
    /* Checks the clock and the reply's head as it arrives. */
    void checkReplyHead();
    void checkClock();

private Q_SLOTS:
    void slotTimeoutElapsed();
    void slotReplyFinished(QNetworkReply *reply);
    void slotHandShakeFinished(QNetworkReply *reply);
    void slotConnectionDestroyed(QObject *obj = nullptr);
// deprecated in Qt 5.15, still reported by the manager
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    void slotNetworkAccessibility(QNetworkAccessManager::NetworkAccessibility accessible);
#pragma GCC diagnostic pop
    void slotNetworkErrors(QNetworkReply *reply, const QList<QSslError> &errors);
    void slotSslErrors(const QList<QSslError> &errors);
    void slotError(QNetworkReply::NetworkError error);
    void slotProxyAuthentication(const QNetworkProxy &proxy, QAuthenticator *authenticator);
};

/* Types 22 and 30: the parts of partsData. */
class BomValidationRequest : public ZrmRequest
{
public:
    explicit BomValidationRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Type 23: the customer part numbers. */
class GetPartsByCpnRequest : public ZrmRequest
{
public:
    explicit GetPartsByCpnRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Type 25: one alias per part of partsData. */
class UploadAliasesRequest : public ZrmRequest
{
public:
    explicit UploadAliasesRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Types 18 and 19: the aliases of aliases_data. */
class UpdateAliasesRequest : public UploadAliasesRequest
{
public:
    explicit UpdateAliasesRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : UploadAliasesRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Type 24: never sends a body. */
class OptionsRequest : public ZrmRequest
{
public:
    explicit OptionsRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    bool hasBody() const override;
};

/* Type 26. */
class CreateTemporaryByPart : public ZrmRequest
{
public:
    explicit CreateTemporaryByPart(kvr_zrm_rqst_t *zrm_rqst = nullptr, ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Type 27. */
class CreateTemporaryByPackage : public ZrmRequest
{
public:
    explicit CreateTemporaryByPackage(kvr_zrm_rqst_t *zrm_rqst = nullptr,
                                      ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;
};

/* Types 16, 28 and 29. */
class ContentCreationRequest : public ZrmRequest
{
    Q_OBJECT

public:
    explicit ContentCreationRequest(kvr_zrm_rqst_t *zrm_rqst = nullptr,
                                    ParserBase *parser = nullptr)
        : ZrmRequest(zrm_rqst, parser)
    {
    }
    void buildBody() override;

private:
    int addContentPart(int idx);
};

/* The TLS configuration of direct mode: TLS 1.2, the system's CA
 * certificates plus those of the file named by the setting "zrm_ca_file". */
QSslConfiguration kvr_zrm_ssl_configuration();

/* The pre-connected channel gets TCP_NODELAY: Qt writes a request's headers
 * and body in two writes, and without it the body waits for the server's
 * acknowledgement of the headers, which a server may delay (about 40 ms on
 * Linux once the TLS handshake has passed on the connection). Qt does not
 * expose its socket; as a new descriptor takes the lowest free number, the
 * socket is looked for from the lowest free descriptor before the pre-connect
 * upwards: a TCP socket whose peer has the port connected to. Linux only;
 * elsewhere both do nothing. */
int kvr_zrm_lowest_free_fd();
/* Sets TCP_NODELAY on the TCP sockets from descriptor from_fd upwards (until
 * a run of closed descriptors) whose peer port is peer_port; returns how many. */
int kvr_zrm_set_low_delay(int from_fd, int peer_port);

/* The descriptors open, before a pre-connect, in the window of 64 from the
 * lowest free one (bit i: from + i). */
struct kvr_zrm_fd_snapshot {
    int from;
    unsigned long long open;
};
kvr_zrm_fd_snapshot kvr_zrm_take_fd_snapshot();
/* Sets TCP_NODELAY on the first TCP socket of the window that was not open
 * at the snapshot and whose peer is host (a name or an address) and port;
 * returns its descriptor (and its inode) or -1. A descriptor that was open
 * before, the host's, is never touched. */
int kvr_zrm_set_low_delay_on_new(const kvr_zrm_fd_snapshot &before, const char *host, int port,
                                 long long *inode);
/* Shuts the channel found by kvr_zrm_set_low_delay_on_new down, while the
 * descriptor still is that socket. */
void kvr_zrm_shutdown_channel(int fd, long long inode);
/* True while fd still is the socket found by kvr_zrm_set_low_delay_on_new. */
bool kvr_zrm_channel_open(int fd, long long inode);
/* A second descriptor of that socket (close-on-exec), or -1. */
int kvr_zrm_hold_channel(int fd, long long inode);
/* True when Qt has closed the channel (fd is no longer that socket) while
 * its peer, seen through held, has not: Qt left it on its own. */
bool kvr_zrm_channel_left_open_by_peer(int fd, long long inode, int held);

/* Writes text (taken as UTF-8) through escapeJsonText into result, for a
 * present text; otherwise result stays as it is. */
void kvr_zrm_escape_filter(const char *text, QString &result);

#endif /* KVR_ZRM_REQUEST_H */
