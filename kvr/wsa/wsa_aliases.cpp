// Manufacturer aliases on the classic HTTP and tenant roads.
#include "kvr/wsa/wsa_aliases.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "kvr/wsa/wsa_customers.h"
#include "kvr/wsa/wsa_descriptor.h"
#include "kvr/wsa/wsa_state.h"
#include "kvr/zrm/zrm_entry.h"
#include "kvr/zrm/zrm_parser_util.h"
#include "webservices_hesk.h"

namespace {

// Lists, adds, updates, removes and checks manufacturer aliases by name and uploads local ones,
// either through the tenant proxy or by typed HTTP requests. An alias row is text divided by its
// first three '|' marks; matching its customer-id and name fields yields the GUID that an update
// or a remove needs. The kvr__wsa operations ask aliases_served before they reach the service and
// then choose the road by tenant_mode, while tenant_login decides whether rows are filtered by
// customer. CustomerAliases holds the rows, the customer id and the name index for the length of
// one operation and releases them at its end.
const size_t kRowSize = KVR_ROW_SIZE;
// Both limits leave out the terminator, so the buffers below are declared as the limit plus one.
const size_t kGuidMax = KVR_GUID_SIZE - 1;
const size_t kNameMax = KVR_TEXT_SIZE - 1;
const int kAliasType = 3;

// One alias row taken apart: its GUID, customer-id field and alias name.
struct AliasRow {
    // guid and customer point into the row and have no terminator, so they are usable just with
    // their lengths; name runs to the end of the row. The row's text has to outlive this struct.
    const char *guid;
    size_t guid_len;
    const char *customer;
    size_t customer_len;
    const char *name;
};

// false for a row with fewer than three separators.
bool split_row(const char *row, AliasRow &r)
{
    if (!KVR_PTR_OK(row)) return false;
    // For "G1|C7|x|Acme" the marks sit at 2, 5 and 7: guid_len is 2, customer_len is 5 - 2 - 1 = 2
    // and the name starts at 8. The third field is skipped, and a further '|' belongs to the name.
    const char *s1 = strchr(row, '|');
    const char *s2 = s1 ? strchr(s1 + 1, '|') : nullptr;
    const char *s3 = s2 ? strchr(s2 + 1, '|') : nullptr;
    if (s3 == nullptr) return false;
    r.guid = row;
    // A longer GUID is shortened here, so the later copies of guid_len bytes and a terminator fit
    // into KVR_GUID_SIZE bytes.
    r.guid_len = (size_t)(s1 - row) < kGuidMax ? (size_t)(s1 - row) : kGuidMax;
    r.customer = s1 + 1;
    r.customer_len = (size_t)(s2 - s1 - 1);
    // An empty customer field is given the no-customer id, so that takes_part accepts the row for
    // whichever customer is asked about.
    if (r.customer_len == 0) {
        r.customer = KVR_NO_CUSTOMER_ID;
        r.customer_len = strlen(KVR_NO_CUSTOMER_ID);
    }
    r.name = s3 + 1;
    return true;
}

// Compares the length before the bytes because the field ends at a '|' and not at a terminator.
// The match is exact: "C7" does not match "C70".
bool field_is(const char *field, size_t len, const char *text)
{
    return strlen(text) == len && memcmp(field, text, len) == 0;
}

// Whether the row applies to the customer id (NULL: none).
bool takes_part(const AliasRow &r, const char *customer_id)
{
    // With tenant_login set the rows are not filtered here. Otherwise a customer sees its own rows
    // and those of no customer, and without an id just the latter remain.
    return tenant_login || field_is(r.customer, r.customer_len, customer_id ? customer_id : "") ||
           field_is(r.customer, r.customer_len, KVR_NO_CUSTOMER_ID);
}

// The row's alias name as compared: at most 64 characters, a longer one logged.
void row_name(const AliasRow &r, char (&alias_name)[kNameMax + 1])
{
    // The array reference makes the compiler insist on a buffer of kNameMax + 1 bytes. Since rows
    // are compared by this shortened text, a searched name longer than kNameMax finds nothing.
    const char *ptr = r.name;
    kvr_copy_cut(alias_name, sizeof alias_name, ptr,
                 "((ptr)?(int)strlen(ptr):0) <= (sizeof(alias_name)-1)", __FILE__, __LINE__);
}

// A row whose GUID field is empty names nothing the service could act on.
bool has_guid(const AliasRow &r, int index)
{
    if (r.guid_len > 0) return true;
    // The index counts from 0 over the whole list, including rows of other customers. Callers ask
    // for the GUID after the customer filter, so foreign rows are not logged.
    hesk__log_write("WARNING", "Manufacturer alias row %d has no GUID; passed over\n", index);
    return false;
}

// Alias name -> GUID of the rows that apply to one customer id, first row winning.
class AliasIndex {
public:
    // Makes room for all rows first and then enters each usable one under its shortened name. Lack
    // of memory becomes a status here, so the callers need not expect the exception. Entries of an
    // earlier build are not cleared, so an index is meant to be built once.
    int build(const char *customer_id, char **rows, int count)
    {
        try {
            guids_.reserve(count > 0 ? (size_t)count : 0);
            for (int i = 0; KVR_PTR_OK(rows) && i < count; ++i) {
                AliasRow r;
                if (!split_row(rows[i], r) || !takes_part(r, customer_id)) continue;
                char name[kNameMax + 1];
                row_name(r, name);
                if (!has_guid(r, i)) continue;
                // emplace leaves an existing entry alone, which makes the first usable row of a
                // name win. A row without a GUID has been skipped by then, so a later row of the
                // same name can still supply one.
                guids_.emplace(name, std::string(r.guid, r.guid_len));
            }
        } catch (const std::bad_alloc &) {
            kvr_internal_failure("(guids_) != ((void *)0)", __FILE__, __LINE__);
            return KVR_WSA_NOMEM;
        }
        return 0;
    }
    // guid_p (KVR_GUID_SIZE bytes): the GUID of alias_name, or empty.
    void find(const char *alias_name, char *guid_p) const
    {
        // Emptied first, so an absent name and a miss both give the caller a terminated text.
        guid_p[0] = '\0';
        if (!KVR_PTR_OK(alias_name) || alias_name[0] == '\0') return;
        const auto it = guids_.find(alias_name);
        if (it != guids_.end()) snprintf(guid_p, kGuidMax + 1, "%s", it->second.c_str());
    }

private:
    // Holds its own copies of names and GUIDs and therefore does not depend on the rows after
    // build.
    std::unordered_map<std::string, std::string> guids_;
};

// Works on the owner's variables through references, so that no stale pointer or count stays
// behind. A negative count is passed on as 0.
void release_rows(char **&rows, int &count)
{
    hesk__str_list_text_free(rows, count > 0 ? count : 0);
    rows = nullptr;
    count = 0;
}

// Puts url in place of the record's URL, cut to KVR_ROW_SIZE - 1 characters
// (a cut is logged); 0 or 2.
int replace_url(kvr_zrm_rqst_t &zrm_rqst, const std::string &url)
{
    char info_str[kRowSize];
    kvr_copy_cut(info_str, sizeof info_str, url.c_str(),
                 "((zrm_rqst.url)?(int)strlen(zrm_rqst.url):0) <= (sizeof(info_str)-1)", __FILE__,
                 __LINE__);
    // The old URL is gone before the copy exists, so after a failure the record has a null URL.
    // The callers then skip the send and just free the request.
    KVR_FREE(zrm_rqst.url);
    zrm_rqst.url = KVR_STRDUP(info_str);
    KVR_REQUIRE(zrm_rqst.url != nullptr, KVR_NOT_NULL_TEXT(zrm_rqst.url), KVR_COPY_FAILED);
    return 0;
}

// The URL of type 17 for one customer id: "all" replaced by it, "?format=short" after.
int customer_list_url(kvr_zrm_rqst_t &zrm_rqst, const char *customer_id)
{
    const char *url = zrm_rqst.url ? zrm_rqst.url : "";
    const char *slash = strrchr(url, '/');
    // Everything from the last slash on is dropped: for "/a/all" the slash is at 2, keep is 2 and
    // "/a" remains, to which the id and the query are added. A URL without a slash keeps nothing.
    const size_t keep = slash ? (size_t)(slash - url) : 0;
    std::string composed;
    try {
        composed.assign(url, keep);
        KVR_PASS_ON(kvr_wsa_append_path_segment(composed, customer_id));
        composed += "?format=short";
    } catch (const std::bad_alloc &) {
        kvr_internal_failure("(info_str) != ((void *)0)", __FILE__, __LINE__);
        return KVR_WSA_NOMEM;
    }
    KVR_PASS_ON(replace_url(zrm_rqst, composed));
    return 0;
}

// Builds the request for all aliases and narrows its URL when the customer resolves to an id; a
// lookup that succeeds without an id leaves the full request in place. The request has to be built
// first, because customer_list_url edits the URL that it finds. st carries the first failure past
// the later steps to the frees.
int http_alias_list(const char *customer, char ***resp, int *resp_length)
{
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_ALIASES_ALL;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0 && KVR_PTR_OK(customer)) {
        char *customer_id = nullptr;
        st = kvr__wsa_get_customer_id(customer, &customer_id);
        if (st == 0 && customer_id != nullptr) st = customer_list_url(zrm_rqst, customer_id);
        KVR_FREE(customer_id);
    }
    kvr_str_array_t response = {};
    if (st == 0) st = kvr_zrm_get_string_list(&zrm_rqst, &response);
    kvr_wsa_free_request(&zrm_rqst);
    // The reply rows are rows of KVR_ROW_SIZE bytes from the base library's
    // allocator already, each at most KVR_ROW_SIZE - 1 long: the list is handed over as it is.
    static_assert(KVR_ZRM_STR_TEXT == kRowSize, "reply rows are host rows");
    // The rows now belong to the caller. An empty reply is freed below and still counts as
    // success; the caller has already set the length to 0.
    if (st == 0 && KVR_PTR_OK(response.str_array) && response.num > 0) {
        *resp = response.str_array;
        *resp_length = response.num;
        return 0;
    }
    hesk__str_list_text_free(response.str_array, response.num > 0 ? response.num : 0);
    KVR_PASS_ON(st);
    return 0;
}

int tenant_alias_list(const char *customer, char ***resp, int *resp_length)
{
    KVR_PASS_ON(kvr__wsa_do_login(1));
    char *customer_id = nullptr;
    bool created = false;
    // Reading a list can change the service: the customer may be added by this call, which created
    // then tells. The login comes first because this lookup and the list go through the proxy.
    KVR_PASS_ON(kvr_wsa_tenant_customers(customer, &customer_id, &created));
    int st = 0;
    // a customer added just now has no aliases
    if (!created) st = webservices__proxy_get_all_aliases(customer, customer_id, resp, resp_length);
    KVR_FREE(customer_id);
    // A failure, a null list and a count of 0 or less are all brought to the same form, null with
    // length 0, so that rows are not handed out together with an error.
    if (st != 0 || *resp == nullptr || *resp_length <= 0) {
        hesk__str_list_text_free(*resp, 0);
        *resp = nullptr;
        *resp_length = 0;
    }
    KVR_PASS_ON(st);
    return 0;
}

// Fills alias_descr from alias i; over-long texts are logged and cut.
#define KVR_DESCR_COPY(member)                                                               \
    kvr_copy_cut(alias_descr.member, sizeof alias_descr.member, aliases_data->aliases[i].member, \
                 "((aliases_data->aliases[i]." #member ")?(int)strlen(aliases_data->aliases[i]." \
                 #member "):0) <= (sizeof(alias_descr." #member ")-1)",                       \
                 __FILE__, __LINE__)

void fill_descr(const kvr_aliases_data_t *aliases_data, int i, kvr_alias_descr_t &alias_descr)
{
    // The caller declares the descriptor without a value, so it is reset before the fields are
    // filled.
    alias_descr = kvr_alias_descr_t{};
    KVR_DESCR_COPY(guid);
    KVR_DESCR_COPY(manufacturer);
    KVR_DESCR_COPY(mcode);
    KVR_DESCR_COPY(customer);
    KVR_DESCR_COPY(customer_id);
    alias_descr.alias_type = aliases_data->aliases[i].alias_type;
}

#undef KVR_DESCR_COPY

// Sends the container: alias by alias through the proxy (first failure stops), or
// one request of type 19 (add) or 18 (update) whose answer is not used.
int send_aliases(const kvr_aliases_data_t *aliases_data, bool update)
{
    // On the tenant road the aliases before a failing one have already been sent and are not taken
    // back here, so a failure can leave the container partly applied. The HTTP road sends it as a
    // whole.
    if (tenant_mode) {
        KVR_PASS_ON(kvr__wsa_do_login(1));
        for (int i = 0; i < aliases_data->num; ++i) {
            kvr_alias_descr_t alias_descr;
            fill_descr(aliases_data, i, alias_descr);
            KVR_PASS_ON(update ? webservices__proxy_update_manufacturer_alias(&alias_descr)
                               : webservices__proxy_add_manufacturer_alias(&alias_descr));
        }
        return 0;
    }
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = update ? KVR_RQ_UPDATE_ALIASES : KVR_RQ_ADD_ALIASES;
    // The container is lent to the request; the caller frees its array after this function has
    // returned.
    zrm_rqst.aliases_data = const_cast<kvr_aliases_data_t *>(aliases_data);
    bool reply_ok = false;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_update_aliases(&zrm_rqst, &reply_ok);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

// The container of alias_num aliases of type 3 for the customer.
int new_container(kvr_aliases_data_t &aliases_data, const char *customer, char *customer_id,
                  char **alias_names, char **alias_vcodes, int alias_num)
{
    // Just the array is allocated; names, codes, customer and id are borrowed and have to live
    // until the container has been sent. The zeroed memory leaves each GUID empty until the caller
    // fills it in. alias_num must be at least 1, which the callers check.
    aliases_data.aliases = (kvr_alias_t *)KVR_CALLOC((size_t)alias_num, sizeof(kvr_alias_t));
    KVR_REQUIRE(aliases_data.aliases != nullptr, KVR_NOT_NULL_TEXT(aliases_data.aliases),
                KVR_WSA_NOMEM);
    aliases_data.num = alias_num;
    for (int i = 0; i < alias_num; ++i) {
        kvr_alias_t &a = aliases_data.aliases[i];
        a.manufacturer = alias_names[i];
        a.mcode = alias_vcodes[i];
        a.customer = const_cast<char *>(customer);
        a.customer_id = customer_id;
        a.alias_type = kAliasType;
    }
    return 0;
}

// Reads the list of the customer, looks its id up once and indexes the rows.
struct CustomerAliases {
    // Filled by load, or directly by a caller through kvr__wsa_get_all_manufacturer_aliases; in
    // both cases the destructor frees the rows.
    char **rows = nullptr;
    int count = 0;
    char *customer_id = nullptr;
    AliasIndex index;
    // Lets find prepare the id and the index once for a whole loop of names.
    bool indexed = false;

    // For callers that need the id itself or look up each name: afterwards index can be searched
    // directly. kvr__wsa_remove_manufacturer_aliases goes through find instead, which spares the
    // id lookup when there are no rows.
    int load(const char *customer)
    {
        KVR_PASS_ON(kvr__wsa_get_all_manufacturer_aliases(customer, &rows, &count));
        KVR_PASS_ON(index_for(customer));
        return 0;
    }
    int index_for(const char *customer)
    {
        KVR_PASS_ON(kvr__wsa_get_customer_id(customer, &customer_id));
        KVR_PASS_ON(index.build(customer_id, rows, count));
        // Set after both steps have succeeded, so a failed build is not taken for a finished
        // index.
        indexed = true;
        return 0;
    }
    // guid_p (KVR_GUID_SIZE bytes): the GUID of alias_name in the list read, or empty.
    // The id is looked up and the rows indexed at the first name that can
    // be found at all, as a search of that name would.
    int find(const char *customer, const char *alias_name, char *guid_p)
    {
        guid_p[0] = '\0';
        if (!KVR_PTR_OK(alias_name) || alias_name[0] == '\0' || !KVR_PTR_OK(rows) || count <= 0)
            return 0;
        if (!indexed) KVR_PASS_ON(index_for(customer));
        index.find(alias_name, guid_p);
        return 0;
    }
    // Runs on the early returns of KVR_PASS_ON too, so the operations need no cleanup of their own
    // for the list and the id.
    ~CustomerAliases()
    {
        release_rows(rows, count);
        KVR_FREE(customer_id);
    }
};

// When this is false the operations return 0 without reaching the service, so a status of 0 does
// not prove that something was sent.
bool aliases_served() { return !zrm_offline && !gruvo_connection; }

}  // namespace

// Walks the rows in order for a single name and needs no index. It applies the same split, filter,
// name cut and GUID check as AliasIndex::build, so a change of these rules has to be made in both
// places.
int kvr_wsa_find_alias_guid_for_id(const char *customer_id, const char *alias_name, char **rows,
                                   int count, char *guid_p)
{
    KVR_REQUIRE_PTR(guid_p, KVR_WSA_BAD_ARG);
    guid_p[0] = '\0';
    if (!KVR_PTR_OK(alias_name) || alias_name[0] == '\0' || !KVR_PTR_OK(rows) || count <= 0)
        return 0;
    for (int i = 0; i < count; ++i) {
        AliasRow r;
        if (!split_row(rows[i], r) || !takes_part(r, customer_id)) continue;
        char name[kNameMax + 1];
        row_name(r, name);
        // The GUID is asked for after the name matched, so the warning concerns just a row that
        // would have been the answer. The search then goes on to later rows of that name.
        if (strcmp(name, alias_name) != 0 || !has_guid(r, i)) continue;
        // split_row limits guid_len to KVR_GUID_SIZE - 1, so the terminator lands inside guid_p.
        memcpy(guid_p, r.guid, r.guid_len);
        guid_p[r.guid_len] = '\0';
        return 0;
    }
    return 0;
}

int kvr_wsa_find_alias_guid(const char *customer, const char *alias_name, char **rows, int count,
                            char *guid_p)
{
    KVR_REQUIRE_PTR(guid_p, KVR_WSA_BAD_ARG);
    guid_p[0] = '\0';
    // Tested ahead of the id lookup, so a search that cannot succeed does not cost one.
    if (!KVR_PTR_OK(alias_name) || alias_name[0] == '\0' || !KVR_PTR_OK(rows) || count <= 0)
        return 0;
    char *customer_id = nullptr;
    KVR_PASS_ON(kvr__wsa_get_customer_id(customer, &customer_id));
    const int st = kvr_wsa_find_alias_guid_for_id(customer_id, alias_name, rows, count, guid_p);
    KVR_FREE(customer_id);
    return st;
}

int kvr__wsa_get_all_manufacturer_aliases(const char *customer, char ***resp, int *resp_length)
{
    KVR_REQUIRE(KVR_PTR_OK(resp) && KVR_PTR_OK(resp_length),
                "((ullong)(resp) > 1000) && ((ullong)(resp_length) > 1000)", KVR_WSA_BAD_ARG);
    // *resp is read as well as written: the pointer found there is freed, so the caller must have
    // initialised it. Clearing the result before aliases_served is asked gives the unserved case a
    // length of 0.
    KVR_FREE(*resp);
    *resp_length = 0;
    if (!aliases_served()) return 0;
    customer = kvr_present(customer);  // the proxy library gets none for an absent one
    if (tenant_mode) {
        KVR_PASS_ON(tenant_alias_list(customer, resp, resp_length));
        return 0;
    }
    KVR_PASS_ON(http_alias_list(customer, resp, resp_length));
    return 0;
}

// Gives each alias a new GUID and sends them all in one container. From new_container on, a
// failure travels in st instead of returning at once, so that the array and the id are freed.
int kvr__wsa_add_manufacturer_aliases(const char *customer, char **alias_names,
                                      char **alias_vcodes, int alias_num)
{
    KVR_REQUIRE(KVR_PTR_OK(alias_names) && KVR_PTR_OK(alias_vcodes),
                "((ullong)(alias_names) > 1000) && ((ullong)(alias_vcodes) > 1000)",
                KVR_WSA_BAD_ARG);
    if (alias_num < 1 || !aliases_served()) return 0;
    customer = kvr_present(customer);
    // the customer of a tenant is looked up through the proxy, after the login
    if (tenant_mode) KVR_PASS_ON(kvr__wsa_do_login(1));
    char *customer_id = nullptr;
    KVR_PASS_ON(kvr__wsa_get_customer_id(customer, &customer_id));
    kvr_aliases_data_t aliases_data = {};
    int st = new_container(aliases_data, customer, customer_id, alias_names, alias_vcodes, alias_num);
    // The GUIDs are fetched one by one, and no alias is sent unless each has got its own.
    for (int i = 0; st == 0 && i < alias_num; ++i) {
        char *guid = nullptr;
        st = kvr__wsa_get_new_guid(&guid);
        if (st == 0)
            KVR_COPY_FIELD(aliases_data.aliases[i].guid, guid, sizeof(aliases_data.aliases[i].guid)-1);
        KVR_FREE(guid);
    }
    if (st == 0) st = send_aliases(&aliases_data, false);
    KVR_FREE(aliases_data.aliases);
    KVR_FREE(customer_id);
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_update_manufacturer_aliases(const char *customer, char **alias_names,
                                         char **alias_vcodes, int alias_num)
{
    KVR_REQUIRE(KVR_PTR_OK(alias_names) && KVR_PTR_OK(alias_vcodes),
                "((ullong)(alias_names) > 1000) && ((ullong)(alias_vcodes) > 1000)",
                KVR_WSA_BAD_ARG);
    if (alias_num < 1 || !aliases_served()) return 0;
    customer = kvr_present(customer);
    CustomerAliases list;
    KVR_PASS_ON(list.load(customer));
    kvr_aliases_data_t aliases_data = {};
    // The container borrows list.customer_id, so list has to stay alive until send_aliases has
    // returned.
    int st = new_container(aliases_data, customer, list.customer_id, alias_names, alias_vcodes,
                           alias_num);
    bool found = false;
    for (int i = 0; st == 0 && i < alias_num; ++i) {
        // Writes the GUID straight into the alias. One hit is enough for the container to be sent,
        // and a name without a row then travels with an empty GUID.
        list.index.find(alias_names[i], aliases_data.aliases[i].guid);
        found = found || aliases_data.aliases[i].guid[0] != '\0';
    }
    // names of which none exists: nothing to update
    if (st == 0 && found) st = send_aliases(&aliases_data, true);
    KVR_FREE(aliases_data.aliases);
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_remove_manufacturer_aliases(const char *customer, char **alias_names,
                                         char ** /*alias_vcodes*/, int alias_num)
{
    if (!KVR_PTR_OK(alias_names) || alias_num < 1 || !aliases_served()) return 0;
    customer = kvr_present(customer);
    // logged in first, so that every remove of a process acts for the same customer
    if (tenant_mode) KVR_PASS_ON(kvr__wsa_do_login(1));
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_REMOVE_ALIAS;
    int st = kvr_wsa_build_request(&zrm_rqst);
    // Without tenant_login the customer is left out, both when the list is read and when find
    // looks up the id.
    const char *used = tenant_login ? customer : nullptr;
    CustomerAliases list;
    if (st == 0) st = kvr__wsa_get_all_manufacturer_aliases(used, &list.rows, &list.count);
    // Each remove on the HTTP road replaces zrm_rqst.url, so the URL as first built is kept aside.
    // Appending to the current URL instead would string one GUID after another. The tenant road
    // does not use it, which is why a null base is no failure there.
    char *base = st == 0 && !tenant_mode ? KVR_STRDUP(zrm_rqst.url ? zrm_rqst.url : "") : nullptr;
    if (st == 0 && !tenant_mode && base == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(base), __FILE__, __LINE__);
        st = KVR_COPY_FAILED;
    }
    for (int i = 0; st == 0 && i < alias_num; ++i) {
        char guid[kGuidMax + 1];
        st = list.find(used, alias_names[i], guid);
        // A name that is not in the list is passed over without an error, while a failed status
        // ends the loop at its condition.
        if (st != 0 || guid[0] == '\0') continue;
        if (tenant_mode) {
            st = kvr__wsa_do_login(1);
            if (st == 0) st = webservices__proxy_remove_manufacturer_alias(used, alias_names[i], guid);
            continue;
        }
        std::string composed;
        try {
            composed = base;
            st = kvr_wsa_append_path_segment(composed, guid);
        } catch (const std::bad_alloc &) {
            kvr_internal_failure("(info_str) != ((void *)0)", __FILE__, __LINE__);
            st = KVR_WSA_NOMEM;
        }
        if (st == 0) st = replace_url(zrm_rqst, composed);
        if (st != 0) break;
        bool reply_ok = false;
        // The answer in reply_ok is not looked at; the status alone decides whether the next alias
        // follows. Removes already done stay done when a later one fails.
        st = kvr_zrm_remove_alias(&zrm_rqst, &reply_ok);
    }
    KVR_FREE(base);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    return 0;
}

int kvr__wsa_check_manufacturer_aliases(const char *customer, char **alias_names,
                                        char ** /*alias_vcodes*/, int alias_num,
                                        unsigned char *exists)
{
    KVR_REQUIRE(KVR_PTR_OK(alias_names) && KVR_PTR_OK(exists),
                "((ullong)(alias_names) > 1000) && ((ullong)(exists) > 1000)", KVR_WSA_BAD_ARG);
    if (alias_num < 1 || !aliases_served()) return 0;
    customer = kvr_present(customer);
    CustomerAliases list;
    KVR_PASS_ON(list.load(customer));
    // exists needs alias_num bytes. It is written just here, so an unserved call or a failed load
    // leaves it as the caller set it.
    for (int i = 0; i < alias_num; ++i) {
        char guid[kGuidMax + 1];
        list.index.find(alias_names[i], guid);
        exists[i] = guid[0] != '\0' ? 1 : 0;
    }
    return 0;
}

namespace {

// Tenant upload: the names and codes of the parts as aliases of no customer.
int tenant_upload(kvr_parts_container_t *partsData, bool *reply_ok)
{
    KVR_PASS_ON(kvr__wsa_do_login(1));
    const int alias_num = partsData->num;
    // Returns before reply_ok is set, so an empty container ends with status 0 and reply_ok false.
    if (alias_num == 0) return 0;
    KVR_REQUIRE(alias_num > 0, "alias_num > 0", KVR_WSA_NOMEM);
    KVR_REQUIRE_PTR(partsData->parts, KVR_WSA_BAD_ARG);
    // Zeroed, so that entries not reached before a failure are null when both lists are freed with
    // the full count.
    char **alias_names = (char **)KVR_CALLOC((size_t)alias_num, sizeof(char *));
    char **alias_vcodes = alias_names ? (char **)KVR_CALLOC((size_t)alias_num, sizeof(char *)) : nullptr;
    int st = 0;
    if (alias_names == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(alias_names), __FILE__, __LINE__);
        st = KVR_WSA_NOMEM;
    } else if (alias_vcodes == nullptr) {
        kvr_internal_failure(KVR_NOT_NULL_TEXT(alias_vcodes), __FILE__, __LINE__);
        st = KVR_WSA_NOMEM;
    }
    for (int i = 0; st == 0 && i < alias_num; ++i) {
        alias_names[i] = (char *)KVR_CALLOC(KVR_TEXT_SIZE, 1);
        alias_vcodes[i] = (char *)KVR_CALLOC(KVR_TEXT_SIZE, 1);
        if (alias_names[i] == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(alias_names[i]), __FILE__, __LINE__);
            st = KVR_WSA_NOMEM;
        } else if (alias_vcodes[i] == nullptr) {
            kvr_internal_failure(KVR_NOT_NULL_TEXT(alias_vcodes[i]), __FILE__, __LINE__);
            st = KVR_WSA_NOMEM;
        } else {
            KVR_COPY_CUT_BOUNDED(alias_names[i], KVR_TEXT_SIZE, partsData->parts[i].manufacturer);
            KVR_COPY_CUT_BOUNDED(alias_vcodes[i], KVR_TEXT_SIZE, partsData->parts[i].zrmMcode);
        }
    }
    // Whatever the reason for a failed add, the same list is then sent as an update, and the
    // status of that update replaces the one of the add.
    if (st == 0 && kvr__wsa_add_manufacturer_aliases(nullptr, alias_names, alias_vcodes, alias_num) != 0)
        st = kvr__wsa_update_manufacturer_aliases(nullptr, alias_names, alias_vcodes, alias_num);
    hesk__str_list_text_free(alias_names, alias_names ? alias_num : 0);
    hesk__str_list_text_free(alias_vcodes, alias_vcodes ? alias_num : 0);
    KVR_PASS_ON(st);
    *reply_ok = true;
    return 0;
}

int http_upload(kvr_parts_container_t *partsData, bool *reply_ok)
{
    unsigned char supported = 0;
    KVR_PASS_ON(kvr__wsa_single_step_validation_supported(&supported));
    // Missing support is not an error: nothing is uploaded, the status is 0 and reply_ok stays
    // false.
    if (!supported) return 0;
    KVR_REQUIRE(partsData->num <= 0 || KVR_PTR_OK(partsData->parts),
                KVR_PTR_TEXT(partsData->parts), KVR_WSA_BAD_ARG);
    kvr_zrm_rqst_t zrm_rqst = {};
    zrm_rqst.type = KVR_RQ_UPLOAD_ALIASES;
    zrm_rqst.partsData = partsData;
    int st = kvr_wsa_build_request(&zrm_rqst);
    if (st == 0) st = kvr_zrm_upload_local_aliases(&zrm_rqst, reply_ok);
    kvr_wsa_free_request(&zrm_rqst);
    KVR_PASS_ON(st);
    // anything but True (False or an answer of another kind) is a refusal
    if (!*reply_ok)
        hesk__log_write("WARNING", "The service did not accept the %d local aliases\n", partsData->num);
    return 0;
}

}  // namespace

int kvr__wsa_upload_local_aliases(kvr_parts_container_t *partsData, bool *reply_ok)
{
    KVR_REQUIRE_PTR(reply_ok, KVR_WSA_BAD_ARG);
    *reply_ok = false;
    // reply_ok is already false at this point, so the unserved case also gives the caller a
    // defined answer.
    if (!aliases_served()) return 0;
    KVR_REQUIRE(KVR_PTR_OK(partsData) && KVR_PTR_OK(reply_ok),
                "((ullong)(partsData) > 1000) && ((ullong)(reply_ok) > 1000)", KVR_WSA_BAD_ARG);
    if (tenant_mode) {
        KVR_PASS_ON(tenant_upload(partsData, reply_ok));
        return 0;
    }
    KVR_PASS_ON(http_upload(partsData, reply_ok));
    return 0;
}
