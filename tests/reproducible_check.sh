#!/usr/bin/env bash
# Builds the program and its package twice, from two clones of the last commit in folders
# of different names, and compares them byte for byte. Both take their times from
# SOURCE_DATE_EPOCH, by default the time of that commit.
#   reproducible_check.sh SOURCE linux|windows
set -euo pipefail
source=$1
case $2 in
linux) preset=release artefacts=(fib fib_*.deb) ;;
windows) preset=windows-release artefacts=(fib.exe fib-*-win32.zip) ;;
esac
git -C "$source" rev-parse --git-dir >/dev/null 2>&1 || exit 77 # no commit to clone

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for folder in first the_second_one; do
    git clone --quiet "$source" "$scratch/$folder"
    (
        cd "$scratch/$folder"
        cmake --preset "$preset" -DFIB_TESTS=OFF >/dev/null
        cmake --build --preset "$preset" >/dev/null
        cd "build/$preset"
        cpack >/dev/null 2>&1
    )
done
cd "$scratch"
for artefact in "${artefacts[@]}"; do
    for built in first/build/"$preset"/$artefact; do
        cmp "$built" "the_second_one/${built#first/}"
        echo "same: ${built##*/}"
    done
done
