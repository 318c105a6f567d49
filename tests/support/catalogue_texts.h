// Texts of tests/fixtures/catalogue.json as the library hands them to the host.
#ifndef KVR_TEST_CATALOGUE_TEXTS_H
#define KVR_TEST_CATALOGUE_TEXTS_H

namespace kvr_test {

// Holds the expected catalogue texts as string constants, two XML metadata lists and two package
// descriptions, each const and so private to every source file that includes them.
const char kPartMetadata[] =
    "<partMetadata><attribute category=\"Part\" name=\"mpn\" type=\"string\"/><attribute "
    "category=\"Manufacturer\" name=\"manufacturer.mcode\" type=\"string\"/><attribute "
    "category=\"Package\" name=\"package\" type=\"string\"/><attribute category=\"Geometry\" "
    "name=\"bodyX\" type=\"double\"/></partMetadata>";
const char kPackageMetadata[] =
    "<packageMetadata><attribute category=\"Package\" name=\"name\" type=\"string\"/><attribute "
    "category=\"Package\" name=\"guid\" type=\"string\"/></packageMetadata>";
// Lines are parted by a newline, with none after END, so an exact comparison fails on a trailing
// one.
const char kR0603[] = "PACKAGE R0603\nBODY 1.60 0.80\nPINS 2 PITCH 0.00\nEND";
const char kR0805[] = "PACKAGE R0805\nBODY 2.00 1.25\nPINS 2 PITCH 0.00\nEND";

}  // namespace kvr_test

#endif
