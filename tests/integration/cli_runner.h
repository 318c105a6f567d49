// Test helper: runs tools/kvr-cli with an environment prefix and captures
// what it prints.
//
//   std::string out;
//   ASSERT_EQ(0, kvr_test::run_cli("ZRM_SERVICE_HOST=" + emu.host_port(), "state", &out)) << out;
#ifndef KVR_TEST_CLI_RUNNER_H
#define KVR_TEST_CLI_RUNNER_H

#include <cstdio>
#include <string>

namespace kvr_test {

// Runs kvr-cli with the environment prefix env (no direct connection, no
// content service, no log file unless env sets them) and the arguments args;
// its standard output in *out and its wait status (-1 when it did not start).
// With discard_stderr its standard error goes to /dev/null, else to ours.
inline int run_cli(const std::string &env, const std::string &args, std::string *out,
                   bool discard_stderr = false)
{
    const std::string cmd = "env -u ZRM_DIRECT_CONNECTION -u ZRM_CONTENT_SERVICE HESK_LOG_FILE=/dev/null " +
                            env + " timeout 60 " + KVR_CLI + " " + args +
                            (discard_stderr ? " 2>/dev/null" : "");
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr) return -1;
    char buf[4096];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    return pclose(p);
}

}  // namespace kvr_test

#endif  // KVR_TEST_CLI_RUNNER_H
