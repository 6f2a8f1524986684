# The Debian package of folio and folio-pack: `cpack -G DEB` in a build directory, or
# `make package`, which configures build-package/ with the prefix /usr first.
#
# The package installs under /usr whatever prefix the build was configured with. folio-pack
# finds the engine beside itself first, so a packaged folio-pack uses /usr/bin/folio either
# way; its last-resort built-in path is the configured prefix's, which is /usr/bin/folio
# only when the build was configured with -DCMAKE_INSTALL_PREFIX=/usr (as `make package`
# does). cpack says so when the two differ. The engines for other machines that the build
# made (cmake/FolioTargets.cmake) go in /usr/lib/folio/engines/<target>/, where folio-pack
# finds them from /usr/bin.
#
# The Maintainer field is whoever builds the package: FOLIO_DEB_MAINTAINER ("Name
# <address>"), else DEBFULLNAME and DEBEMAIL from the environment when cpack runs, as the
# Debian tools take them. With neither, cpack stops and says so.
set(FOLIO_DEB_MAINTAINER "" CACHE STRING
    "The Maintainer field of the Debian package, \"Name <address>\" (default: DEBFULLNAME and DEBEMAIL)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME folio)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode reader for one embedded document")
set(CPACK_PACKAGE_DESCRIPTION
    "folio is a full-screen reader for the text terminal that carries its
document inside the program: a title line, pages, find, a menu of picks,
numbered links, help, printing and export. The folio command shows its
own user guide.

folio-pack turns any text document into a reader of its own by copying
the folio engine with the document in place of the guide; no compiler
is needed. With the engines for other machines that the package carries
(in /usr/lib/folio/engines), it makes readers for those machines too.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${FOLIO_DEB_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends is worked out by dpkg-shlibdeps (from dpkg-dev) from the libraries the programs
# link, so the package installs what it needs on a system that has nothing else.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Read by cpack, not by CMake: the maintainer and the check of folio-pack's built-in path.
set(CPACK_FOLIO_CONFIGURED_ENGINE "${CMAKE_INSTALL_FULL_BINDIR}/folio")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/FolioPackageCheck.cmake)

include(CPack)
