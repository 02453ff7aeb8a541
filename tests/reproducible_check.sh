#!/usr/bin/env bash
# Builds the program and its packages from two clones of the last commit, and from two
# unpacked source archives of it, each pair in folders of different names and under
# different umasks, and compares each pair byte for byte. Nothing sets SOURCE_DATE_EPOCH:
# the clones take their times from the commit, the archives, which have no history, from
# the changelog.
#   reproducible_check.sh SOURCE linux|static|windows
set -euo pipefail
source=$1
case $2 in
linux) preset=release artefacts=(fib fib_*.deb fib-*.rpm fib-*[0-9].tar.gz SHA256SUMS) ;;
static) preset=static-amd64 artefacts=(fib fib-*-linux-amd64.tar.gz SHA256SUMS) ;;
windows) preset=windows-release artefacts=(fib.exe fib-*-win32.zip SHA256SUMS) ;;
esac
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || exit 77 # no commit to clone
unset SOURCE_DATE_EPOCH

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# Each tree is made and built under its umask: 002 is common on shared machines, 022 the
# usual default, 077 the strictest.
declare -A umasks=([clone/first]=002 [clone/the_second_one]=077
                   [archive/first]=022 [archive/the_second_one]=077)
for folder in first the_second_one; do
    (umask "${umasks[clone/$folder]}" && git clone --quiet "$source" "$scratch/clone/$folder")
    (
        # Unpacked with the umask, as by anyone but root.
        umask "${umasks[archive/$folder]}"
        mkdir -p "$scratch/archive/$folder"
        git -C "$source" archive HEAD | tar -x --no-same-permissions -C "$scratch/archive/$folder"
    )
done
for tree in "${!umasks[@]}"; do
    (
        umask "${umasks[$tree]}"
        cd "$scratch/$tree"
        cmake --preset "$preset" -DFIB_TESTS=OFF >/dev/null
        cmake --build --preset "$preset" >/dev/null
        cd "build/$preset"
        cpack >/dev/null 2>&1
        if [ "$preset" = release ]; then
            cpack --config CPackSourceConfig.cmake >/dev/null 2>&1
        fi
    )
done
for kind in clone archive; do
    cd "$scratch/$kind"
    for artefact in "${artefacts[@]}"; do
        for built in first/build/"$preset"/$artefact; do
            cmp "$built" "the_second_one/${built#first/}"
            echo "same from two ${kind}s, under umasks ${umasks[$kind/first]} and" \
                 "${umasks[$kind/the_second_one]}: ${built##*/}"
        done
    done
done
