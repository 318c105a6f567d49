// kvr-cli commands of content creation, part status, metadata, geometry,
// packages by name, extended part search and new GUIDs.
#include "cli_content.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli_common.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace {

using kvr_cli::with_library;

// Runs the kvr-cli commands for content, metadata, geometry and part search.
// kvr_cli_content_command looks the name up in kCommands and runs the matching op_ function,
// inside with_library where the row asks for it. An op builds its request on local vectors, which
// must outlive the library call because the request only points into them. Text results mostly end
// in print_text, which prints and releases them, so an op must not touch the text afterwards.
void release(void *p) { hesk__mem_free(p, 1, __FILE__, __LINE__); }

// Prints a text result as received, then releases it.
int print_text(const char *name, int st, char *text)
{
    // The text is released on failure too, which lets callers return straight from here with no
    // cleanup of their own.
    if (st != 0) {
        printf("%s failed: %d\n", name, st);
        release(text);
        return st;
    }
    // A null text with status 0 counts as success, and the command still returns 0.
    if (text == nullptr)
        printf("(none: offline)\n");
    else
        printf("%s\n", text);
    release(text);
    return 0;
}

// MCODE:MPN arguments as part keys (the caller's vector).
bool parse_keys(int argc, char **argv, std::vector<kvr_part_key_t> &keys)
{
    // Sizes the list and clears old content. With no arguments the list is empty and the parse
    // succeeds.
    keys.assign((size_t)argc, kvr_part_key_t());
    for (int i = 0; i < argc; ++i) {
        // The first colon splits, so "AB:C:1" gives the mcode "AB" and the mpn "C:1".
        const char *colon = strchr(argv[i], ':');
        if (colon == nullptr) {
            fprintf(stderr, "bad part key (MCODE:MPN): %s\n", argv[i]);
            // Keys before the bad one are already filled in, so callers drop the whole list on
            // false.
            return false;
        }
        // The precision stops the copy at the colon: for "AB:X1" it is 2. Text longer than the
        // field is cut and terminated.
        snprintf(keys[i].mcode, sizeof keys[i].mcode, "%.*s", (int)(colon - argv[i]), argv[i]);
        snprintf(keys[i].mpn, sizeof keys[i].mpn, "%s", colon + 1);
    }
    return true;
}

int op_guid(int argc, char **argv)
{
    // atoi yields 0 for text that is no number; the loop then prints nothing and the command
    // succeeds.
    const int n = argc > 0 ? atoi(argv[0]) : 1;
    for (int i = 0; i < n; ++i) {
        char *guid = nullptr;
        const int st = kvr__wsa_get_new_guid(&guid);
        if (st != 0) {
            printf("kvr__wsa_get_new_guid failed: %d\n", st);
            // GUIDs printed before the failure remain in the output.
            return st;
        }
        printf("%s\n", guid);
        release(guid);
    }
    return 0;
}

int op_credentials(int, char **)
{
    // Separate from the status: a user who is not registered gets "no" and status 0.
    bool ok = false;
    const int st = kvr__wsa_check_credentials(&ok);
    if (st != 0) {
        printf("kvr__wsa_check_credentials failed: %d\n", st);
        return st;
    }
    printf("registered for content creation: %s\n", ok ? "yes" : "no");
    return 0;
}

// MPN:MANUFACTURER arguments.
int op_content_creation(int argc, char **argv)
{
    // Holds at least one element, so data() points at a real part even without arguments;
    // container.num still says 0.
    std::vector<kvr_part_data_t> parts((size_t)(argc > 0 ? argc : 1), kvr_part_data_t());
    for (int i = 0; i < argc; ++i) {
        const char *colon = strchr(argv[i], ':');
        // The order is the reverse of parse_keys, with the MPN first. Without a colon the whole
        // argument is the MPN and the manufacturer stays empty.
        snprintf(parts[i].mpn, sizeof parts[i].mpn, "%.*s",
                 colon ? (int)(colon - argv[i]) : (int)strlen(argv[i]), argv[i]);
        snprintf(parts[i].manufacturer, sizeof parts[i].manufacturer, "%s", colon ? colon + 1 : "");
    }
    kvr_parts_container_t container = {};
    container.parts = parts.data();
    container.num = argc;
    kvr_string_response_t answer = {};
    const int st = kvr__wsa_content_creation(&container, &answer);
    return print_text("kvr__wsa_content_creation", st, answer.str);
}

int op_credit_status(int, char **)
{
    char *url = nullptr;
    const int st = kvr__wsa_content_creation_credit_status(&url);
    return print_text("kvr__wsa_content_creation_credit_status", st, url);
}

int op_part_status(int argc, char **argv)
{
    std::vector<kvr_part_key_t> keys;
    // A malformed key ends the command before any request is sent.
    if (!parse_keys(argc, argv, keys)) return 2;
    kvr_zrm_rqst_t rqst = {};
    rqst.parts_keys.keys = keys.data();
    rqst.parts_keys.num = argc;
    kvr_search_response_t resp = {};
    const int st = kvr__wsa_check_part_status(&rqst, &resp);
    if (st != 0) {
        printf("kvr__wsa_check_part_status failed: %d\n", st);
        // resp starts zeroed, so part_keys is null here unless the call set it.
        release(resp.part_keys);
        return st;
    }
    printf("%d part(s)\n", resp.num);
    if (resp.num > 0) {
        printf("%4s  %-16s %-32s %6s  %s\n", "#", "mcode", "mpn", "id", "location");
        printf("%s\n", std::string(72, '-').c_str());
    }
    for (int i = 0; i < resp.num; ++i)
        printf("%4d  %-16s %-32s %6d  %s\n", i + 1, resp.part_keys[i].mcode, resp.part_keys[i].mpn,
               resp.part_keys[i].location_id, resp.part_keys[i].zrm_location);
    // Released only after the table, whose rows are read from it.
    release(resp.part_keys);
    return 0;
}

int op_part_metadata(int, char **)
{
    char *text = nullptr;
    const int st = kvr__wsa_get_part_metadata(&text);
    return print_text("kvr__wsa_get_part_metadata", st, text);
}

int op_package_metadata(int, char **)
{
    char *text = nullptr;
    const int st = kvr__wsa_get_package_metadata(&text);
    return print_text("kvr__wsa_get_package_metadata", st, text);
}

// [--quilm] MCODE:MPN...
int op_parts_geometry(int argc, char **argv)
{
    kvr_zrm_rqst_t rqst = {};
    // The option counts only as the first argument. Stepping argc and argv past it leaves
    // parse_keys nothing but keys; without it location_kind stays 0.
    if (argc > 0 && strcmp(argv[0], "--quilm") == 0) {
        rqst.location_kind = 1;
        --argc;
        ++argv;
    }
    std::vector<kvr_part_key_t> keys;
    if (!parse_keys(argc, argv, keys)) return 2;
    rqst.parts_keys.keys = keys.data();
    rqst.parts_keys.num = argc;
    char *text = nullptr;
    const int st = kvr__wsa_get_parts_geometry(&rqst, &text);
    return print_text("kvr__wsa_get_parts_geometry", st, text);
}

int op_package_by_name(int argc, char **argv)
{
    if (argc < 1) {
        fprintf(stderr, "package-by-name NAME[,NAME...]\n");
        return 2;
    }
    char *text = nullptr;
    // The comma-separated names go on as one string; nothing is split here.
    const int st = kvr__wsa_get_package_by_name(argv[0], &text);
    return print_text("kvr__wsa_get_package_by_name", st, text);
}

int op_pkg_geometry(int argc, char **argv)
{
    char *text = nullptr;
    // C++ does not convert char ** to const char ** implicitly, hence the cast. The arguments
    // serve directly as the name array, with argc as its length.
    const int st = kvr__wsa_get_pkg_geometry((const char **)argv, argc, &text);
    return print_text("kvr__wsa_get_pkg_geometry", st, text);
}

// MCODE MPN MAX [FILTER...]
int run_extended(int argc, char **argv, bool constrained)
{
    if (argc < 3) {
        fprintf(stderr, "%s MCODE MPN MAX%s\n", constrained ? "extend-search-constrains" : "extend-search",
                constrained ? " FILTER..." : "");
        return 2;
    }
    const int max = atoi(argv[2]);
    char *text = nullptr;
    if (!constrained) {
        const int st = kvr__wsa_extend_search_part(argv[0], argv[1], max, &text);
        return print_text("kvr__wsa_extend_search_part", st, text);
    }
    kvr_filter_t *filters = nullptr;
    // Filters begin after the three fixed arguments. A negative count skips the search and leaves
    // st at 2.
    const int n = kvr_cli_parse_filters(argc - 3, argv + 3, &filters);
    int st = 2;
    if (n >= 0) {
        st = kvr__wsa_extend_search_part_constrains(argv[0], argv[1], max, filters, n, &text);
        st = print_text("kvr__wsa_extend_search_part_constrains", st, text);
    }
    // Reached with or without a search; delete[] does nothing on a null pointer.
    delete[] filters;
    return st;
}

int op_extend_search(int argc, char **argv) { return run_extended(argc, argv, false); }
int op_extend_search_constrains(int argc, char **argv) { return run_extended(argc, argv, true); }

// One row of the dispatch table: the word typed by the user, the function behind it and whether it
// needs the library opened.
struct Command {
    const char *name;
    int (*run)(int, char **);
    bool init;  // between initialisation and release of the library
};

// The first matching name wins, so names must be unique. Only guid runs without initialisation. A
// new command needs a row here and its own line in kvr_cli_content_usage, as the text is not built
// from the table.
const Command kCommands[] = {
    {"guid", op_guid, false},
    {"credentials", op_credentials, true},
    {"content-creation", op_content_creation, true},
    {"credit-status", op_credit_status, true},
    {"part-status", op_part_status, true},
    {"part-metadata", op_part_metadata, true},
    {"package-metadata", op_package_metadata, true},
    {"parts-geometry", op_parts_geometry, true},
    {"package-by-name", op_package_by_name, true},
    {"pkg-geometry", op_pkg_geometry, true},
    {"extend-search", op_extend_search, true},
    {"extend-search-constrains", op_extend_search_constrains, true},
};

}  // namespace

void kvr_cli_content_usage()
{
    fprintf(stderr,
            "  guid [N]              N new GUIDs (default 1)\n"
            "  credentials           whether the user is registered for content creation\n"
            "  content-creation MPN:MANUFACTURER...  content-creation request; its answer\n"
            "  credit-status         the link to the credit status of content creation\n"
            "  part-status MCODE:MPN...  status of the parts, as a table\n"
            "  part-metadata | package-metadata  the service's metadata text\n"
            "  parts-geometry [--quilm] MCODE:MPN...  geometry of the parts\n"
            "  package-by-name NAME[,NAME...]  data of the named packages\n"
            "  pkg-geometry NAME...  the same for separate names\n"
            "  extend-search MCODE MPN MAX  extended part search\n"
            "  extend-search-constrains MCODE MPN MAX FILTER...  the same with filters\n");
}

// Returns 0 or 1 once a command has run and -1 for an unknown name, so the caller can tell the two
// apart. argv starts at the command's first argument, not at its name.
int kvr_cli_content_command(const char *name, int argc, char **argv)
{
    for (const Command &c : kCommands) {
        if (strcmp(name, c.name) != 0) continue;
        // Reduces the result to 0 or 1 just as with_library does, so both paths report alike.
        if (!c.init) return c.run(argc, argv) == 0 ? 0 : 1;
        return with_library(c.run, argc, argv);
    }
    return -1;
}
