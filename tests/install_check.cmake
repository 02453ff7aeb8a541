# Installs the build into a scratch prefix and makes its Debian package; both must hold the
# program and its manual page.
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} COMMAND_ERROR_IS_FATAL ANY)
foreach(file bin/fib share/man/man1/fib.1)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "cmake --install left out ${file}")
    endif()
endforeach()

execute_process(COMMAND cpack -G DEB -B ${prefix}/package WORKING_DIRECTORY ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB package ${prefix}/package/*.deb)
execute_process(COMMAND dpkg-deb -c ${package} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
foreach(file usr/bin/fib usr/share/man/man1/fib.1)
    if(NOT listing MATCHES "\\./${file}\n")
        message(FATAL_ERROR "the package left out ${file}")
    endif()
endforeach()
