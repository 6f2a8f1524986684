# Run by cpack before it builds a package (CPACK_PROJECT_CONFIG_FILE).
if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  if("$ENV{DEBEMAIL}" MATCHES "<")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$ENV{DEBEMAIL}")
  elseif(NOT "$ENV{DEBFULLNAME}" STREQUAL "" AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  else()
    message(FATAL_ERROR "folio: the package needs a maintainer: set DEBFULLNAME and DEBEMAIL "
                        "in the environment, or configure with "
                        "-DFOLIO_DEB_MAINTAINER=\"Name <address>\" (make package MAINTAINER=...)")
  endif()
endif()
set(CPACK_PACKAGE_CONTACT "${CPACK_DEBIAN_PACKAGE_MAINTAINER}")
set(packaged_engine "${CPACK_PACKAGING_INSTALL_PREFIX}/bin/folio")
if(NOT CPACK_FOLIO_CONFIGURED_ENGINE STREQUAL packaged_engine)
  message(STATUS "folio: this build was configured for ${CPACK_FOLIO_CONFIGURED_ENGINE}; the "
                 "package's folio-pack finds ${packaged_engine} beside itself, but its built-in "
                 "fallback path stays ${CPACK_FOLIO_CONFIGURED_ENGINE}. Configure with "
                 "-DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} (make package does) "
                 "to make the two agree.")
endif()
