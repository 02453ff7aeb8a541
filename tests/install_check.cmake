# Installs the build into a scratch prefix and makes its Debian package: both must hold the
# program, its manual pages and its license, and lintian must find nothing to say.
set(prefix ${BUILD}/install-check)
file(REMOVE_RECURSE ${prefix})
set(installed bin/fib share/man/man1/fib.1.gz share/man/pt/man1/fib.1.gz
              share/doc/fib/copyright share/doc/fib/changelog.gz)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${prefix} OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
foreach(file ${installed})
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "cmake --install left out ${file}")
    endif()
endforeach()

execute_process(COMMAND cpack -G DEB -B ${prefix}/package WORKING_DIRECTORY ${BUILD}
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
file(GLOB package ${prefix}/package/*.deb)
execute_process(COMMAND dpkg-deb -c ${package} OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
foreach(file ${installed})
    if(NOT listing MATCHES "\\./usr/${file}\n")
        message(FATAL_ERROR "the package left out usr/${file}")
    endif()
endforeach()

execute_process(COMMAND lintian ${package} OUTPUT_VARIABLE verdict ERROR_QUIET
                RESULT_VARIABLE failed)
if(failed OR verdict MATCHES "(^|\n)[EW]: ")
    message(FATAL_ERROR "lintian on the package:\n${verdict}")
endif()
