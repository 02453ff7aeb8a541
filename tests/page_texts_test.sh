#!/usr/bin/env bash
# The README, the manual pages and the Windows manuals show the dialogue's texts as
# dialogue/fib.cpp writes them: each page, as a reader sees it, holds the words of the
# prompt, the label and the range message; each manual, the size of the output they make;
# and the README's sample is the dialogue's bytes.
#   page_texts_test.sh SOURCE VERSION
set -euo pipefail
source=$1 version=$2
cd "$source"
faults=0

# Sets each text from its constant in dialogue/fib.cpp, the escapes (\n, \t) read as C reads
# them.
for text in prompt label out_of_range; do
    literal=$(sed -n "s/^constexpr const char\* $text = \"\(.*\)\";\$/\1/p" dialogue/fib.cpp)
    [ -n "$literal" ] || { echo "no text $text in dialogue/fib.cpp" >&2; exit 2; }
    printf -v "$text" '%b' "$literal"
done

# A text's words, one space between each two, as a page shows them in running text.
words() {
    tr -s '[:space:]' ' ' <<<"$1" | sed 's/^ //; s/ $//'
}

# A page as its reader sees it: the README as written, the manual pages as man shows them,
# the Windows manuals as their build renders them; with no hyphenation to split a word.
rendered() {
    case $1 in
    *.md) cat "$1" ;;
    man/windows/*) groff -Kutf8 -Tutf8 -P-cbou -dversion="$version" -Mman/windows -mplain-text "$1" ;;
    *) MANWIDTH=80 man --nh -l "$1" ;;
    esac
}

# The manuals give the size of the output of the term 10 to a file: the prompt, the label and
# 55, each line feed written as CR LF.
output=$prompt$label'55'
output=${output//$'\n'/$'\r\n'}
output_size="$(printf '%s' "$output" | wc -c) bytes"

export LC_ALL=C.UTF-8
pages=(README.md man/fib.1 man/pt/fib.1 man/windows/manual-en.roff man/windows/manual-pt.roff)
for page in "${pages[@]}"; do
    shown=$(rendered "$page")
    shown=$(words "$shown")
    wanted=(prompt label out_of_range)
    [ "$page" = README.md ] || wanted+=(output_size)
    for text in "${wanted[@]}"; do
        phrase=$(words "${!text}")
        grep -qwF -- "$phrase" <<<"$shown" || {
            echo "FAIL: $page does not show the $text \"$phrase\""
            faults=$((faults + 1))
        }
    done
done

# The README's sample, the first block of indented lines, is what a terminal shows of the
# dialogue: the command, the prompt, 10 and Enter as echoed, the label, 55 and the shell's
# prompt, `$ `, after it.
sample=$(awk '/^    / {inside = 1} inside && /^ ?[^ ]/ {exit} inside {sub(/^    /, ""); print}' README.md)
expected="\$ fib"$'\n'"${prompt}10"$'\n'"${label}55\$ "
if [ "$sample" != "$expected" ]; then
    echo "FAIL: the README's sample (>) is not the dialogue's bytes (<), shown by cat -A:"
    diff <(cat -A <<<"$expected") <(cat -A <<<"$sample") || true
    faults=$((faults + 1))
fi

[ $faults -eq 0 ] || exit 1
echo "every page shows the dialogue's texts"
