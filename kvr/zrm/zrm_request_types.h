/*
 * The request types of the HTTP road: one row per type, everything a type
 * means in one place. The number is the `type` of a request record
 * (kvr_zrm_rqst_t); 1, 7, 9, 14 and 15 are not used.
 *
 * X(num, NAME, url, direct_url, method, bodiless_method, flags, name_id, name,
 *   request, body, parser)
 *   num              the type; rows in increasing order
 *   NAME             its enumerator, KVR_RQ_NAME
 *   url, direct_url  the member of kvr_connection_descriptor_t that holds the
 *                    request's URL in classic (and tenant) mode, in direct mode
 *   method           HTTP method of the request with a body; bodiless_method
 *                    without one
 *   flags            KVR_RQ_TRANSPORT_HEADER, KVR_RQ_FORMAT_HEADER,
 *                    KVR_RQ_CUSTOMER_QUERY, or 0
 *   name_id, name    catalogue number and default text of the request's
 *                    display name; 0 and "" for a type without one
 *   request          class of the request object of the type's entry point
 *                    (kvr/zrm/zrm_request.h)
 *   body             the ZrmRequest member that writes the body of a plain
 *                    request of the type; none: the base writes nothing (no
 *                    body, or the request class writes its own)
 *   parser           reply parser of the type's entry point
 *                    (kvr/zrm/zrm_parsers.h); none: the raw reply goes into
 *                    the record, or no entry point sends the type
 *
 * The columns request, body and parser name classes and members of the
 * request client; only its own files read them.
 */
#ifndef KVR_ZRM_REQUEST_TYPES_H
#define KVR_ZRM_REQUEST_TYPES_H

#include "kvr/kvr_records.h"

/* Values of the flags column. */
enum {
    KVR_RQ_TRANSPORT_HEADER = 1, /* sends the "transportVersion" header */
    KVR_RQ_FORMAT_HEADER = 2,    /* sends the "format" header */
    KVR_RQ_CUSTOMER_QUERY = 4    /* the URL gets "?customerName=" and the data context */
};

#define KVR_REQUEST_TYPE_LIST(X)                                                                \
    X(0, VERSION, version_url, version_url,                                                    \
      POST, GET, 0, 93, "GET VERSION",                                                         \
      ZrmRequest, none, StringResponse)                                                        \
    X(2, MANUFACTURERS, manufacturers_url, manufacturers_url,                                  \
      POST, GET, 0, 95, "GET ALL MANUFACTURERS AS SHORT STRING",                               \
      ZrmRequest, none, StringArrayParser)                                                     \
    X(3, PART_STATUS, parts_validation_url, parts_validation_url,                              \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_FORMAT_HEADER, 96, "CHECK STATUS",           \
      ZrmRequest, partStatusBody, CheckPartStatusParser)                                       \
    X(4, PARTS_GEOMETRY, parts_by_status_url, parts_by_status_url,                             \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_FORMAT_HEADER, 82, "GET PARTS GEOMETRY",     \
      ZrmRequest, geometryBody, none)                                                          \
    X(5, PART_METADATA, part_metadata_url, part_metadata_url,                                  \
      POST, GET, 0, 98, "GET PART METADATA",                                                   \
      ZrmRequest, none, none)                                                                  \
    X(6, FIND_PART, parts_search_url, parts_search_url,                                        \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 83, "FIND BY PARTS",                                 \
      ZrmRequest, partSearchBody, FindByPartParser)                                            \
    X(8, PACKAGES_BY_NAME, packages_by_name_url, packages_names_url,                           \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_FORMAT_HEADER, 97,                           \
      "GET GRAPHICS PACKAGES BY NAME",                                                         \
      ZrmRequest, packageNamesBody, none)                                                      \
    X(10, PACKAGE_METADATA, package_metadata_url, package_metadata_url,                        \
      POST, GET, 0, 99, "GET GRAPHICS PACKAGE METADATA",                                       \
      ZrmRequest, none, none)                                                                  \
    X(11, FIND_PACKAGE, packages_search_url, packages_search_url,                              \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 84, "FIND BY PACKAGE NAMES",                         \
      ZrmRequest, filtersTextBody, FindByPackageParser)                                        \
    X(12, EXTENDED_SEARCH, remote_parts_search_url, remote_parts_search_url,                   \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_FORMAT_HEADER, 0, "",                        \
      ZrmRequest, remoteSearchBody, none)                                                      \
    X(13, EXTENDED_SEARCH_CONSTRAINTS, remote_parts_search_url, remote_parts_search_url,       \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_FORMAT_HEADER, 0, "",                        \
      ZrmRequest, remoteSearchBody, none)                                                      \
    X(16, CONTENT_CREATION, cc_init_url, cc_init_url,                                          \
      POST, GET, 0, 91, "CONTENT CREATION",                                                    \
      ContentCreationRequest, none, StringResponse)                                            \
    X(17, ALIASES_ALL, aliases_all_url, aliases_all_url,                                       \
      POST, GET, 0, 100, "GET ALL MANUFACTURERS ALIASES",                                      \
      ZrmRequest, none, StringArrayParser)                                                     \
    X(18, UPDATE_ALIASES, aliases_url, aliases_url,                                            \
      PUT, GET, 0, 101, "UPDATE MANUFACTURERS ALIASES",                                        \
      UpdateAliasesRequest, none, BooleanResponse)                                             \
    X(19, ADD_ALIASES, aliases_url, aliases_url,                                               \
      POST, GET, 0, 102, "ADD MANUFACTURERS ALIASES",                                          \
      UpdateAliasesRequest, none, BooleanResponse)                                             \
    X(20, REMOVE_ALIAS, aliases_url, aliases_url,                                              \
      POST, DELETE, 0, 103, "REMOVE MANUFACTURER ALIAS",                                       \
      ZrmRequest, none, BooleanResponse)                                                       \
    X(21, ALIAS_EXISTS, aliases_exist_url, aliases_exist_url,                                  \
      POST, GET, 0, 104, "CHECK ALIAS EXISTANCE",                                              \
      ZrmRequest, none, none)                                                                  \
    X(22, BOM_VALIDATION, bom_validation_url, part_validation_url,                             \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_CUSTOMER_QUERY, 85, "BOM VALIDATION",        \
      BomValidationRequest, none, PartValidationTree)                                          \
    X(23, PARTS_BY_CPN, cpn_validation_url, cpn_validation_url,                                \
      POST, GET, KVR_RQ_TRANSPORT_HEADER | KVR_RQ_CUSTOMER_QUERY, 86, "GETTING PARTS BY CPN",  \
      GetPartsByCpnRequest, none, CpnBasedTree)                                                \
    X(24, CPNS_IN_USE, cpns_inuse_url, cpns_inuse_url,                                         \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 87, "GET PARTS BY CPNS INUSE",                       \
      OptionsRequest, none, BooleanResponse)                                                   \
    X(25, UPLOAD_ALIASES, upload_aliases_url, upload_aliases_url,                              \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 88, "UPLOAD LOCAL ALIASES",                          \
      UploadAliasesRequest, none, BooleanResponse)                                             \
    X(26, TEMPORARY_BY_PART, temporary_by_part_url, temporary_by_part_url,                     \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 89, "ADD TEMPORARY BY PART",                         \
      CreateTemporaryByPart, none, BooleanResponse)                                            \
    X(27, TEMPORARY_BY_PACKAGE, temporary_by_package_url, temporary_by_package_url,            \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 90, "ADD TEMPORARY BY PACKAGE",                      \
      CreateTemporaryByPackage, none, BooleanResponse)                                         \
    X(28, CHECK_CREDENTIALS, cc_registered_url, cc_registered_url,                             \
      POST, GET, 0, 92, "CHECK CREDENTIALS",                                                   \
      ContentCreationRequest, none, BooleanResponse)                                           \
    X(29, CREDIT_STATUS, cc_link_url, cc_link_url,                                             \
      POST, GET, 0, 0, "",                                                                     \
      ContentCreationRequest, none, StringResponse)                                            \
    X(30, MANUFACTURER_VALIDATION, manufacturer_validation_url, manufacturer_validation_url,   \
      POST, GET, KVR_RQ_TRANSPORT_HEADER, 105, "MANUFACTURERS VALIDATION",                     \
      BomValidationRequest, none, ManufValidationParcer)                                       \
    X(31, CUSTOMER_SEARCH, customers_search_url, customers_search_url,                         \
      POST, GET, 0, 106, "ALIAS_SEARCH",                                                       \
      ZrmRequest, filtersTextBody, CustomerSearchParcer)

/* The request types by name. */
enum kvr_request_type {
#define KVR_RQ_ENUMERATOR(num, NAME, ...) KVR_RQ_##NAME = num,
    KVR_REQUEST_TYPE_LIST(KVR_RQ_ENUMERATOR)
#undef KVR_RQ_ENUMERATOR
};

/* A URL member of the connection descriptor. */
typedef decltype(kvr_connection_descriptor_t::version_url) kvr_descriptor_url;

/* The columns of a row that the service access interface reads as well. */
struct kvr_request_type_info {
    int type;
    const char *enum_name;                         /* NAME, e.g. "BOM_VALIDATION" */
    kvr_descriptor_url kvr_connection_descriptor_t::*url;
    kvr_descriptor_url kvr_connection_descriptor_t::*direct_url;
    const char *method;                            /* with a body */
    const char *bodiless_method;                   /* without one */
    unsigned flags;
    const char *catalogue_id;                      /* of the display name */
    const char *name;                              /* default text; "": none */
};

/* A text of the request client's message catalogue: its number, then the
 * default text. */
#define ZRM_MSG(num, text) "@$@#kvr_zrm_services@$@#GENERAL@$@#" #num "@$@#" text

#define KVR_RQ_INFO(num, NAME, url, direct_url, method, bodiless_method, flags, name_id, name, \
                    ...)                                                                        \
    {num,                                                                                       \
     #NAME,                                                                                     \
     &kvr_connection_descriptor_t::url,                                                         \
     &kvr_connection_descriptor_t::direct_url,                                                  \
     #method,                                                                                   \
     #bodiless_method,                                                                          \
     (flags),                                                                                   \
     ZRM_MSG(name_id, name),                                                                    \
     name},
inline constexpr kvr_request_type_info kvr_request_types[] = {
    KVR_REQUEST_TYPE_LIST(KVR_RQ_INFO)};
#undef KVR_RQ_INFO

/* Rows in increasing order of type, within 0..31. */
constexpr bool kvr_request_types_in_order()
{
    int last = -1;
    for (const kvr_request_type_info &row : kvr_request_types) {
        if (row.type <= last || row.type > 31) return false;
        last = row.type;
    }
    return true;
}
static_assert(kvr_request_types_in_order(), "request types in increasing order within 0..31");

/* The row of a type, NULL for a type without one. */
constexpr const kvr_request_type_info *kvr_request_type(int type)
{
    for (const kvr_request_type_info &row : kvr_request_types)
        if (row.type == type) return &row;
    return nullptr;
}

#endif /* KVR_ZRM_REQUEST_TYPES_H */
