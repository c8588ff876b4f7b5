# Installation and the Debian package: every program goes to the binary
# folder, with its manual page in section 1.
include(GNUInstallDirs)

foreach(program IN LISTS CALLTOOLS_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/man/${program}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # bash-completion loads a command's completion from a file of its name.
  install(FILES ${CALLTOOLS_COMPLETION}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

set(CALLTOOLS_PACKAGE_CONTACT "calltools developers <calltools@example.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME calltools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "call structure of C programs without compiling them")
set(CPACK_PACKAGE_DESCRIPTION "callscan lists the functions that C sources define and call; \
callnest prints the call hierarchy, filexref the files that define each function, calledby the \
callers of each function; calldot draws the call graph for Graphviz, callview writes it as \
one HTML page to explore in a browser, callsites lists the lines that call a function, for an \
editor to jump to, and callserve answers an editor's call hierarchy requests as a language server.")
set(CPACK_PACKAGE_CONTACT ${CALLTOOLS_PACKAGE_CONTACT})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${CALLTOOLS_PACKAGE_CONTACT})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the C and C++ runtime, as dpkg-shlibdeps finds them
set(CPACK_DEBIAN_PACKAGE_SUGGESTS graphviz)
include(CPack)
