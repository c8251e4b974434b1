# cmake --install: the programs in bin/, the manual pages in share/man, the README and the
# example board in share/doc/morvidan.
set(CMAKE_INSTALL_DOCDIR "share/doc/morvidan" CACHE PATH "Where the README and the example go")
include(GNUInstallDirs)

install(TARGETS morvidan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/example/board/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

if(morvidan_build_tests)
  # Installs this build under a scratch prefix and runs the installed program there.
  add_test(NAME InstallTest.PutsEachFileInPlaceAndTheInstalledProgramRuns
           COMMAND bash ${CMAKE_SOURCE_DIR}/tools/install_test.sh ${CMAKE_BINARY_DIR})
endif()
