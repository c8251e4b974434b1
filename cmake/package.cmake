# The Debian package: from the build tree, `cpack -G DEB` makes morvidan_<version>_amd64.deb
# of what cmake --install puts under /usr, with its dependencies computed from the programs.
set(CPACK_PACKAGE_NAME "morvidan")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_VENDOR "The Morvidan developers")
set(CPACK_PACKAGE_CONTACT "The Morvidan developers <morvidan@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "recent-callers list for multi-node dial-up bulletin boards")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB")

set(CPACK_DEBIAN_FILE_NAME "DEB-DEFAULT")
set(CPACK_DEBIAN_PACKAGE_SECTION "comm")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# A cross build is packaged for the machine it was built for: morvidan_<version>_arm64.deb from
# cmake/aarch64-linux-gnu.cmake (its dependencies then come from the arm64 libraries' own
# package data, installed beside the native ones).
if(CMAKE_CROSSCOMPILING AND CMAKE_LIBRARY_ARCHITECTURE STREQUAL "aarch64-linux-gnu")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE "arm64")
endif()
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
# The long description; cpack puts the summary above it and indents its lines, an empty line
# parting two paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Morvidan runs after every call on one node of a multi-node dial-up bulletin
board. It reads what the board added to the node's caller log since its last
run, pushes the new caller onto the store of recent callers that all nodes
share, rewrites the bulletin the board shows (a greeting and the ten latest
callers, with the board's display codes), appends the caller to the node's
history file and logs failures to the node's error log. It never loses the
store or leaves a half-written file.

morvidan-check checks a node's configuration and files before callers are
lost, and explains the codes of an error log. morvidan-preview shows the
bulletin as the board's callers see it: in the terminal, as a web page
or as plain text. morvidan-watch runs morvidan after each call for boards
that cannot start a program themselves (in DOSBox, or DOS machines sharing
the board's directory from a Linux server); its systemd template unit is
installed, not enabled. morvidan-feed keeps a dated journal of the callers
that all nodes share and shows the latest as JSON, as an Atom feed or as a
web page. morvidan-stats shows how the board is used: a statistics bulletin
for the board (top callers, calls by hour, per day and per node), its graphs
as SVG and a web page.")

# The package's own documents, as Debian wants them: copyright, and changelog and manual pages
# compressed (done on the staged tree just before it is packed).
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/cmake/package_tidy.cmake")
set(CPACK_MORVIDAN_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
set(CPACK_MORVIDAN_DOCDIR "${CMAKE_INSTALL_DOCDIR}")
set(CPACK_MORVIDAN_MANDIR "${CMAKE_INSTALL_MANDIR}")

include(CPack)
