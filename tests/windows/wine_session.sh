#!/bin/sh
# The wine server of a test run: wine_session.sh start|end, with WINE, WINESERVER and the wine
# prefix from the environment.
#
# Left to itself, wine starts a server for each program and stops it as the program ends; a
# program started just then has been seen to lose its link to the server ("wine client
# error:0: recvmsg: Connection reset by peer") and end before its first byte. One server
# stays for the whole run instead, and half a minute after its last program if the run is cut
# short.
set -eu
case $1 in
start)
    "$WINESERVER" -w
    "$WINE" wineboot --init
    # wineboot's own server goes first, or the run's would find it still there and not start.
    "$WINESERVER" -w
    "$WINESERVER" -p30 </dev/null >/dev/null 2>&1
    # The server's helper programs start with the first program and stay with the server: they
    # must not hold a test's output open, or the test would last as long as the server.
    "$WINE" wineboot </dev/null >/dev/null 2>&1
    ;;
end)
    # Ends with 1 when the server has gone by itself; that it is gone is what counts.
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w
    ;;
esac
