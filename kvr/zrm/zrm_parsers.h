/*
 * Reply parsers: each reads one JSON reply of the parts-library service into
 * the caller's response record (include/kvr/kvr_records.h).
 *
 * Use: construct on the stack, setMode, parse once, destroy. parse returns
 *   0  success (an absent text leaves the record untouched)
 *   1  bad argument (KVR_PARSE_BAD_ARG)
 *   2  out of memory (KVR_COPY_FAILED); elements filled before stay counted.
 *      Also a reply of more values than KVR_REPLY_VALUES_MAX (the record
 *      untouched) and a record that would pass KVR_REPLY_RECORD_MAX
 *      (kvr/kvr_limits.h)
 *   3  the reply is not well-formed JSON or nests deeper than
 *      KVR_ZRM_MAX_REPLY_DEPTH (KVR_PARSE_MALFORMED); the record is untouched
 * and never throws.
 *
 * Records of each parser (the record argument of parse):
 *   PartValidationTree      kvr_bom_response_t (parts supplied by the caller,
 *                           with room for setPartCapacity elements)
 *   CpnBasedTree            kvr_cpn_response_t
 *   BooleanResponse         bool
 *   StringResponse          kvr_string_response_t
 *   FindByPartParser, FindByPackageParser, CheckPartStatusParser
 *                           kvr_search_response_t
 *   StringArrayParser       kvr_str_array_t
 *   ManufValidationParcer   kvr_manuf_validation_response_t
 *   CustomerSearchParcer    kvr_customer_response_t
 *
 * Ownership: the caller passes records with null arrays and zero counts.
 * Arrays and texts the parser stores come from hesk__mem_realloc /
 * hesk__mem_calloc / hesk__mem_malloc and belong to the caller, who releases
 * each text, then each array, with hesk__mem_free. A parser never releases
 * anything in the record.
 */
#ifndef KVR_ZRM_PARSERS_H
#define KVR_ZRM_PARSERS_H

#include <boost/property_tree/ptree_fwd.hpp>

#include "kvr/kvr_records.h"

/* Deepest nesting of arrays and objects that a reply may have. */
#define KVR_ZRM_MAX_REPLY_DEPTH 256

class ParserBase
{
public:
    ParserBase();
    virtual ~ParserBase();

    /* Reads text (NUL-terminated JSON) into record. */
    virtual int parse(const char *text, void *record) noexcept;
    /* Copies the tree into record: 0, 1 or 2. The string list and the
     * validation parsers release each element (its subtree) once it is
     * copied; the tree is discarded after parse. */
    virtual int fill(boost::property_tree::ptree *pt, void *record) = 0;

    /* Direct-connection flag of the request, set before parse. */
    void setMode(bool flag) { mode = flag; }

protected:
    bool mode;
};

class PartValidationTree : public ParserBase
{
public:
    /* partCapacity: number of elements of the caller's parts array; reply
     * parts beyond it are skipped. */
    explicit PartValidationTree(int partCapacity = 0);
    void setPartCapacity(int partCapacity);
    int fill(boost::property_tree::ptree *pt, void *record) override;

private:
    int mPartCapacity;
};

class CpnBasedTree : public ParserBase
{
public:
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

/* The record is a bool: true exactly when the reply is "True" in any case. */
class BooleanResponse : public ParserBase
{
public:
    int parse(const char *text, void *record) noexcept override;
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

/* Stores a copy of the whole reply text in str (not released before). */
class StringResponse : public ParserBase
{
public:
    int parse(const char *text, void *record) noexcept override;
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

class FindByPartParser : public ParserBase
{
public:
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

class FindByPackageParser : public ParserBase
{
public:
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

class CheckPartStatusParser : public ParserBase
{
public:
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

/* Every child of the top level is one text of KVR_ROW_SIZE bytes (at most
 * 1400 characters). A row check, when given, sees each row right after its
 * text is copied in and may shorten it in place; a nonzero status from it
 * ends the walk with that status, the row counted in the record. */
class StringArrayParser : public ParserBase
{
public:
    typedef int (*RowCheck)(char *row);
    explicit StringArrayParser(RowCheck check = nullptr) : mCheck(check) {}
    int fill(boost::property_tree::ptree *pt, void *record) override;

private:
    RowCheck mCheck;
};

class ManufValidationParcer : public ParserBase
{
public:
    /* namesAsked: names of the request; reply entries beyond them are
     * skipped (below 0: none are). */
    explicit ManufValidationParcer(int namesAsked = -1);
    int fill(boost::property_tree::ptree *pt, void *record) override;

private:
    int mNamesAsked;
};

class CustomerSearchParcer : public ParserBase
{
public:
    int fill(boost::property_tree::ptree *pt, void *record) override;
};

#endif /* KVR_ZRM_PARSERS_H */
