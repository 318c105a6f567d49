// Customers: the customer id of a name on the HTTP and tenant roads.
#include "kvr/wsa/wsa_customers.h"

#include <cstdio>
#include <cstring>

#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_filters.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "webservices_hesk.h"

namespace {

// every attribute, the declaration's too, with a blank on each side of its "="
const char kQueryHead[] =
    "<?xml version = \"1.0\" encoding = \"UTF-8\" standalone = \"yes\"?>"
    "<filterList xmlns = \"Quilm.Entities.Boms.PartValidation.PackageFilter\">"
    "<filter AttributeCategory = \"Alias Customer\" AttributeName = \"customer_name\" FilterValue = \"";
const char kQueryTail[] = "\" Predicate = \"equal\"/></filterList>";
// room the escaped name has in a document of KVR_CUSTOMER_QUERY_MAX characters
const int kNameRoom = KVR_CUSTOMER_QUERY_MAX - (int)(sizeof kQueryHead - 1) - (int)(sizeof kQueryTail - 1);
static_assert(kNameRoom > (KVR_TEXT_SIZE - 1) * 6,
              "room for any name of a customer field, escaped");

// Customer names up to this length are upper-cased on the stack.
const size_t kTenantNameMax = KVR_TEXT_SIZE - 1;

// The first listed name equal to name; -1 when none.
int find_listed(char **names, int count, const char *name)
{
    for (int i = 0; i < count; ++i) {
        const char *listed = KVR_PTR_OK(names) && KVR_PTR_OK(names[i]) ? names[i] : "";
        if (hesk__str_strcmp(listed, name) == 0) return i;
    }
    return -1;
}

int http_customer_id(const char *customer, char **customer_id)
{
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_CUSTOMER_SEARCH;
    KVR_PASS_ON(kvr_wsa_customer_query(customer, &zrm_rqst.filters_text));
    kvr_customer_response_t customers_resp = {};
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_get_customer_id(&zrm_rqst, &customers_resp);
    kvr_wsa_free_request(&zrm_rqst);
    if (st == 0) st = kvr_wsa_first_customer_id(&customers_resp, customer_id);
    KVR_FREE(customers_resp.customers);
    KVR_PASS_ON(st);
    return 0;
}

}  // namespace

int kvr_wsa_first_customer_id(const kvr_customer_response_t *customers_resp, char **customer_id)
{
    KVR_REQUIRE(KVR_PTR_OK(customers_resp) && KVR_PTR_OK(customer_id),
                "((ullong)(customers_resp) > 1000) && ((ullong)(customer_id) > 1000)",
                KVR_WSA_BAD_ARG);
    *customer_id = nullptr;
    // an array without an element names no customer
    if (!KVR_PTR_OK(customers_resp->customers) || customers_resp->num <= 0) return 0;
    *customer_id = (char *)KVR_CALLOC(KVR_GUID_SIZE, 1);
    KVR_REQUIRE(*customer_id != nullptr, "(*customer_id) != ((void *)0)", KVR_WSA_NOMEM);
    kvr_copy_cut_limit(*customer_id, KVR_GUID_SIZE, customers_resp->customers[0].customer_id,
                       (size_t)-1, KVR_LEN_HEAD(customers_resp.customers[0].customer_id), __FILE__,
                       __LINE__);
    return 0;
}

int kvr_wsa_customer_query(const char *customer, char **xml_string)
{
    KVR_REQUIRE_PTR(xml_string, KVR_WSA_BAD_ARG);
    *xml_string = nullptr;
    // escaping one character takes at most six
    char value[KVR_CUSTOMER_QUERY_MAX + 1 + 12];
    KVR_PASS_ON(kvr_wsa_xml_escape(customer, value, KVR_CUSTOMER_QUERY_MAX));
    // a document cut short would not be XML: a name that does not fit is refused
    if ((int)strlen(value) > kNameRoom) {
        hesk__log_write("ERROR", "Customer name too long for the customer query (%d characters)\n",
                        (int)strlen(customer));
        return KVR_WSA_BAD_ARG;
    }
    const size_t len = sizeof kQueryHead - 1 + strlen(value) + sizeof kQueryTail - 1;
    char *str = (char *)KVR_MALLOC(len + 1);
    KVR_REQUIRE(str != nullptr, "(str) != ((void *)0)", KVR_WSA_NOMEM);
    snprintf(str, len + 1, "%s%s%s", kQueryHead, value, kQueryTail);
    *xml_string = str;
    return 0;
}

int kvr_wsa_tenant_customers(const char *customer, char **customerID_p, bool *created)
{
    KVR_REQUIRE_PTR(customerID_p, KVR_WSA_BAD_ARG);
    *customerID_p = nullptr;
    if (KVR_PTR_OK(created)) *created = false;
    if (!KVR_PTR_OK(customer)) return 0;

    char **names = nullptr, **ids = nullptr;
    int count = 0;
    int st = webservices__proxy_get_all_customers(&names, &ids, &count);
    if (st != 0) {
        KVR_TRACE();
        return st;
    }
    if (count < 0) count = 0;
    // a list the proxy left out counts as empty
    const int listed = KVR_PTR_OK(names) && KVR_PTR_OK(ids) ? count : 0;

    // the whole name is compared: a name cut to its first 64 characters could
    // match another customer
    char small[kTenantNameMax + 1];
    const size_t len = strlen(customer);
    char *upper = len <= kTenantNameMax ? small : (char *)KVR_MALLOC(len + 1);
    if (upper == nullptr) {
        hesk__str_list_text_free(names, count);
        hesk__str_list_text_free(ids, count);
        kvr_internal_failure(KVR_NOT_NULL_TEXT(upper), __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    memcpy(upper, customer, len + 1);
    for (char *p = upper; *p != '\0'; ++p)
        if ((unsigned char)*p < 128) *p = (char)hesk__str_toupper2((unsigned char)*p);
    int found = find_listed(names, listed, upper);
    if (upper != small) KVR_FREE(upper);
    // a name not in capitals may have been added as given
    if (found < 0) found = find_listed(names, listed, customer);
    if (found >= 0) {
        char *customerID = KVR_STRDUP(KVR_PTR_OK(ids[found]) ? ids[found] : "");
        hesk__str_list_text_free(names, count);
        hesk__str_list_text_free(ids, count);
        KVR_REQUIRE(customerID != nullptr, "(customerID) != ((void *)0)", KVR_COPY_FAILED);
        *customerID_p = customerID;
        return 0;
    }
    hesk__str_list_text_free(names, count);
    hesk__str_list_text_free(ids, count);

    char *guid = nullptr;
    KVR_PASS_ON(kvr__wsa_get_new_guid(&guid));
    st = webservices__proxy_add_customer(customer, guid);
    if (st != 0) {
        KVR_FREE(guid);
        KVR_TRACE();
        return st;
    }
    if (KVR_PTR_OK(created)) *created = true;
    *customerID_p = guid;
    return 0;
}

int kvr__wsa_get_customer_id(const char *customer, char **customer_id)
{
    KVR_REQUIRE_PTR(customer_id, KVR_WSA_BAD_ARG);
    KVR_FREE(*customer_id);
    if (zrm_offline || !KVR_PTR_OK(customer) || gruvo_connection) return 0;
    if (tenant_login) {
        KVR_PASS_ON(kvr_wsa_tenant_customers(customer, customer_id, nullptr));
        return 0;
    }
    KVR_PASS_ON(http_customer_id(customer, customer_id));
    return 0;
}
