# The gSOAP runtime (gsoapssl++: OpenSSL and zlib), linked statically.
#
# Linked into the shared library, its symbols stay inside it (--exclude-libs and
# the version script): the library needs no gSOAP library at run time, and the
# callbacks the runtime makes into the generated code (serializers, the
# namespace table) bind to our own code, never to another library's.
#
# Debian's archive is PIE code that refers to std::nothrow directly, which a
# shared object cannot resolve against libstdc++. A copy of the archive, made at
# build time, refers to a hidden byte of ours instead (wsdl2c/gsoap_nothrow.cpp,
# part of kvr_soap).
find_library(KVR_GSOAP_ARCHIVE NAMES libgsoapssl++.a HINTS ${GSOAP_LIBDIR} REQUIRED)
set(KVR_GSOAP_STATIC ${CMAKE_BINARY_DIR}/gsoap/libkvr_gsoapssl++.a)
add_custom_command(
  OUTPUT ${KVR_GSOAP_STATIC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/gsoap
  COMMAND ${CMAKE_OBJCOPY} --redefine-sym _ZSt7nothrow=kvr_gsoap_nothrow
          ${KVR_GSOAP_ARCHIVE} ${KVR_GSOAP_STATIC}
  DEPENDS ${KVR_GSOAP_ARCHIVE}
  COMMENT "gSOAP runtime archive for static linking")
add_custom_target(kvr_gsoap_archive DEPENDS ${KVR_GSOAP_STATIC})

# OpenSSL and zlib stay shared libraries; as dependencies of the archive they
# come after it on every link line.
add_library(kvr_gsoap_runtime STATIC IMPORTED GLOBAL)
set_target_properties(kvr_gsoap_runtime PROPERTIES
  IMPORTED_LOCATION ${KVR_GSOAP_STATIC}
  INTERFACE_LINK_LIBRARIES "OpenSSL::SSL;OpenSSL::Crypto;ZLIB::ZLIB;m")
add_dependencies(kvr_gsoap_runtime kvr_gsoap_archive)

# What code that calls gSOAP links: the runtime and the flags it was built with.
add_library(kvr_gsoap INTERFACE)
target_compile_options(kvr_gsoap INTERFACE ${GSOAP_CFLAGS_OTHER})
target_include_directories(kvr_gsoap INTERFACE ${GSOAP_INCLUDE_DIRS})
target_link_libraries(kvr_gsoap INTERFACE kvr_gsoap_runtime)
