// kvr-cli commands of the connection status and of BOM, manufacturer and
// customer-part-number validation.
#include "cli_validation.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cli_common.h"
#include "hesk_lowlevel.h"
#include "kvr/kvr_wsa.h"

namespace {

using kvr_cli::with_library;

// Repeats the dash width times; width must not be negative, because the cast to size_t would turn
// it into an enormous length.
void rule(int width) { printf("%s\n", std::string((size_t)width, '-').c_str()); }

// Cuts src to size - 1 characters and always terminates it, so an overlong CSV column is shortened
// instead of overrunning the field. size has to be that of the destination array itself.
void put(char *dst, size_t size, const std::string &src) { snprintf(dst, size, "%s", src.c_str()); }

// Splits at every comma with no quoting, so a field cannot contain one. Carriage returns are
// dropped, which lets CRLF files through. The result has at least one field: "a, b ," gives "a",
// "b" and "".
std::vector<std::string> split_csv(const std::string &line)
{
    std::vector<std::string> fields;
    std::string field;
    for (char c : line) {
        if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else if (c != '\r') {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here; after a trailing comma this adds an
    // empty field.
    fields.push_back(field);
    for (std::string &f : fields) {
        const size_t b = f.find_first_not_of(" \t"), e = f.find_last_not_of(" \t");
        // A blank field has no first character to keep, and substr would throw on npos, so that
        // case is settled first. For " ab " b is 1 and e is 2, which keeps two characters.
        f = b == std::string::npos ? "" : f.substr(b, e - b + 1);
    }
    return fields;
}

// Reads "cpn,mpn,manufacturer,mcode,package,bodyX,bodyY,pitch,leadCount" lines;
// a first line starting with "cpn" and lines starting with '#' are skipped.
bool read_bom(const char *path, std::vector<kvr_part_data_t> &parts)
{
    std::ifstream in(path);
    if (!in) {
        fprintf(stderr, "cannot read %s\n", path);
        return false;
    }
    std::string line;
    // Skipped lines are counted too, so the number in the error message is the line's position in
    // the file.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.empty() || line[0] == '#' || (number == 1 && line.compare(0, 3, "cpn") == 0))
            continue;
        const std::vector<std::string> f = split_csv(line);
        if (f.size() < 3) {
            fprintf(stderr, "%s:%d: want cpn,mpn,manufacturer[,mcode,package,bodyX,bodyY,pitch,"
                            "leadCount]\n",
                    path, number);
            return false;
        }
        kvr_part_data_t p = {};
        // Columns missing at the end of a row read as empty text. The row "C1,M1,Acme" therefore
        // passes with empty mcode and package and with zero for the four numbers.
        auto field = [&](size_t i) { return i < f.size() ? f[i] : std::string(); };
        put(p.cpn, sizeof p.cpn, field(0));
        put(p.mpn, sizeof p.mpn, field(1));
        put(p.manufacturer, sizeof p.manufacturer, field(2));
        put(p.zrmMcode, sizeof p.zrmMcode, field(3));
        put(p.cadPackage, sizeof p.cadPackage, field(4));
        // atof and atoi report no errors: text that is not a number becomes 0, and "0.5mm" reads
        // as 0.5.
        p.bodyX = atof(field(5).c_str());
        p.bodyY = atof(field(6).c_str());
        p.pitch = atof(field(7).c_str());
        p.leadCount = atoi(field(8).c_str());
        parts.push_back(p);
    }
    return true;
}

// Joins the matches as "key=value; key=value", or gives "-" when there are none. The second loop
// bound keeps a count larger than the array from reading past its end.
std::string matches_text(const kvr_manuf_validation_t &v)
{
    std::string out;
    for (int m = 0; m < v.matchesNum && m < KVR_MAX_MATCHES; ++m)
        out += std::string(m ? "; " : "") + v.matches[m].key + "=" + v.matches[m].value;
    return out.empty() ? "-" : out;
}

// The connection status is fetched before any flag is read. Single-step support is the one flag
// whose query returns a status of its own, so it is asked before the table is built, and its
// failure ends the operation with no flags printed.
int op_status(int, char **)
{
    int connected = 0;
    char text[512] = "";
    // The length passed is one less than the buffer, which starts zeroed, so the last byte stays a
    // terminator as long as the library keeps to that length.
    int st = kvr__wsa_connection_status(&connected, text, (int)sizeof text - 1);
    if (st != 0) {
        printf("kvr__wsa_connection_status failed: %d\n", st);
        return st;
    }
    printf("%-18s %s\n", "connected", connected ? "yes" : "no");
    printf("%-18s %s\n", "status", text);
    unsigned char single_step = 0;
    st = kvr__wsa_single_step_validation_supported(&single_step);
    if (st != 0) {
        printf("kvr__wsa_single_step_validation_supported failed: %d\n", st);
        return st;
    }
    const struct {
        const char *name;
        unsigned char value;
    } flags[] = {
        {"zrm_offline", kvr__wsa_zrm_offline()},
        {"service_approved", kvr__wsa_service_approved()},
        {"gruvo_connection", kvr__wsa_gruvo_connection()},
        {"tenant_mode", kvr__wsa_tenant_mode()},
        {"tenant_login", kvr__wsa_tenant_login()},
        {"single_step", single_step},
    };
    for (const auto &f : flags) printf("%-18s %d\n", f.name, f.value);
    return 0;
}

int op_validate_bom(int argc, char **argv)
{
    if (argc != 1) {
        fprintf(stderr, "usage: kvr-cli validate-bom FILE\n");
        return 2;
    }
    std::vector<kvr_part_data_t> in;
    if (!read_bom(argv[0], in)) return 2;
    // The container only points into the vector's storage, so in must not grow or go away before
    // the validation call has returned.
    kvr_parts_container_t container = {in.data(), (int)in.size(), nullptr, nullptr, nullptr};
    // Provides one result slot per input part, and one slot even for an empty file. The printing
    // loop relies on resp.num staying within that number.
    std::vector<kvr_bom_part_t> out(in.size() > 0 ? in.size() : 1);
    kvr_bom_response_t resp = {out.data(), 0};
    const int st = kvr__wsa_bom_validation(&container, &resp);
    if (st != 0) {
        printf("kvr__wsa_bom_validation failed: %d\n", st);
        return st;
    }
    printf("%d of %d part(s) validated\n", resp.num, (int)in.size());
    if (resp.num == 0) return 0;
    printf("%3s  %-10s %-20s %-6s %-10s %5s  %-14s %s\n", "#", "cpn", "mpn", "mcode", "package",
           "match", "manufacturer", "matches");
    rule(100);
    for (int i = 0; i < resp.num; ++i) {
        const kvr_bom_part_t &p = out[(size_t)i];
        printf("%3d  %-10s %-20s %-6s %-10s %5d  %-14s %s\n", i + 1, p.partData.cpn, p.partData.mpn,
               p.partData.zrmMcode, p.partData.cadPackage, p.matchType,
               p.manufacturerValidation.type[0] ? p.manufacturerValidation.type : "-",
               matches_text(p.manufacturerValidation).c_str());
        // Alternatives go under their part, with the number and cpn columns left blank. As with
        // the matches, the count is capped by the array size.
        for (int k = 0; k < p.possiblePartsNum && k < KVR_MAX_POSSIBLE_PARTS; ++k) {
            const kvr_possible_part_t &c = p.possibleParts[k];
            printf("%3s  %-10s possible: %s %s %s (status %d, location %d, reason %d)%s\n", "", "",
                   c.zrmMcode, c.mpn, c.zrmPkg, c.status, c.location, c.reason,
                   c.recommended ? " recommended" : "");
        }
    }
    return 0;
}

// Builds one zeroed part record per name and sends them as one request. Unlike the BOM validation,
// where the caller supplies the result array, the array here comes back from the library and is
// released on both the success and the failure path.
int op_validate_manufacturers(int argc, char **argv)
{
    if (argc < 1) {
        fprintf(stderr, "usage: kvr-cli validate-manufacturers NAME...\n");
        return 2;
    }
    std::vector<kvr_part_data_t> in((size_t)argc);
    for (int i = 0; i < argc; ++i) {
        put(in[(size_t)i].manufacturer, sizeof in[(size_t)i].manufacturer, argv[i]);
        // the service validates parts: each name travels with a stand-in part number
        put(in[(size_t)i].mpn, sizeof in[(size_t)i].mpn, "DUMMY_MPN");
    }
    kvr_parts_container_t container = {in.data(), argc, nullptr, nullptr, nullptr};
    kvr_manuf_validation_response_t resp = {};
    const int st = kvr__wsa_manufacturer_validation(&container, &resp);
    if (st != 0) {
        printf("kvr__wsa_manufacturer_validation failed: %d\n", st);
        // resp starts zeroed, so after a failure this pointer is either still null or whatever the
        // library stored before it gave up.
        hesk__mem_free(resp.manuf_validations, 1, __FILE__, __LINE__);
        return st;
    }
    printf("%d validation(s)\n", resp.num);
    if (resp.num > 0) {
        printf("%3s  %-28s %-16s %s\n", "#", "manufacturer", "type", "matches");
        rule(80);
    }
    for (int i = 0; i < resp.num; ++i) {
        const kvr_manuf_validation_t &v = resp.manuf_validations[i];
        printf("%3d  %-28s %-16s %s\n", i + 1, v.manufacturer, v.type, matches_text(v).c_str());
    }
    hesk__mem_free(resp.manuf_validations, 1, __FILE__, __LINE__);
    return 0;
}

// The arguments go to the library unchanged, as an array of argc customer part numbers; an empty
// list is not refused here. The returned array is released only after the last row has been
// printed from it.
int op_parts_by_cpn(int argc, char **argv)
{
    kvr_cpn_response_t resp = {};
    const int st = kvr__wsa_get_parts_by_cpn(argv, argc, &resp);
    if (st != 0) {
        printf("kvr__wsa_get_parts_by_cpn failed: %d\n", st);
        hesk__mem_free(resp.parts, 1, __FILE__, __LINE__);
        return st;
    }
    printf("%d part(s)\n", resp.num);
    if (resp.num > 0) {
        printf("%3s  %-16s %-8s %s\n", "#", "cpn", "mcode", "mpn");
        rule(60);
    }
    for (int i = 0; i < resp.num; ++i)
        printf("%3d  %-16s %-8s %s\n", i + 1, resp.parts[i].cpn, resp.parts[i].zrmMcode,
               resp.parts[i].mpn);
    hesk__mem_free(resp.parts, 1, __FILE__, __LINE__);
    return 0;
}

int op_cpn_in_use(int, char **)
{
    int in_use = -1;
    const int st = kvr__wsa_get_parts_by_cpn_inuse(&in_use);
    if (st != 0) {
        printf("kvr__wsa_get_parts_by_cpn_inuse failed: %d\n", st);
        return st;
    }
    // Only 1 and 2 have a text of their own; every other value, 0 included, reads as "not in use",
    // with the raw number printed beside it.
    const char *meaning = in_use == 1   ? "in use"
                          : in_use == 2 ? "not asked (offline or no service version)"
                                        : "not in use";
    printf("customer part numbers: %d (%s)\n", in_use, meaning);
    return 0;
}

}  // namespace

// These wrappers have the signature of the command table in main.cpp, which points to them; the
// operations themselves stay private to the unnamed namespace and run through with_library.
int kvr_cli_status(int argc, char **argv) { return with_library(op_status, argc, argv); }
int kvr_cli_validate_bom(int argc, char **argv) { return with_library(op_validate_bom, argc, argv); }
int kvr_cli_validate_manufacturers(int argc, char **argv)
{
    return with_library(op_validate_manufacturers, argc, argv);
}
int kvr_cli_parts_by_cpn(int argc, char **argv) { return with_library(op_parts_by_cpn, argc, argv); }
int kvr_cli_cpn_in_use(int argc, char **argv) { return with_library(op_cpn_in_use, argc, argv); }
