// kvr-cli commands of the legacy part and package searches: the service's
// reply document as received, or the status with which the library refuses
// (296050 in direct mode, 296051 otherwise, while the SOAP road is not set up).
#include "cli_legacy.h"

#include <cstdio>
#include <cstring>

#include "cli_content.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace {

typedef int (*legacy_fn)(const kvr_filter_t *, int, char **);

int run(legacy_fn search, const char *name, int argc, char **argv)
{
    kvr_filter_t *filters = nullptr;
    const int n = kvr_cli_parse_filters(argc, argv, &filters);
    if (n < 0) {
        delete[] filters;
        return 2;
    }
    int st = kvr__wsa_init(nullptr);
    if (st != 0) {
        printf("kvr__wsa_init failed: %d\n", st);
        delete[] filters;
        return 1;
    }
    char *doc = nullptr;
    st = search(filters, n, &doc);
    delete[] filters;
    if (st != 0)
        printf("%s failed: %d\n", name, st);
    else
        printf("%s\n", doc ? doc : "(no reply document)");
    hesk__mem_free(doc, 1, __FILE__, __LINE__);
    kvr__wsa_close();
    return st == 0 ? 0 : 1;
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
