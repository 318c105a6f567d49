// Test helper: a request object of each class of the request client, for
// tests that pick the class of a request themselves.
#ifndef KVR_TEST_REQUEST_CLASSES_H
#define KVR_TEST_REQUEST_CLASSES_H

#include <memory>

#include "kvr/kvr_records.h"
#include "kvr/zrm/zrm_request.h"

namespace kvr_test {

enum Kind { kPlain, kOptions, kBom, kCpn, kUpload, kUpdate, kTempPart, kTempPackage, kContent };

// A request of class kind on the record rq.
inline std::unique_ptr<ZrmRequest> make_request(Kind kind, kvr_zrm_rqst_t *rq)
{
    switch (kind) {
    case kPlain: return std::make_unique<ZrmRequest>(rq);
    case kOptions: return std::make_unique<OptionsRequest>(rq);
    case kBom: return std::make_unique<BomValidationRequest>(rq);
    case kCpn: return std::make_unique<GetPartsByCpnRequest>(rq);
    case kUpload: return std::make_unique<UploadAliasesRequest>(rq);
    case kUpdate: return std::make_unique<UpdateAliasesRequest>(rq);
    case kTempPart: return std::make_unique<CreateTemporaryByPart>(rq);
    case kTempPackage: return std::make_unique<CreateTemporaryByPackage>(rq);
    case kContent: return std::make_unique<ContentCreationRequest>(rq);
    }
    return nullptr;
}

}  // namespace kvr_test

#endif  // KVR_TEST_REQUEST_CLASSES_H
