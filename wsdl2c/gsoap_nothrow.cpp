// The object the statically linked gSOAP runtime passes to operator new in
// place of std::nothrow (see cmake/kvr_gsoap.cmake). Only its address is used.
extern "C" __attribute__((visibility("hidden"))) const char kvr_gsoap_nothrow = 0;
