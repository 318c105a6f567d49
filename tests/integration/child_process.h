// Small helpers of the fixtures that run servers on loopback.
#ifndef KVR_TEST_CHILD_PROCESS_H
#define KVR_TEST_CHILD_PROCESS_H

#include <sys/types.h>

namespace kvr_test {

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none was found).
int free_loopback_port();

// Stops a child: SIGTERM, then SIGKILL after timeout_ms. Returns its exit
// code, or -1 when it had to be killed or was not a child.
int stop_child(pid_t pid, int timeout_ms);

}  // namespace kvr_test

#endif
