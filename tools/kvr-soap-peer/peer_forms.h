// Replies of kvr-soap-peer in the forms the library's SOAP roads read, from
// the same catalogue as the HTTP emulator and with the same content: filter
// searches as reply documents, metadata texts, package geometry, extended
// search part objects and BOM validation, gzip-compressed where the service
// compresses them.
#ifndef KVR_SOAP_PEER_FORMS_H
#define KVR_SOAP_PEER_FORMS_H

#include <string>

namespace peer_forms {

// Reads the catalogue file; throws on a file it cannot read.
void load(const std::string &file);

std::string gzip(const std::string &in);
// Uncompressed gzip data; empty for data that is not gzip.
std::string gunzip(const std::string &in);

// The filter document's matches: "<parts><part><mcode>..</mcode><mpn>..</mpn></part>...</parts>".
std::string find_parts(const std::string &filter_document);
// "<packages><package><guid>..</guid><name>..</name></package>...</packages>".
std::string find_packages(const std::string &filter_document);
// A text of the catalogue's "texts" ("part_metadata", "package_metadata").
std::string text(const std::string &key);
// The geometry texts of the named packages (a JSON array of names), one per line.
std::string packages_by_name(const std::string &json_names);
// The geometry texts of the parts of status lines "MCODE|MPN|STATUS", one per line.
std::string geometry_of_status(const std::string &status_lines);
// The JSON array of whole part objects of the extended search.
std::string extended_search(const std::string &mpn, const std::string &mcode, long limit);
// The BOM-validation reply of a BOM body (a JSON array of parts).
std::string bom_validation(const std::string &body);

}  // namespace peer_forms

#endif
