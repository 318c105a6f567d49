// The namespace tables of the SOAP services: frame, service rows in table
// order, URIs, SOAP version, and how a reply's declarations bind to them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "clean_state.h"
#include "soap_expect.h"
#include "soap_test_support.h"

namespace {

using namespace kvr_test;

// Counts the rows ahead of the closing row, the first one whose id is null. A table without such a
// row would be read past its end.
int rows_of(const Namespace *t)
{
    int n = 0;
    while (t[n].id != nullptr) ++n;
    return n;
}

class SoapNamespaceTables : public kvr_test::CleanTest {};

TEST_F(SoapNamespaceTables, TwelveTablesByServiceId)
{
    for (int id = 0; id < KVR_SOAP_SERVICE_COUNT; ++id) EXPECT_EQ(kvr_soap_service_namespaces[id], kvr_soap_namespaces(id));
    // The ids just outside the range on either side, -1 and the count itself, give null instead of
    // a neighbouring table.
    EXPECT_EQ(nullptr, kvr_soap_namespaces(-1));
    EXPECT_EQ(nullptr, kvr_soap_namespaces(KVR_SOAP_SERVICE_COUNT));
}

class SoapNamespaceTable : public kvr_test::CleanTestWithParam<int> {};

TEST_P(SoapNamespaceTable, FrameServiceRowsAndVersion)
{
    const int id = GetParam();
    const Namespace *t = kvr_soap_namespaces(id);
    ASSERT_NE(nullptr, t);
    const bool v12 = expected_soap12(id);
    const auto rows = expected_rows(id);
    // Five rows are common to all tables: four frame rows ahead of the service rows and xop behind
    // them. Three service rows would make eight.
    ASSERT_EQ(static_cast<int>(rows.size()) + 5, rows_of(t));

    EXPECT_STREQ("SOAP-ENV", t[0].id);
    EXPECT_STREQ("SOAP-ENC", t[1].id);
    EXPECT_STREQ("xsi", t[2].id);
    EXPECT_STREQ("xsd", t[3].id);
    // A SOAP 1.2 table repeats the exact URI in its in column, while a 1.1 table has a pattern
    // there, whose * lets gSOAP accept other releases of the namespace in a reply.
    if (v12) {
        EXPECT_STREQ("http://www.w3.org/2003/05/soap-envelope", t[0].ns);
        EXPECT_STREQ("http://www.w3.org/2003/05/soap-envelope", t[0].in);
        EXPECT_STREQ("http://www.w3.org/2003/05/soap-encoding", t[1].ns);
        EXPECT_STREQ("http://www.w3.org/2003/05/soap-encoding", t[1].in);
    } else {
        EXPECT_STREQ("http://schemas.xmlsoap.org/soap/envelope/", t[0].ns);
        EXPECT_STREQ("http://www.w3.org/*/soap-envelope", t[0].in);
        EXPECT_STREQ("http://schemas.xmlsoap.org/soap/encoding/", t[1].ns);
        EXPECT_STREQ("http://www.w3.org/*/soap-encoding", t[1].in);
    }
    EXPECT_STREQ("http://www.w3.org/2001/XMLSchema-instance", t[2].ns);
    EXPECT_STREQ("http://www.w3.org/*/XMLSchema-instance", t[2].in);
    EXPECT_STREQ("http://www.w3.org/2001/XMLSchema", t[3].ns);
    EXPECT_STREQ("http://www.w3.org/*/XMLSchema", t[3].in);

    std::set<std::string> uris;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Namespace &r = t[4 + i];
        EXPECT_EQ(rows[i].first, r.id) << "row " << 4 + i;
        EXPECT_EQ(rows[i].second, r.ns) << r.id;
        EXPECT_EQ(nullptr, r.in) << r.id;
        EXPECT_EQ(nullptr, r.out) << r.id;
        // insert yields false in second when the URI is already in the set, so two prefixes of one
        // table may not share a URI.
        EXPECT_TRUE(uris.insert(r.ns).second) << "duplicate URI in table " << id << ": " << r.ns;
    }
    const Namespace &xop = t[4 + rows.size()];
    EXPECT_STREQ("xop", xop.id);
    EXPECT_STREQ("http://www.w3.org/2004/08/xop/include", xop.ns);
    EXPECT_EQ(nullptr, xop.in);
    // The bound is inclusive so that the closing row is checked too.
    for (int i = 0; i <= rows_of(t); ++i) EXPECT_EQ(nullptr, t[i].out);
}

INSTANTIATE_TEST_SUITE_P(AllServices, SoapNamespaceTable, ::testing::Range(0, KVR_SOAP_SERVICE_COUNT));

// Installing a table sets the version of the exchange from its first row.
TEST_F(SoapNamespaceTables, InstalledTableSetsSoapVersion)
{
    for (int id = 0; id < KVR_SOAP_SERVICE_COUNT; ++id) {
        SoapContext ctx(id);
        // gSOAP numbers the versions 1 for SOAP 1.1 and 2 for SOAP 1.2.
        EXPECT_EQ(expected_soap12(id) ? 2 : 1, ctx.get()->version) << "service " << id;
    }
}

}  // namespace
