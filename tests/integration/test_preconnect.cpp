// The pre-connected channel: the request goes out on the connection of the
// pre-connect, and that connection has TCP_NODELAY, so the body that Qt writes
// after the headers never waits for a delayed acknowledgement.
#include <gtest/gtest.h>

#include <QTimer>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "clean_state.h"
#include "emulator_fixture.h"
#include "mode_fixture.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_request.h"
#include "socket_probe.h"
#include "test_support.h"

using kvr_test::Emulator;
using kvr_test::EmulatorOptions;
using kvr_test::make_filter;
using kvr_test::nodelay;
using kvr_test::nodelay_towards;
using kvr_test::release_search;

namespace {

int listener(int &port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    EXPECT_EQ(0, listen(fd, 8));
    EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len));
    port = ntohs(a.sin_port);
    return fd;
}

int connected_to(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    EXPECT_EQ(0, connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a));
    return fd;
}

class LowDelay : public kvr_test::CleanTest {};

// Only sockets opened from the descriptor on and connected to the port change.
TEST_F(LowDelay, SetOnNewSocketsToThePortOnly)
{
    int port = 0, other_port = 0;
    const int l1 = listener(port), l2 = listener(other_port);
    const int older = connected_to(port);
    const int first = kvr_zrm_lowest_free_fd();
    const int elsewhere = connected_to(other_port);
    const int fresh = connected_to(port);
    ASSERT_GE(fresh, first);

    EXPECT_EQ(1, kvr_zrm_set_low_delay(first, port));
    EXPECT_EQ(1, nodelay(fresh));
    EXPECT_EQ(0, nodelay(older));
    EXPECT_EQ(0, nodelay(elsewhere));
    EXPECT_EQ(0, nodelay(l1));  // a listener has no peer
    for (int fd : {l1, l2, older, fresh, elsewhere}) close(fd);
}

struct ChannelCase {
    const char *name;
    bool direct;
    int descriptors;  // open descriptors with gaps, as a large host has
};

// During the request's wait (the emulator holds its reply) the process has
// exactly one connection to the service, with TCP_NODELAY.
class PreconnectTest : public kvr_test::CleanTestWithParam<ChannelCase> {
protected:
    void SetUp() override { env.set("ZRM_SERVICE_TIMEOUT", "10"); }
};

TEST_P(PreconnectTest, RequestUsesThePreconnectedChannelWithNoDelay)
{
    const bool direct = GetParam().direct;
    std::vector<int> held;
    for (int i = 0; i < GetParam().descriptors; ++i) held.push_back(open("/dev/null", O_RDONLY));
    for (size_t i = 0; i < held.size(); i += 3) close(held[i]);
    EmulatorOptions options;
    options.tls = direct;
    Emulator emu(options);
    ASSERT_TRUE(emu.started()) << emu.error();
    kvr_test::select_mode(env, emu, direct);
    ASSERT_EQ(0, kvr_test::init_for_mode(emu, direct));
    ASSERT_TRUE(emu.script(R"({"path":"/zrmservices/rest/parts/search/names","delay_ms":1500,)"
                           R"("body":"[{\"mcode\":\"VISH\",\"mpn\":\"P1\"}]"})"));

    // polls from inside the library's wait until the service has the request
    std::vector<int> flags;
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (seen || emu.requests().empty()) return;
        seen = true;
        flags = nodelay_towards(emu.port());
    });
    poll.start(20);

    kvr_filter_t f = make_filter(2, "manufacturer.mcode", 0, "VISH");
    kvr_search_response_t r = {};
    EXPECT_EQ(0, kvr__wsa_find_part(&f, 1, &r));
    EXPECT_EQ(1, r.num);
    release_search(r);
    poll.stop();
    for (size_t i = 0; i < held.size(); ++i)
        if (i % 3 != 0) close(held[i]);
    ASSERT_TRUE(seen);
    EXPECT_EQ(std::vector<int>{1}, flags);
}

INSTANTIATE_TEST_SUITE_P(Modes, PreconnectTest,
                         ::testing::Values(ChannelCase{"classic", false, 0},
                                           ChannelCase{"direct", true, 0},
                                           ChannelCase{"classic_gapped_descriptors", false, 300}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
