// Test helpers: the TCP_NODELAY flags of the process's own sockets.
#ifndef KVR_TEST_SOCKET_PROBE_H
#define KVR_TEST_SOCKET_PROBE_H

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace kvr_test {

// Peer port of a connected socket, -1 for anything else.
inline int peer_port(int fd)
{
    sockaddr_storage peer;
    socklen_t len = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &len) != 0) return -1;
    if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in *>(&peer)->sin_port);
    if (peer.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<sockaddr_in6 *>(&peer)->sin6_port);
    return -1;
}

// TCP_NODELAY of a socket: 0 or 1, -1 when it cannot be read.
inline int nodelay(int fd)
{
    int on = -1;
    socklen_t len = sizeof on;
    return getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &len) == 0 ? (on != 0 ? 1 : 0) : -1;
}

// TCP_NODELAY of every socket of the process connected to port, once per
// socket however many descriptors it has.
inline std::vector<int> nodelay_towards(int port)
{
    std::vector<int> flags;
    std::set<ino_t> seen;
    DIR *dir = opendir("/proc/self/fd");
    if (dir == nullptr) return flags;
    while (const dirent *e = readdir(dir)) {
        const int fd = atoi(e->d_name);
        struct stat st;
        if (fd > 2 && fd != dirfd(dir) && peer_port(fd) == port && fstat(fd, &st) == 0 &&
            seen.insert(st.st_ino).second)
            flags.push_back(nodelay(fd));
    }
    closedir(dir);
    return flags;
}

}  // namespace kvr_test

#endif  // KVR_TEST_SOCKET_PROBE_H
