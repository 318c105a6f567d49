// A host process that loads libKvrWebService.so and the neighbour library (a
// second library with SOAP bindings on the shared gSOAP runtime) in the order
// given and calls each; prints one line per library and which gSOAP shared
// libraries the process has mapped.
//
//   kvr_neighbour_host ORDER KVR_LIBRARY NEIGHBOUR_LIBRARY
//
// ORDER: "ours", "neighbour", "ours,neighbour" or "neighbour,ours".
// Exit status: 0 when every library loaded and answered as expected.
#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kvr/kvr_wsa.h"

namespace {

void *open_library(const char *path)
{
    void *h = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) printf("load: %s\n", dlerror());
    return h;
}

template <typename F> F symbol(void *h, const char *name)
{
    F f = reinterpret_cast<F>(dlsym(h, name));
    if (f == nullptr) printf("symbol %s: %s\n", name, dlerror());
    return f;
}

// The host interface offline: init, version, close.
bool call_ours(void *h)
{
    auto init = symbol<decltype(&kvr__wsa_init)>(h, "kvr__wsa_init");
    auto version = symbol<decltype(&kvr__wsa_get_version)>(h, "kvr__wsa_get_version");
    auto offline = symbol<decltype(&kvr__wsa_zrm_offline)>(h, "kvr__wsa_zrm_offline");
    auto close = symbol<decltype(&kvr__wsa_close)>(h, "kvr__wsa_close");
    if (!init || !version || !offline || !close) return false;
    const int init_st = init(nullptr);
    char *text = nullptr;
    const int version_st = version(&text);
    const int offline_flag = offline();
    const int close_st = close();
    printf("ours: init=%d version=%d text=%s offline=%d close=%d\n", init_st, version_st,
           text ? text : "(none)", offline_flag, close_st);
    return init_st == 0 && close_st == 0;
}

bool call_neighbour(void *h)
{
    using round_trip_fn = int (*)(char *, size_t);
    auto round_trip = symbol<round_trip_fn>(h, "kvr_neighbour_round_trip");
    if (!round_trip) return false;
    char line[512] = "";
    const int st = round_trip(line, sizeof line);
    printf("neighbour: %s\n", line);
    return st == 0;
}

int note_gsoap(struct dl_phdr_info *info, size_t, void *data)
{
    const char *slash = info->dlpi_name ? strrchr(info->dlpi_name, '/') : nullptr;
    const char *name = slash ? slash + 1 : info->dlpi_name;
    if (name && strncmp(name, "libgsoap", 8) == 0) {
        std::string &found = *static_cast<std::string *>(data);
        found += found.empty() ? "" : " ";
        found += name;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: %s ours|neighbour|ours,neighbour|neighbour,ours KVR_LIBRARY NEIGHBOUR_LIBRARY\n",
                argv[0]);
        return 2;
    }
    // offline: the host interface makes no connection
    setenv("ZRM_SERVICE_HOST", "NO_HOST", 1);
    setenv("HESK_LOG_FILE", "/dev/null", 0);
    const std::string order = argv[1];
    std::vector<std::string> names;
    for (size_t at = 0; at <= order.size();) {
        size_t comma = order.find(',', at);
        if (comma == std::string::npos) comma = order.size();
        names.push_back(order.substr(at, comma - at));
        at = comma + 1;
        if (names.back() != "ours" && names.back() != "neighbour") {
            fprintf(stderr, "unknown library: %s\n", names.back().c_str());
            return 2;
        }
    }
    // every library is loaded before any is called
    std::vector<void *> handles;
    for (const std::string &which : names) {
        handles.push_back(open_library(which == "ours" ? argv[2] : argv[3]));
        if (handles.back() == nullptr) return 1;
    }
    bool ok = true;
    for (size_t i = 0; i < names.size(); ++i)
        ok = (names[i] == "ours" ? call_ours(handles[i]) : call_neighbour(handles[i])) && ok;
    std::string gsoap;
    dl_iterate_phdr(note_gsoap, &gsoap);
    printf("gsoap: %s\n", gsoap.empty() ? "(none)" : gsoap.c_str());
    fflush(stdout);
    return ok ? 0 : 1;
}
