# Installs the build into an empty prefix and makes its Debian package: the install must
# give exactly the files the README names, the package those and the files of the project's
# own Debian package, the package must be named and labelled for the architecture of the
# program in it, its program must be hardened, and lintian must find nothing to say, not even
# at its pedantic and informational levels.
#   cmake -DBUILD=... -DREADME=... -P install_check.cmake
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

execute_process(COMMAND cpack -G DEB -B ${prefix}/package WORKING_DIRECTORY ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB package ${prefix}/package/*.deb)
execute_process(COMMAND dpkg-deb -c ${package} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCHALL "\\./usr/[^\n]*[^/]\n" members "${listing}")
string(REGEX REPLACE "\\./usr/([^\n]*)\n" "\\1" members "${members}")
list(SORT members)
list(SORT packaged)
if(NOT members STREQUAL packaged)
    message(FATAL_ERROR "the package holds usr/ ${members}, not ${packaged}")
endif()

# The Debian architecture of an ELF program: its word size, byte order and machine, and for
# ARM the hard-float flag.
set(elf_architectures
    # name   class  order   machine  flag
    amd64    64     little  62       0
    i386     32     little  3        0
    arm64    64     little  183      0
    armhf    32     little  40       0x400
    ppc64el  64     little  21       0
    s390x    64     big     22       0)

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
foreach(row RANGE 0 ${last} 5)
    list(SUBLIST elf_architectures ${row} 5 entry)
    list(GET entry 0 name)
    list(GET entry 1 row_class)
    list(GET entry 2 row_order)
    list(GET entry 3 row_machine)
    list(GET entry 4 row_flag)
    math(EXPR flag_set "${flags} & ${row_flag}")
    if(class EQUAL row_class AND order STREQUAL row_order AND machine EQUAL row_machine
       AND flag_set EQUAL row_flag)
        set(architecture ${name})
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
