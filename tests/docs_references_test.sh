#!/usr/bin/env bash
# What the README and docs/*.md point a reader to is there: the file of each relative link,
# the heading of each anchor, the sections that a page names ("the README's NAME", "the
# README (NAME, NAME)", "[page](page.md)'s NAME"), and the suite headings they show as ./dev
# prints them.
#   docs_references_test.sh SOURCE
set -euo pipefail
source=$1
cd "$source"
pages=(README.md docs/*.md)
faults=0

fault() {
    echo "FAIL: $*"
    faults=$((faults + 1))
}

# A page's prose: its fenced code left out, its lines joined, its code spans emptied, so that
# a link or a name broken across lines is whole and one shown as code is no reference.
prose() {
    awk '/^ *```/ {fenced = !fenced; next} !fenced' "$1" | tr '\n' ' ' | sed 's/`[^`]*`/``/g'
}

# A page's headings, each as written after its #s.
headings() {
    awk '/^ *```/ {fenced = !fenced; next} !fenced && /^#+ / {sub(/^#+ +/, ""); print}' "$1"
}

# The anchor that a heading gets: lower case, without punctuation, spaces made hyphens.
anchors() {
    headings "$1" | tr '[:upper:]' '[:lower:]' | sed 's/[^a-z0-9 _-]//g; s/ /-/g'
}

for page in "${pages[@]}"; do
    text=$(prose "$page")
    while IFS= read -r target; do
        case $target in
        [a-z]*:*) continue ;; # a URL, which this test does not fetch
        esac
        path=${target%%#*}
        if [ -z "$path" ]; then
            file=$page
        else
            file=$(dirname "$page")/$path
        fi
        if [ ! -e "$file" ]; then
            fault "$page links to $target, and there is no $path beside it"
        elif [[ $target == *#* ]] && ! anchors "$file" | grep -qxF -- "${target#*#}"; then
            fault "$page links to $target, and ${file#./} has no heading of that anchor"
        fi
    done < <(grep -oE '\]\([^) ]+' <<<"$text" | cut -c3- || true)

    # Sections named in the prose, each in sentence case as its heading is: "the README's
    # NAME", "the README (NAME, NAME)", and so after a link to a page, "[page](page.md)'s NAME".
    while IFS= read -r reference; do
        if [[ $reference == README* ]]; then
            file=README.md names=${reference#README}
        else
            path=${reference#](} names=${reference#*)}
            file=$(dirname "$page")/${path%%)*}
            [ -e "$file" ] || continue # a link that the check above has told of
        fi
        if [[ $names == "'s "* ]]; then
            names=${names#"'s "}
        else
            names=${names# (}
            names=${names%)}
            names=${names//, /$'\n'}
        fi
        while IFS= read -r name; do
            name=${name% }
            headings "$file" | grep -qxF -- "$name" ||
                fault "$page names the section \"$name\" of ${file#./}, which has no such heading"
        done <<<"$names"
    done < <(grep -oE "(README|\]\([^)#]+\.md\))('s [A-Z][^.,;:)]*| \([A-Z][^)]*\))" <<<"$text" || true)
done

# The suites as ./dev lists them: its arrays, set as it sets them.
mapfile -t suites < <(
    eval "$(awk '/^[a-z_]+=\(/ {array = 1} array {print} array && /\)[[:space:]]*(#.*)?$/ {array = 0}' dev)"
    printf '%s\n' "${suites[@]}"
)
[ ${#suites[@]} -gt 0 ] || fault "dev sets no suites=(...)"
# A heading shown is that of a run of every suite, which runs when none is named.
grep -qF 'echo "== suite $count of ${#chosen[@]}: $suite =="' dev ||
    fault 'dev prints no heading "== suite $count of ${#chosen[@]}: $suite =="'
grep -qF '[ ${#chosen[@]} -gt 0 ] || chosen=("${suites[@]}")' dev ||
    fault "dev runs not every suite when none is named"
while IFS=: read -r page heading; do
    [[ $heading =~ ^==\ suite\ ([0-9]+)\ of\ ([0-9]+):\ ([^ ]+)\ ==$ ]]
    name=${BASH_REMATCH[3]} shown="${BASH_REMATCH[1]} of ${BASH_REMATCH[2]}"
    position=0
    for i in "${!suites[@]}"; do
        [ "${suites[$i]}" != "$name" ] || position=$((i + 1))
    done
    if [ $position -eq 0 ]; then
        fault "$page shows the heading \"$heading\", and ./dev runs no suite $name"
    elif [ "$shown" != "$position of ${#suites[@]}" ]; then
        fault "$page shows the heading \"$heading\", where ./dev prints" \
            "\"== suite $position of ${#suites[@]}: $name ==\""
    fi
done < <(grep -oE '== suite [0-9]+ of [0-9]+: [^ ]+ ==' "${pages[@]}" || true)

[ $faults -eq 0 ] || exit 1
echo "every link, section and suite heading of the docs is there"
