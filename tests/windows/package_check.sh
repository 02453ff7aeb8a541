#!/usr/bin/env bash
# What the Windows program and its ZIP carry.
#   package_check.sh resources FIB_EXE VERSION   the version resource, the manifest, the stack
#   package_check.sh recursion FIB_EXE MAP       fib's code: two calls of itself, no loop
#   package_check.sh zip BUILD_DIR               the ZIP's files and SHA256SUMS, its texts with
#                                                CR LF ends, and what a user learns from its
#                                                manuals
set -euo pipefail
objdump=i686-w64-mingw32-objdump
objcopy=i686-w64-mingw32-objcopy
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

expect() { # what, text, pattern
    grep -qF -- "$3" <<<"$2" || { echo "no $1: $3" >&2; exit 1; }
}

# What a user must learn from each manual, as it reads with its lines joined: the question,
# in English what it asks, the bases of the number, and the exit statuses.
manual_en=(
    "Qual numero da sequencia de fibonacci quer ver?"
    "Which number of the Fibonacci sequence do you want to see?"
    "then digits: decimal, or octal after a leading 0, or hexadecimal after 0x or 0X."
    "EXIT STATUS 0 The term was shown"
    " 1 No term number from 1 to 46 was read."
    " 2 Standard output could not be written in full."
)
manual_pt=(
    "Qual numero da sequencia de fibonacci quer ver?"
    "os algarismos: decimais, ou octais depois de um 0 inicial, ou hexadecimais depois de 0x ou 0X."
    "STATUS DE SAÍDA 0 O termo foi mostrado"
    " 1 Não foi lido um número de termo de 1 a 46."
    " 2 Não foi possível escrever toda a saída padrão."
)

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
recursion)
    exe=$2 map=$3
    # Where fib lies in the stripped program, from the link map: from its address to the
    # next symbol, or to the end of its object's section.
    section='^ \.[a-z.]+ +(0x[0-9a-f]+) +(0x[0-9a-f]+) '
    symbol='^ +(0x[0-9a-f]+) +(.+)$'
    start='' end=''
    while IFS= read -r line; do
        if [[ $line =~ $section ]]; then
            [ -z "$start" ] || break
            end=$((BASH_REMATCH[1] + BASH_REMATCH[2]))
        elif [[ $line =~ $symbol ]]; then
            if [ -n "$start" ]; then
                end=$((BASH_REMATCH[1]))
                break
            fi
            [ "${BASH_REMATCH[2]}" != "fib(int)" ] || start=$((BASH_REMATCH[1]))
        fi
    done <"$map"
    [ -n "$start" ] || { echo "no fib(int) in $map" >&2; exit 1; }
    calls=()
    instruction='^ *([0-9a-f]+):[[:space:]]+([a-z]+)[[:space:]]*([^[:space:]]*)'
    while IFS= read -r line; do
        [[ $line =~ $instruction ]] || continue
        at=$((16#${BASH_REMATCH[1]})) mnemonic=${BASH_REMATCH[2]} operand=${BASH_REMATCH[3]}
        target=-1
        [[ ! $operand =~ ^0x[0-9a-f]+$ ]] || target=$((operand))
        if [[ $mnemonic == call* ]]; then
            calls+=("$([ "$target" = "$start" ] && echo fib || echo "$operand")")
        elif [[ $mnemonic == j* || $mnemonic == loop* ]] && ((target <= at || target >= end)); then
            # Backward it would be a loop; away or through a register, a call made a jump.
            echo "fib branches back or away: $line" >&2
            exit 1
        fi
    done < <("$objdump" -d --no-show-raw-insn --start-address="$start" --stop-address="$end" "$exe")
    [ "${calls[*]}" = "fib fib" ] || { echo "fib calls ${calls[*]:-nothing}, not fib twice" >&2; exit 1; }
    ;;
zip)
    (cd "$2" && cpack -G ZIP -B "$scratch" >/dev/null)
    cd "$scratch"
    zip=$(echo fib-*-win32.zip)
    if [ "$(sed 's/^[0-9a-f]*  //' SHA256SUMS)" != "$zip" ] || ! sha256sum -c --strict SHA256SUMS; then
        echo "SHA256SUMS beside the ZIP does not hold its sum alone" >&2
        exit 1
    fi
    listing=$(cmake -E tar tf "$zip")
    for file in bin/fib.exe MANUAL-en.txt MANUAL-pt.txt LICENSE.txt; do
        expect "$file in the ZIP" "$listing" "/$file"
    done
    if grep -qF README <<<"$listing"; then
        echo "the developers' README is in the ZIP" >&2
        exit 1
    fi
    cmake -E tar xf "$zip"
    for text in */MANUAL-*.txt */LICENSE.txt; do
        if grep -q $'[^\r]$\|^$' "$text"; then
            echo "$text has a line that does not end in CR LF" >&2
            exit 1
        fi
    done
    for language in en pt; do
        manual=$(echo */MANUAL-$language.txt)
        if [ "$(head -c 3 "$manual" | od -An -tx1)" != " ef bb bf" ]; then
            echo "$manual does not start with UTF-8's byte-order mark" >&2
            exit 1
        fi
        if LC_ALL=C grep -q $'[\b\e]' "$manual"; then
            echo "$manual is not plain text: it has a backspace or an escape" >&2
            exit 1
        fi
        text=$(tr -s ' \r\n' ' ' <"$manual")
        declare -n phrases=manual_$language
        for phrase in "${phrases[@]}"; do
            expect "phrase in $manual" "$text" "$phrase"
        done
    done
    sections=$("$objdump" -h ./*/bin/fib.exe)
    if grep -qF .debug <<<"$sections"; then
        echo "fib.exe in the ZIP is not stripped" >&2
        exit 1
    fi
    ;;
esac
echo "$1: as expected"
