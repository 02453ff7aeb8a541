# Run by CPack on the staged files before it packs them: each file and folder gets the time
# SOURCE_DATE_EPOCH, so that an archive holds no time of the build.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
    file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
    execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${staged}
                                   ${CPACK_TEMPORARY_INSTALL_DIRECTORY}
                    COMMAND_ERROR_IS_FATAL ANY)
endif()
