/*
 * Records shared by the host, the library and the tenant proxy library.
 *
 * Every record is a plain C struct; field order and widths are part of the
 * host interface. Text fields are zero-terminated arrays whose size includes
 * the terminator (a field of KVR_TEXT_SIZE bytes holds at most
 * KVR_TEXT_SIZE - 1 characters); their widths are named below.
 *
 * Ownership: arrays and texts that the library stores in a response record
 * come from the base library's allocator and belong to the caller, who
 * releases each text, then each array, with hesk__mem_free. Records passed in
 * (filters, parts containers, alias containers) stay the caller's.
 */
#ifndef KVR_RECORDS_H
#define KVR_RECORDS_H

#include <stdbool.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- widths of the text fields, terminator included ---------------------------- */

#define KVR_GUID_SIZE 33            /* a GUID or customer id: 32 characters */
#define KVR_TEXT_SIZE 65            /* a code, part number, package, name, value or key:
                                       64 characters */
#define KVR_MANUFACTURER_SIZE 513   /* a manufacturer name: 512 characters */
#define KVR_MATCH_VALUE_SIZE 1025   /* the value of a manufacturer match: 1024 characters */
#define KVR_ROW_SIZE 1401           /* one text of a kvr_str_array_t: 1400 characters */
#define KVR_DESCRIPTOR_TEXT 513     /* a URL, credential or version of the connection
                                       descriptor: 512 characters */
#define KVR_DESCRIPTOR_SHORT 65     /* the descriptor's proxy user and password */

/* ---- search filters -------------------------------------------------------- */

typedef struct kvr_filter_s {
    int category;               /* category table number (0 Part ... 8 Creation Data) */
    char name[KVR_TEXT_SIZE];   /* attribute name */
    char val1[KVR_TEXT_SIZE];   /* value; lower bound of a between filter */
    char val2[KVR_TEXT_SIZE];   /* upper bound of a between filter */
    int val_num;                /* 1, or 2 for a between filter */
    int predicate;              /* predicate table number (0 equal ... 9 inCaseInsensitive) */
} kvr_filter_t;

/* ---- simple response elements and records ------------------------------------ */

typedef struct kvr_part_key_s {
    char mcode[KVR_TEXT_SIZE];          /* manufacturer code */
    char mpn[KVR_TEXT_SIZE];            /* manufacturer part number */
    int location_id;                    /* id of the part's location */
    char zrm_location[KVR_TEXT_SIZE];   /* location text */
} kvr_part_key_t;

typedef struct kvr_cpn_part_s {
    char cpn[KVR_TEXT_SIZE];
    char zrmMcode[KVR_TEXT_SIZE];
    char mpn[KVR_TEXT_SIZE];
} kvr_cpn_part_t;

typedef struct kvr_customer_s {
    char customer[KVR_TEXT_SIZE];       /* customer name */
    char customer_id[KVR_GUID_SIZE];    /* customer guid */
} kvr_customer_t;

typedef struct kvr_search_response_s {
    kvr_part_key_t *part_keys;  /* part search, part status */
    char **pkg_names;           /* package search: texts of KVR_TEXT_SIZE bytes */
    char **pkg_guids;           /* package search: texts of KVR_TEXT_SIZE bytes */
    int num;                    /* filled elements */
    int capacity;               /* allocated elements (one for all arrays) */
} kvr_search_response_t;

typedef struct kvr_cpn_response_s {
    kvr_cpn_part_t *parts;
    int num;
    int capacity;
} kvr_cpn_response_t;

typedef struct kvr_str_array_s {
    char **str_array;           /* texts of KVR_ROW_SIZE bytes */
    int num;
    int capacity;
} kvr_str_array_t;

typedef struct kvr_customer_response_s {
    kvr_customer_t *customers;
    int num;
    int capacity;
} kvr_customer_response_t;

typedef struct kvr_string_response_s {
    char *str;
} kvr_string_response_t;

/* ---- BOM and manufacturer validation ----------------------------------------- */

typedef struct kvr_part_data_s {
    char cpn[KVR_TEXT_SIZE];
    char manufacturer[KVR_MANUFACTURER_SIZE];
    char mpn[KVR_TEXT_SIZE];
    char zrmMcode[KVR_TEXT_SIZE];
    char cadPackage[KVR_TEXT_SIZE];
    double bodyX;
    double bodyY;
    double pitch;
    int leadCount;
    int bodyXLowerTol;
    int bodyXUpperTol;
    int bodyYLowerTol;
    int bodyYUpperTol;
    int pitchTol;
} kvr_part_data_t;

typedef struct kvr_possible_part_s {
    char mpn[KVR_TEXT_SIZE];
    char zrmMcode[KVR_TEXT_SIZE];
    char zrmPkg[KVR_TEXT_SIZE];
    int reason;
    int subReason;
    int status;
    int location;
    bool recommended;
} kvr_possible_part_t;

typedef struct kvr_match_s {
    char key[KVR_TEXT_SIZE];
    char value[KVR_MATCH_VALUE_SIZE];
} kvr_match_t;

#define KVR_MAX_MATCHES 10
#define KVR_MAX_POSSIBLE_PARTS 100

typedef struct kvr_manuf_validation_s {
    char manufacturer[KVR_MANUFACTURER_SIZE];
    char type[KVR_TEXT_SIZE];
    kvr_match_t matches[KVR_MAX_MATCHES];
    int matchesNum;
} kvr_manuf_validation_t;

typedef struct kvr_bom_part_s {
    kvr_part_data_t partData;
    kvr_possible_part_t possibleParts[KVR_MAX_POSSIBLE_PARTS];
    int possiblePartsNum;
    int matchType;
    int reserved;
    kvr_manuf_validation_t manufacturerValidation;
} kvr_bom_part_t;

/* parts: supplied by the host, one cleared element per requested part. */
typedef struct kvr_bom_response_s {
    kvr_bom_part_t *parts;
    int num;
} kvr_bom_response_t;

typedef struct kvr_manuf_validation_response_s {
    kvr_manuf_validation_t *manuf_validations;
    int num;
    int capacity;
} kvr_manuf_validation_response_t;

/* ---- request-side containers ---------------------------------------------------- */

/* Owned by the host with its array. */
typedef struct kvr_parts_container_s {
    kvr_part_data_t *parts;
    int num;
    char *cc_name_1;
    char *cc_name_2;
    char *cc_name_3;
} kvr_parts_container_t;

typedef struct kvr_alias_s {
    char guid[KVR_GUID_SIZE];   /* empty when there is none */
    char *manufacturer;         /* alias name */
    char *mcode;                /* manufacturer code the alias stands for */
    char *customer;             /* may be NULL */
    char *customer_id;          /* may be NULL */
    int alias_type;             /* -1 leaves it out of the request body */
} kvr_alias_t;

typedef struct kvr_aliases_data_s {
    kvr_alias_t *aliases;
    int num;
} kvr_aliases_data_t;

/* ---- connection descriptor ------------------------------------------------------ */

typedef struct kvr_connection_descriptor_s {
    char user_id[KVR_DESCRIPTOR_TEXT];
    char password[KVR_DESCRIPTOR_TEXT];
    char cc_init_url[KVR_DESCRIPTOR_TEXT];
    char parts_by_status_url[KVR_DESCRIPTOR_TEXT];
    char packages_by_name_url[KVR_DESCRIPTOR_TEXT];
    char packages_names_url[KVR_DESCRIPTOR_TEXT];
    char remote_parts_search_url[KVR_DESCRIPTOR_TEXT];
    char parts_search_url[KVR_DESCRIPTOR_TEXT];
    char packages_search_url[KVR_DESCRIPTOR_TEXT];
    char parts_validation_url[KVR_DESCRIPTOR_TEXT];
    char cc_link_url[KVR_DESCRIPTOR_TEXT];
    char cc_registered_url[KVR_DESCRIPTOR_TEXT];
    char parts_as_xml_url[KVR_DESCRIPTOR_TEXT];
    char bom_validation_url[KVR_DESCRIPTOR_TEXT];
    char part_validation_url[KVR_DESCRIPTOR_TEXT];
    char cpn_validation_url[KVR_DESCRIPTOR_TEXT];
    char cpns_inuse_url[KVR_DESCRIPTOR_TEXT];
    char upload_aliases_url[KVR_DESCRIPTOR_TEXT];
    char temporary_by_part_url[KVR_DESCRIPTOR_TEXT];
    char temporary_by_package_url[KVR_DESCRIPTOR_TEXT];
    char version_url[KVR_DESCRIPTOR_TEXT];
    char manufacturers_url[KVR_DESCRIPTOR_TEXT];
    char part_metadata_url[KVR_DESCRIPTOR_TEXT];
    char package_metadata_url[KVR_DESCRIPTOR_TEXT];
    char aliases_all_url[KVR_DESCRIPTOR_TEXT];
    char aliases_url[KVR_DESCRIPTOR_TEXT];
    char aliases_exist_url[KVR_DESCRIPTOR_TEXT];
    char customers_search_url[KVR_DESCRIPTOR_TEXT];
    char manufacturer_validation_url[KVR_DESCRIPTOR_TEXT];
    int timeout;                /* milliseconds */
    char version[KVR_DESCRIPTOR_TEXT];
    char raw_version[KVR_DESCRIPTOR_TEXT];
    char zrm_version[KVR_DESCRIPTOR_TEXT];
    char transportVersion[KVR_DESCRIPTOR_TEXT];
    char time_stamp[KVR_DESCRIPTOR_TEXT];
    char proxy_url[KVR_DESCRIPTOR_TEXT];
    int proxy_port;
    char proxy_user[KVR_DESCRIPTOR_SHORT];
    char proxy_password[KVR_DESCRIPTOR_SHORT];
} kvr_connection_descriptor_t;

/* ---- request record -------------------------------------------------------------- */

typedef struct kvr_zrm_rqst_s {
    int temporary_option;       /* part status: 0 default, 1 only, 2 exclude, 3 include */
    int location_kind;          /* 1 "Quilm", any other value "Site" */
    struct {
        kvr_part_key_t *keys;   /* released by kvr_wsa_free_request */
        int num;
    } parts_keys;
    unsigned char check_flag1;
    unsigned char check_flag2;
    struct {
        char mcode_new[KVR_TEXT_SIZE];
        char mpn_new[KVR_TEXT_SIZE];
        char mcode_exist[KVR_TEXT_SIZE];
        char mpn_exist[KVR_TEXT_SIZE];
    } temp_by_part;
    struct {
        char mcode_new[KVR_TEXT_SIZE];
        char mpn_new[KVR_TEXT_SIZE];
        char package[KVR_TEXT_SIZE];
    } temp_by_package;
    int type;                   /* request type 0..31 */
    int max_results;
    char *format;
    char *packageName;
    char *filters_text;
    char *reply;                /* out: raw reply, the caller's afterwards */
    int reply_size;             /* out: its length without the terminator */
    char *url;
    char *user_id;
    char *password;
    int timeout;                /* milliseconds */
    char *name;
    char *version;
    char *version_zrm;
    char *transport_version;
    char *time_stamp;
    kvr_parts_container_t *partsData;   /* borrowed */
    char **cpns;                        /* borrowed */
    int cpns_num;
    char *userName;
    kvr_aliases_data_t *aliases_data;   /* borrowed */
    char *host_url;
    int port;
    char *acceptEncoding;
    char *accept;
    unsigned char gruvo_connection;
    char *proxy_url;
    int proxy_port;
    char *proxy_user;
    char *proxy_password;
    unsigned char proxy_in_use;
} kvr_zrm_rqst_t;

/* ---- layout checks -------------------------------------------------------------- */

#ifdef __cplusplus
#define KVR_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define KVR_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* The size of every record on 64-bit x86, as hosts built against this header
 * lay it out: a width that changes breaks them. */
#if defined(__x86_64__) || defined(_M_X64)
#define KVR_RECORD_SIZE(type, size) \
    KVR_STATIC_ASSERT(sizeof(type) == (size), #type " of " #size " bytes")
KVR_RECORD_SIZE(kvr_filter_t, 208);
KVR_RECORD_SIZE(kvr_part_key_t, 204);
KVR_RECORD_SIZE(kvr_cpn_part_t, 195);
KVR_RECORD_SIZE(kvr_customer_t, 98);
KVR_RECORD_SIZE(kvr_search_response_t, 32);
KVR_RECORD_SIZE(kvr_cpn_response_t, 16);
KVR_RECORD_SIZE(kvr_str_array_t, 16);
KVR_RECORD_SIZE(kvr_customer_response_t, 16);
KVR_RECORD_SIZE(kvr_string_response_t, 8);
KVR_RECORD_SIZE(kvr_part_data_t, 824);
KVR_RECORD_SIZE(kvr_possible_part_t, 216);
KVR_RECORD_SIZE(kvr_match_t, 1090);
KVR_RECORD_SIZE(kvr_manuf_validation_t, 11484);
KVR_RECORD_SIZE(kvr_bom_part_t, 33920);
KVR_RECORD_SIZE(kvr_bom_response_t, 16);
KVR_RECORD_SIZE(kvr_manuf_validation_response_t, 16);
KVR_RECORD_SIZE(kvr_parts_container_t, 40);
KVR_RECORD_SIZE(kvr_alias_t, 80);
KVR_RECORD_SIZE(kvr_aliases_data_t, 16);
KVR_RECORD_SIZE(kvr_connection_descriptor_t, 18100);
KVR_RECORD_SIZE(kvr_zrm_rqst_t, 728);
#undef KVR_RECORD_SIZE
#endif

#ifdef __cplusplus
}
#endif

#endif /* KVR_RECORDS_H */
