// The shared library beside other gSOAP users in one process: it imports
// nothing of gSOAP, needs no gSOAP shared library, and both it and a library on
// the shared gSOAP runtime (tests/neighbour) work whichever is loaded first.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <string>

namespace {

struct CommandResult {
    std::string out;
    int status = -1;
};

// Output and exit status of a shell command.
CommandResult run(const std::string &cmd)
{
    CommandResult r;
    FILE *p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[1024];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The host loading the libraries in `order` (see neighbour_host.cpp).
CommandResult host(const std::string &order)
{
    return run(std::string(KVR_NEIGHBOUR_HOST) + " " + order + " " + KVR_SHARED_LIBRARY + " " +
               KVR_NEIGHBOUR_LIBRARY);
}

// The line of `out` that starts with `key` ("ours: ", "neighbour: ", "gsoap: ").
std::string line_of(const std::string &out, const std::string &key)
{
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        if (out.compare(at, key.size(), key) == 0) return out.substr(at, end - at);
        at = end + 1;
    }
    return "";
}

// gSOAP runtime and generated names, plain or C++-mangled, and the namespace table.
bool is_soap_name(std::string n)
{
    const size_t at = n.find('@');
    if (at != std::string::npos) n.erase(at);
    if (n == "namespaces" || n.rfind("soap_", 0) == 0) return true;
    if (n.rfind("_Z", 0) != 0) return false;
    size_t i = 2;
    while (i < n.size() && isdigit((unsigned char)n[i])) ++i;
    return i > 2 && n.compare(i, 5, "soap_") == 0;
}

// The runtime is linked in: nothing of gSOAP is looked up at run time, so the
// library can bind to no other library's runtime, serializers or table.
TEST(SharedLibrary, ImportsNothingOfGsoap)
{
    const CommandResult nm = run(std::string("nm -D --undefined-only ") + KVR_SHARED_LIBRARY);
    ASSERT_EQ(0, nm.status) << nm.out;
    std::string soap;
    for (size_t at = 0; at < nm.out.size();) {
        size_t end = nm.out.find('\n', at);
        if (end == std::string::npos) end = nm.out.size();
        char type = 0;
        char name[900] = "";
        if (sscanf(nm.out.substr(at, end - at).c_str(), " %c %899s", &type, name) == 2 && is_soap_name(name))
            soap += std::string(name) + " ";
        at = end + 1;
    }
    EXPECT_EQ("", soap);

    const CommandResult alone = host("ours");
    EXPECT_EQ(0, alone.status) << alone.out;
    EXPECT_EQ("gsoap: (none)", line_of(alone.out, "gsoap: ")) << alone.out;
}

// What each library answers when loaded alone.
TEST(SharedLibrary, EachLibraryAlone)
{
    const CommandResult ours = host("ours");
    EXPECT_EQ(0, ours.status) << ours.out;
    EXPECT_EQ("ours: init=0 version=0 text=(none) offline=1 close=0", line_of(ours.out, "ours: "));

    const CommandResult neighbour = host("neighbour");
    EXPECT_EQ(0, neighbour.status) << neighbour.out;
    EXPECT_EQ("neighbour: write=0 xmlns_nb=1 read=0 tag=neighbour-tag text=neighbour-text number=42 "
              "fault_write=0 fault=2 reason=neighbour-fault",
              line_of(neighbour.out, "neighbour: "));
    EXPECT_NE(std::string::npos, line_of(neighbour.out, "gsoap: ").find("libgsoapssl++"));
}

class SharedLibraryBesideNeighbour : public ::testing::TestWithParam<const char *> {};

// Loaded together, in either order, each answers as it does alone: the
// neighbour's runtime finds the neighbour's namespace table, header and fault
// serializers, not ours.
TEST_P(SharedLibraryBesideNeighbour, BothAnswerAsAlone)
{
    const CommandResult ours = host("ours");
    const CommandResult neighbour = host("neighbour");
    ASSERT_EQ(0, ours.status) << ours.out;
    ASSERT_EQ(0, neighbour.status) << neighbour.out;

    const CommandResult both = host(GetParam());
    EXPECT_EQ(0, both.status) << both.out;
    EXPECT_EQ(line_of(ours.out, "ours: "), line_of(both.out, "ours: ")) << both.out;
    EXPECT_EQ(line_of(neighbour.out, "neighbour: "), line_of(both.out, "neighbour: ")) << both.out;
}

INSTANTIATE_TEST_SUITE_P(Order, SharedLibraryBesideNeighbour,
                         ::testing::Values("ours,neighbour", "neighbour,ours"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "ours,neighbour" ? "OursFirst"
                                                                                : "NeighbourFirst";
                         });

}  // namespace
