#!/usr/bin/env bash
# What the Windows program and its ZIP carry.
#   package_check.sh resources FIB_EXE VERSION   the version resource, the manifest, the stack
#   package_check.sh zip BUILD_DIR               the ZIP's files, its texts with CR LF ends
set -euo pipefail
objdump=i686-w64-mingw32-objdump
objcopy=i686-w64-mingw32-objcopy
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expect() { # what, text, pattern
    grep -qF -- "$3" <<<"$2" || { echo "no $1: $3" >&2; exit 1; }
}

case $1 in
resources)
    exe=$2 version=$3
    headers=$("$objdump" -p "$exe")
    expect "1 MiB stack reserve" "$headers" $'SizeOfStackReserve\t00100000'
    expect "version resource" "$headers" "Entry: ID: 0x000010"
    expect "manifest" "$headers" "Entry: ID: 0x000018"
    "$objcopy" -O binary -j .rsrc "$exe" "$scratch/rsrc"
    texts=$(strings -n 3 -el "$scratch/rsrc" | paste -sd '|')
    expect "file version" "$texts" "FileVersion|$version|"
    expect "product version" "$texts" "ProductVersion|$version|"
    expect "product name" "$texts" "ProductName|fib|"
    expect "description" "$texts" "FileDescription|Shows one term of the Fibonacci sequence"
    expect "copyright" "$texts" "LegalCopyright|Copyright (c) 2026 The fib authors|"
    manifest=$(strings "$scratch/rsrc")
    expect "run as invoker" "$manifest" 'level="asInvoker"'
    for os in 35138b9a-5d96-4fbd-8e2d-a2440225f93a 4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38 \
        1f676c76-80e1-4239-95bb-83d0f6d0da78 8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a; do
        expect "supported Windows" "$manifest" "{$os}"
    done
    ;;
zip)
    (cd "$2" && cpack -G ZIP -B "$scratch" >/dev/null)
    cd "$scratch"
    zip=$(echo fib-*-win32.zip)
    listing=$(cmake -E tar tf "$zip")
    for file in bin/fib.exe README.txt LICENSE.txt; do
        expect "$file in the ZIP" "$listing" "/$file"
    done
    cmake -E tar xf "$zip"
    for text in */README.txt */LICENSE.txt; do
        if grep -q $'[^\r]$\|^$' "$text"; then
            echo "$text has a line that does not end in CR LF" >&2
            exit 1
        fi
    done
    sections=$("$objdump" -h ./*/bin/fib.exe)
    if grep -qF .debug <<<"$sections"; then
        echo "fib.exe in the ZIP is not stripped" >&2
        exit 1
    fi
    ;;
esac
echo "$1: as expected"
