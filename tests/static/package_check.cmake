# Builds and packages the static program of an architecture as its preset does, and checks
# the tarball: the program, its manual pages, its license and its INSTALL under one folder,
# SHA256SUMS beside it, and a program that asks for no shared library, hardened as the
# release build. The install line of docs/downloads.md, which INSTALL gives too, must install
# it in a home that has no ~/.local yet, and the lines of INSTALL that remove it must leave no
# file there. Unpacked into BUILD/unpacked for the empty-root test.
#   cmake -DSOURCE=... -DBUILD=... -DPRESET=static-ARCH -DNAME=fib-VERSION-linux-ARCH
#         -P package_check.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} --preset ${PRESET} -B ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${BUILD}/SHA256SUMS ${BUILD}/${NAME}.tar.gz)
file(REMOVE_RECURSE ${BUILD}/unpacked)
execute_process(COMMAND cpack WORKING_DIRECTORY ${BUILD} OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND tar -tzf ${BUILD}/${NAME}.tar.gz OUTPUT_VARIABLE listing
                COMMAND_ERROR_IS_FATAL ANY)
string(REGEX REPLACE "[^\n]*/\n" "" files "${listing}")
string(REPLACE "\n" ";" files "${files}")
list(SORT files)
set(expected ${NAME}/INSTALL ${NAME}/bin/fib ${NAME}/share/licenses/fib/LICENSE
             ${NAME}/share/man/man1/fib.1.gz ${NAME}/share/man/pt/man1/fib.1.gz)
if(NOT files STREQUAL expected)
    message(FATAL_ERROR "${NAME}.tar.gz holds:\n${listing}")
endif()

execute_process(COMMAND sha256sum --check --strict SHA256SUMS WORKING_DIRECTORY ${BUILD}
                OUTPUT_VARIABLE checked ERROR_VARIABLE checked RESULT_VARIABLE failed)
file(STRINGS ${BUILD}/SHA256SUMS lines)
if(failed OR NOT lines MATCHES "^[0-9a-f]+  ${NAME}\\.tar\\.gz$")
    message(FATAL_ERROR "SHA256SUMS beside the tarball:\n${checked}")
endif()

file(MAKE_DIRECTORY ${BUILD}/unpacked)
execute_process(COMMAND tar -xzf ${BUILD}/${NAME}.tar.gz -C ${BUILD}/unpacked
                COMMAND_ERROR_IS_FATAL ANY)
set(program ${BUILD}/unpacked/${NAME}/bin/fib)
execute_process(COMMAND file -b ${program} OUTPUT_VARIABLE kind COMMAND_ERROR_IS_FATAL ANY)
if(NOT kind MATCHES ", static(-pie|ally) linked,")
    message(FATAL_ERROR "file says of the static program: ${kind}")
endif()
execute_process(COMMAND readelf -W --dynamic --program-headers ${program} OUTPUT_VARIABLE elf
                COMMAND_ERROR_IS_FATAL ANY)
if(elf MATCHES "\\(NEEDED\\)|INTERP")
    message(FATAL_ERROR "the static program asks for a loader or a shared library:\n${elf}")
endif()
# A program relocated at start, as one that is position independent is, has its relocations
# done before its offset table is made read-only.
if(NOT elf MATCHES "GNU_RELRO" OR (elf MATCHES "\\(FLAGS_1\\)[^\n]*PIE" AND NOT elf MATCHES "BIND_NOW"))
    message(FATAL_ERROR "the static program is not hardened as the release build:\n${elf}")
endif()

# Its size lies in the range that docs/downloads.md gives for its architecture.
file(READ ${SOURCE}/docs/downloads.md downloads)
string(REGEX REPLACE "^.*-linux-" "" architecture ${NAME})
if(NOT downloads MATCHES "\n\\| ${architecture} \\| ([0-9,]+) to ([0-9,]+) \\|\n")
    message(FATAL_ERROR "docs/downloads.md gives no range of sizes for ${architecture}")
endif()
string(REPLACE "," "" low ${CMAKE_MATCH_1})
string(REPLACE "," "" high ${CMAKE_MATCH_2})
file(SIZE ${program} size)
if(size LESS low OR size GREATER high)
    message(FATAL_ERROR "the static program has ${size} bytes, where docs/downloads.md gives "
                        "${CMAKE_MATCH_1} to ${CMAKE_MATCH_2} for ${architecture}")
endif()

# The install line as docs/downloads.md gives it for amd64, and INSTALL for this architecture,
# run as a user whose home has nothing in it yet; then INSTALL's lines that remove it.
string(REGEX MATCHALL "mkdir -p ~/\\.local && tar [^`\n]*" documented "${downloads}")
string(REGEX REPLACE "-linux-[a-z0-9]+$" "-linux-amd64" amd64_name ${NAME})
file(STRINGS ${BUILD}/unpacked/${NAME}/INSTALL told REGEX "^    mkdir -p ~/\\.local ")
list(TRANSFORM told REPLACE "^    " "")
file(STRINGS ${BUILD}/unpacked/${NAME}/INSTALL removal REGEX "^    rm ")
list(TRANSFORM removal REPLACE "^    " "")
list(LENGTH told lines)
if(documented STREQUAL "" OR removal STREQUAL "" OR NOT lines EQUAL 1)
    message(FATAL_ERROR "no install line in docs/downloads.md (${documented}), or not one in "
                        "INSTALL (${told}), or no line that removes it (${removal})")
endif()
foreach(line IN LISTS documented)
    string(REPLACE ${amd64_name} ${NAME} line "${line}")
    if(NOT line STREQUAL told)
        message(FATAL_ERROR "docs/downloads.md installs with\n  ${line}\nINSTALL with\n  ${told}")
    endif()
endforeach()
set(home ${BUILD}/home)
file(REMOVE_RECURSE ${home})
file(MAKE_DIRECTORY ${home})
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} sh -ec "${told}"
                WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE failed ERROR_VARIABLE said)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${home} ${home}/*)
list(SORT installed)
set(expected .local/bin/fib .local/share/licenses/fib/LICENSE .local/share/man/man1/fib.1.gz
             .local/share/man/pt/man1/fib.1.gz)
if(failed OR NOT installed STREQUAL expected)
    message(FATAL_ERROR "in an empty home, `${told}` gave ${installed}, not ${expected}:\n${said}")
endif()
list(JOIN removal "\n" removal)
execute_process(COMMAND ${CMAKE_COMMAND} -E env HOME=${home} sh -ec "${removal}"
                RESULT_VARIABLE failed ERROR_VARIABLE said)
file(GLOB_RECURSE left LIST_DIRECTORIES false RELATIVE ${home} ${home}/*)
if(failed OR NOT left STREQUAL "")
    message(FATAL_ERROR "INSTALL's lines that remove it left ${left}:\n${said}")
endif()
