/*
 * KvrWebService: the whole host interface.
 *
 * Every function has C linkage and returns an int status (0 for success,
 * otherwise a code of kvr_status.h or of a platform library), unless its
 * declaration says otherwise. A pointer argument counts as present only when
 * its value is above 1000.
 *
 * Ownership: a text or array that a function hands back through an output
 * pointer comes from the base library's allocator and belongs to the caller,
 * who releases it with hesk__mem_free (lists of texts: each text, then the
 * array). An output pointer that still holds an earlier result is released
 * first where the function says so. Records the host passes in stay the
 * host's. The library keeps one connection state per process; call it from
 * one thread, inside the host's Qt application object (without one, an
 * operation that needs an HTTP exchange returns 293058 at once, with an
 * ERROR line that says so).
 */
#ifndef KVR_WSA_H
#define KVR_WSA_H

#include "kvr/kvr_records.h"
#include "kvr/kvr_status.h"

#if defined(_WIN32)
#define KVR_EXPORT __declspec(dllexport)
#else
#define KVR_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- connection ------------------------------------------------------------- */

/* Settles the connection state from the environment and the settings. */
KVR_EXPORT int kvr__wsa_init(const char *report_path);
/* Releases the state's texts and the SOAP context; flags stay. Returns 0. */
KVR_EXPORT int kvr__wsa_close(void);
/* Size of the buffer kvr__wsa_connect writes at most. */
#define KVR_HOST_NAME_SIZE 513
/* Copies the service host into host_name, which must hold KVR_HOST_NAME_SIZE
 * bytes; a longer host is logged and cut to KVR_HOST_NAME_SIZE - 1 characters. */
KVR_EXPORT int kvr__wsa_connect(char *host_name);
KVR_EXPORT int kvr__wsa_do_login(unsigned char flag);
/* *response: new copy of the fixed version text (the caller's). */
KVR_EXPORT int kvr__wsa_check_connection(char **response);
KVR_EXPORT int kvr__wsa_connection_status(int *connected, char *status_string, int string_len);
KVR_EXPORT int kvr__wsa_get_connection_descriptor(kvr_connection_descriptor_t *connection_descriptor);
/* *resp: new version text (the caller's), or NULL. */
KVR_EXPORT int kvr__wsa_get_version(char **resp);
/* Size of the buffer kvr__wsa_get_zrm_version_info writes at most. */
#define KVR_VERSION_INFO_SIZE 1200
/* version_info must hold KVR_VERSION_INFO_SIZE bytes. */
KVR_EXPORT int kvr__wsa_get_zrm_version_info(char *version_info);
KVR_EXPORT unsigned char kvr__wsa_use_old_zrm_service(void);
KVR_EXPORT int kvr__wsa_single_step_validation_supported(unsigned char *supported);

/* Mode and state flags, 0 or 1. */
KVR_EXPORT unsigned char kvr__wsa_zrm_offline(void);
KVR_EXPORT void kvr__wsa_set_zrm_offline(unsigned char flag);
KVR_EXPORT unsigned char kvr__wsa_gruvo_connection(void);
KVR_EXPORT unsigned char kvr__wsa_soap_protocol(void);
KVR_EXPORT unsigned char kvr__wsa_linux_os(void);
KVR_EXPORT unsigned char kvr__wsa_tenant_mode(void);
KVR_EXPORT void kvr__wsa_set_tenant_mode(unsigned char flag);
KVR_EXPORT unsigned char kvr__wsa_tenant_login(void);
KVR_EXPORT unsigned char kvr__wsa_service_approved(void);
KVR_EXPORT void kvr__wsa_set_service_approved(unsigned char flag);

/* Copy of the last raw reply (the caller's) and its length; both required. */
KVR_EXPORT int kvr__wsa_get_raw_data(char **data, int *length);
/* *guid: new 32-character GUID (the caller's). */
KVR_EXPORT int kvr__wsa_get_new_guid(char **guid);
/* Escapes str for the service's JSON into utf8CharStr (len characters kept). */
KVR_EXPORT int kvr__wsa_handleNonAscii(const char *str, char *utf8CharStr, int len);

/* ---- parts ------------------------------------------------------------------- */

KVR_EXPORT int kvr__wsa_find_part(const kvr_filter_t *filters, int filters_num,
                                  kvr_search_response_t *resp);
KVR_EXPORT int kvr__wsa_find_part_Old(const kvr_filter_t *filters, int filters_num, char **resp);
KVR_EXPORT int kvr__wsa_extend_search_part(const char *mcode, const char *mpn, int max_part_num,
                                           char **resp);
KVR_EXPORT int kvr__wsa_extend_search_part_constrains(const char *mcode, const char *mpn,
                                                      int max_part_num,
                                                      const kvr_filter_t *filters,
                                                      int filters_num, char **resp);
KVR_EXPORT int kvr__wsa_get_part_metadata(char **resp);
KVR_EXPORT int kvr__wsa_get_parts_geometry(kvr_zrm_rqst_t *rqst, char **resp);
KVR_EXPORT int kvr__wsa_check_part_status(kvr_zrm_rqst_t *rqst, kvr_search_response_t *resp);

/* ---- packages ------------------------------------------------------------------ */

KVR_EXPORT int kvr__wsa_find_package(const kvr_filter_t *filters, int filters_num,
                                     kvr_search_response_t *resp);
KVR_EXPORT int kvr__wsa_find_package_Old(const kvr_filter_t *filters, int filters_num, char **resp);
KVR_EXPORT int kvr__wsa_get_package_by_name(const char *names, char **resp);
KVR_EXPORT int kvr__wsa_get_package_metadata(char **resp);
KVR_EXPORT int kvr__wsa_get_pkg_geometry(const char **names, int count, char **resp);

/* ---- manufacturers, aliases, customers --------------------------------------------- */

KVR_EXPORT int kvr__wsa_get_all_manufacturers(char ***resp, int *resp_length);
KVR_EXPORT int kvr__wsa_get_all_manufacturer_aliases(const char *customer, char ***resp,
                                                     int *resp_length);
KVR_EXPORT int kvr__wsa_add_manufacturer_aliases(const char *customer, char **alias_names,
                                                 char **alias_vcodes, int alias_num);
KVR_EXPORT int kvr__wsa_update_manufacturer_aliases(const char *customer, char **alias_names,
                                                    char **alias_vcodes, int alias_num);
KVR_EXPORT int kvr__wsa_remove_manufacturer_aliases(const char *customer, char **alias_names,
                                                    char **alias_vcodes, int alias_num);
KVR_EXPORT int kvr__wsa_check_manufacturer_aliases(const char *customer, char **alias_names,
                                                   char **alias_vcodes, int alias_num,
                                                   unsigned char *exists);
KVR_EXPORT int kvr__wsa_upload_local_aliases(kvr_parts_container_t *partsData, bool *reply_ok);
KVR_EXPORT int kvr__wsa_get_customer_id(const char *customer, char **customer_id);

/* ---- validation -------------------------------------------------------------------- */

KVR_EXPORT int kvr__wsa_bom_validation(kvr_parts_container_t *partsData, kvr_bom_response_t *resp);
KVR_EXPORT int kvr__wsa_manufacturer_validation(kvr_parts_container_t *partsData,
                                                kvr_manuf_validation_response_t *resp);
KVR_EXPORT int kvr__wsa_get_parts_by_cpn(char **names_list, int size, kvr_cpn_response_t *resp);
KVR_EXPORT int kvr__wsa_get_parts_by_cpn_inuse(int *parts_by_cpn_inuse);

/* ---- creation -------------------------------------------------------------------------- */

KVR_EXPORT int kvr__wsa_add_temporary_by_part(const char *mcode, const char *mpn,
                                              const char *mcode_existing,
                                              const char *mpn_existing, bool *reply_ok);
KVR_EXPORT int kvr__wsa_add_temporary_by_package(const char *mcode, const char *mpn,
                                                 const char *package, bool *reply_ok);
KVR_EXPORT int kvr__wsa_check_credentials(bool *reply_ok);
KVR_EXPORT int kvr__wsa_content_creation(kvr_parts_container_t *partsData,
                                         kvr_string_response_t *answer);
KVR_EXPORT int kvr__wsa_content_creation_credit_status(char **url);

#ifdef __cplusplus
}
#endif

#endif /* KVR_WSA_H */
