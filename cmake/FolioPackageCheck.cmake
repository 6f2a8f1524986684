# Run by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE).
set(packaged_engine "${CPACK_PACKAGING_INSTALL_PREFIX}/bin/folio")
if(NOT CPACK_FOLIO_CONFIGURED_ENGINE STREQUAL packaged_engine)
  message(STATUS "folio: this build was configured for ${CPACK_FOLIO_CONFIGURED_ENGINE}; the "
                 "package's folio-pack finds ${packaged_engine} beside itself, but its built-in "
                 "fallback path stays ${CPACK_FOLIO_CONFIGURED_ENGINE}. Configure with "
                 "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} (make package does) "
                 "to make the two agree.")
endif()
