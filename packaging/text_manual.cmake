# Writes the manual page PAGE as a plain text for Windows to TEXT: CR LF line ends, and UTF-8
# with a byte-order mark, by which every Notepad reads it as UTF-8.
#   cmake -DGROFF=... -DPAGE=... -DTEXT=... -P text_manual.cmake
# groff reads the page as UTF-8 (-K), hyphenates nothing (its patterns are English ones) and
# has grotty write plain characters, without escape sequences or overstriking (-P).
execute_process(COMMAND ${GROFF} -man -Kutf8 -Tutf8 -rHY=0 -P-cbou ${PAGE}
                OUTPUT_VARIABLE text ERROR_VARIABLE warnings COMMAND_ERROR_IS_FATAL ANY)
if(NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff on ${PAGE}:\n${warnings}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
string(ASCII 239 187 191 byte_order_mark)
file(WRITE ${TEXT} "${byte_order_mark}${text}")
