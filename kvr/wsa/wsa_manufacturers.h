/*
 * Manufacturers list: the row texts of the HTTP and tenant roads.
 */
#ifndef KVR_WSA_MANUFACTURERS_H
#define KVR_WSA_MANUFACTURERS_H

#include "kvr/kvr_wsa.h"
#include "webservices_hesk.h"

/* Longest row handed to the host; rows are buffers of KVR_ROW_MAX + 1. */
#define KVR_ROW_MAX (KVR_ROW_SIZE - 1)

/* Cuts a service row to its first four fields into info_str (KVR_ROW_MAX + 1
 * bytes). 296001 (logged) when the row has fewer than four separators, one of
 * them ends the row, or the four fields pass KVR_ROW_MAX characters. */
int kvr_wsa_cut_manufacturer_row(const char *row, char *info_str);

/* Composes guid|text1|text3|text2 of a proxy record into info_str
 * (KVR_ROW_MAX + 1 bytes), each text read no further than its field; a longer
 * composition is logged and cut to KVR_ROW_MAX characters. */
void kvr_wsa_compose_manufacturer_row(const kvr_manufacturer_rec_t *rec, char *info_str);

#endif /* KVR_WSA_MANUFACTURERS_H */
