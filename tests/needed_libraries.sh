#!/bin/sh
# The program needs the C library alone at run time. A call that might throw where a
# destructor is due pulls in the C++ runtime's unwinder, and loading its libraries doubles
# the start-up.
needed=$(readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
if [ "$needed" != "libc.so.6 " ]; then
    echo "$1 needs: $needed"
    exit 1
fi
