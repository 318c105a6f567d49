/*
 * Search filters: the filter document of the HTTP and SOAP roads, the filter
 * elements of the tenant search record, the category and predicate words and
 * the XML escaping.
 */
#ifndef KVR_WSA_FILTERS_H
#define KVR_WSA_FILTERS_H

#include "kvr/kvr_records.h"
#include "webservices_hesk.h"

/*
 * Builds the filter document of filters_num filter records. On success
 * *xml_string holds the document (the caller's, released with hesk__mem_free
 * or by the request record it is handed to); after the argument checks
 * *xml_string is NULL and stays NULL on every failure.
 * 296001: absent argument, unknown category or predicate, val_num not fitting
 * the predicate, an escaped text too long; 296002: capacity not positive or
 * out of memory.
 */
int kvr_wsa_build_filter_xml(const kvr_filter_t *filters, int filters_num, char **xml_string);

/* The filter document a search sends into *document (NULL on failure):
 * kvr_wsa_build_filter_xml (a failure traced), then 296001 (logged) for a
 * document that is absent or empty. */
int kvr_wsa_filter_document(const kvr_filter_t *filters, int filters_num, char **document);

/* Words of the tenant form: "Unknown category" / "Unknown relation" for
 * numbers the tables do not have. */
const char *convert_category2string(int category);
const char *convert_predicate2string(int predicate);

/* Document word of a category; *name NULL when the number has no row. */
int kvr_wsa_filter_category_name(int category, const char **name);
/* Document word and prefix ("NOT" or NULL) of a predicate; *name NULL when
 * the document does not allow it. prefix may be absent. */
int kvr_wsa_filter_predicate_name(int predicate, const char **name, const char **prefix);

/* Escapes text (NULL counts as empty) for an XML attribute into target,
 * terminated. target must hold max_len + 12 bytes. 296001 when the escaped
 * text would not fit. */
int kvr_wsa_xml_escape(const char *text, char *target, int max_len);

/*
 * Fills the tenant search record of the three tenant searches: zeroes
 * *partPkgSearch, sets maxResults, filtersNum and a new filters array (one
 * element per filter record; the caller releases it with hesk__mem_free once
 * the proxy call has returned). The caller sets the record's other texts
 * afterwards. 296001: absent argument; 296002: filters_num not positive or
 * out of memory (then filters stays NULL).
 */
int kvr_wsa_fill_tenant_search(const kvr_filter_t *filters, int filters_num, int max_results,
                               kvr_part_pkg_search_t *partPkgSearch);

#endif /* KVR_WSA_FILTERS_H */
