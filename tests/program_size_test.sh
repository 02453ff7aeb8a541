#!/usr/bin/env bash
# The program's size lies in the ranges that docs/benchmarks.md gives for it: its text, and
# its data and bss together, as `size` counts them.
#   program_size_test.sh PROGRAM SOURCE
set -euo pipefail
program=$1 benchmarks=docs/benchmarks.md
prose=$(tr -s '\n ' ' ' <"$2/$benchmarks")
read -r text data bss _ < <(size "$program" | tail -n 1)
faults=0

check() { # what, bytes, the docs' words after the range
    local range="([0-9,]+) to ([0-9,]+) $3"
    if [[ ! $prose =~ $range ]]; then
        echo "FAIL: $benchmarks gives no range of the program's $1 (\"FROM to TO $3\")"
        faults=$((faults + 1))
        return
    fi
    local low=${BASH_REMATCH[1]//,/} high=${BASH_REMATCH[2]//,/}
    if (($2 < low || $2 > high)); then
        echo "FAIL: the program has $2 bytes of $1, and $benchmarks says $low to $high"
        faults=$((faults + 1))
    fi
}

check text "$text" "bytes of text"
check "data and bss" $((data + bss)) "of data and bss"
[ $faults -eq 0 ] || exit 1
echo "the program has $text bytes of text and $((data + bss)) of data and bss, as $benchmarks says"
