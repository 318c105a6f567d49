// Limits of a SOAP context: replies are not trusted.
#include "kvr_soap_tables.h"

#include <chrono>
#include <climits>
#include <ctime>
#include <new>
#include <string>

#include "stdsoap2.h"

namespace {

using Clock = std::chrono::steady_clock;

const char kGuardId[] = "kvr_reply_guard";

const char kNulByte[] = "the reply holds a NUL byte";
const char kTooManyAttributes[] = "an element of the reply has more attributes than allowed";
const char kTimeOut[] = "the call did not end within its time-out";

// Which part of a received message the bytes belong to.
enum class Part {
    Head,        // HTTP headers and, until they are parsed, whatever came with them
    Xml,         // the XML of the reply (of a multipart reply: its first part)
    Attachments  // the other parts of a multipart reply
};

struct Guard {
    // the runtime's callbacks behind the guard's
    int (*parse)(struct soap *) = nullptr;
    int (*prepare_init_recv)(struct soap *) = nullptr;
    int (*prepare_recv)(struct soap *, const char *, size_t) = nullptr;
    SOAP_SOCKET (*open)(struct soap *, const char *, const char *, int) = nullptr;
    int (*send)(struct soap *, const char *, size_t) = nullptr;
    size_t (*recv)(struct soap *, char *, size_t) = nullptr;

    // the message being received
    Part part = Part::Head;
    std::string delimiter;  // "--" and the boundary of a multipart reply
    std::string carry;      // the last bytes before the current piece
    int delimiters = 0;     // delimiters seen in the reply so far
    bool after_lt = false;  // the last byte was a '<'
    bool in_tag = false;    // inside a start or end tag
    bool in_markup = false; // inside a comment, CDATA, declaration or processing instruction
    char quote = 0;         // the quote of the attribute value being read
    long attributes = 0;    // attributes of the current tag

    // the time budget of the current call
    bool timed = false;
    Clock::time_point deadline;

    // why the guard ended the call or reply, and the runtime error for it
    const char *refusal = nullptr;
    int refusal_error = SOAP_OK;
};

Guard *guard_of(struct soap *soap) { return static_cast<Guard *>(soap_lookup_plugin(soap, kGuardId)); }

void begin_reply(Guard *g)
{
    g->part = Part::Head;
    g->delimiter.clear();
    g->carry.clear();
    g->delimiters = 0;
    g->after_lt = g->in_tag = g->in_markup = false;
    g->quote = 0;
    g->attributes = 0;
}

void refuse(Guard *g, const char *why, int error)
{
    if (g->refusal != nullptr) return;
    g->refusal = why;
    g->refusal_error = error;
}

// Microseconds left of the call's time budget (LLONG_MAX without one).
long long left_us(const Guard *g)
{
    if (!g->timed) return LLONG_MAX;
    return std::chrono::duration_cast<std::chrono::microseconds>(g->deadline - Clock::now()).count();
}

// XML forbids NUL bytes, and the runtime's texts of names and values end at
// them; the runtime also compares every attribute of an element with all
// those before it. Both are refused before the runtime parses them. '=' is
// counted inside tags, outside quoted values: one per attribute.
int scan_xml(Guard *g, const char *data, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        const char c = data[i];
        if (c == '\0') {
            refuse(g, kNulByte, SOAP_SYNTAX_ERROR);
            return SOAP_SYNTAX_ERROR;
        }
        if (g->in_markup) {
            g->in_markup = c != '>';
        } else if (g->in_tag) {
            if (g->quote != 0) {
                if (c == g->quote) g->quote = 0;
            } else if (c == '"' || c == '\'') {
                g->quote = c;
            } else if (c == '=') {
                if (++g->attributes > KVR_SOAP_MAX_ATTRIBUTES) {
                    refuse(g, kTooManyAttributes, SOAP_OCCURS);
                    return SOAP_OCCURS;
                }
            } else if (c == '>') {
                g->in_tag = false;
            }
        } else if (g->after_lt) {
            g->after_lt = false;
            if (c == '!' || c == '?') {
                g->in_markup = true;
            } else {
                g->in_tag = true;
                g->attributes = 0;
            }
        } else if (c == '<') {
            g->after_lt = true;
        }
    }
    return SOAP_OK;
}

// The bytes of a piece of a multipart reply that still belong to its first
// part: up to the second delimiter.
size_t xml_length(Guard *g, const char *data, size_t length)
{
    const size_t carried = g->carry.size();
    std::string window = g->carry;
    window.append(data, length);
    size_t xml = length;
    for (size_t from = 0; g->delimiters < 2;) {
        const size_t at = window.find(g->delimiter, from);
        if (at == std::string::npos) break;
        from = at + g->delimiter.size();
        if (++g->delimiters == 2) {
            xml = at > carried ? at - carried : 0;
            g->part = Part::Attachments;
        }
    }
    const size_t keep = g->delimiter.size() - 1;
    g->carry = window.size() > keep ? window.substr(window.size() - keep) : window;
    return xml;
}

// The runtime has already placed a refused piece in its buffer and would
// parse it on its next read: the buffer ends before it.
int drop(struct soap *soap, const char *data, int error)
{
    if (data >= soap->buf && data <= soap->buf + sizeof soap->buf) {
        soap->buflen = (size_t)(data - soap->buf);
        if (soap->bufidx > soap->buflen) soap->bufidx = soap->buflen;
    }
    return error;
}

int guard_prepare_init_recv(struct soap *soap)
{
    Guard *g = guard_of(soap);
    if (g == nullptr) return SOAP_OK;
    begin_reply(g);
    g->refusal = nullptr;
    g->refusal_error = SOAP_OK;
    return g->prepare_init_recv ? g->prepare_init_recv(soap) : SOAP_OK;
}

int guard_parse(struct soap *soap)
{
    Guard *g = guard_of(soap);
    if (g == nullptr) return SOAP_PLUGIN_ERROR;
    const int rc = g->parse(soap);
    if (rc == SOAP_OK) {
        // what follows the headers: the body, unchunked and inflated
        g->part = Part::Xml;
        if ((soap->imode & SOAP_ENC_MIME) && soap->mime.boundary != nullptr)
            g->delimiter = std::string("--") + soap->mime.boundary;
    }
    return rc;
}

int guard_prepare_recv(struct soap *soap, const char *data, size_t length)
{
    Guard *g = guard_of(soap);
    if (g == nullptr) return SOAP_OK;
    if (g->refusal != nullptr) return drop(soap, data, g->refusal_error);
    if (g->part == Part::Xml) {
        const size_t xml = g->delimiter.empty() ? length : xml_length(g, data, length);
        const int rc = scan_xml(g, data, xml);
        if (rc != SOAP_OK) return drop(soap, data, rc);
    }
    return g->prepare_recv ? g->prepare_recv(soap, data, length) : SOAP_OK;
}

// Each wait of the runtime is cut to what is left of the call's budget: the
// connect in whole seconds (the runtime's TLS handshake counts tenths of its
// connect time-out), sending and receiving in microseconds.
int whole_seconds(long long us) { return (int)(us / 1000000 + (us % 1000000 != 0)); }
int micro_seconds(long long us) { return us > INT_MAX ? whole_seconds(us) : -(int)us; }

SOAP_SOCKET guard_open(struct soap *soap, const char *endpoint, const char *host, int port)
{
    Guard *g = guard_of(soap);
    if (g == nullptr) return SOAP_INVALID_SOCKET;
    const long long left = left_us(g);
    if (left == LLONG_MAX) return g->open(soap, endpoint, host, port);
    if (left <= 0) {
        refuse(g, kTimeOut, SOAP_TCP_ERROR);
        soap_set_receiver_error(soap, "Timeout", kTimeOut, SOAP_TCP_ERROR);
        return SOAP_INVALID_SOCKET;
    }
    const int saved = soap->connect_timeout;
    soap->connect_timeout = whole_seconds(left);
    const SOAP_SOCKET socket = g->open(soap, endpoint, host, port);
    soap->connect_timeout = saved;
    if (!soap_valid_socket(socket) && left_us(g) <= 0) refuse(g, kTimeOut, SOAP_TCP_ERROR);
    return socket;
}

int guard_send(struct soap *soap, const char *data, size_t length)
{
    Guard *g = guard_of(soap);
    if (g == nullptr) return SOAP_EOF;
    const long long left = left_us(g);
    if (left == LLONG_MAX) return g->send(soap, data, length);
    if (left <= 0) {
        refuse(g, kTimeOut, SOAP_EOF);
        return SOAP_EOF;
    }
    const int saved = soap->send_timeout;
    soap->send_timeout = micro_seconds(left);
    const int rc = g->send(soap, data, length);
    soap->send_timeout = saved;
    if (rc != SOAP_OK && left_us(g) <= 0) refuse(g, kTimeOut, SOAP_EOF);
    return rc;
}

size_t guard_recv(struct soap *soap, char *data, size_t length)
{
    Guard *g = guard_of(soap);
    if (g == nullptr || g->refusal != nullptr) return 0;
    const long long left = left_us(g);
    if (left == LLONG_MAX) return g->recv(soap, data, length);
    if (left <= 0) {
        refuse(g, kTimeOut, SOAP_EOF);
        return 0;
    }
    // the runtime's transfer time-out also ends the waits of a TLS read that
    // gets its record a few bytes at a time
    const int saved_recv = soap->recv_timeout, saved_transfer = soap->transfer_timeout;
    const ULONG64 saved_start = soap->start;
    soap->recv_timeout = micro_seconds(left);
    soap->transfer_timeout = whole_seconds(left);
    soap->start = (ULONG64)time(nullptr);
    const size_t n = g->recv(soap, data, length);
    soap->recv_timeout = saved_recv;
    soap->transfer_timeout = saved_transfer;
    soap->start = saved_start;
    if (n == 0 && left_us(g) <= 0) refuse(g, kTimeOut, SOAP_EOF);
    return n;
}

int guard_copy(struct soap *, struct soap_plugin *dst, struct soap_plugin *src)
{
    Guard *copy = new (std::nothrow) Guard(*static_cast<Guard *>(src->data));
    if (copy == nullptr) return SOAP_EOM;
    dst->data = copy;
    return SOAP_OK;
}

void guard_delete(struct soap *, struct soap_plugin *p) { delete static_cast<Guard *>(p->data); }

int guard_create(struct soap *soap, struct soap_plugin *p, void *)
{
    Guard *g = new (std::nothrow) Guard();
    if (g == nullptr) return SOAP_EOM;
    g->parse = soap->fparse;
    g->prepare_init_recv = soap->fprepareinitrecv;
    g->prepare_recv = soap->fpreparerecv;
    g->open = soap->fopen;
    g->send = soap->fsend;
    g->recv = soap->frecv;
    p->id = kGuardId;
    p->data = g;
    p->fcopy = guard_copy;
    p->fdelete = guard_delete;
    soap->fparse = guard_parse;
    soap->fprepareinitrecv = guard_prepare_init_recv;
    soap->fpreparerecv = guard_prepare_recv;
    soap->fopen = guard_open;
    soap->fsend = guard_send;
    soap->frecv = guard_recv;
    return SOAP_OK;
}

}  // namespace

int kvr_soap_set_limits(struct soap *soap)
{
    if (soap == NULL) return SOAP_OK;
    soap->maxlevel = KVR_SOAP_MAX_LEVEL;
    soap->maxoccurs = KVR_SOAP_MAX_OCCURS;
    soap->maxlength = KVR_SOAP_MAX_LENGTH;
    soap->recv_maxlength = KVR_SOAP_RECV_MAX_LENGTH;
    return guard_of(soap) != nullptr ? SOAP_OK : soap_register_plugin(soap, guard_create);
}

void kvr_soap_start_call(struct soap *soap, int timeout_seconds)
{
    Guard *g = soap != NULL ? guard_of(soap) : nullptr;
    if (g == nullptr) return;
    g->refusal = nullptr;
    g->refusal_error = SOAP_OK;
    g->timed = timeout_seconds > 0;
    if (g->timed) g->deadline = Clock::now() + std::chrono::seconds(timeout_seconds);
}

const char *kvr_soap_refusal(struct soap *soap, int *error)
{
    const Guard *g = soap != NULL ? guard_of(soap) : nullptr;
    if (error != NULL) *error = g != nullptr ? g->refusal_error : SOAP_OK;
    return g != nullptr ? g->refusal : NULL;
}
