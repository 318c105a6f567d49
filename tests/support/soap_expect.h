// Expected wire texts of the SOAP services, written independently of the
// bindings: the rows of every service's namespace table in table order, the
// URIs behind them, and small builders of element texts.
#ifndef KVR_SOAP_EXPECT_H
#define KVR_SOAP_EXPECT_H

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace kvr_test {

// Builds the exact XML text expected of a SOAP request. A table gives each service its SOAP
// version and a string of namespace rows; expected_rows splits that string and has expected_uri
// turn each area into a URI, and expected_envelope_start writes the pairs out as namespace
// declarations. expected_request wraps a body in that envelope, and el and expected_descriptor
// build texts that can serve as its content. The only shared state is the constant table, so the
// functions can be called in any order. Nothing is XML-escaped along the way.
struct ServiceRows {
    int service_id;
    const char *soap_version;
    const char *rows;  // "Prefix area, Prefix area, ..."
};

// Service rows between "xsd" and "xop", as the service definitions give them.
inline const std::vector<ServiceRows> &expected_service_rows()
{
    // Built once, on the first call, so the returned reference stays valid for later callers. The
    // order inside each string is the order of the declarations in the envelope, and the numbers
    // in the prefixes do not follow it, so sorting a row would change the expected text. A comma
    // ends an item and the first space ends its prefix: an area may contain spaces, as "SOAP 1.1
    // binding" does, but no comma.
    static const std::vector<ServiceRows> rows = {
    {0, "1.2", "ConfigurationManager8 utils.services.domain, ConfigurationManager9 location.domain, ConfigurationManager7 version.services.domain, ConfigurationManager10 filters.domain, ConfigurationManager6 config.services.domain, ConfigurationManager3 version.exceptions.dao, ConfigurationManager2 config.exceptions.dao, ConfigurationManager5 attributes.exception.domain.dao.util, ConfigurationManager11 service.exceptions.dao, ConfigurationManager12 exception.domain, ConfigurationManager13 config.domain, ConfigurationManager4 exceptions.dao, ConfigurationManager14 SOAP 1.1 binding, ConfigurationManager1 operations, ConfigurationManager15 SOAP 1.2 binding"},
    {1, "1.2", "ManufacturersManager8 utils.services.domain, ManufacturersManager13 jobs.services.domain, ManufacturersManager10 exception.definition.attributes.domain, ManufacturersManager6 attributes.exception.domain.dao.util, ManufacturersManager4 exceptions.manufacturer.services.domain, ManufacturersManager14 manufacturers.exceptions.dao, ManufacturersManager2 exception.location.domain, ManufacturersManager7 location.domain, ManufacturersManager3 exception.filters.services.domain, ManufacturersManager9 domain.gkf, ManufacturersManager11 exception.domain, ManufacturersManager12 config.domain, ManufacturersManager5 exceptions.dao, ManufacturersManager15 SOAP 1.1 binding, ManufacturersManager1 operations, ManufacturersManager16 SOAP 1.2 binding"},
    {2, "1.1", "PartsManager11 utils.services.domain, PartsManager8 exceptions.part.services.domain, PartsManager4 vpackages.exceptions.dao, PartsManager17 manufacturers.exceptions.dao, PartsManager13 utils.domain, PartsManager10 location.domain, PartsManager7 attributes.exception.domain.dao.util, PartsManager5 parts.exceptions.dao, PartsManager14 jobs.services.domain, PartsManager9 part.services.domain, PartsManager2 exception.location.domain, PartsManager3 exception.filters.services.domain, PartsManager12 exception.definition.attributes.domain, PartsManager15 exception.domain, PartsManager16 config.domain, PartsManager6 exceptions.dao, PartsManager18 SOAP 1.1 binding, PartsManager1 operations, PartsManager19 SOAP 1.2 binding"},
    {3, "1.2", "GraphicsPackagesManager9 utils.services.domain, GraphicsPackagesManager7 attributes.exception.domain.dao.util, GraphicsPackagesManager3 exception.location.domain, GraphicsPackagesManager8 location.domain, GraphicsPackagesManager5 vpackages.exceptions.dao, GraphicsPackagesManager10 exception.definition.attributes.domain, GraphicsPackagesManager2 exceptions.vpackage.services.domain, GraphicsPackagesManager4 exception.filters.services.domain, GraphicsPackagesManager13 exception.graphics.model.domain, GraphicsPackagesManager11 exception.domain, GraphicsPackagesManager12 config.domain, GraphicsPackagesManager6 exceptions.dao, GraphicsPackagesManager14 SOAP 1.1 binding, GraphicsPackagesManager1 operations, GraphicsPackagesManager15 SOAP 1.2 binding"},
    {4, "1.2", "ExtendedPartsManager7 utils.services.domain, ExtendedPartsManager4 location.domain, ExtendedPartsManager3 utils.domain, ExtendedPartsManager2 exceptions.vpackage.services.domain, ExtendedPartsManager6 exception.domain, ExtendedPartsManager5 config.domain, ExtendedPartsManager8 SOAP 1.1 binding, ExtendedPartsManager1 operations, ExtendedPartsManager9 SOAP 1.2 binding"},
    {5, "1.2", "ContentCreationManager4 utils.services.domain, ContentCreationManager7 utils.domain, ContentCreationManager6 cc.domain, ContentCreationManager2 outside.listener, ContentCreationManager3 outside.model, ContentCreationManager8 exception.domain, ContentCreationManager9 config.domain, ContentCreationManager5 visitor.domain, ContentCreationManager10 SOAP 1.1 binding, ContentCreationManager1 operations, ContentCreationManager11 SOAP 1.2 binding"},
    {6, "1.2", "ManufacturerAliasesManager4 utils.services.domain, ManufacturerAliasesManager6 exception.definition.attributes.domain, ManufacturerAliasesManager10 manufacturers.exceptions.dao, ManufacturerAliasesManager7 filters.domain, ManufacturerAliasesManager2 exceptions.manufacturer.services.domain, ManufacturerAliasesManager5 domain.gkf, ManufacturerAliasesManager8 exception.domain, ManufacturerAliasesManager9 config.domain, ManufacturerAliasesManager3 exceptions.dao, ManufacturerAliasesManager11 SOAP 1.1 binding, ManufacturerAliasesManager1 operations, ManufacturerAliasesManager12 SOAP 1.2 binding"},
    {7, "1.2", "DorvakApplicationsServices4 utils.services.domain, DorvakApplicationsServices3 exception.domain, DorvakApplicationsServices2 config.domain, DorvakApplicationsServices5 SOAP 1.1 binding, DorvakApplicationsServices1 operations, DorvakApplicationsServices6 SOAP 1.2 binding"},
    {8, "1.2", "DorvakApplicationsManufacturerServices4 utils.services.domain, DorvakApplicationsManufacturerServices3 exception.domain, DorvakApplicationsManufacturerServices2 config.domain, DorvakApplicationsManufacturerServices5 SOAP 1.1 binding, DorvakApplicationsManufacturerServices1 operations, DorvakApplicationsManufacturerServices6 SOAP 1.2 binding"},
    {9, "1.2", "DorvakApplicationsPartServices6 utils.services.domain, DorvakApplicationsPartServices3 location.domain, DorvakApplicationsPartServices2 utils.domain, DorvakApplicationsPartServices5 exception.domain, DorvakApplicationsPartServices4 config.domain, DorvakApplicationsPartServices7 SOAP 1.1 binding, DorvakApplicationsPartServices1 operations, DorvakApplicationsPartServices8 SOAP 1.2 binding"},
    {10, "1.2", "DorvakApplicationsPackageServices4 utils.services.domain, DorvakApplicationsPackageServices3 exception.domain, DorvakApplicationsPackageServices2 config.domain, DorvakApplicationsPackageServices5 SOAP 1.1 binding, DorvakApplicationsPackageServices1 operations, DorvakApplicationsPackageServices6 SOAP 1.2 binding"},
    {11, "1.1", "DorvakApplicationsPart2Services4 utils.services.domain, DorvakApplicationsPart2Services3 exception.domain, DorvakApplicationsPart2Services2 config.domain, DorvakApplicationsPart2Services5 SOAP 1.1 binding, DorvakApplicationsPart2Services1 operations, DorvakApplicationsPart2Services6 SOAP 1.2 binding"},
    };
    return rows;
}

// Drops the number at the end of a prefix, leaving the module name that the binding URIs are built
// from.
inline std::string module_of(const std::string &prefix)
{
    // Scans back from the end and stops at the first character that is not a digit, so digits
    // inside the name survive: "PartsManager11" gives "PartsManager", and
    // "DorvakApplicationsPart2Services4" gives "DorvakApplicationsPart2Services". The cast matters
    // because isdigit is undefined for negative char values.
    size_t e = prefix.size();
    while (e > 0 && isdigit(static_cast<unsigned char>(prefix[e - 1]))) --e;
    // With e at 0, for an empty or all-digit prefix, this is the empty string.
    return prefix.substr(0, e);
}

// The URI chosen for a row (see wsdl2c/kvr_soap.h).
inline std::string expected_uri(const std::string &prefix, const std::string &area)
{
    const std::string module = module_of(prefix);
    // rfind with position 0 can match only at the start, so this is a starts-with test. It holds
    // for the prefixes of services 7 to 11 and fails for those of 0 to 6.
    const bool gw2 = module.rfind("DorvakApplications", 0) == 0;
    // Used as it stands for the operations row and as the stem of both binding URIs, so the three
    // always share one base.
    const std::string ops = gw2 ? "https://gateway.zrm.dorvak.example/gateway2/services"
                                : "http://www.dorvak.example/tevka/services/gateway";
    if (area == "operations") return ops;
    // For "PartsManager18 SOAP 1.1 binding" the URI is the base followed by
    // "/PartsManagerSoap11Binding"; the 18 is gone because module_of removed it.
    if (area == "SOAP 1.1 binding") return ops + "/" + module + "Soap11Binding";
    if (area == "SOAP 1.2 binding") return ops + "/" + module + "Soap12Binding";
    // The two outside areas do not fit the general pattern at the end, so they have to be matched
    // before it is reached.
    if (area == "outside.listener") return "http://listener.outside-library.example/xsd";
    if (area == "outside.model") return "http://model.binding.outside-library.example/xsd";
    // Every other area becomes the leading part of the host name, dots included. No area is
    // rejected, so a misspelt one in the table yields a wrong URI rather than an error.
    return "http://" + area + ".zrm.dorvak.example/xsd";
}

// (prefix, URI) of every service row, in table order.
inline std::vector<std::pair<std::string, std::string>> expected_rows(int service_id)
{
    // Stays empty for an id that is not in the table.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto &s : expected_service_rows()) {
        // Services are found by their id field, not by their position in the table.
        if (s.service_id != service_id) continue;
        std::stringstream in(s.rows);
        std::string item;
        // Splitting at the comma leaves the following space at the front of every item but the
        // first. It has to be removed before the search below, which would otherwise find that
        // space and produce an empty prefix.
        while (std::getline(in, item, ',')) {
            while (!item.empty() && item[0] == ' ') item.erase(0, 1);
            // Only the first space separates, so "PartsManager18 SOAP 1.1 binding" splits into
            // "PartsManager18" and "SOAP 1.1 binding". An item without a space would be used whole
            // as both prefix and area, since npos + 1 wraps round to 0.
            const size_t sp = item.find(' ');
            out.emplace_back(item.substr(0, sp), expected_uri(item.substr(0, sp), item.substr(sp + 1)));
        }
    }
    return out;
}

// Tells whether a service uses SOAP 1.2; in the table, services 2 and 11 are the ones that do not.
inline bool expected_soap12(int service_id)
{
    // The std::string makes this a comparison of characters; two const char pointers would be
    // compared by address.
    for (const auto &s : expected_service_rows())
        if (s.service_id == service_id) return std::string(s.soap_version) == "1.2";
    // An unknown id counts as SOAP 1.1, so its envelope gets the 1.1 namespaces and no service
    // rows.
    return false;
}

// The XML declaration and Envelope start tag of a request on a service.
inline std::string expected_envelope_start(int service_id)
{
    // The version changes just the envelope and encoding URIs. The prefixes SOAP-ENV and SOAP-ENC
    // are the same for both, and a service's rows name both its bindings whichever version it
    // uses.
    const bool v12 = expected_soap12(service_id);
    // The newline after the XML declaration is the only line break in the envelope text;
    // everything after it runs on without whitespace between elements.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SOAP-ENV:Envelope";
    s += std::string(" xmlns:SOAP-ENV=\"") +
         (v12 ? "http://www.w3.org/2003/05/soap-envelope" : "http://schemas.xmlsoap.org/soap/envelope/") + "\"";
    s += std::string(" xmlns:SOAP-ENC=\"") +
         (v12 ? "http://www.w3.org/2003/05/soap-encoding" : "http://schemas.xmlsoap.org/soap/encoding/") + "\"";
    s += " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"";
    s += " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"";
    // Each declaration brings its own leading space, so the pieces join without separators.
    // Service 7, for example, adds six here, from DorvakApplicationsServices4 to
    // DorvakApplicationsServices6.
    for (const auto &r : expected_rows(service_id)) s += " xmlns:" + r.first + "=\"" + r.second + "\"";
    // This last declaration also closes the start tag, so a further namespace has to be added
    // before it.
    s += " xmlns:xop=\"http://www.w3.org/2004/08/xop/include\">";
    return s;
}

// A whole request body as written on a service.
inline std::string expected_request(int service_id, const std::string &body_content)
{
    // The content goes in unchanged and must already be well-formed XML using prefixes the
    // envelope declares. No Header element is written.
    return expected_envelope_start(service_id) + "<SOAP-ENV:Body>" + body_content +
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// <tag>content</tag>, or <tag/> for empty content.
inline std::string el(const std::string &tag, const std::string &content)
{
    // Empty content gives the short self-closing form, which differs as text from a start and end
    // tag pair though XML treats them alike. Content is not escaped, which is what lets calls
    // nest; a literal ampersand or less-than sign must be passed in already escaped.
    if (content.empty()) return "<" + tag + "/>";
    return "<" + tag + ">" + content + "</" + tag + ">";
}

// The request descriptor members as the test descriptor fills them
// (see soap_test_support.h): rd and cd are the prefixes of its members and
// of its client details' members.
inline std::string expected_descriptor(const std::string &rd, const std::string &cd, bool with_details = true,
                                       const std::string &transport = "T0", const std::string &domain = "D0",
                                       const std::string &attachment = "vQNV")
{
    // The members are written in one fixed order, and the boolean ones have fixed values. An empty
    // attachment still writes its element, in the short form, rather than leaving it out.
    std::string s = el(rd + ":attachmentContentType", attachment) + el(rd + ":binaryContentType", "false");
    // Without details the whole element is missing, not empty, and cd and transport go unused. The
    // outer element takes the rd prefix while its three members take cd.
    if (with_details)
        s += el(rd + ":clientDetails", el(cd + ":build", "B") + el(cd + ":transportVersion", transport) +
                                           el(cd + ":version", "V"));
    // These members follow whether or not the details were written, so with_details affects
    // nothing but the clientDetails element.
    s += el(rd + ":domainType", domain) + el(rd + ":initiator", "I") + el(rd + ":gKFDomain", "true") +
         el(rd + ":zRMDomain", "false") + el(rd + ":xStreamContentType", "true");
    return s;
}

}  // namespace kvr_test

#endif
