# Builds and packages the static program of an architecture as its preset does, and checks
# the tarball: the program, its manual pages and its license under one folder, SHA256SUMS
# beside it, and a program that asks for no shared library, hardened as the release build.
# Unpacked into BUILD/unpacked for the empty-root test.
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
set(expected ${NAME}/bin/fib ${NAME}/share/licenses/fib/LICENSE ${NAME}/share/man/man1/fib.1.gz
             ${NAME}/share/man/pt/man1/fib.1.gz)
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
