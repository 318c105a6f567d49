// Small helpers of the fixtures that run servers on loopback.
#ifndef KVR_TEST_CHILD_PROCESS_H
#define KVR_TEST_CHILD_PROCESS_H

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kvr_test {

// A TCP port on 127.0.0.1 that was free a moment ago (0 when none was found).
int free_loopback_port();

// Starts args[0] with args, its standard output on a pipe, and waits at most
// timeout_ms for the first line it writes (kept in line, newline included).
// Returns the child's id, or -1 when it could not be started. error tells why
// no line came; "<who> ended before it was ready" when the output closed first.
pid_t start_child(std::vector<std::string> args, int timeout_ms, const std::string &who, std::string &line,
                  std::string &error);

// What run_child saw of a program that ran to its end.
struct ChildRun {
    bool exited = false;     // ended by exit (not by a signal, not ended here)
    int code = -1;           // its exit code
    int signal = 0;          // the signal that ended it
    bool timed_out = false;  // ended here by its id after the time-out
    std::string out;         // its standard output
};

// Runs args[0] with args in an environment without the connection variables
// (ZRM_*) and HESK_LOG_FILE, plus env ("NAME=value" entries); its standard
// output is collected, its standard error is ours. Ended with SIGKILL by its
// id when it has not finished after timeout_ms.
ChildRun run_child(const std::vector<std::string> &args, const std::vector<std::string> &env,
                   int timeout_ms);

// Stops a child: SIGTERM, then SIGKILL after timeout_ms. Returns its exit
// code, or -1 when it had to be killed or was not a child.
int stop_child(pid_t pid, int timeout_ms);

// What a host program run by run_cli left.
struct CliRun {
    bool exited = false;  // ended by exit, not by a signal
    int code = -1;        // its exit code
    int signal = 0;       // the signal that ended it
    long peak_kb = 0;     // peak resident size (wait4), in KiB
    std::string out;      // the first MiB of its standard output
    std::string log;      // its log file
};

// Runs the host program cli with args in classic mode against the service at
// host_port (ZRM_SERVICE_HOST), with a time-out of timeout_s seconds and an
// address-space limit (0: none). It is ended by its pid after 120 s.
CliRun run_cli(const std::string &cli, const std::vector<std::string> &args, const std::string &host_port,
               int timeout_s, rlim_t address_space);

}  // namespace kvr_test

#endif
