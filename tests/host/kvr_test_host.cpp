// kvr_test_host: a host program for the tests of the host interface. It
// loads the shared library as a host does, and creates its Qt application
// object only where a command says so.
//
//   kvr_test_host pointers
//       Runs every row of pointer_rows.h with each absent pointer, each in a
//       child process of its own (forked before anything of Qt exists here),
//       against the service the environment names; in tenant mode
//       (ZRM_CONTENT_SERVICE=YES) every operation of the proxy library is
//       scripted to succeed with a small answer. One line per run:
//       CALL <tab> ARGUMENT <tab> POINTER <tab> OUTCOME <tab> STATUS <tab> INTERNAL
//       OUTCOME is "exit", "signal N" or "hung"; INTERNAL is 1 when the call
//       wrote an INTERNAL line.
//   kvr_test_host version [--no-application | --thread]
//       kvr__wsa_init, then kvr__wsa_get_version: without an application
//       object, or on a thread of its own while the main thread waits.
//       Prints "status N msec M".
#include <QCoreApplication>
#include <QElapsedTimer>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"
#include "pointer_rows.h"
#include "webservices_hesk.h"

namespace {

// A run that takes longer than this counts as hung.
const int kRunLimitMs = 30000;

bool tenant_mode_selected()
{
    const char *content = getenv("ZRM_CONTENT_SERVICE");
    return content != nullptr && strcmp(content, "YES") == 0;
}

// Answers of the proxy library in tenant mode: each operation succeeds, so
// that a call goes on to everything it reads of the host's.
void script_proxy()
{
    static const struct {
        const char *operation;
        const char *rows;
    } answers[] = {
        {"login", nullptr},
        {"find_part", "MC|MPN-1"},
        {"find_package", "SO-8|guid-1"},
        {"find_part_with_constraints_extended", "text"},
        {"get_parts_geometry", "text"},
        {"get_package_by_name", "text"},
        {"get_part_metadata", "text"},
        {"get_package_metadata", "text"},
        {"get_all_manufacturers", "g1|a|b|c"},
        {"get_all_aliases", "G1|CID|x|Alias"},
        {"get_all_customers", "CUSTOMER|CID"},
        {"add_customer", nullptr},
        {"add_manufacturer_alias", nullptr},
        {"update_manufacturer_alias", nullptr},
        {"remove_manufacturer_alias", nullptr},
        {"add_temporary_by_part", "True"},
        {"add_temporary_by_package", "True"},
        {"bom_validation", "CPN-1|MPN-1|Maker|MC|1|Maker|exact|k=v|MPN-1,MC,SO-8,1,1,1,1"},
        {"manuf_validation", "Maker|exact|k=v"},
        {"get_parts_by_cpn", "CPN-1|MPN-1|MC"},
        {"get_parts_by_cpn_inuse", "1"},
    };
    for (const auto &a : answers) webservices_stub__script(a.operation, 0, a.rows, 0);
}

// The child: one row with one pointer; writes "STATUS INTERNAL" to fd.
[[noreturn]] void run_row(const kvr_test::PointerRow &row, void *pointer, int fd, char *argv0)
{
    int argc = 1;
    char *argv[] = {argv0, nullptr};
    QCoreApplication app(argc, argv);
    int st = kvr__wsa_init(nullptr);
    if (st == 0 && tenant_mode_selected()) script_proxy();
    if (st == 0) {
        hesk_stub__log_capture(1);
        st = row.run(pointer);
    }
    const char *log = hesk_stub__log_captured();
    const bool internal = log != nullptr && strstr(log, "INTERNAL: ") != nullptr;
    char line[64];
    const int n = snprintf(line, sizeof line, "%d %d\n", st, internal ? 1 : 0);
    if (write(fd, line, size_t(n)) != n) _exit(3);
    _exit(0);
}

// "exit", "signal N" or "hung" (the child is then ended by its id).
std::string wait_child(pid_t pid, int limit_ms)
{
    int status = 0;
    pid_t done = 0;
    for (int waited = 0; done == 0 && waited < limit_ms; waited += 10) {
        done = waitpid(pid, &status, WNOHANG);
        if (done == 0) usleep(10000);
    }
    if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return "hung";
    }
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "exit";
}

// One row with one pointer in its child.
struct Run {
    const kvr_test::PointerRow *row;
    const kvr_test::AbsentPointer *absent;
    pid_t pid = -1;
    int fd = -1;
    QElapsedTimer clock;
    std::string text;
    std::string outcome = "hung";
};

// Children running at the same time.
const size_t kParallel = 4;

bool start(Run &run, char *argv0)
{
    int out[2];
    if (pipe(out) != 0) return false;
    fflush(stdout);
    run.pid = fork();
    if (run.pid < 0) return false;
    if (run.pid == 0) {
        close(out[0]);
        run_row(*run.row, run.absent->pointer, out[1], argv0);
    }
    close(out[1]);
    run.fd = out[0];
    run.clock.start();
    return true;
}

// Reads what the child has written; true once it has closed its end (or
// has run out of time and was ended).
bool collect(Run &run, bool readable)
{
    if (readable) {
        char buf[256];
        const ssize_t n = read(run.fd, buf, sizeof buf);
        if (n > 0) {
            run.text.append(buf, size_t(n));
            return false;
        }
    } else if (run.clock.elapsed() < kRunLimitMs) {
        return false;
    }
    close(run.fd);
    run.outcome = wait_child(run.pid, readable ? kRunLimitMs : 0);
    return true;
}

int pointers(char *argv0)
{
    std::vector<Run> runs;
    for (const kvr_test::PointerRow &row : kvr_test::kPointerRows)
        for (const kvr_test::AbsentPointer &absent : kvr_test::kAbsentPointers) {
            runs.emplace_back();
            runs.back().row = &row;
            runs.back().absent = &absent;
        }
    size_t next = 0;
    std::vector<Run *> active;
    while (next < runs.size() || !active.empty()) {
        while (active.size() < kParallel && next < runs.size()) {
            if (!start(runs[next], argv0)) return 1;
            active.push_back(&runs[next++]);
        }
        std::vector<pollfd> fds;
        for (Run *run : active) fds.push_back(pollfd{run->fd, POLLIN, 0});
        poll(fds.data(), fds.size(), 100);
        std::vector<Run *> still;
        for (size_t i = 0; i < active.size(); ++i)
            if (!collect(*active[i], (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0))
                still.push_back(active[i]);
        active.swap(still);
    }
    for (const Run &run : runs) {
        int st = -1, internal = 0;
        if (sscanf(run.text.c_str(), "%d %d", &st, &internal) != 2) st = -1;
        printf("%s\t%s\t%s\t%s\t%d\t%d\n", run.row->call, run.row->argument, run.absent->label,
               run.outcome.c_str(), st, internal);
    }
    return 0;
}

int version(const char *how, char *argv0)
{
    int st = -1;
    QElapsedTimer clock;
    const auto call = [&]() {
        st = kvr__wsa_init(nullptr);
        clock.start();
        char *text = nullptr;
        if (st == 0) st = kvr__wsa_get_version(&text);
        hesk__mem_free(text, 1, __FILE__, __LINE__);
    };
    if (how != nullptr && strcmp(how, "--no-application") == 0) {
        call();
    } else {
        int argc = 1;
        char *argv[] = {argv0, nullptr};
        QCoreApplication app(argc, argv);
        if (how != nullptr && strcmp(how, "--thread") == 0) {
            std::thread worker(call);
            worker.join();
        } else {
            call();
        }
    }
    printf("status %d msec %lld\n", st, static_cast<long long>(clock.elapsed()));
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 2 && strcmp(argv[1], "pointers") == 0) return pointers(argv[0]);
    if (argc >= 2 && strcmp(argv[1], "version") == 0) return version(argc > 2 ? argv[2] : nullptr, argv[0]);
    fprintf(stderr, "usage: kvr_test_host pointers | version [--no-application | --thread]\n");
    return 2;
}
