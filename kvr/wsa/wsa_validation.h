/*
 * BOM, customer-part-number and manufacturer validation: the roads of the
 * four exports and the conversions of the tenant proxy library's results.
 */
#ifndef KVR_WSA_VALIDATION_H
#define KVR_WSA_VALIDATION_H

#include "kvr/kvr_wsa.h"
#include "webservices_hesk.h"

/* Tenant and HTTP roads of BOM validation (its SOAP road: soap/wsa_soap.h). */
int kvr_wsa_bom_validation_rest(kvr_parts_container_t *partsData, kvr_bom_response_t *resp);

/* Adds "accurateOnly=true&validateManufacturers=true" to the record's URL;
 * 0, or 2 when the new URL cannot be copied. */
int kvr_wsa_direct_validation_url(kvr_zrm_rqst_t *zrm_rqst);

/* Tenant road of BOM validation on a completed request record. */
int kvr_wsa_tenant_bom_validation(kvr_zrm_rqst_t *zrm_rqst, kvr_bom_response_t *resp);
/* Raw part and option records (the caller's, hesk__mem_free) of the container. */
int kvr_wsa_tenant_bom_parts(const kvr_parts_container_t *partsData,
                             kvr_raw_part_t **partsRawData, kvr_part_opt_t **partsOptData);
/* Converts the proxy's result into resp->parts, writing at most capacity
 * elements, 10 matches and 100 possible parts each; resp->num becomes the
 * number of elements written. Releases result->parts. */
int kvr_wsa_tenant_bom_result(kvr_tenant_bom_result_t *result, kvr_bom_response_t *resp,
                              int capacity);

/* Tenant road of manufacturer validation on a completed request record. */
int kvr_wsa_tenant_manuf_validation(kvr_zrm_rqst_t *zrm_rqst,
                                    kvr_manuf_validation_response_t *resp);
/* Converts the proxy's result into a new resp->manuf_validations; an empty
 * result leaves the response empty. Releases result->vendorData. */
int kvr_wsa_tenant_manuf_result(kvr_tenant_manuf_result_t *result,
                                kvr_manuf_validation_response_t *resp);

/* Tenant road of the parts by customer part number. */
int kvr_wsa_tenant_parts_by_cpn(char **names_list, int size, kvr_cpn_response_t *resp);
/* Tenant road of the in-use query. */
int kvr_wsa_tenant_cpn_inuse(int *parts_by_cpn_inuse);

#endif /* KVR_WSA_VALIDATION_H */
