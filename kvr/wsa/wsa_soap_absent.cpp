// SOAP roads not part of this build: each refuses, as the service version's
// SOAP road does.
#include "kvr/wsa/wsa_soap_roads.h"

#include "kvr/kvr_util.h"

namespace {

// release: resp may hold an earlier text of the caller's (in and out)
int refuse(char **resp, const char *what, bool release = true)
{
    KVR_REQUIRE_PTR(resp, KVR_WSA_BAD_ARG);
    if (release) KVR_FREE(*resp);
    *resp = nullptr;
    hesk__log_write("ERROR", "The SOAP road is not available: %s not read\n", what);
    return KVR_WSA_NO_SOAP_DIRECT;
}

}  // namespace

int kvr_wsa_part_metadata_soap(char **resp) { return refuse(resp, "part metadata"); }

int kvr_wsa_package_metadata_soap(char **resp) { return refuse(resp, "package metadata"); }

int kvr_wsa_package_by_name_soap(const char *, char **resp)
{
    return refuse(resp, "packages by name");
}

int kvr_wsa_parts_geometry_soap(kvr_zrm_rqst_t *, char **resp)
{
    return refuse(resp, "parts geometry", false);
}

int kvr_wsa_extend_search_part_soap(const char *, const char *, int, char **resp)
{
    return refuse(resp, "extended part search");
}
