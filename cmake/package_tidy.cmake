# Run by cpack on the staged tree before it is packed: adds the copyright file, the changelog and
# the package's lintian overrides, and compresses the changelog and the manual pages as Debian packages have them.
set(root "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/${CPACK_MORVIDAN_DOCDIR}")
file(COPY "${CPACK_MORVIDAN_SOURCE_DIR}/debian/copyright" DESTINATION "${doc}")
file(COPY "${CPACK_MORVIDAN_SOURCE_DIR}/debian/changelog" DESTINATION "${doc}")
file(MAKE_DIRECTORY "${root}/share/lintian/overrides")
file(COPY_FILE "${CPACK_MORVIDAN_SOURCE_DIR}/debian/morvidan.lintian-overrides"
     "${root}/share/lintian/overrides/morvidan")
file(GLOB_RECURSE pages "${root}/${CPACK_MORVIDAN_MANDIR}/*.[0-9]")
foreach(file "${doc}/changelog" ${pages})
  # -n keeps the time and name out, so the same sources give the same package.
  execute_process(COMMAND gzip -9nf "${file}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip failed on ${file}")
  endif()
endforeach()
