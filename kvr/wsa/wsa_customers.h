/*
 * Customers: the customer id of a customer name, over HTTP or through the
 * tenant proxy library, and the customer query document.
 */
#ifndef KVR_WSA_CUSTOMERS_H
#define KVR_WSA_CUSTOMERS_H

#include "kvr/kvr_wsa.h"

/* Id used for an alias of no customer. */
#define KVR_NO_CUSTOMER_ID "00000000000000000000000000000001"

/* Longest customer query document. */
#define KVR_CUSTOMER_QUERY_MAX 999

/*
 * *xml_string receives the customer query document of customer (NULL counts
 * as empty), the caller's (hesk__mem_free). 296001 (logged, *xml_string NULL)
 * when the escaped name would take the document past KVR_CUSTOMER_QUERY_MAX
 * characters; 296002 out of memory.
 */
int kvr_wsa_customer_query(const char *customer, char **xml_string);

/*
 * Tenant road: *customerID_p receives the id of the listed customer whose
 * name equals customer upper-cased (or, failing that, customer as given), or
 * of a customer added under customer with a new GUID; *created (optional)
 * tells whether this call added it. No customer name: 0 and no id.
 */
int kvr_wsa_tenant_customers(const char *customer, char **customerID_p, bool *created);

/* *customer_id: a copy (KVR_GUID_SIZE bytes, the caller's) of the id of the first
 * customer of the reply record, or NULL when the record holds none. */
int kvr_wsa_first_customer_id(const kvr_customer_response_t *customers_resp, char **customer_id);

#endif /* KVR_WSA_CUSTOMERS_H */
