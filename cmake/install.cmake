# cmake --install: the programs in bin/, the manual pages in share/man, the README with its pages
# (docs/) and the example board in share/doc/morvidan.
set(CMAKE_INSTALL_DOCDIR "share/doc/morvidan" CACHE PATH "Where the README and the example go")
include(GNUInstallDirs)

install(TARGETS morvidan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/man/morvidan.1 ${CMAKE_SOURCE_DIR}/man/morvidan-check.1
              ${CMAKE_SOURCE_DIR}/man/morvidan-preview.1 ${CMAKE_SOURCE_DIR}/man/morvidan-watch.1
              ${CMAKE_SOURCE_DIR}/man/morvidan-feed.1 ${CMAKE_SOURCE_DIR}/man/morvidan-stats.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/man/morvidan.5 DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
# The watcher's template unit, where systemd looks for the units of packages (and of
# /usr/local), not enabled.
install(FILES "${CMAKE_SOURCE_DIR}/watch/morvidan-watch@.service"
        DESTINATION lib/systemd/system)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/example/board/
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/example)

if(morvidan_build_tests)
  # Installs this build under a scratch prefix and runs the installed program there.
  add_test(NAME InstallTest.PutsEachFileInPlaceAndTheInstalledProgramRuns
           COMMAND bash ${CMAKE_SOURCE_DIR}/tools/install_test.sh ${CMAKE_BINARY_DIR})
  # The manual pages, clean of every warning and error mandoc knows (style hints aside).
  file(GLOB manual_pages CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.[0-9])
  find_program(MANDOC mandoc)
  if(MANDOC)
    add_test(NAME ManualTest.PagesLintClean COMMAND ${MANDOC} -T lint -W warning ${manual_pages})
  else()
    add_test(NAME ManualTest.PagesLintClean
             COMMAND ${CMAKE_COMMAND} -E echo "mandoc is not installed: apt-get install mandoc")
    set_tests_properties(ManualTest.PagesLintClean PROPERTIES WILL_FAIL ON)
  endif()
endif()
