// The guard of a SOAP context (kvr_soap_set_limits) on what it receives: a
// reply whose XML holds a NUL byte or an element of too many attributes is
// refused before the runtime parses it, however the body travels (plain,
// chunked, gzip, the first part of a multipart reply), while the attachments
// of a multipart reply and compressed bytes are left alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "clean_state.h"
#include "soap_peer_replies.h"
#include "soap_test_support.h"
#include "wire_support.h"

namespace {

using namespace kvr_test;

const std::string kNul(1, '\0');

// A searchPart response whose "return" holds base64 text.
std::string response(const std::string &b64, const std::string &attributes = "")
{
    return "<p:searchPartResponse" + attributes + "><p:return>" + b64 + "</p:return></p:searchPartResponse>";
}

std::string chunked(const std::string &body)
{
    char size[16];
    snprintf(size, sizeof size, "%zx", body.size());
    return "HTTP/1.1 200 OK\r\nContent-Type: application/soap+xml\r\nTransfer-Encoding: chunked\r\n\r\n" +
           std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

std::string gzipped(const std::string &body, bool close = true)
{
    return http_reply(gzip_of(body), 200, "application/soap+xml", "Content-Encoding: gzip\r\n", close);
}

// An MTOM reply: the envelope refers to one binary attachment.
std::string mtom(const std::string &root, const std::string &attachment, bool close = true)
{
    const std::string body = "--MIME_boundary\r\nContent-Type: application/xop+xml; charset=UTF-8; "
                             "type=\"application/soap+xml\"\r\nContent-Transfer-Encoding: binary\r\n"
                             "Content-ID: <root@test>\r\n\r\n" +
                             root +
                             "\r\n--MIME_boundary\r\nContent-Type: application/octet-stream\r\n"
                             "Content-Transfer-Encoding: binary\r\nContent-ID: <part1@test>\r\n\r\n" +
                             attachment + "\r\n--MIME_boundary--\r\n";
    return http_reply(body, 200,
                      "multipart/related; boundary=\"MIME_boundary\"; type=\"application/xop+xml\"; "
                      "start=\"<root@test>\"; start-info=\"application/soap+xml\"",
                      "", close);
}

std::string mtom_root(const std::string &between = "")
{
    return g2_envelope("<p:searchPartResponse><p:return>" + between +
                           "<xop:Include href=\"cid:part1@test\"/></p:return></p:searchPartResponse>",
                       " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\"");
}

struct GuardCase {
    const char *name;
    std::string reply;
    int rc;
    std::string bytes;  // the return read, when rc is 0
};
std::ostream &operator<<(std::ostream &os, const GuardCase &c) { return os << c.name; }

std::vector<GuardCase> guard_cases()
{
    const std::string nul_in_tag = "<p:search" + kNul + "PartResponse><p:return>aGk=</p:return></p:search" +
                                   kNul + "PartResponse>";
    const std::string binary = "at" + kNul + "\x01tached" + kNul;
    // '=' and '>' in text, comments, processing instructions and quoted values
    const std::string not_attributes = "<?pi " + std::string(2000, '=') + "?><!-- " + std::string(2000, '=') +
                                       " --><p:searchPartResponse q=\"a=b>c\" r='=\"='><p:return>aGk=</p:return>"
                                       "</p:searchPartResponse>";
    return {
        {"NulInTagName", http_reply(g2_envelope(nul_in_tag)), SOAP_SYNTAX_ERROR, ""},
        {"NulInText", http_reply(g2_envelope(response("aG" + kNul + "k="))), SOAP_SYNTAX_ERROR, ""},
        {"NulInAttributeValue", http_reply(g2_envelope(response("aGk=", " a=\"" + kNul + "\""))), SOAP_SYNTAX_ERROR,
         ""},
        {"NulInGzipReply", gzipped(g2_envelope(response("aG" + kNul + "k="))), SOAP_SYNTAX_ERROR, ""},
        {"NulInChunkedReply", chunked(g2_envelope(response("aG" + kNul + "k="))), SOAP_SYNTAX_ERROR, ""},
        {"NulInTheXmlPartOfMtom", mtom(mtom_root(kNul), "attached"), SOAP_SYNTAX_ERROR, ""},
        {"Plain", http_reply(g2_envelope(response("aGk="))), 0, "hi"},
        {"GzipReply", gzipped(g2_envelope(response("aGk="))), 0, "hi"},
        {"ChunkedReply", chunked(g2_envelope(response("aGk="))), 0, "hi"},
        {"MtomAttachmentWithNulBytes", mtom(mtom_root(), binary), 0, binary},
        {"AttributesAtTheBound",
         http_reply(g2_envelope(response("aGk=", numbered_attributes(KVR_SOAP_MAX_ATTRIBUTES)))), 0, "hi"},
        {"OneAttributeTooMany",
         http_reply(g2_envelope(response("aGk=", numbered_attributes(KVR_SOAP_MAX_ATTRIBUTES + 1)))), SOAP_OCCURS,
         ""},
        {"EqualSignsThatAreNoAttributes", http_reply(g2_envelope(not_attributes)), 0, "hi"},
    };
}

class SoapGuard : public kvr_test::CleanTestWithParam<GuardCase> {};

TEST_P(SoapGuard, RefusesWhatTheRuntimeMustNotParse)
{
    const GuardCase &c = GetParam();
    RecordingServer srv(c.reply);
    SoapContext ctx(9);
    _DorvakApplicationsPartServices1__searchPart req;
    _DorvakApplicationsPartServices1__searchPartResponse resp;
    const int rc = soap_call___DorvakApplicationsPartServices__searchPart(ctx, srv.url().c_str(), nullptr, &req, &resp);
    int refused = -1;
    const char *refusal = kvr_soap_refusal(ctx, &refused);
    if (c.rc == 0) {
        EXPECT_EQ(0, rc);
        EXPECT_EQ(nullptr, refusal);
        ASSERT_NE(nullptr, resp.return_);
        EXPECT_EQ(c.bytes, std::string(reinterpret_cast<char *>(resp.return_->__ptr), (size_t)resp.return_->__size));
    } else {
        // the runtime's error is what it made of the input it lacked then
        EXPECT_NE(0, rc);
        EXPECT_NE(nullptr, refusal);
        EXPECT_EQ(c.rc, refused);
        // nothing of the refused reply was parsed
        EXPECT_EQ(nullptr, resp.return_);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, SoapGuard, ::testing::ValuesIn(guard_cases()),
                         [](const ::testing::TestParamInfo<GuardCase> &i) { return std::string(i.param.name); });

class SoapGuardCost : public kvr_test::CleanTest {};

// The runtime compares each attribute of an element with all before it:
// 100,000 of them took 27 s. The guard refuses the element at its bound.
TEST_F(SoapGuardCost, ManyAttributesAreRefusedAtOnce)
{
    const auto start = std::chrono::steady_clock::now();
    const BytesReply r = search_part_reply(http_reply(g2_envelope(response("aGk=", numbered_attributes(100000)))));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(SOAP_OCCURS, r.rc);
    EXPECT_FALSE(r.has);
    std::printf("[ 100000 attributes ] rc %d in %.3f s\n", r.rc, s);
}

// One keep-alive connection: a multipart reply, then a compressed one, then a
// plain one; each is read from its own beginning.
TEST_F(SoapGuardCost, EachReplyOfAConnectionStartsAfresh)
{
    const std::vector<std::string> replies = {
        mtom(mtom_root(), "x" + kNul + "y", false),
        gzipped(g2_envelope(response("aGk=")), false),
        http_reply(g2_envelope(response("aGk=")), 200, "application/soap+xml", "", false),
    };
    size_t next = 0;
    ServerOptions keep;
    keep.keep_alive = true;
    RecordingServer srv([&](int fd, const std::string &) { send_all(fd, replies[next++ % replies.size()]); }, keep);
    SoapContext ctx(9);
    for (size_t i = 0; i < replies.size(); ++i) {
        SCOPED_TRACE(i);
        _DorvakApplicationsPartServices1__searchPart req;
        _DorvakApplicationsPartServices1__searchPartResponse resp;
        ASSERT_EQ(0, soap_call___DorvakApplicationsPartServices__searchPart(ctx, srv.url().c_str(), nullptr, &req,
                                                                            &resp));
        ASSERT_NE(nullptr, resp.return_);
        EXPECT_EQ(i == 0 ? "x" + kNul + "y" : "hi",
                  std::string(reinterpret_cast<char *>(resp.return_->__ptr), (size_t)resp.return_->__size));
        soap_destroy(ctx);
        soap_end(ctx);
    }
    EXPECT_EQ(1, srv.records().back().connection);
}

}  // namespace
