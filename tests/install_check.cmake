# Installs the build into an empty prefix and makes its Debian and RPM packages and the
# source tarball: the install must give exactly the files the README names, the Debian
# package those and the files of the project's own Debian package, the RPM package those and
# the license; each package must be named and labelled for the architecture of the program in
# it, its program must be hardened, lintian must find nothing to say, not even at its
# pedantic and informational levels, nor rpmlint, and SHA256SUMS must hold the sum of each.
# The packages name the publisher that the build was given, PUBLISHER with PUBLISHER_EMAIL
# and HOMEPAGE, in every place they name one; given none, they say so.
#   cmake -DBUILD=... -DSOURCE=... -DVERSION=... -DREADME=... -DPUBLISHER=...
#         -DPUBLISHER_EMAIL=... -DHOMEPAGE=... -P install_check.cmake
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
set(installed bin/fib share/man/man1/fib.1.gz share/man/pt/man1/fib.1.gz)
set(packaged ${installed} share/doc/fib/changelog.gz share/doc/fib/copyright
             share/lintian/overrides/fib)

file(READ ${README} readme)
foreach(file ${installed})
    string(FIND "${readme}" "`${file}`" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${README} does not name ${file} among the installed files")
    endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix}/root OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix}/root ${prefix}/root/*)
list(SORT files)
if(NOT files STREQUAL installed)
    message(FATAL_ERROR "cmake --install gave ${files}, not ${installed}")
endif()

execute_process(COMMAND cpack -G DEB\;RPM -B ${prefix}/package WORKING_DIRECTORY ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND cpack --config CPackSourceConfig.cmake -B ${prefix}/package
                WORKING_DIRECTORY ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB package ${prefix}/package/*.deb)
execute_process(COMMAND dpkg-deb -c ${package} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\./usr/[^\n]*[^/]\n" members "${listing}")
string(REGEX REPLACE "\\./usr/([^\n]*)\n" "\\1" members "${members}")
list(SORT members)
list(SORT packaged)
if(NOT members STREQUAL packaged)
    message(FATAL_ERROR "the Debian package holds usr/ ${members}, not ${packaged}")
endif()

# The Debian architecture of an ELF program, and RPM's name for it: its word size, byte order
# and machine, and for ARM the hard-float flag.
set(elf_architectures
    # name   class  order   machine  flag   RPM's name
    amd64    64     little  62       0      x86_64
    i386     32     little  3        0      i686
    arm64    64     little  183      0      aarch64
    armhf    32     little  40       0x400  armv7hl
    ppc64el  64     little  21       0      ppc64le
    s390x    64     big     22       0      s390x)

# The unsigned number of `size` bytes at `offset` of `hex`, in the byte order `order`.
function(elf_number hex offset size order result)
    set(digits "")
    math(EXPR last "${offset} + ${size} - 1")
    foreach(at RANGE ${offset} ${last})
        math(EXPR digit "${at} * 2")
        string(SUBSTRING "${hex}" ${digit} 2 byte)
        if(order STREQUAL little)
            string(PREPEND digits ${byte})
        else()
            string(APPEND digits ${byte})
        endif()
    endforeach()
    math(EXPR number "0x${digits}")
    set(${result} ${number} PARENT_SCOPE)
endfunction()

execute_process(COMMAND dpkg-deb -x ${package} ${prefix}/unpacked COMMAND_ERROR_IS_FATAL ANY)
file(READ ${prefix}/unpacked/usr/bin/fib header LIMIT 52 HEX)
elf_number("${header}" 4 1 little class_code)
elf_number("${header}" 5 1 little order_code)
math(EXPR class "${class_code} * 32")
set(order little)
if(order_code EQUAL 2)
    set(order big)
endif()
elf_number("${header}" 18 2 ${order} machine)
if(class EQUAL 32)
    elf_number("${header}" 36 4 ${order} flags)
else()
    elf_number("${header}" 48 4 ${order} flags)
endif()

set(architecture "")
list(LENGTH elf_architectures fields)
math(EXPR last "${fields} - 1")
foreach(row RANGE 0 ${last} 6)
    list(SUBLIST elf_architectures ${row} 6 entry)
    list(GET entry 0 name)
    list(GET entry 1 row_class)
    list(GET entry 2 row_order)
    list(GET entry 3 row_machine)
    list(GET entry 4 row_flag)
    math(EXPR flag_set "${flags} & ${row_flag}")
    if(class EQUAL row_class AND order STREQUAL row_order AND machine EQUAL row_machine
       AND flag_set EQUAL row_flag)
        set(architecture ${name})
        list(GET entry 5 rpm_architecture)
    endif()
endforeach()
if(architecture STREQUAL "")
    message(FATAL_ERROR "no Debian architecture known for the program's ELF header: ${class}-bit"
                        " ${order}-endian machine ${machine}, flags ${flags}")
endif()

execute_process(COMMAND dpkg-deb -f ${package} Architecture OUTPUT_VARIABLE labelled
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(file_name ${package} NAME)
if(NOT labelled STREQUAL architecture OR NOT file_name MATCHES "_${architecture}\\.deb$")
    message(FATAL_ERROR "the program is for ${architecture}, its package ${file_name} says ${labelled}")
endif()

# lintian checks RELRO and BIND_NOW, but no longer the stack protector: the program has
# arrays on its stack, which -fstack-protector-strong guards.
execute_process(COMMAND readelf -W --dyn-syms ${prefix}/unpacked/usr/bin/fib
                OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
if(NOT symbols MATCHES " __stack_chk_fail")
    message(FATAL_ERROR "the packaged program has no stack protector")
endif()

execute_process(COMMAND lintian --display-info --pedantic ${package} OUTPUT_VARIABLE verdict
                ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR NOT verdict STREQUAL "")
    message(FATAL_ERROR "lintian on the package:\n${verdict}")
endif()

# The RPM package: the same program and manual pages, marked as documentation, the license
# marked as such, nothing outside /usr, and dependencies on what the program needs.
set(rpm_package ${prefix}/package/fib-${VERSION}-1.${rpm_architecture}.rpm)
if(NOT EXISTS ${rpm_package})
    file(GLOB made ${prefix}/package/*.rpm)
    message(FATAL_ERROR "the program is for ${rpm_architecture}, the RPM package made is ${made}")
endif()
# Who the packages say they come from, in the Debian package's fields and changelog and in the
# RPM package's header and changelog: the publisher given, or a build that says it has none,
# with an address that can be no one's; the home page given, or none.
execute_process(COMMAND gzip -dc ${prefix}/unpacked/usr/share/doc/fib/changelog.gz
                OUTPUT_VARIABLE changelog COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\n -- [^\n]*" signers "${changelog}")
list(TRANSFORM signers REPLACE "^\n -- (.*)  .*$" "\\1")
execute_process(COMMAND dpkg-deb -f ${package} Maintainer OUTPUT_VARIABLE maintainer
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND dpkg-deb -f ${package} Homepage OUTPUT_VARIABLE homepage
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND rpm --query --package --queryformat "%{PACKAGER}\n%{URL}" ${rpm_package}
                OUTPUT_VARIABLE rpm_fields COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" rpm_fields "${rpm_fields}")
list(GET rpm_fields 0 packager)
list(GET rpm_fields 1 url)
execute_process(COMMAND rpm --query --package --changelog ${rpm_package}
                OUTPUT_VARIABLE rpm_changelog COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|\n)\\* [^\n]*" rpm_signers "${rpm_changelog}")
list(TRANSFORM rpm_signers REPLACE "^\n?\\* [A-Za-z]+ [A-Za-z]+ [0-9]+ [0-9]+ (.*) - [^ ]+$" "\\1")
foreach(named maintainer packager signers rpm_signers)
    foreach(name IN LISTS ${named})
        if(PUBLISHER STREQUAL "" AND NOT name MATCHES "^Unpublished build <[^@<>]+@[^<>]+\\.invalid>$"
           OR NOT PUBLISHER STREQUAL "" AND NOT name STREQUAL "${PUBLISHER} <${PUBLISHER_EMAIL}>")
            message(FATAL_ERROR "the packages' ${named} is \"${name}\", where the build was given "
                                "the publisher \"${PUBLISHER}\" <${PUBLISHER_EMAIL}>")
        endif()
    endforeach()
endforeach()
if(signers STREQUAL "" OR rpm_signers STREQUAL "")
    message(FATAL_ERROR "no signer found in the changelogs: ${signers} and ${rpm_signers}")
endif()
if(url STREQUAL "(none)")
    set(url "")
endif()
if(NOT homepage STREQUAL HOMEPAGE OR NOT url STREQUAL HOMEPAGE)
    message(FATAL_ERROR "the Debian package names the home page \"${homepage}\" and the RPM "
                        "package \"${url}\", where the build was given \"${HOMEPAGE}\"")
endif()

# Each query of the package, and what it must give.
set(rpm_queries
    "--queryformat=%{ARCH}" "${rpm_architecture}"
    "--list" "/usr/bin/fib
/usr/share/licenses/fib
/usr/share/licenses/fib/LICENSE
/usr/share/man/man1/fib.1.gz
/usr/share/man/pt/man1/fib.1.gz
"
    "--docfiles" "/usr/share/man/man1/fib.1.gz
/usr/share/man/pt/man1/fib.1.gz
"
    "--licensefiles" "/usr/share/licenses/fib/LICENSE
")
list(LENGTH rpm_queries fields)
math(EXPR last "${fields} - 1")
foreach(at RANGE 0 ${last} 2)
    list(GET rpm_queries ${at} query)
    math(EXPR at "${at} + 1")
    list(GET rpm_queries ${at} expected)
    execute_process(COMMAND rpm --query --package ${query} ${rpm_package}
                    OUTPUT_VARIABLE got COMMAND_ERROR_IS_FATAL ANY)
    if(NOT got STREQUAL expected)
        message(FATAL_ERROR "rpm --query ${query} of the RPM package gives:\n${got}\nnot:\n${expected}")
    endif()
endforeach()
# The libraries it requires are those that the program asks for.
execute_process(COMMAND rpm --query --package --requires ${rpm_package}
                OUTPUT_VARIABLE requires COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "(^|\n)[^(\n]+\\.so[.0-9]*" required "${requires}")
list(TRANSFORM required STRIP)
list(REMOVE_DUPLICATES required)
list(SORT required)
execute_process(COMMAND readelf -d ${prefix}/unpacked/usr/bin/fib OUTPUT_VARIABLE dynamic
                COMMAND_ERROR_IS_FATAL ANY)
# Without its brackets, which in a list would hold the items after them together.
string(REPLACE "[" "" dynamic "${dynamic}")
string(REGEX MATCHALL "\\(NEEDED\\) +Shared library: [-+._A-Za-z0-9]+" needed "${dynamic}")
list(TRANSFORM needed REPLACE "^.* " "")
list(SORT needed)
if(NOT required STREQUAL needed OR needed STREQUAL "")
    message(FATAL_ERROR "the RPM package requires ${required}, the program asks for ${needed}:\n${requires}")
endif()

# docs/downloads.md shows the x86_64 package's dependencies whole.
if(rpm_architecture STREQUAL x86_64)
    file(READ ${SOURCE}/docs/downloads.md downloads)
    if(NOT downloads MATCHES "```\n(libc\\.so\\.6\\(\\)\\(64bit\\)\n[^`]*)```"
       OR NOT CMAKE_MATCH_1 STREQUAL requires)
        message(FATAL_ERROR "docs/downloads.md shows the dependencies\n${CMAKE_MATCH_1}\n"
                            "rpm --query --requires gives\n${requires}")
    endif()
endif()

# rpmlint with the settings of a distribution that takes RPM packages: no line of any level.
execute_process(COMMAND rpmlint --config ${SOURCE}/packaging/rpmlint.toml ${rpm_package}
                OUTPUT_VARIABLE verdict ERROR_VARIABLE verdict RESULT_VARIABLE failed)
if(failed OR verdict MATCHES ": [EWI]: " OR NOT verdict MATCHES " 0 errors, 0 warnings")
    message(FATAL_ERROR "rpmlint on the RPM package:\n${verdict}")
endif()

# SHA256SUMS beside the packages holds each of them, the source tarball among them, and
# sha256sum finds each as summed.
file(GLOB made RELATIVE ${prefix}/package ${prefix}/package/*.deb ${prefix}/package/*.rpm
     ${prefix}/package/*.tar.gz)
list(SORT made)
list(FIND made fib-${VERSION}.tar.gz source_tarball)
if(source_tarball LESS 0)
    message(FATAL_ERROR "no source tarball among the packages: ${made}")
endif()
file(STRINGS ${prefix}/package/SHA256SUMS lines)
list(TRANSFORM lines REPLACE "^[0-9a-f]+  " "")
if(NOT lines STREQUAL made)
    message(FATAL_ERROR "SHA256SUMS holds ${lines}, the packages are ${made}")
endif()
execute_process(COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${prefix}/package
                OUTPUT_VARIABLE checked ERROR_VARIABLE checked RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "sha256sum --check SHA256SUMS:\n${checked}")
endif()
