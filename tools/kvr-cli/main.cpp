// kvr-cli: a small host program that loads KvrWebService and runs one
// operation per command.
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cli_content.h"
#include "cli_legacy.h"
#include "cli_validation.h"
#include "cli_catalogue.h"
#include "cli_common.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace {

using kvr_cli::with_library;

// Writes to stderr and returns 2, so that main can use the call directly as its exit status, both
// for a missing command and for an unknown one.
int usage()
{
    fprintf(stderr,
            "usage: kvr-cli COMMAND [ARGS]\n"
            "  state                 initialise from the environment, print the settled state, close\n"
            "  version               the service's version text\n"
            "  version-info          the version information text the host shows\n"
            "  find-part FILTER...   part search; FILTER is CATEGORY:NAME:PREDICATE:VALUE[:VALUE2]\n"
            "  find-package FILTER...  package search, filters as above\n"
            "  status                the connection status after the first connection, and the flags\n"
            "  validate-bom FILE     BOM validation of a CSV file: cpn,mpn,manufacturer,mcode,package,\n"
            "                        bodyX,bodyY,pitch,leadCount (the last six may be left out)\n"
            "  validate-manufacturers NAME...  manufacturer validation of the names\n"
            "  parts-by-cpn CPN...   the parts of customer part numbers\n"
            "  cpn-in-use            whether customer part numbers are in use\n");
    kvr_cli_content_usage();
    kvr_cli_legacy_usage();
    // The catalogue usage text fills the leading %s, which puts its command lines before the
    // explanation of the filter words.
    fprintf(stderr,
            "%s"
            "CATEGORY: Part Package Manufacturer Geometry 'Body Layer' 'Pins Layer' Codes Information\n"
            "          'Creation Data' (or 0-8); PREDICATE: equal notEqual greaterThan lessThan\n"
            "          greaterThanEqual lessThanEqual between like in inCaseInsensitive (or 0-9)\n",
            kCatalogueUsage);
    return 2;
}

// The position of a word is the category number stored in the filter, for example 3 for
// "Geometry". The order must therefore stay as it is, and the count of 9 passed by parse_filter
// must match the table.
const char *const kCategories[] = {"Part",        "Package",     "Manufacturer",
                                   "Geometry",    "Body Layer",  "Pins Layer",
                                   "Codes",       "Information", "Creation Data"};
// Positions are the predicate numbers in the same way: "between" is 6 and "inCaseInsensitive" is
// 9. parse_filter passes the count of 10.
const char *const kPredicates[] = {"equal",          "notEqual",      "greaterThan", "lessThan",
                                   "greaterThanEqual", "lessThanEqual", "between",   "like",
                                   "in",             "inCaseInsensitive"};

// A table word or its number; -1 when neither.
int word_index(const std::string &word, const char *const *table, int count)
{
    // Words are compared exactly, including case, before the text is tried as a number.
    for (int i = 0; i < count; ++i)
        if (word == table[i]) return i;
    char *end = nullptr;
    long n = strtol(word.c_str(), &end, 10);
    // The whole word must be a number: "3" gives 3, while "3x" gives -1. An empty word needs its
    // own test, since strtol stops at once on the terminator and would otherwise yield 0, the
    // first table entry.
    return (!word.empty() && *end == '\0') ? (int)n : -1;
}

// Cuts overlong text to fit and always terminates it, so a long filter value is shortened rather
// than rejected.
void copy_field(char *dst, size_t size, const std::string &src)
{
    snprintf(dst, size, "%s", src.c_str());
}

// Parses CATEGORY:NAME:PREDICATE:VALUE[:VALUE2].
bool parse_filter(const char *arg, kvr_filter_t *f)
{
    // Splits at the first four colons at most, so VALUE2 takes the rest of the argument with any
    // further colons. A colon inside VALUE is not possible, as it starts VALUE2.
    std::string parts[5];
    int n = 0;
    for (const char *p = arg; n < 5; ++n) {
        const char *colon = n < 4 ? strchr(p, ':') : nullptr;
        parts[n] = colon ? std::string(p, colon) : std::string(p);
        if (!colon) {
            // The break skips the loop's own increment, so n is raised here to stay the number of
            // fields found: 4 without VALUE2, 5 with it.
            ++n;
            break;
        }
        p = colon + 1;
    }
    if (n < 4) return false;
    memset(f, 0, sizeof *f);
    f->category = word_index(parts[0], kCategories, 9);
    copy_field(f->name, sizeof f->name, parts[1]);
    f->predicate = word_index(parts[2], kPredicates, 10);
    copy_field(f->val1, sizeof f->val1, parts[3]);
    copy_field(f->val2, sizeof f->val2, parts[4]);
    f->val_num = n == 5 ? 2 : 1;
    // An unknown category or predicate was stored as -1 and is refused only here, so *f is already
    // filled when the result is false.
    return f->category >= 0 && f->predicate >= 0;
}

// The array is allocated before any parsing and is left in *filters when -1 is returned, so the
// caller must delete[] it in both cases. With no arguments the result is 0 and the array still
// holds one zeroed record.
int parse_filters(int argc, char **argv, kvr_filter_t **filters)
{
    *filters = new kvr_filter_t[argc > 0 ? argc : 1]();
    for (int i = 0; i < argc; ++i) {
        if (!parse_filter(argv[i], &(*filters)[i])) {
            fprintf(stderr, "bad filter: %s\n", argv[i]);
            return -1;
        }
    }
    return argc;
}

void print_rule(int width) { printf("%s\n", std::string((size_t)width, '-').c_str()); }

// The port of a service URL "scheme://host:port/path".
int url_port(const char *url)
{
    const char *scheme = strstr(url, "://");
    const char *path = strstr(scheme ? scheme + 3 : url, "/");
    if (path == nullptr) return 0;
    const char *colon = path;
    while (colon > url && *colon != ':') --colon;
    return *colon == ':' ? atoi(colon + 1) : 0;
}

// Offline counts as classic only when neither tenant mode nor the gruvo connection is set. Tenant
// mode is tested before the direct connection and so wins when both are set.
const char *mode_name()
{
    if (kvr__wsa_zrm_offline() && !kvr__wsa_tenant_mode() && !kvr__wsa_gruvo_connection())
        return "offline (classic)";
    if (kvr__wsa_tenant_mode()) return kvr__wsa_zrm_offline() ? "tenant (offline)" : "tenant";
    if (kvr__wsa_gruvo_connection()) return kvr__wsa_zrm_offline() ? "direct (offline)" : "direct";
    return "classic";
}

// The mode is printed before connecting, so it appears even when the connection fails. The
// descriptor is requested only after a successful connect, and either failure ends the output with
// the library's status.
int print_state()
{
    printf("%-18s %s\n", "mode", mode_name());
    char host[KVR_HOST_NAME_SIZE] = "";
    int st = kvr__wsa_connect(host);
    if (st != 0) {
        printf("kvr__wsa_connect failed: %d\n", st);
        return st;
    }
    printf("%-18s %s\n", "host", host);
    static kvr_connection_descriptor_t cd;
    // The descriptor is static and would keep values from an earlier call, so it is cleared each
    // time.
    memset(&cd, 0, sizeof cd);
    st = kvr__wsa_get_connection_descriptor(&cd);
    if (st != 0) {
        printf("kvr__wsa_get_connection_descriptor failed: %d\n", st);
        return st;
    }
    // Offline with the host name "NO_HOST" there is no address to take a port from, so both values
    // print as "-". The version URL further down is left out for that host name whether or not the
    // offline flag is set.
    if (kvr__wsa_zrm_offline() && strcmp(host, "NO_HOST") == 0) {
        printf("%-18s %s\n", "port", "-");
        printf("%-18s %s\n", "timeout", "-");
    } else {
        printf("%-18s %d\n", "port", url_port(cd.version_url));
        printf("%-18s %d ms\n", "timeout", cd.timeout);
    }
    // An empty proxy URL means no proxy. Of the proxy user only its presence is shown, not the
    // name.
    if (cd.proxy_url[0] != '\0')
        printf("%-18s %s:%d%s\n", "proxy", cd.proxy_url, cd.proxy_port,
               cd.proxy_user[0] ? " (with user)" : "");
    else
        printf("%-18s %s\n", "proxy", "none");
    if (strcmp(host, "NO_HOST") != 0) printf("%-18s %s\n", "version url", cd.version_url);
    const struct {
        const char *name;
        unsigned char value;
    } flags[] = {
        {"zrm_offline", kvr__wsa_zrm_offline()},
        {"gruvo_connection", kvr__wsa_gruvo_connection()},
        {"tenant_mode", kvr__wsa_tenant_mode()},
        {"tenant_login", kvr__wsa_tenant_login()},
        {"service_approved", kvr__wsa_service_approved()},
        {"soap_protocol", kvr__wsa_soap_protocol()},
        {"linux_os", kvr__wsa_linux_os()},
    };
    for (const auto &f : flags) printf("%-18s %d\n", f.name, f.value);
    return 0;
}

int cmd_state(int argc, char **argv)
{
    // The lambda gives print_state, which takes no arguments, the signature of an operation.
    return with_library([](int, char **) { return print_state(); }, argc, argv);
}

int op_version(int, char **)
{
    char *version = nullptr;
    int st = kvr__wsa_get_version(&version);
    if (st != 0) {
        printf("kvr__wsa_get_version failed: %d\n", st);
        return st;
    }
    // A null version after a successful call is a valid result and prints as the offline text.
    printf("service version: %s\n", version ? version : "(none: offline)");
    hesk__mem_free(version, 1, __FILE__, __LINE__);
    printf("old service (below 5.1.0): %s\n", kvr__wsa_use_old_zrm_service() ? "yes" : "no");
    return 0;
}

int op_version_info(int, char **)
{
    // The call takes no length, so the buffer must have the size the library defines for it.
    // Static storage starts zeroed, so the text reads as empty if nothing is written.
    static char info[KVR_VERSION_INFO_SIZE];
    int st = kvr__wsa_get_zrm_version_info(info);
    if (st != 0) {
        printf("kvr__wsa_get_zrm_version_info failed: %d\n", st);
        return st;
    }
    printf("version information: %s\n", info[0] ? info : "(none: offline)");
    return 0;
}

// The part and package searches share this signature, which lets run_search serve both; its
// packages argument must match the function passed, as it decides which result arrays are read.
typedef int (*search_fn)(const kvr_filter_t *, int, kvr_search_response_t *);

// Runs a search with the filters of the command line; prints and releases its result.
int run_search(int argc, char **argv, search_fn search, const char *name, bool packages)
{
    kvr_filter_t *filters = nullptr;
    int n = parse_filters(argc, argv, &filters);
    kvr_search_response_t resp = {};
    // A bad filter skips the search and gives status 2; parse_filters has already printed the
    // message.
    int st = n < 0 ? 2 : search(filters, n, &resp);
    // The filters are needed only during the search, so they are released here before any return,
    // including the one for a bad filter.
    delete[] filters;
    if (n < 0) return st;
    if (st != 0) {
        printf("%s failed: %d\n", name, st);
        return st;
    }
    printf("%d %s(s)\n", resp.num, packages ? "package" : "part");
    if (resp.num > 0 && packages) {
        printf("%4s  %-28s %-34s\n", "#", "name", "guid");
        print_rule(68);
        for (int i = 0; i < resp.num; ++i)
            printf("%4d  %-28s %-34s\n", i + 1, resp.pkg_names[i] ? resp.pkg_names[i] : "",
                   resp.pkg_guids[i] ? resp.pkg_guids[i] : "");
    } else if (resp.num > 0) {
        printf("%4s  %-24s %-32s\n", "#", "mcode", "mpn");
        print_rule(62);
        for (int i = 0; i < resp.num; ++i)
            printf("%4d  %-24s %-32s\n", i + 1, resp.part_keys[i].mcode, resp.part_keys[i].mpn);
    }
    // Each package name and GUID is a block of its own and must be released before the arrays that
    // hold the pointers. For a part search the loop does not run, since the rows are in part_keys
    // instead.
    for (int i = 0; packages && i < resp.num; ++i) {
        hesk__mem_free(resp.pkg_names[i], 1, __FILE__, __LINE__);
        hesk__mem_free(resp.pkg_guids[i], 1, __FILE__, __LINE__);
    }
    hesk__mem_free(resp.pkg_names, 1, __FILE__, __LINE__);
    hesk__mem_free(resp.pkg_guids, 1, __FILE__, __LINE__);
    hesk__mem_free(resp.part_keys, 1, __FILE__, __LINE__);
    return 0;
}

int op_find_part(int argc, char **argv)
{
    return run_search(argc, argv, kvr__wsa_find_part, "kvr__wsa_find_part", false);
}

int op_find_package(int argc, char **argv)
{
    return run_search(argc, argv, kvr__wsa_find_package, "kvr__wsa_find_package", true);
}

int cmd_version(int argc, char **argv) { return with_library(op_version, argc, argv); }
int cmd_version_info(int argc, char **argv) { return with_library(op_version_info, argc, argv); }
int cmd_find_part(int argc, char **argv) { return with_library(op_find_part, argc, argv); }
int cmd_find_package(int argc, char **argv) { return with_library(op_find_package, argc, argv); }

struct Command {
    const char *name;
    int (*run)(int argc, char **argv);
};

// main compares the names in order and exactly. A new command needs a row here and a line in the
// usage text; the content and legacy commands are not listed, as main asks their own dispatchers
// afterwards.
const Command kCommands[] = {
    {"state", cmd_state},
    {"version", cmd_version},
    {"version-info", cmd_version_info},
    {"find-part", cmd_find_part},
    {"find-package", cmd_find_package},
    {"status", kvr_cli_status},
    {"validate-bom", kvr_cli_validate_bom},
    {"validate-manufacturers", kvr_cli_validate_manufacturers},
    {"parts-by-cpn", kvr_cli_parts_by_cpn},
    {"cpn-in-use", kvr_cli_cpn_in_use},
    {"manufacturers", cmd_manufacturers},
    {"customer-id", cmd_customer_id},
    {"aliases", cmd_aliases},
    {"alias-add", cmd_alias_add},
    {"alias-update", cmd_alias_update},
    {"alias-remove", cmd_alias_remove},
    {"alias-check", cmd_alias_check},
    {"upload-aliases", cmd_upload_aliases},
    {"temporary-by-part", cmd_temporary_by_part},
    {"temporary-by-package", cmd_temporary_by_package},
};

}  // namespace

// Makes the parser in the unnamed namespace available to the other command files, such as
// cli_legacy.cpp, so that all of them accept the same filter syntax.
int kvr_cli_parse_filters(int argc, char **argv, kvr_filter_t **filters)
{
    return parse_filters(argc, argv, filters);
}

// With KVR_CLI_PEAK_FILE set, the peak resident size of this program
// (VmHWM, in KiB) is written to that file at its exit: the tests' memory
// bounds read it, since a forked child's rusage also counts its parent's.
static void write_peak()
{
    const char *path = getenv("KVR_CLI_PEAK_FILE");
    if (path == nullptr || path[0] == '\0') return;
    FILE *status = fopen("/proc/self/status", "r");
    if (status == nullptr) return;
    char line[256];
    // Stays -1, and is written as such, when no line of the status file matches.
    long kb = -1;
    // The blank in the format matches any run of spaces or tabs before the number. Reading stops
    // at the first match.
    while (fgets(line, sizeof line, status) != nullptr)
        if (sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
    fclose(status);
    FILE *out = fopen(path, "w");
    if (out == nullptr) return;
    fprintf(out, "%ld\n", kb);
    fclose(out);
}

int main(int argc, char **argv)
{
    // Registered before anything can return, so that the peak is written for usage errors too. The
    // handler runs after main has returned and app has been destroyed.
    atexit(write_peak);
    // Qt takes argc by reference and may remove options of its own, so the arguments are examined
    // only after this line.
    QCoreApplication app(argc, argv);
    if (argc < 2) return usage();
    for (const Command &c : kCommands)
        if (strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
    // A negative result means the name is unknown to that group, and the next one is tried. A
    // command's own status must therefore be zero or more to count as handled.
    int st = kvr_cli_content_command(argv[1], argc - 2, argv + 2);
    if (st >= 0) return st;
    st = kvr_cli_legacy_command(argv[1], argc - 2, argv + 2);
    if (st >= 0) return st;
    return usage();
}
