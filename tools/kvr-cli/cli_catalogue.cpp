// kvr-cli: manufacturers, customers, manufacturer aliases and temporary parts.
#include "cli_catalogue.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

// Runs the kvr-cli commands for the catalogue. Each cmd_ function at the end hands its op_
// function to with_library, which initialises the library, runs the op and closes the library. An
// op checks its argument count, makes one kvr__wsa call, prints the result and frees what the call
// returned. Arguments are checked only after initialisation, and with_library turns any nonzero op
// result, including the 2 of a usage error, into process status 1.
const char kCatalogueUsage[] =
    "  manufacturers         the manufacturers list\n"
    "  customer-id NAME      the customer id of a customer name\n"
    "  aliases [CUSTOMER]    the manufacturer aliases of a customer (all without one)\n"
    "  alias-add|alias-update|alias-remove|alias-check CUSTOMER NAME=MCODE...\n"
    "                        aliases by name ('-' for no customer; MCODE may be left out\n"
    "                        for remove and check)\n"
    "  upload-aliases FILE   uploads the lines NAME=MCODE of FILE as aliases of no customer\n"
    "  temporary-by-part MCODE MPN MCODE_EXISTING MPN_EXISTING\n"
    "  temporary-by-package MCODE MPN PACKAGE\n";

namespace {

using kvr_cli::with_library;

// Hands st back unchanged, so an op can print the failure and leave in a single return statement.
int failed(const char *name, int st)
{
    printf("%s failed: %d\n", name, st);
    return st;
}

// Numbers rows from 1 and prints a null row as empty text. The rows stay the caller's to free.
void print_rows(char **rows, int n, const char *what)
{
    printf("%d %s\n", n, what);
    for (int i = 0; i < n; ++i) printf("%4d  %s\n", i + 1, rows[i] ? rows[i] : "");
}

int op_manufacturers(int, char **)
{
    char **rows = nullptr;
    int n = 0;
    int st = kvr__wsa_get_all_manufacturers(&rows, &n);
    if (st != 0) return failed("kvr__wsa_get_all_manufacturers", st);
    print_rows(rows, n, "manufacturer(s)");
    // Rows go first, because their pointers are read out of the array that is freed next.
    for (int i = 0; i < n; ++i) hesk__mem_free(rows[i], 1, __FILE__, __LINE__);
    hesk__mem_free(rows, 1, __FILE__, __LINE__);
    return 0;
}

int op_customer_id(int argc, char **argv)
{
    if (argc != 1) {
        fprintf(stderr, "usage: kvr-cli customer-id NAME\n");
        return 2;
    }
    char *id = nullptr;
    int st = kvr__wsa_get_customer_id(argv[0], &id);
    if (st != 0) return failed("kvr__wsa_get_customer_id", st);
    printf("customer id: %s\n", id ? id : "(none)");
    hesk__mem_free(id, 1, __FILE__, __LINE__);
    return 0;
}

// Only the exact argument "-" becomes null; "-x" is still a customer name. The result points into
// argv, so nothing has to be freed.
const char *customer_arg(const char *arg) { return strcmp(arg, "-") == 0 ? nullptr : arg; }

int op_aliases(int argc, char **argv)
{
    char **rows = nullptr;
    int n = 0;
    // "aliases" and "aliases -" make the same call, both with a null customer.
    int st = kvr__wsa_get_all_manufacturer_aliases(argc > 0 ? customer_arg(argv[0]) : nullptr, &rows, &n);
    if (st != 0) return failed("kvr__wsa_get_all_manufacturer_aliases", st);
    print_rows(rows, n, "alias(es)");
    hesk__str_list_text_free(rows, n);
    return 0;
}

// NAME=MCODE arguments as two parallel lists.
struct Pairs {
    // The strings own the text, and index i in both lists belongs to the same argument.
    std::vector<std::string> names, codes;
    // These point into the strings above, so an add after seal, or a copy of the struct, would
    // leave pointers to the wrong storage.
    std::vector<char *> name_ptrs, code_ptrs;
    // Splits at the first '=': "ACME=A=1" gives the name "ACME" and the code "A=1". Without '=',
    // substr(0, npos) takes the whole argument as the name and the code is empty.
    void add(const std::string &arg)
    {
        const size_t eq = arg.find('=');
        names.push_back(arg.substr(0, eq));
        codes.push_back(eq == std::string::npos ? std::string() : arg.substr(eq + 1));
    }
    // Call once, after the last add: a growing vector may move its strings, and a second call
    // would append every pointer again. An empty code still yields a pointer to its terminator, so
    // the library gets "" and not null.
    void seal()
    {
        for (size_t i = 0; i < names.size(); ++i) {
            name_ptrs.push_back(&names[i][0]);
            code_ptrs.push_back(&codes[i][0]);
        }
    }
};

enum AliasOp { kAdd, kUpdate, kRemove, kCheck };

// Needs the customer and at least one pair, so n is 1 or more at each call. The pairs live in this
// frame and outlast the library call that reads their pointers.
int alias_op(AliasOp op, int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: kvr-cli alias-add|alias-update|alias-remove|alias-check CUSTOMER NAME=MCODE...\n");
        return 2;
    }
    const char *customer = customer_arg(argv[0]);
    Pairs p;
    for (int i = 1; i < argc; ++i) p.add(argv[i]);
    p.seal();
    const int n = (int)p.names.size();
    int st = 0;
    switch (op) {
    case kAdd:
        st = kvr__wsa_add_manufacturer_aliases(customer, p.name_ptrs.data(), p.code_ptrs.data(), n);
        if (st != 0) return failed("kvr__wsa_add_manufacturer_aliases", st);
        printf("%d alias(es) added\n", n);
        break;
    case kUpdate:
        st = kvr__wsa_update_manufacturer_aliases(customer, p.name_ptrs.data(), p.code_ptrs.data(), n);
        if (st != 0) return failed("kvr__wsa_update_manufacturer_aliases", st);
        // Here n counts the names sent, not the aliases that changed; the call gives back only a
        // status.
        printf("update of %d name(s) sent\n", n);
        break;
    case kRemove:
        st = kvr__wsa_remove_manufacturer_aliases(customer, p.name_ptrs.data(), p.code_ptrs.data(), n);
        if (st != 0) return failed("kvr__wsa_remove_manufacturer_aliases", st);
        printf("removal of %d name(s) sent\n", n);
        break;
    case kCheck: {
        // One flag per name, in the order of the names. They start at 0, so a flag the call leaves
        // alone prints as "no".
        std::vector<unsigned char> exists((size_t)n, 0);
        st = kvr__wsa_check_manufacturer_aliases(customer, p.name_ptrs.data(), p.code_ptrs.data(), n,
                                                 exists.data());
        if (st != 0) return failed("kvr__wsa_check_manufacturer_aliases", st);
        for (int i = 0; i < n; ++i) printf("%s: %s\n", p.names[(size_t)i].c_str(), exists[(size_t)i] ? "yes" : "no");
        break;
    }
    }
    return 0;
}

// with_library takes a plain function pointer with no room for an AliasOp, so each operation needs
// its own wrapper.
int op_alias_add(int argc, char **argv) { return alias_op(kAdd, argc, argv); }
int op_alias_update(int argc, char **argv) { return alias_op(kUpdate, argc, argv); }
int op_alias_remove(int argc, char **argv) { return alias_op(kRemove, argc, argv); }
int op_alias_check(int argc, char **argv) { return alias_op(kCheck, argc, argv); }

int op_upload_aliases(int argc, char **argv)
{
    if (argc != 1) {
        fprintf(stderr, "usage: kvr-cli upload-aliases FILE\n");
        return 2;
    }
    std::ifstream in(argv[0]);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", argv[0]);
        return 2;
    }
    std::vector<kvr_part_data_t> parts;
    std::string line;
    while (std::getline(in, line)) {
        // A '#' marks a comment only in the first column.
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        kvr_part_data_t p = {};
        // The alias name travels in manufacturer and its code in zrmMcode. snprintf cuts text that
        // is too long for the field and still terminates it; the remaining fields stay zero from
        // the initialiser.
        snprintf(p.manufacturer, sizeof p.manufacturer, "%s", line.substr(0, eq).c_str());
        snprintf(p.zrmMcode, sizeof p.zrmMcode, "%s",
                 eq == std::string::npos ? "" : line.substr(eq + 1).c_str());
        parts.push_back(p);
    }
    // Borrows the vector's storage, so it is built after the last push_back, and parts must live
    // until the upload returns.
    kvr_parts_container_t data = {parts.data(), (int)parts.size(), nullptr, nullptr, nullptr};
    bool ok = false;
    // Two separate answers: st tells whether the call worked, ok whether the aliases were
    // accepted. A "no" is printed but still ends with status 0.
    int st = kvr__wsa_upload_local_aliases(&data, &ok);
    if (st != 0) return failed("kvr__wsa_upload_local_aliases", st);
    printf("%d alias(es) uploaded, accepted: %s\n", data.num, ok ? "yes" : "no");
    return 0;
}

// The first MCODE and MPN name the temporary part, the second pair the existing one. As with the
// upload, a refusal is only printed and does not change the status.
int op_temporary_by_part(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: kvr-cli temporary-by-part MCODE MPN MCODE_EXISTING MPN_EXISTING\n");
        return 2;
    }
    bool ok = false;
    int st = kvr__wsa_add_temporary_by_part(argv[0], argv[1], argv[2], argv[3], &ok);
    if (st != 0) return failed("kvr__wsa_add_temporary_by_part", st);
    printf("temporary part %s %s accepted: %s\n", argv[0], argv[1], ok ? "yes" : "no");
    return 0;
}

// Works like op_temporary_by_part, with a package name in place of the existing part.
int op_temporary_by_package(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: kvr-cli temporary-by-package MCODE MPN PACKAGE\n");
        return 2;
    }
    bool ok = false;
    int st = kvr__wsa_add_temporary_by_package(argv[0], argv[1], argv[2], &ok);
    if (st != 0) return failed("kvr__wsa_add_temporary_by_package", st);
    printf("temporary part %s %s accepted: %s\n", argv[0], argv[1], ok ? "yes" : "no");
    return 0;
}

}  // namespace

int cmd_manufacturers(int argc, char **argv) { return with_library(op_manufacturers, argc, argv); }
int cmd_customer_id(int argc, char **argv) { return with_library(op_customer_id, argc, argv); }
int cmd_aliases(int argc, char **argv) { return with_library(op_aliases, argc, argv); }
int cmd_alias_add(int argc, char **argv) { return with_library(op_alias_add, argc, argv); }
int cmd_alias_update(int argc, char **argv) { return with_library(op_alias_update, argc, argv); }
int cmd_alias_remove(int argc, char **argv) { return with_library(op_alias_remove, argc, argv); }
int cmd_alias_check(int argc, char **argv) { return with_library(op_alias_check, argc, argv); }
int cmd_upload_aliases(int argc, char **argv) { return with_library(op_upload_aliases, argc, argv); }
int cmd_temporary_by_part(int argc, char **argv) { return with_library(op_temporary_by_part, argc, argv); }
int cmd_temporary_by_package(int argc, char **argv)
{
    return with_library(op_temporary_by_package, argc, argv);
}
