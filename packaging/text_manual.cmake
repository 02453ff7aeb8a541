# Writes the Windows manual SOURCE, in the macros of plain-text.tmac beside it, as a plain
# text for Windows to TEXT: CR LF line ends, and UTF-8 with a byte-order mark, by which every
# Notepad reads it as UTF-8. Any warning of groff fails the build.
#   cmake -DGROFF=... -DSOURCE=... -DVERSION=... -DTEXT=... -P text_manual.cmake
# groff reads the source as UTF-8 (-K), with every warning on (-ww), and has grotty write
# plain characters, without escape sequences or overstriking (-P).
get_filename_component(macros ${SOURCE} DIRECTORY)
execute_process(COMMAND ${GROFF} -ww -Kutf8 -Tutf8 -P-cbou -dversion=${VERSION} -M${macros}
                        -mplain-text ${SOURCE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${SOURCE}:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${TEXT} "${byte_order_mark}${text}")
