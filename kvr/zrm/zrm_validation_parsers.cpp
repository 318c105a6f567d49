// BOM-validation and manufacturer-validation replies.
#include "kvr/zrm/zrm_parsers.h"

#include <boost/property_tree/ptree.hpp>

#include <climits>
#include <cstring>
#include <string>

#include "kvr/kvr_util.h"
#include "kvr/zrm/zrm_parser_util.h"

using boost::property_tree::ptree;

namespace {

// ---- BOM validation ---------------------------------------------------------------------------
//
// Names count by the level at which they stand. "parts" is descended at every
// level; each of its elements takes the next part index while the index is
// below the caller's part count. A matches or possibleParts array appends
// after the entries its part already counts, up to the inline limit, so the
// counts never exceed the arrays.

enum class BomLevel { Top, Part, Validation, Match, Possible };

// One walk shares this state by reference through the mutual recursion. nextPartIdx belongs to the
// whole walk rather than to one array, so a second or nested "parts" array carries on after the
// last index used instead of overwriting part 0.
struct BomWalk {
    kvr_bom_response_t *resp;
    int partCapacity;   // elements of resp->parts
    int nextPartIdx;    // index of the next element of "parts"
};

// Declared ahead because the array helpers and bomVisit call each other. An index argument has
// meaning only at the levels that use it; callers pass 0 for the others.
void bomVisit(BomWalk &w, ptree &node, BomLevel level, int zrmPartIdx, int fndMatchIdx,
              int posPartIdx);

// Array elements are the children with an empty key, so named children are passed over. Once the
// capacity is reached, the remaining elements are neither stored nor cleared, and the walk still
// succeeds.
void bomParts(BomWalk &w, ptree &node)
{
    for (ptree::value_type &child : node) {
        if (!child.first.empty() || w.nextPartIdx >= w.partCapacity) continue;
        // The index is claimed before the descent because the element may itself hold "parts".
        // With an outer element at 0, a nested one takes 1 and the next outer one takes 2.
        const int zrmPartIdx = w.nextPartIdx++;
        bomVisit(w, child.second, BomLevel::Part, zrmPartIdx, 0, 0);
        // The fields are copied by now, so the subtree is released while the walk goes on. The
        // reply tree is therefore used up and can't be walked a second time.
        child.second.clear();
        // Adds to whatever count the record already holds, whereas the indices start at 0 in each
        // walk; the two agree only if num is 0 at the start.
        w.resp->num++;
    }
}

void bomMatches(BomWalk &w, ptree &node, int zrmPartIdx)
{
    // The reference stays good through the nested visits because this walk never reallocates
    // resp->parts.
    kvr_manuf_validation_t &validation = w.resp->parts[zrmPartIdx].manufacturerValidation;
    for (ptree::value_type &child : node) {
        if (!child.first.empty()) continue;
        // The count doubles as the next free index and is read afresh for each element. With
        // matchesNum at 2, the next match fills matches[2] and the count becomes 3.
        const int fndMatchIdx = validation.matchesNum;
        // Checked before the visit, since the match fields are written without a further bounds
        // check. The test below 0 covers a record that arrives with a bad count.
        if (fndMatchIdx < 0 || fndMatchIdx >= KVR_MAX_MATCHES) continue;
        bomVisit(w, child.second, BomLevel::Match, zrmPartIdx, fndMatchIdx, 0);
        validation.matchesNum++;
    }
}

void bomPossibleParts(BomWalk &w, ptree &node, int zrmPartIdx)
{
    kvr_bom_part_t &part = w.resp->parts[zrmPartIdx];
    for (ptree::value_type &child : node) {
        if (!child.first.empty()) continue;
        // Works as in bomMatches: the count is the next free slot, and it goes up only after that
        // slot has been visited. An element without a known field is counted too.
        const int posPartIdx = part.possiblePartsNum;
        if (posPartIdx < 0 || posPartIdx >= KVR_MAX_POSSIBLE_PARTS) continue;
        bomVisit(w, child.second, BomLevel::Possible, zrmPartIdx, 0, posPartIdx);
        part.possiblePartsNum++;
    }
}

// Fills partData from the scalar fields of a part and descends into its two containers. Names
// without a branch are ignored, so new reply fields do no harm until they are added here.
void bomPartField(BomWalk &w, const std::string &name, ptree &node, int zrmPartIdx)
{
    kvr_bom_response_t *resp = w.resp;
    const char *value = node.data().c_str();
    if (kvr_zrm_name_is(name, "mpn")) {
        // The limit handed over is one byte less than the field, which leaves room for a
        // terminating zero. It follows the field's size only while the field is a char array; for
        // a pointer, sizeof would give the size of the pointer.
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].partData.mpn, value,
                       sizeof(resp->parts[zrmPartIdx].partData.mpn)-1);
    } else if (kvr_zrm_name_is(name, "mcode")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].partData.zrmMcode, value,
                       sizeof(resp->parts[zrmPartIdx].partData.zrmMcode)-1);
    } else if (kvr_zrm_name_is(name, "cpn")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].partData.cpn, value,
                       sizeof(resp->parts[zrmPartIdx].partData.cpn)-1);
    } else if (kvr_zrm_name_is(name, "manufacturer")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].partData.manufacturer, value,
                       sizeof(resp->parts[zrmPartIdx].partData.manufacturer)-1);
    } else if (kvr_zrm_name_is(name, "cadPackage")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].partData.cadPackage, value,
                       sizeof(resp->parts[zrmPartIdx].partData.cadPackage)-1);
    } else if (kvr_zrm_name_is(name, "bodyX")) {
        resp->parts[zrmPartIdx].partData.bodyX = kvr_zrm_to_double(value);
    } else if (kvr_zrm_name_is(name, "bodyY")) {
        resp->parts[zrmPartIdx].partData.bodyY = kvr_zrm_to_double(value);
    } else if (kvr_zrm_name_is(name, "pitch")) {
        resp->parts[zrmPartIdx].partData.pitch = kvr_zrm_to_double(value);
    } else if (kvr_zrm_name_is(name, "leadCount")) {
        resp->parts[zrmPartIdx].partData.leadCount = kvr_zrm_to_int(value);
    } else if (kvr_zrm_name_is(name, "manufacturerValidation")) {
        // The validation is a single object rather than an array, so it goes straight back to
        // bomVisit with a new level and needs no index of its own.
        bomVisit(w, node, BomLevel::Validation, zrmPartIdx, 0, 0);
    } else if (kvr_zrm_name_is(name, "possibleParts")) {
        bomPossibleParts(w, node, zrmPartIdx);
    }
}

// "manufacturer" here goes into manufacturerValidation, while the same name one level up goes into
// partData. The level chosen by bomVisit is what keeps the two apart.
void bomValidationField(BomWalk &w, const std::string &name, ptree &node, int zrmPartIdx)
{
    kvr_bom_response_t *resp = w.resp;
    const char *value = node.data().c_str();
    if (kvr_zrm_name_is(name, "manufacturer")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].manufacturerValidation.manufacturer, value,
                       sizeof(resp->parts[zrmPartIdx].manufacturerValidation.manufacturer)-1);
    } else if (kvr_zrm_name_is(name, "type")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].manufacturerValidation.type, value,
                       sizeof(resp->parts[zrmPartIdx].manufacturerValidation.type)-1);
    } else if (kvr_zrm_name_is(name, "matches")) {
        bomMatches(w, node, zrmPartIdx);
    }
}

// fndMatchIdx must already be checked against KVR_MAX_MATCHES, as bomMatches does. The entry being
// filled is not yet included in matchesNum.
void bomMatchField(BomWalk &w, const std::string &name, ptree &node, int zrmPartIdx,
                   int fndMatchIdx)
{
    kvr_bom_response_t *resp = w.resp;
    const char *value = node.data().c_str();
    if (kvr_zrm_name_is(name, "key")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].key, value,
                       sizeof(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].key)-1);
    } else if (kvr_zrm_name_is(name, "value")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].value, value,
                       sizeof(resp->parts[zrmPartIdx].manufacturerValidation.matches[fndMatchIdx].value)-1);
    }
}

// Relies on bomPossibleParts for a valid posPartIdx. The names "mpn" and "mcode" also occur in
// bomPartField, but here they describe the candidate and leave the part's own data alone.
void bomPossibleField(BomWalk &w, const std::string &name, ptree &node, int zrmPartIdx,
                      int posPartIdx)
{
    kvr_bom_response_t *resp = w.resp;
    const char *value = node.data().c_str();
    if (kvr_zrm_name_is(name, "mpn")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].possibleParts[posPartIdx].mpn, value,
                       sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].mpn)-1);
    } else if (kvr_zrm_name_is(name, "mcode")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmMcode, value,
                       sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmMcode)-1);
    } else if (kvr_zrm_name_is(name, "pkg")) {
        KVR_COPY_FIELD(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmPkg, value,
                       sizeof(resp->parts[zrmPartIdx].possibleParts[posPartIdx].zrmPkg)-1);
    } else if (kvr_zrm_name_is(name, "reason")) {
        resp->parts[zrmPartIdx].possibleParts[posPartIdx].reason = kvr_zrm_to_int(value);
    } else if (kvr_zrm_name_is(name, "subReason")) {
        resp->parts[zrmPartIdx].possibleParts[posPartIdx].subReason = kvr_zrm_to_int(value);
    } else if (kvr_zrm_name_is(name, "status")) {
        resp->parts[zrmPartIdx].possibleParts[posPartIdx].status = kvr_zrm_to_int(value);
    } else if (kvr_zrm_name_is(name, "location")) {
        resp->parts[zrmPartIdx].possibleParts[posPartIdx].location = kvr_zrm_to_int(value);
    } else if (kvr_zrm_name_is(name, "recommended")) {
        // The reply's text is compared with "true"; a text that doesn't match stores the
        // comparison's false result.
        resp->parts[zrmPartIdx].possibleParts[posPartIdx].recommended =
            kvr_zrm_name_is(node.data(), "true");
    }
}

void bomVisit(BomWalk &w, ptree &node, BomLevel level, int zrmPartIdx, int fndMatchIdx,
              int posPartIdx)
{
    for (ptree::value_type &child : node) {
        const std::string &name = child.first;
        // Unnamed children are array elements, which the array helpers handle. A reply whose root
        // is itself an array therefore yields no parts.
        if (name.empty()) continue;
        // Tested before the level, because this is the one name that counts at the top as well.
        if (kvr_zrm_name_is(name, "parts")) {
            bomParts(w, child.second);
            continue;
        }
        // At the top no part has been chosen and zrmPartIdx is just a filler 0, so nothing below
        // may run. Unknown objects aren't descended either: "parts" inside a top-level "data"
        // object is not found.
        if (level == BomLevel::Top) continue;
        // Accepted at every level below the top and always stored in the enclosing part, so if it
        // occurs more than once, the one visited last stands.
        if (kvr_zrm_name_is(name, "matchType")) {
            w.resp->parts[zrmPartIdx].matchType = kvr_zrm_to_int(child.second.data().c_str());
            continue;
        }
        switch (level) {
        case BomLevel::Part:
            bomPartField(w, name, child.second, zrmPartIdx);
            break;
        case BomLevel::Validation:
            bomValidationField(w, name, child.second, zrmPartIdx);
            break;
        case BomLevel::Match:
            bomMatchField(w, name, child.second, zrmPartIdx, fndMatchIdx);
            break;
        case BomLevel::Possible:
            bomPossibleField(w, name, child.second, zrmPartIdx, posPartIdx);
            break;
        case BomLevel::Top:
            break;
        }
    }
}

int walkBomParts(ptree *pt, kvr_bom_response_t *resp, int partCapacity)
{
    KVR_REQUIRE(KVR_PTR_OK(pt) && KVR_PTR_OK(resp), KVR_ZRM_WALK_ARGS_TEXT, KVR_PARSE_BAD_ARG);
    // Without a parts array the capacity becomes 0, so the first index already fails the test in
    // bomParts and no element is written.
    BomWalk w = {resp, KVR_PTR_OK(resp->parts) ? partCapacity : 0, 0};
    bomVisit(w, *pt, BomLevel::Top, 0, 0, 0);
    return 0;
}

// ---- manufacturer validation ---------------------------------------------------------------------

void manufMatches(ptree &node, kvr_manuf_validation_response_t *resp)
{
    for (ptree::value_type &match : node) {
        if (!match.first.empty()) continue;
        // resp->num is the element under construction, not yet counted. Its matchesNum gives the
        // next free match, so a second "matches" array appends to the first.
        const int fndMatchIdx = resp->manuf_validations[resp->num].matchesNum;
        if (fndMatchIdx < 0 || fndMatchIdx >= KVR_MAX_MATCHES) continue;
        for (ptree::value_type &child : match.second) {
            const char *value = child.second.data().c_str();
            if (kvr_zrm_name_is(child.first, "key")) {
                KVR_COPY_FIELD(resp->manuf_validations[resp->num].matches[fndMatchIdx].key, value,
                               sizeof(resp->manuf_validations[resp->num].matches[fndMatchIdx].key)-1);
            } else if (kvr_zrm_name_is(child.first, "value")) {
                KVR_COPY_FIELD(resp->manuf_validations[resp->num].matches[fndMatchIdx].value, value,
                               sizeof(resp->manuf_validations[resp->num].matches[fndMatchIdx].value)-1);
            }
        }
        resp->manuf_validations[resp->num].matchesNum++;
    }
}

// Fills the element at resp->num from one element of the reply.
int manufElement(ptree &node, kvr_manuf_validation_response_t *resp)
{
    // Only the object under "manufacturerValidation" is read; an element without one leaves its
    // slot as it was added, and the caller still counts it.
    for (ptree::value_type &outer : node) {
        if (!kvr_zrm_name_is(outer.first, "manufacturerValidation")) continue;
        for (ptree::value_type &child : outer.second) {
            const char *value = child.second.data().c_str();
            if (kvr_zrm_name_is(child.first, "manufacturer")) {
                KVR_COPY_FIELD(resp->manuf_validations[resp->num].manufacturer, value,
                               sizeof(resp->manuf_validations[resp->num].manufacturer)-1);
            } else if (kvr_zrm_name_is(child.first, "type")) {
                KVR_COPY_FIELD(resp->manuf_validations[resp->num].type, value,
                               sizeof(resp->manuf_validations[resp->num].type)-1);
            } else if (kvr_zrm_name_is(child.first, "matches")) {
                manufMatches(child.second, resp);
            }
        }
    }
    return 0;
}

// Entries beyond names (when not below 0) are skipped, and the array never
// grows past them.
int walkManufValidations(ptree *pt, kvr_manuf_validation_response_t *resp, int names)
{
    KVR_REQUIRE(KVR_PTR_OK(pt) && KVR_PTR_OK(resp), KVR_ZRM_WALK_ARGS_TEXT, KVR_PARSE_BAD_ARG);
    // The limit is relative to the entries already present: with num 2 and names 3 it is 5. The
    // sum is made in long long so that it can't overflow int.
    const long long stop_at = names >= 0 ? (long long)resp->num + names : LLONG_MAX;
    int max_elements = kvr_zrm_max_elements(sizeof(kvr_manuf_validation_t));
    // The cast loses nothing, as stop_at has just been found smaller than an int. The array's
    // growth limit is thus the lower of the two.
    if (stop_at < max_elements) max_elements = (int)stop_at;
    for (ptree::value_type &element : *pt) {
        if (!element.first.empty()) continue;
        // Stops before room is added, so surplus entries end the walk quietly instead of running
        // into the growth limit. With names 0 nothing is added.
        if (resp->num >= stop_at) break;
        KVR_PASS_ON(KVR_ZRM_ADD_CLEARED_TO(resp->manuf_validations, resp->num, resp->capacity,
                                           max_elements));
        KVR_PASS_ON(manufElement(element.second, resp));
        element.second.clear();
        // Raised last, because manufElement and manufMatches both write to the element at
        // resp->num.
        resp->num++;
    }
    return 0;
}

}  // namespace

PartValidationTree::PartValidationTree(int partCapacity) : mPartCapacity(0)
{
    setPartCapacity(partCapacity);
}

// A negative count becomes 0, which makes the walk store nothing. The value must not exceed the
// real length of the record's parts array, since it is the only bound bomParts has.
void PartValidationTree::setPartCapacity(int partCapacity)
{
    mPartCapacity = partCapacity > 0 ? partCapacity : 0;
}

// The cast is unchecked: record must point to a kvr_bom_response_t. The capacity is read at this
// moment, so it has to be set before the reply is parsed.
int PartValidationTree::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkBomParts(pt, static_cast<kvr_bom_response_t *>(record), mPartCapacity));
    return 0;
}

// A negative namesAsked lifts the limit on entries, while 0 admits none.
ManufValidationParcer::ManufValidationParcer(int namesAsked) : mNamesAsked(namesAsked) {}

int ManufValidationParcer::fill(ptree *pt, void *record)
{
    KVR_PASS_ON(walkManufValidations(pt, static_cast<kvr_manuf_validation_response_t *>(record),
                                     mNamesAsked));
    return 0;
}
