# The RPM package, made from the same install as the Debian one when rpmbuild is there:
# named and labelled for the program's architecture, its URL the home page if one is set, its dependencies found by rpmbuild in
# the program, the license marked as such (the manual pages rpmbuild marks itself), and the
# changelog made from the Debian one. Included by packaging.cmake.
find_program(FIB_RPMBUILD rpmbuild)
if(FIB_RPMBUILD)
    list(APPEND CPACK_GENERATOR RPM)
endif()
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Productivity")
set(CPACK_RPM_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")

# Debian's architecture names, each followed by RPM's.
set(rpm_architectures amd64 x86_64 i386 i686 arm64 aarch64 armhf armv7hl s390x s390x
                      ppc64el ppc64le)
list(FIND rpm_architectures "${FIB_ARCHITECTURE}" at)
if(at GREATER_EQUAL 0)
    math(EXPR at "${at} + 1")
    list(GET rpm_architectures ${at} CPACK_RPM_PACKAGE_ARCHITECTURE)
endif()

set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DATADIR}/licenses/fib/LICENSE")
# The folders of the file system's own package, which fib's files go in but do not own.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/share/licenses /usr/share/man
    /usr/share/man/man1 /usr/share/man/pt /usr/share/man/pt/man1)
# The files as the install made them: rpmbuild's own steps after it would strip the program
# again with the machine's strip, which is not the architecture's in a cross build, and give
# it the time of the build.
set(CPACK_RPM_SPEC_INSTALL_POST /bin/true)
# The maintainer as the packager. The build's time is SOURCE_DATE_EPOCH and its host has a fixed name, as for reproducible
# builds elsewhere; no links under /usr/lib/.build-id, which the stripped program has no
# debugging package for.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${FIB_MAINTAINER}
%define use_source_date_epoch_as_buildtime 1
%define _buildhost reproducible
%define _build_id_links none")

# The Debian changelog's entries as RPM's: a header line of the date, the maintainer and the
# version with its release, then each item after a dash.
file(STRINGS ${FIB_DOC}/changelog debian_lines)
set(rpm_changelog "")
set(items "")
foreach(line IN LISTS debian_lines)
    if(line MATCHES "^fib \\(([^)]+)\\)")
        set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)$")
        string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
        string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.+)  (.+)$")
        set(signer ${CMAKE_MATCH_1})
        execute_process(COMMAND env LC_ALL=C date -u -d "${CMAKE_MATCH_2}" "+%a %b %d %Y"
                        OUTPUT_VARIABLE day OUTPUT_STRIP_TRAILING_WHITESPACE
                        COMMAND_ERROR_IS_FATAL ANY)
        string(APPEND rpm_changelog "* ${day} ${signer} - ${version}-1\n${items}\n")
        set(items "")
    endif()
endforeach()
set(CPACK_RPM_CHANGELOG_FILE ${FIB_DOC}/rpm_changelog)
file(WRITE ${CPACK_RPM_CHANGELOG_FILE} "${rpm_changelog}")
