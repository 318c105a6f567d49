// The JSON catalogue that zrm-emulator and kvr-soap-peer answer from: its
// records, filter documents and the part and manufacturer-validation objects
// both tools reply with.
#ifndef ZRM_EMU_CATALOGUE_H
#define ZRM_EMU_CATALOGUE_H

#include <boost/property_tree/ptree.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace emu_catalogue {

using Record = std::map<std::string, std::string>;

struct Catalogue {
    std::vector<Record> parts, packages, customers;
    std::vector<std::string> manufacturers, aliases;
    std::map<std::string, std::string> texts;
};

// Reads "parts", "packages", "customers", "manufacturers", "aliases" and "texts"
// of a catalogue file; throws boost::property_tree::ptree_error on a file it
// cannot read.
void load(const std::string &path, Catalogue &cat);

// A text of "texts", empty when there is none.
std::string text_of(const Catalogue &cat, const std::string &key);

std::string lower(std::string s);
bool ieq(const std::string &a, const std::string &b);
std::vector<std::string> split(const std::string &s, char sep);
bool to_number(const std::string &s, double &v);
// The value itself when it is a number, else "0".
std::string number(const std::string &v);
// Pattern match of "like": '*' and '%' stand for any sequence, case ignored.
bool like(const std::string &text, const std::string &pattern);

// Attribute names of filters that stand for a field of another name.
using FieldAliases = std::map<std::string, std::string>;
// "manufacturer.mcode", "manufacturer.name", "package.name".
const FieldAliases &part_aliases();

// The record's field of that attribute (or of its alias); null when it has none.
const std::string *field(const Record &r, const std::string &attribute, const FieldAliases &aliases);
std::string get(const Record &r, const std::string &name);

const Record *find_part(const Catalogue &cat, const std::string &mcode, const std::string &mpn);
const Record *find_package(const Catalogue &cat, const std::string &name);

struct Filter {
    std::string name, value, min, max, predicate;
    bool negate = false;
};

// The filters of a "filterList" document; false when it is not one.
bool parse_filters(const std::string &xml, std::vector<Filter> &out);
bool between(const std::string &v, const std::string &lo, const std::string &hi);
// All filters must hold; an attribute the record does not have matches nothing.
bool matches(const Record &r, const std::vector<Filter> &filters, const FieldAliases &aliases);

// A JSON string literal of a text (each tool has its own).
using Quote = std::string (*)(const std::string &);
// A JSON string literal; with latin1, bytes from 0x80 up are escaped as Latin-1.
std::string json_quote(const std::string &s, bool latin1);

// gzip of in into out (which may be in itself); false when zlib fails.
bool gzip(const std::string &in, std::string &out);

// The whole catalogue part as a JSON object, its numeric fields as numbers.
std::string part_json(const Record &p, Quote jstr);

// Manufacturer rows are "mcode|name|..."; alias rows "guid|customerId|mcode|name".
struct Validation {
    std::string type = "NONE";
    std::vector<std::pair<std::string, std::string>> matches;  // mcode, name
};

Validation validate_manufacturer(const Catalogue &cat, const std::string &name, const std::string &mcode);
std::string validation_json(const std::string &name, const Validation &v, Quote jstr);

// One validated part: the catalogue part (found by mpn and the given or validated
// mcode), its manufacturer validation and the parts of the same mpn.
std::string bom_part(const Catalogue &cat, const boost::property_tree::ptree &in, Quote jstr);

}  // namespace emu_catalogue

#endif
