/*
 * Records shared by the host, the library and the tenant proxy library.
 *
 * Every record is a plain C struct; field order and widths are part of the
 * host interface. Text fields are zero-terminated arrays whose size includes
 * the terminator (a 65-byte field holds at most 64 characters).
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

/* ---- search filters -------------------------------------------------------- */

typedef struct kvr_filter_s {
    int category;       /* category table number (0 Part ... 8 Creation Data) */
    char name[65];      /* attribute name */
    char val1[65];      /* value; lower bound of a between filter */
    char val2[65];      /* upper bound of a between filter */
    int val_num;        /* 1, or 2 for a between filter */
    int predicate;      /* predicate table number (0 equal ... 9 inCaseInsensitive) */
} kvr_filter_t;

/* ---- simple response elements and records ------------------------------------ */

typedef struct kvr_part_key_s {
    char mcode[65];         /* manufacturer code */
    char mpn[65];           /* manufacturer part number */
    int location_id;        /* id of the part's location */
    char zrm_location[65];  /* location text */
} kvr_part_key_t;

typedef struct kvr_cpn_part_s {
    char cpn[65];
    char zrmMcode[65];
    char mpn[65];
} kvr_cpn_part_t;

typedef struct kvr_customer_s {
    char customer[65];      /* customer name */
    char customer_id[33];   /* customer guid */
} kvr_customer_t;

typedef struct kvr_search_response_s {
    kvr_part_key_t *part_keys;  /* part search, part status */
    char **pkg_names;           /* package search: texts of 65 bytes */
    char **pkg_guids;           /* package search: texts of 65 bytes */
    int num;                    /* filled elements */
    int capacity;               /* allocated elements (one for all arrays) */
} kvr_search_response_t;

typedef struct kvr_cpn_response_s {
    kvr_cpn_part_t *parts;
    int num;
    int capacity;
} kvr_cpn_response_t;

typedef struct kvr_str_array_s {
    char **str_array;           /* texts of 1401 bytes */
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
    char cpn[65];
    char manufacturer[513];
    char mpn[65];
    char zrmMcode[65];
    char cadPackage[65];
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
    char mpn[65];
    char zrmMcode[65];
    char zrmPkg[65];
    int reason;
    int subReason;
    int status;
    int location;
    bool recommended;
} kvr_possible_part_t;

typedef struct kvr_match_s {
    char key[65];
    char value[1025];
} kvr_match_t;

#define KVR_MAX_MATCHES 10
#define KVR_MAX_POSSIBLE_PARTS 100

typedef struct kvr_manuf_validation_s {
    char manufacturer[513];
    char type[65];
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
    char guid[33];          /* empty when there is none */
    char *manufacturer;     /* alias name */
    char *mcode;            /* manufacturer code the alias stands for */
    char *customer;         /* may be NULL */
    char *customer_id;      /* may be NULL */
    int alias_type;         /* -1 leaves it out of the request body */
} kvr_alias_t;

typedef struct kvr_aliases_data_s {
    kvr_alias_t *aliases;
    int num;
} kvr_aliases_data_t;

/* ---- connection descriptor ------------------------------------------------------ */

#define KVR_DESCRIPTOR_TEXT 513
#define KVR_DESCRIPTOR_SHORT 65

typedef struct kvr_connection_descriptor_s {
    char user_id[513];
    char password[513];
    char cc_init_url[513];
    char parts_by_status_url[513];
    char packages_by_name_url[513];
    char packages_names_url[513];
    char remote_parts_search_url[513];
    char parts_search_url[513];
    char packages_search_url[513];
    char parts_validation_url[513];
    char cc_link_url[513];
    char cc_registered_url[513];
    char parts_as_xml_url[513];
    char bom_validation_url[513];
    char part_validation_url[513];
    char cpn_validation_url[513];
    char cpns_inuse_url[513];
    char upload_aliases_url[513];
    char temporary_by_part_url[513];
    char temporary_by_package_url[513];
    char version_url[513];
    char manufacturers_url[513];
    char part_metadata_url[513];
    char package_metadata_url[513];
    char aliases_all_url[513];
    char aliases_url[513];
    char aliases_exist_url[513];
    char customers_search_url[513];
    char manufacturer_validation_url[513];
    int timeout;                /* milliseconds */
    char version[513];
    char raw_version[513];
    char zrm_version[513];
    char transportVersion[513];
    char time_stamp[513];
    char proxy_url[513];
    int proxy_port;
    char proxy_user[65];
    char proxy_password[65];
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
        char mcode_new[65];
        char mpn_new[65];
        char mcode_exist[65];
        char mpn_exist[65];
    } temp_by_part;
    struct {
        char mcode_new[65];
        char mpn_new[65];
        char package[65];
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

#ifdef __cplusplus
}
#endif

#endif /* KVR_RECORDS_H */
