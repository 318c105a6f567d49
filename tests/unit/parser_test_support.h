// Helpers of the reply-parser tests: fixtures, log lines, record release,
// a thread with a small stack.
#ifndef KVR_PARSER_TEST_SUPPORT_H
#define KVR_PARSER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <pthread.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "clean_state.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_records.h"
#include "test_support.h"

namespace kvr_parser_test {

inline std::string fixture(const std::string &name)
{
    std::ifstream in(std::string(KVR_FIXTURES_DIR) + "/replies/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << "missing fixture " << name;
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// One "INTERNAL: (condition) at file line" log line.
struct InternalLine {
    std::string condition;
    std::string file;   // base name
};

// The INTERNAL lines of a log text, in order; every such line must have the
// exact form "INTERNAL: (%s) at %s %d\n".
inline std::vector<InternalLine> internal_lines(const std::string &log)
{
    std::vector<InternalLine> out;
    std::istringstream in(log);
    std::string line;
    const std::string head = "INTERNAL: (";
    while (std::getline(in, line)) {
        if (line.rfind("INTERNAL: ", 0) != 0) continue;
        const size_t at = line.rfind(") at ");
        const size_t space = line.rfind(' ');
        const bool digits = space != std::string::npos && space + 1 < line.size() &&
                            line.find_first_not_of("0123456789", space + 1) == std::string::npos;
        EXPECT_TRUE(line.rfind(head, 0) == 0 && at != std::string::npos && at >= head.size() &&
                    space > at + 5 && digits)
            << line;
        if (line.rfind(head, 0) != 0 || at == std::string::npos || at < head.size() || space <= at + 5 ||
            !digits)
            continue;
        std::string file = line.substr(at + 5, space - (at + 5));
        const size_t slash = file.find_last_of('/');
        out.push_back({line.substr(head.size(), at - head.size()),
                       slash == std::string::npos ? file : file.substr(slash + 1)});
    }
    return out;
}

inline std::vector<std::string> internal_conditions(const std::string &log)
{
    std::vector<std::string> out;
    for (const InternalLine &l : internal_lines(log)) out.push_back(l.condition);
    return out;
}

// Releases what a parser stored, the way the host does.
inline void release(kvr_search_response_t &r) { kvr_test::release_search(r); }
inline void release(kvr_cpn_response_t &r)
{
    hesk__mem_free(r.parts, 1, __FILE__, __LINE__);
    r = kvr_cpn_response_t();
}
inline void release(kvr_str_array_t &r)
{
    for (int i = 0; i < r.num; ++i) hesk__mem_free(r.str_array[i], 1, __FILE__, __LINE__);
    hesk__mem_free(r.str_array, 1, __FILE__, __LINE__);
    r = kvr_str_array_t();
}
inline void release(kvr_customer_response_t &r)
{
    hesk__mem_free(r.customers, 1, __FILE__, __LINE__);
    r = kvr_customer_response_t();
}
inline void release(kvr_manuf_validation_response_t &r)
{
    hesk__mem_free(r.manuf_validations, 1, __FILE__, __LINE__);
    r = kvr_manuf_validation_response_t();
}
inline void release(kvr_string_response_t &r)
{
    hesk__mem_free(r.str, 1, __FILE__, __LINE__);
    r.str = nullptr;
}

// Runs fn on a new thread with a stack of stack_bytes and waits for it.
inline bool run_on_small_stack(size_t stack_bytes, const std::function<void()> &fn)
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (pthread_attr_setstacksize(&attr, stack_bytes) != 0) {
        pthread_attr_destroy(&attr);
        return false;
    }
    std::function<void()> body = fn;
    pthread_t thread;
    int rc = pthread_create(
        &thread, &attr,
        [](void *arg) -> void * {
            (*static_cast<std::function<void()> *>(arg))();
            return nullptr;
        },
        &body);
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    return pthread_join(thread, nullptr) == 0;
}

// The clean state with the log captured; leaked() counts from the start.
class ParserFixture : public kvr_test::CleanTest {
protected:
    static std::string log() { return hesk_stub__log_captured(); }
    static void clear_log() { hesk_stub__log_clear(); }
    long leaked() const { return hesk_stub__live_allocations() - clean.live_at_start(); }

    kvr_test::LogCapture log_;
};

}  // namespace kvr_parser_test

// The conversions of reply texts (tests in both parser files: one fixture type).
class ParserConversion : public kvr_test::CleanTest {};

#endif
