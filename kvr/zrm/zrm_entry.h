/*
 * Entry points of the cloud request client for the service access interface.
 *
 * Each operation entry point takes a request record completed by
 * kvr_wsa_build_request, runs one exchange with the request class and reply
 * parser of its operation and leaves the result in the caller's response
 * record, or (raw entry points) the reply text in the record's reply and
 * reply_size, which then belong to the caller (hesk__mem_free). A failing
 * exchange is reported once at level "ERROR" and its status returned.
 */
#ifndef KVR_ZRM_ENTRY_H
#define KVR_ZRM_ENTRY_H

#include <map>
#include <memory>
#include <string>

#include "kvr/kvr_records.h"
#include "kvr/kvr_status.h"
#include "kvr/zrm/zrm_request_types.h"
#include "kvr/zrm/zrm_parsers.h"

/* Package prefix of the class names of the service's exceptions (14 chars). */
#define KVR_EXCEPTION_PREFIX "qz.zrm.server."

class ZrmRequest;

/* resetBody and execute; a failure is reported with kvr_zrm_report_error. */
int kvr_zrm_run_request(ZrmRequest *request, char **zrm_reply, int *replySize, bool *reply_ok);
/* Writes the message of status (and its extension text) at level "ERROR". */
void kvr_zrm_report_error(int status);
/* Runs the request; output is the parser's record, or the request record
 * (reply, reply_size) when the request has no parser. */
int kvr_zrm_execute(ZrmRequest *request, void *output);
/* Plain request without parser: the reply goes into reply / reply_size. */
int kvr_zrm_execute_raw(kvr_zrm_rqst_t *zrm_rqst);
/* A new request object of the request class of the record's type (a plain
 * ZrmRequest for a type without a row, or without a record) for the record
 * and parser (both borrowed, either may be NULL). Throws std::bad_alloc. */
std::unique_ptr<ZrmRequest> kvr_zrm_new_request(kvr_zrm_rqst_t *zrm_rqst, ParserBase *parser);

/* Operation entry points (request types in brackets); each runs the request
 * class and reply parser of its type's row (kvr/zrm/zrm_request_types.h). */
int kvr_zrm_get_version(kvr_zrm_rqst_t *zrm_rqst, kvr_string_response_t *resp);       /* 0 */
/* 2, 17; check: run on each row as it is read (StringArrayParser). */
int kvr_zrm_get_string_list(kvr_zrm_rqst_t *zrm_rqst, kvr_str_array_t *resp,
                            StringArrayParser::RowCheck check = nullptr);
int kvr_zrm_check_part_status(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp); /* 3 */
int kvr_zrm_get_parts_geometry(kvr_zrm_rqst_t *zrm_rqst);                             /* 4 */
int kvr_zrm_find_part(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp);         /* 6 */
int kvr_zrm_find_package(kvr_zrm_rqst_t *zrm_rqst, kvr_search_response_t *resp);      /* 11 */
int kvr_zrm_content_creation(kvr_zrm_rqst_t *zrm_rqst, kvr_string_response_t *resp);  /* 16, 29 */
int kvr_zrm_update_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);                 /* 18, 19 */
int kvr_zrm_remove_alias(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);                   /* 20 */
int kvr_zrm_bom_validation(kvr_zrm_rqst_t *zrm_rqst, kvr_bom_response_t *resp);       /* 22 */
int kvr_zrm_get_parts_by_cpn(kvr_zrm_rqst_t *zrm_rqst, kvr_cpn_response_t *resp);     /* 23 */
int kvr_zrm_get_parts_by_cpn_inuse(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);         /* 24 */
int kvr_zrm_upload_local_aliases(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);           /* 25 */
int kvr_zrm_add_temporary(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);                  /* 26, 27 */
int kvr_zrm_check_credentials(kvr_zrm_rqst_t *zrm_rqst, bool *reply_ok);              /* 28 */
int kvr_zrm_manufacturer_validation(kvr_zrm_rqst_t *zrm_rqst,
                                    kvr_manuf_validation_response_t *resp);            /* 30 */
int kvr_zrm_get_customer_id(kvr_zrm_rqst_t *zrm_rqst, kvr_customer_response_t *resp); /* 31 */

/* The BOM-validation body of the record without an exchange: *jsonData a
 * new copy (the caller's), *jsonSize its byte count. */
int kvr_zrm_bom_validation_json(kvr_zrm_rqst_t *zrm_rqst, char **jsonData, int *jsonSize);
/* Parses a BOM-validation reply into resp, whose parts array holds
 * parts_num elements (further validated parts are skipped). */
int kvr_zrm_parse_bom_validation(const char *reply, bool direct, kvr_bom_response_t *resp,
                                 int parts_num);

/* Escapes a local text for the service's JSON into utf8CharStr, keeping at
 * most len characters and the terminator (utf8CharStr holds len + 1). */
int kvr_zrm_escape_local_text(const char *str, char *utf8CharStr, int len);
/* JSON array of the pieces of text split at separator; *json is the
 * caller's (hesk__mem_free), *size_p its byte count. */
int kvr_zrm_split_to_json_array(const char *text, const char *separator, char **json,
                                int *size_p);

/* Request type -> display name (catalogue text), built once on first use. */
const std::map<int, std::string> &kvr_zrm_request_names();
/* Display name of a request type ("" when it has none). */
const char *kvr_zrm_request_name(int type);
/* Logs the request's name before and after each exchange when set. */
extern bool kvr_zrm_timing;

#endif /* KVR_ZRM_ENTRY_H */
