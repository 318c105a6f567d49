// Test helper: a request record as kvr_wsa_build_request leaves it, aimed at
// a path of the emulator; the record owns its texts and the reply.
#ifndef KVR_TEST_REQUEST_RECORD_H
#define KVR_TEST_REQUEST_RECORD_H

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "emulator_fixture.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_records.h"

namespace kvr_test {

class RequestRecord
{
public:
    // direct: the connection flag and the headers of direct mode;
    // direct_identity: direct mode's service name and transport version too.
    RequestRecord(const Emulator &emu, int type, const std::string &path, bool direct,
                  bool direct_identity)
    {
        memset(&rq, 0, sizeof rq);
        rq.type = type;
        set(&rq.url, emu.base_url() + path);
        set(&rq.user_id, "kvrclient");
        set(&rq.password, "secret");
        set(&rq.name, direct_identity ? "vQNV" : "ZRM");
        set(&rq.version, "12.1-direct");
        set(&rq.version_zrm, "12.1");
        set(&rq.transport_version, direct_identity ? "T-enc" : "5.2.0");
        set(&rq.format, "xml");
        set(&rq.time_stamp, "TS-42");
        set(&rq.userName, "tester");
        set(&rq.host_url, emu.host());
        rq.port = emu.port();
        rq.timeout = 10000;
        rq.gruvo_connection = direct ? 1 : 0;
        if (direct) {
            set(&rq.acceptEncoding, "gzip, deflate");
            set(&rq.accept, "*/*");
        }
    }
    ~RequestRecord()
    {
        if (rq.reply != nullptr) hesk__mem_free(rq.reply, 1, __FILE__, __LINE__);
    }
    RequestRecord(const RequestRecord &) = delete;
    RequestRecord &operator=(const RequestRecord &) = delete;

    void set(char **field, const std::string &value)
    {
        texts_.push_back(std::unique_ptr<std::string>(new std::string(value)));
        *field = &(*texts_.back())[0];
    }
    void clear(char **field) { *field = nullptr; }
    std::string reply() const
    {
        return rq.reply != nullptr ? std::string(rq.reply, size_t(rq.reply_size)) : "<none>";
    }

    kvr_zrm_rqst_t rq;

private:
    std::vector<std::unique_ptr<std::string>> texts_;
};

}  // namespace kvr_test

#endif  // KVR_TEST_REQUEST_RECORD_H
