# Run by CPack on the packages it has made: the three members of a Debian package get the
# mode dpkg-deb gives them, 0644, where CPack gives them those of the files it made them from,
# and so the builder's umask. The members lie after the archive's magic, each after a header
# of fixed fields in ASCII: name 16, time 12, owner 6, group 6, mode 8, size 10, end mark 2.
set(magic_size 8)
set(header_size 60)
set(mode_at 40)
set(size_at 48)
set(end_mark_at 58)
set(mode "100644  ")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    file(SIZE ${package} package_size)
    set(member ${magic_size})
    while(member LESS package_size)
        file(READ ${package} header OFFSET ${member} LIMIT ${header_size})
        string(SUBSTRING "${header}" ${end_mark_at} 2 end_mark)
        if(NOT end_mark STREQUAL "`\n")
            message(FATAL_ERROR "${package}: no member header at byte ${member}")
        endif()
        math(EXPR at "${member} + ${mode_at}")
        execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${mode}"
                        COMMAND dd of=${package} bs=1 seek=${at} conv=notrunc status=none
                        COMMAND_ERROR_IS_FATAL ANY)
        string(SUBSTRING "${header}" ${size_at} 10 size)
        string(STRIP "${size}" size)
        # Each member's data is padded to an even length.
        math(EXPR member "${member} + ${header_size} + (${size} + 1) / 2 * 2")
    endwhile()
endforeach()
