/*
 * webservices_hesk: the tenant proxy library, as KvrWebService calls it.
 *
 * Stand-in for the platform's proxy library. Its answers come from a small
 * control interface (webservices_stub__*): a test scripts the status and the
 * result rows of a function, and reads back the calls that were made. A call
 * that nothing scripted answers WEBSERVICES_NOT_AVAILABLE and changes no
 * output.
 *
 * Memory: whatever the library hands back comes from the base library's
 * allocator; the caller releases it with hesk__mem_free, or
 * hesk__str_list_text_free (list, count) for text lists.
 */
#ifndef WEBSERVICES_HESK_H
#define WEBSERVICES_HESK_H

#include <stdbool.h>
#include <stddef.h>

#include "kvr/kvr_records.h"

#if defined(_WIN32)
#define WSP_API __declspec(dllexport)
#else
#define WSP_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The one status of a call that nothing scripted. */
#define WEBSERVICES_NOT_AVAILABLE 298001
/* A scripted call whose output reference is missing. */
#define WEBSERVICES_BAD_ARGUMENT 298002
/* A scripted call whose outputs could not be allocated (nothing handed back). */
#define WEBSERVICES_NO_MEMORY 298003

/* ---- records ---------------------------------------------------------------------- */

/* Login record: texts of a connection descriptor just filled. */
typedef struct kvr_login_record_s {
    const char *version;
    const char *raw_version;
    const char *transportVersion;
    const char *time_stamp;
} kvr_login_record_t;

/* One filter element of the tenant search record. */
typedef struct kvr_search_filter_s {
    char name[KVR_TEXT_SIZE];
    char category[KVR_TEXT_SIZE];
    char prefix[KVR_TEXT_SIZE];
    char predicate[KVR_TEXT_SIZE];
    char value[KVR_TEXT_SIZE];
    char betweenMaxValue[KVR_TEXT_SIZE];
    char betweenMinValue[KVR_TEXT_SIZE];
} kvr_search_filter_t;

/* Tenant search record (partPkgSearch). */
typedef struct kvr_part_pkg_search_s {
    int maxResults;
    char manufacturerId[KVR_TEXT_SIZE];
    char mpn[KVR_TEXT_SIZE];
    char reservedText[KVR_TEXT_SIZE];
    char mpnAttribute[KVR_TEXT_SIZE];
    char mcodeAttribute[KVR_TEXT_SIZE];
    kvr_search_filter_t *filters;
    int filtersNum;
} kvr_part_pkg_search_t;

/* Parts geometry record (partsArr). */
typedef struct kvr_geometry_item_s {
    char mcode[KVR_TEXT_SIZE];
    char mpn[KVR_TEXT_SIZE];
    char reserved[33];
} kvr_geometry_item_t;

typedef struct kvr_parts_arr_s {
    kvr_geometry_item_t *keys;
    bool flag;
    int count;
    int count2;
} kvr_parts_arr_t;

/* Manufacturer record of the list (1536 bytes). */
typedef struct kvr_manufacturer_rec_s {
    unsigned char reserved[16];
    char guid[KVR_TEXT_SIZE];  /* 64 characters, wider than KVR_GUID_SIZE */
    char text1[KVR_TEXT_SIZE];
    char text2[513];
    char text3[861];
    void *block1;   /* released by the caller */
    void *block2;   /* released by the caller */
} kvr_manufacturer_rec_t;

typedef struct kvr_manufacturer_list_s {
    kvr_manufacturer_rec_t *items;
    int count;
} kvr_manufacturer_list_t;

/* Alias descriptor. */
typedef struct kvr_alias_descr_s {
    char guid[KVR_GUID_SIZE];
    char manufacturer[KVR_TEXT_SIZE];
    char mcode[KVR_TEXT_SIZE];
    char customer[KVR_TEXT_SIZE];
    char customer_id[KVR_GUID_SIZE];
    int alias_type;
} kvr_alias_descr_t;

/* Raw part record of the BOM call (876 bytes). */
typedef struct kvr_raw_part_s {
    char cpn[KVR_TEXT_SIZE];
    char mpn[KVR_TEXT_SIZE];
    char manufacturer[KVR_MANUFACTURER_SIZE];
    char mcode[KVR_TEXT_SIZE];
    char reserved_text[KVR_TEXT_SIZE];
    char cadPackage[KVR_TEXT_SIZE];
    unsigned char reserved2[2];
    int bodyX;
    int bodyXUpperTol;
    int bodyXLowerTol;
    int bodyY;
    int bodyYUpperTol;
    int bodyYLowerTol;
    int pitch;
    int pitchTol;
    int leadCount;
} kvr_raw_part_t;

/* Option record of one part (72 bytes, handed over without content). */
typedef struct kvr_part_opt_s {
    unsigned char reserved[72];
} kvr_part_opt_t;

typedef struct kvr_tenant_parts_request_s {
    kvr_raw_part_t *partsRawData;
    kvr_part_opt_t *partsOptData;
    int num;
} kvr_tenant_parts_request_t;

typedef struct kvr_tenant_bom_options_s {
    void *reserved0;
    void *reserved1;
    void *reserved2;
    const char *raw_version;
    void *reserved4;
    void *reserved5;
    const char *customer;
    kvr_connection_descriptor_t descriptor;
} kvr_tenant_bom_options_t;

typedef struct kvr_vendor_match_s {
    char key[KVR_TEXT_SIZE];
    char value[130];
} kvr_vendor_match_t;

/* Manufacturer validation of the proxy (2536 bytes). */
typedef struct kvr_vendor_validation_s {
    char manufacturer[KVR_MANUFACTURER_SIZE];
    char type[KVR_TEXT_SIZE];
    unsigned char reserved1;
    kvr_vendor_match_t matches[KVR_MAX_MATCHES];
    unsigned char reserved2[3];
    int matchesNum;
} kvr_vendor_validation_t;

/* Candidate part (344 bytes). */
typedef struct kvr_part_candidate_s {
    char mpn[KVR_TEXT_SIZE];
    char mcode[KVR_TEXT_SIZE];
    char reserved1[65];
    char pkgName[KVR_TEXT_SIZE];
    unsigned char reserved2[68];
    int reason;
    int location;
    int status;
    bool recommended;
    unsigned char reserved3[3];
} kvr_part_candidate_t;

/* Result part of the BOM call (37824 bytes). */
typedef struct kvr_tenant_result_part_s {
    kvr_raw_part_t partData;
    int candidatesNum;
    int matchType;
    unsigned char reserved[4];
    kvr_vendor_validation_t vendorValidation;
    kvr_part_candidate_t candidates[KVR_MAX_POSSIBLE_PARTS];
} kvr_tenant_result_part_t;

typedef struct kvr_tenant_bom_result_s {
    kvr_tenant_result_part_t *parts;
    int num;
} kvr_tenant_bom_result_t;

typedef struct kvr_tenant_manuf_result_s {
    kvr_vendor_validation_t *vendorData;
    int num;
} kvr_tenant_manuf_result_t;

/* Part of a CPN result (408 bytes). */
typedef struct kvr_tenant_cpn_key_s {
    unsigned char reserved0[82];
    char cpn[KVR_TEXT_SIZE];
    char mpn[KVR_TEXT_SIZE];
    unsigned char reserved1[65];
    char manufacturerId[KVR_TEXT_SIZE];
    unsigned char reserved2[66];
} kvr_tenant_cpn_key_t;

typedef struct kvr_tenant_cpn_result_s {
    kvr_tenant_cpn_key_t *part_keys;
    int num;
} kvr_tenant_cpn_result_t;

/* Layout checks: these sizes and offsets are the proxy library's binary interface. */
KVR_STATIC_ASSERT(sizeof(kvr_search_filter_t) == 7 * KVR_TEXT_SIZE, "search filter: seven texts");
KVR_STATIC_ASSERT(sizeof(kvr_manufacturer_rec_t) == 1536, "manufacturer record: 1536 bytes");
KVR_STATIC_ASSERT(offsetof(kvr_manufacturer_rec_t, block1) == 1520, "blocks end the record");
KVR_STATIC_ASSERT(sizeof(kvr_raw_part_t) == 876, "raw part: 876 bytes");
KVR_STATIC_ASSERT(offsetof(kvr_raw_part_t, bodyX) == 840, "raw part: ints after two bytes");
KVR_STATIC_ASSERT(sizeof(kvr_part_opt_t) == 72, "option record: 72 bytes");
KVR_STATIC_ASSERT(sizeof(kvr_vendor_match_t) == 195, "vendor match: 195 bytes");
KVR_STATIC_ASSERT(sizeof(kvr_vendor_validation_t) == 2536, "vendor validation: 2536 bytes");
KVR_STATIC_ASSERT(sizeof(kvr_part_candidate_t) == 344, "candidate: 344 bytes");
KVR_STATIC_ASSERT(sizeof(kvr_tenant_result_part_t) == 37824, "result part: 37824 bytes");
KVR_STATIC_ASSERT(sizeof(kvr_tenant_cpn_key_t) == 408, "CPN key: 408 bytes");
KVR_STATIC_ASSERT(offsetof(kvr_tenant_cpn_key_t, cpn) == 82, "CPN key: cpn at 82");
KVR_STATIC_ASSERT(offsetof(kvr_tenant_cpn_key_t, mpn) == 147, "CPN key: mpn at 147");
KVR_STATIC_ASSERT(offsetof(kvr_tenant_cpn_key_t, manufacturerId) == 277,
                  "CPN key: manufacturerId at 277");

/* ---- operations ----------------------------------------------------------------------- */

WSP_API int webservices__proxy_login(unsigned char flag, const kvr_login_record_t *login);
WSP_API int webservices__proxy_find_part(const kvr_part_pkg_search_t *search,
                                         kvr_search_response_t *result);
WSP_API int webservices__proxy_find_package(const kvr_part_pkg_search_t *search,
                                            kvr_search_response_t *result);
WSP_API int webservices__proxy_find_part_with_constraints_extended(
    const kvr_part_pkg_search_t *search, char **text);
WSP_API int webservices__proxy_get_parts_geometry(const kvr_parts_arr_t *parts, char **text,
                                                  int *length);
WSP_API int webservices__proxy_get_package_by_name(const char *names, const char *separator,
                                                   char **text);
WSP_API int webservices__proxy_get_part_metadata(char **text);
WSP_API int webservices__proxy_get_package_metadata(char **text);
WSP_API int webservices__proxy_get_all_manufacturers(kvr_manufacturer_list_t *list);
WSP_API int webservices__proxy_get_all_aliases(const char *customer, const char *customer_id,
                                               char ***rows, int *count);
WSP_API int webservices__proxy_add_manufacturer_alias(const kvr_alias_descr_t *alias);
WSP_API int webservices__proxy_update_manufacturer_alias(const kvr_alias_descr_t *alias);
WSP_API int webservices__proxy_remove_manufacturer_alias(const char *customer,
                                                         const char *alias_name,
                                                         const char *guid);
WSP_API int webservices__proxy_get_all_customers(char ***names, char ***ids, int *count);
WSP_API int webservices__proxy_add_customer(const char *name, const char *id);
/* texts: consecutive texts of KVR_TEXT_SIZE bytes (4 by part, 3 by package). */
WSP_API int webservices__proxy_add_temporary_by_part(char (*texts)[KVR_TEXT_SIZE], bool *reply_ok);
WSP_API int webservices__proxy_add_temporary_by_package(char (*texts)[KVR_TEXT_SIZE],
                                                        bool *reply_ok);
WSP_API int webservices__proxy_bom_validation(const kvr_tenant_parts_request_t *parts,
                                              const kvr_tenant_bom_options_t *options,
                                              kvr_tenant_bom_result_t *result);
WSP_API int webservices__proxy_manuf_validation(const char *customer, char **names, int count,
                                                kvr_tenant_manuf_result_t *result);
WSP_API int webservices__proxy_get_parts_by_cpn(char **names, int count,
                                                kvr_tenant_cpn_result_t *result);
WSP_API int webservices__proxy_get_parts_by_cpn_inuse(int *in_use);

/* ---- stand-in control -------------------------------------------------------------------- */

/*
 * Scripts the next answers of one operation, named without its prefix
 * ("login", "find_part", ...). status is returned. When it is 0, rows (lines
 * separated by '\n', fields by '|'; one final '\n' ends the last line) fill
 * the outputs where the operation has any; a non-zero status leaves every
 * output untouched:
 *   find_part            mcode|mpn                  -> part_keys (calloc'ed), num
 *   find_package         name|guid                  -> pkg_names, pkg_guids, num
 *   text operations      the whole text (find_part_with_constraints_extended,
 *                        get_parts_geometry (+ length), get_package_by_name,
 *                        get_part_metadata, get_package_metadata); rows NULL
 *                        stores no text
 *   get_all_manufacturers guid|text1|text2|text3    -> items (block1, block2
 *                        small blocks), count
 *   get_all_aliases      one row per line, as given -> rows, count
 *   get_all_customers    name|id                    -> names, ids, count
 *   add_temporary_*      True or False (any case)   -> reply_ok; rows NULL
 *                        leaves it
 *   bom_validation       cpn|mpn|manufacturer|mcode|matchType|vendorManufacturer|
 *                        vendorType|key=value;...|mpn,mcode,pkg,reason,location,status,recommended;...
 *                        (at most 10 matches, 100 candidates; recommended 1/0)
 *   manuf_validation     manufacturer|type|key=value;...
 *   get_parts_by_cpn     cpn|mpn|manufacturerId
 *   get_parts_by_cpn_inuse the value; rows NULL leaves it
 * No rows give a count of 0 and null arrays. Missing fields are empty, texts
 * are cut to their fields. A script stays in force until it is replaced or
 * reset; times > 0 limits it to that many calls (then the operation is
 * unscripted again).
 *
 * Every call, scripted or not, is recorded as one line "operation key=value ..."
 * (a NULL text reads "(null)", a line break in a value "\n"; secret texts are
 * never written, only whether they were there):
 *   login flag=F version=P raw_version=P transportVersion=P time_stamp=P  (P: 1 present, 0 not)
 *   find_part|find_package|find_part_with_constraints_extended maxResults=N manufacturerId=T
 *       mpn=T mpnAttribute=T mcodeAttribute=T filtersNum=N
 *       filterI=name|category|prefix|predicate|value|betweenMaxValue|betweenMinValue ...
 *   get_parts_geometry flag=F count=N count2=N keyI=mcode|mpn ...
 *   get_package_by_name names=T separator=T
 *   get_part_metadata, get_package_metadata, get_all_manufacturers, get_all_customers,
 *   get_parts_by_cpn_inuse (no values)
 *   get_all_aliases customer=T customer_id=T
 *   add_manufacturer_alias|update_manufacturer_alias guid=T manufacturer=T mcode=T customer=T
 *       customer_id=T alias_type=N
 *   remove_manufacturer_alias customer=T alias_name=T guid=T
 *   add_customer name=T id=T
 *   add_temporary_by_part mpn=T mcode=T mpn_existing=T mcode_existing=T
 *   add_temporary_by_package mpn=T mcode=T package=T
 *   bom_validation num=N customer=T raw_version=T partI=cpn|mpn|manufacturer|mcode|bodyX ...
 *   manuf_validation customer=T count=N nameI=T ...
 *   get_parts_by_cpn count=N nameI=T ...
 * (a missing input record reads "search=(null)", "parts=(null)", ...).
 */
WSP_API void webservices_stub__script(const char *operation, int status, const char *rows,
                                      int times);
WSP_API void webservices_stub__reset(void);
/* Records as a proxy library may hand them back (off after a reset): when on,
 * records are not cleared but filled with '~', and a value as long as its
 * field or longer fills the whole field, with no terminator. */
WSP_API void webservices_stub__whole_fields(int on);
/* Calls made since the last reset, one line each, each ended by '\n'. The
 * text stays valid until the next call of any function of this library. */
WSP_API const char *webservices_stub__calls(void);
/* Number of calls of the operation since the last reset (NULL: of all). */
WSP_API int webservices_stub__call_count(const char *operation);

#ifdef __cplusplus
}
#endif

#endif /* WEBSERVICES_HESK_H */
