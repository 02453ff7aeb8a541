# Run by CPack on the staged files before it packs them: each folder gets 0755, the mode of
# a package's folders, where the install made it with the builder's umask; each file 0755
# when its owner may run it, else 0644, as a checkout has them under the usual umask. The
# installed files have those modes by the install rules already; the source tarball's have
# those of the checkout, under the builder's umask.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path IN LISTS staged)
    if(IS_SYMLINK ${path})
        continue()
    endif()
    set(mode OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    if(IS_DIRECTORY ${path})
        list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
    else()
        execute_process(COMMAND test -x ${path} RESULT_VARIABLE not_executable)
        if(NOT not_executable)
            list(APPEND mode OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
        endif()
    endif()
    file(CHMOD ${path} PERMISSIONS ${mode})
endforeach()
