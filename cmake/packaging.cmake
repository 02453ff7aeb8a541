# Installation and packages: the program and its manual page; a Debian package of the
# Linux program, a ZIP of the Windows one.
include(GNUInstallDirs)

install(TARGETS fib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(NOT WIN32)
    install(FILES ${PROJECT_SOURCE_DIR}/man/fib.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

set(CPACK_PACKAGE_NAME fib)
set(CPACK_PACKAGE_VENDOR "fib")
set(CPACK_PACKAGE_CONTACT "fib maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Shows one term of the Fibonacci sequence, asked for in Portuguese")
if(WIN32)
    set(CPACK_GENERATOR ZIP)
else()
    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
