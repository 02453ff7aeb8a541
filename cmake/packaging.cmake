# Installation and packages: the program, its manual pages and its license; a Debian and an
# RPM package of the Linux program, a tarball of the static one, a ZIP of the Windows one, and
# the source tarball, with SHA256SUMS beside them. All are reproducible: their times are
# SOURCE_DATE_EPOCH, by default the time of the last commit, or in a tree without
# its history (an unpacked source archive) the date of the changelog's latest entry; their
# modes are those of packages, whatever the builder's umask.
include(GNUInstallDirs)

if(DEFINED ENV{SOURCE_DATE_EPOCH})
    set(FIB_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
    execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE FIB_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
endif()
if(FIB_SOURCE_DATE_EPOCH STREQUAL "")
    # The latest entry comes first; its trailer line carries the date.
    file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog.in trailers REGEX "^ -- ")
    list(GET trailers 0 latest)
    string(REGEX REPLACE "^ -- .*  " "" date "${latest}")
    execute_process(COMMAND date -d "${date}" +%s OUTPUT_VARIABLE FIB_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${PROJECT_SOURCE_DIR}/packaging/changelog.in)

# The program and its manual pages are every package's, the component program.
set(CMAKE_INSTALL_DEFAULT_COMPONENT_NAME program)
install(TARGETS fib RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(WIN32)
    # Beside fib.exe, as Windows text files: the user's manual in English and in Portuguese,
    # written for Windows in man/windows/, and the license.
    find_program(FIB_GROFF groff REQUIRED)
    set(manuals)
    set(macros ${PROJECT_SOURCE_DIR}/man/windows/plain-text.tmac)
    foreach(language en pt)
        set(source ${PROJECT_SOURCE_DIR}/man/windows/manual-${language}.roff)
        set(manual ${PROJECT_BINARY_DIR}/MANUAL-${language}.txt)
        add_custom_command(OUTPUT ${manual}
            COMMAND ${CMAKE_COMMAND} -DGROFF=${FIB_GROFF} -DSOURCE=${source}
                    -DVERSION=${PROJECT_VERSION} -DTEXT=${manual}
                    -P ${PROJECT_SOURCE_DIR}/packaging/text_manual.cmake
            DEPENDS ${source} ${macros} ${PROJECT_SOURCE_DIR}/packaging/text_manual.cmake VERBATIM)
        list(APPEND manuals ${manual})
    endforeach()
    add_custom_target(text_manuals ALL DEPENDS ${manuals})
    install(FILES ${manuals} DESTINATION .)

    file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
    string(REPLACE "\n" "\r\n" license "${license}")
    file(WRITE ${PROJECT_BINARY_DIR}/LICENSE.txt "${license}")
    install(FILES ${PROJECT_BINARY_DIR}/LICENSE.txt DESTINATION .)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
    set(CPACK_GENERATOR ZIP)
else()
    # Manual pages compressed, without a name or a time in them; the changelog too.
    set(FIB_DOC ${PROJECT_BINARY_DIR}/doc)
    set(compressed)
    foreach(page man1/fib.1 pt/man1/fib.1)
        string(REPLACE "man1/" "" source ${page})
        get_filename_component(folder ${FIB_DOC}/${page} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        list(APPEND compressed ${FIB_DOC}/${page}.gz)
        add_custom_command(OUTPUT ${FIB_DOC}/${page}.gz
            COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/man/${source} > ${FIB_DOC}/${page}.gz
            DEPENDS ${PROJECT_SOURCE_DIR}/man/${source} VERBATIM)
    endforeach()
    install(FILES ${FIB_DOC}/man1/fib.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
    install(FILES ${FIB_DOC}/pt/man1/fib.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/pt/man1)

    # The files of the project's own Debian package, its component debian: the changelog,
    # signed by FIB_MAINTAINER, the copyright and lintian's overrides. A plain install leaves
    # them out; the Debian package takes them.
    configure_file(packaging/changelog.in ${FIB_DOC}/changelog @ONLY)
    if(FIB_DEBIAN_FILES)
        list(APPEND compressed ${FIB_DOC}/changelog.gz)
        add_custom_command(OUTPUT ${FIB_DOC}/changelog.gz
            COMMAND gzip -9nc ${FIB_DOC}/changelog > ${FIB_DOC}/changelog.gz
            DEPENDS ${FIB_DOC}/changelog VERBATIM)

        # The license as Debian's machine-readable copyright file.
        file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
        string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license "${license}")
        string(REGEX REPLACE "\n+$" "" license "${license}")
        string(REPLACE "\n\n" "\n.\n" license "${license}")
        string(REPLACE "\n" "\n " license " ${license}")
        file(WRITE ${FIB_DOC}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fib

Files: *
Copyright: 2026 The fib authors
License: Expat
${license}
")
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
        install(FILES ${FIB_DOC}/copyright ${FIB_DOC}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}
                COMPONENT debian EXCLUDE_FROM_ALL)
        install(FILES packaging/lintian-overrides
                DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME fib
                COMPONENT debian EXCLUDE_FROM_ALL)
    endif()
    add_custom_target(compressed_docs ALL DEPENDS ${compressed})
    # The license where an RPM package and the tarball have it, the component license; a
    # Debian package has it in its copyright file, and a distribution's install brings its own.
    install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/licenses/fib COMPONENT license
            EXCLUDE_FROM_ALL)

    # The program's Debian architecture, which is not the machine's in a cross build. The tool
    # comes with dpkg-shlibdeps, which the Debian package needs anyway.
    find_program(FIB_DPKG_ARCHITECTURE dpkg-architecture)
    if(FIB_DPKG_ARCHITECTURE)
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine OUTPUT_VARIABLE target
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
        # CC is only checked against the type given; the C++ compiler has the same.
        execute_process(COMMAND ${CMAKE_COMMAND} -E env CC=${CMAKE_CXX_COMPILER}
                                ${FIB_DPKG_ARCHITECTURE} -t ${target} -qDEB_HOST_ARCH
                        OUTPUT_VARIABLE FIB_ARCHITECTURE
                        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endif()

    set(CPACK_GENERATOR DEB)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION utils)
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${FIB_ARCHITECTURE})
    if(FIB_STATIC)
        if(NOT FIB_ARCHITECTURE)
            message(FATAL_ERROR "The static program's tarball is named for its Debian architecture, "
                                "which dpkg-architecture (dpkg-dev) tells")
        endif()
        # The program with its manual pages and license under one folder, laid out as a
        # prefix: unpacked into ~/.local or /usr/local it is installed.
        set(CPACK_GENERATOR TGZ)
        set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-linux-${FIB_ARCHITECTURE})
        # Beside them, the text that tells how to install it, put it on PATH and remove it: the
        # tarball's alone, its component tarball.
        configure_file(packaging/INSTALL.in ${PROJECT_BINARY_DIR}/INSTALL @ONLY)
        install(FILES ${PROJECT_BINARY_DIR}/INSTALL DESTINATION . COMPONENT tarball
                EXCLUDE_FROM_ALL)
    endif()
    # The dependencies, from the symbols files of the libraries' packages: those installed, or
    # under an emulator those of the unpacked runtime (CMakeLists.txt), which need not match the
    # machine's own libc as an installed one would.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    if(FIB_RUNTIME)
        set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
            ${FIB_RUNTIME}/lib/${CMAKE_LIBRARY_ARCHITECTURE}
            ${FIB_RUNTIME}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
    endif()
    set(CPACK_STRIP_FILES ON)
endif()

set(CPACK_PACKAGE_NAME fib)
set(CPACK_PACKAGE_VENDOR "The fib authors")
set(CPACK_PACKAGE_CONTACT "${FIB_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${FIB_HOMEPAGE}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${FIB_SUMMARY}")
set(CPACK_PACKAGE_DESCRIPTION "An interactive console program: it asks in Portuguese which term of
the Fibonacci sequence to show, reads the term number from standard input,
computes the term by plain two-way recursion, writes it after a label and waits
for one key press on the terminal before it ends.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
if(NOT WIN32 AND NOT FIB_STATIC)
    include(${PROJECT_SOURCE_DIR}/cmake/rpm_package.cmake)
endif()
# The source tarball, `cpack --config CPackSourceConfig.cmake`: the tree without its history,
# its builds or what a fuzzer left.
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build/" "/crash-[^/]*$" "/leak-[^/]*$" "/timeout-[^/]*$")
# CPack takes its times and each package's components from this; the files of the ZIP and the
# tarballs get their times by the script before packaging.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_config.cmake)
configure_file(packaging/cpack_config.cmake.in ${CPACK_PROJECT_CONFIG_FILE} @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/stamp_times.cmake
                            ${PROJECT_SOURCE_DIR}/packaging/staged_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/deb_member_modes.cmake
                             ${PROJECT_SOURCE_DIR}/packaging/checksums.cmake)
include(CPack)
