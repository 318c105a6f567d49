// kvr-cli commands of the legacy part and package searches: the service's
// reply document as received, or the status with which the library refuses
// (296050 in direct mode, 296051 otherwise, while the SOAP road is not set up).
#include "cli_legacy.h"

#include <cstdio>
#include <cstring>

#include "cli_common.h"
#include "cli_content.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace {

typedef int (*legacy_fn)(const kvr_filter_t *, int, char **);

legacy_fn g_search = nullptr;
const char *g_name = nullptr;

int op_search(int argc, char **argv)
{
    kvr_filter_t *filters = nullptr;
    const int n = kvr_cli_parse_filters(argc, argv, &filters);
    if (n < 0) {
        delete[] filters;
        return 2;
    }
    char *doc = nullptr;
    const int st = g_search(filters, n, &doc);
    delete[] filters;
    if (st != 0)
        printf("%s failed: %d\n", g_name, st);
    else
        printf("%s\n", doc ? doc : "(no reply document)");
    hesk__mem_free(doc, 1, __FILE__, __LINE__);
    return st;
}

int run(legacy_fn search, const char *name, int argc, char **argv)
{
    g_search = search;
    g_name = name;
    return kvr_cli::with_library(op_search, argc, argv);
}

}  // namespace

void kvr_cli_legacy_usage()
{
    fprintf(stderr,
            "  find-part-old FILTER...     legacy part search: the reply document, filters as above\n"
            "  find-package-old FILTER...  legacy package search, likewise\n");
}

int kvr_cli_legacy_command(const char *name, int argc, char **argv)
{
    if (strcmp(name, "find-part-old") == 0)
        return run(kvr__wsa_find_part_Old, "kvr__wsa_find_part_Old", argc, argv);
    if (strcmp(name, "find-package-old") == 0)
        return run(kvr__wsa_find_package_Old, "kvr__wsa_find_package_Old", argc, argv);
    return -1;
}
