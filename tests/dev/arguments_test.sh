#!/usr/bin/env bash
# ./dev test's arguments, on a copy of dev in a folder of the test's own, over a machine that
# has everything and a cmake that only writes down the workflow it is asked for: the suites
# named run in that order, none named runs all nine, and a name that is not a suite's is
# refused with the usage and the suites before anything is set up or built.
#   arguments_test.sh SOURCE
set -euo pipefail
source=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
source "$(dirname "$0")/verdicts.sh"

export STATE=$scratch/state
# The copy runs quiet, as it does by default.
unset DEV_VERBOSE
mkdir -p "$scratch/bin" "$STATE"
printf '%s\n' i386 arm64 armhf s390x ppc64el >"$STATE/architectures"
cat >"$scratch/bin/dpkg" <<'STAND_IN'
#!/bin/sh
[ "$1" = --print-foreign-architectures ] && exec cat "$STATE/architectures"
echo "dpkg $*" >>"$STATE/calls"
STAND_IN
cat >"$scratch/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
printf installed
STAND_IN
# Each workflow says one line wider than ./dev prints.
cat >"$scratch/bin/cmake" <<'STAND_IN'
#!/bin/sh
echo "cmake $*" >>"$STATE/calls"
printf 'w%.0s' $(seq 3000)
echo
STAND_IN
for name in apt-get sudo; do
    printf '#!/bin/sh\necho "%s $*" >>"$STATE/calls"\nexit 1\n' "$name" >"$scratch/bin/$name"
done
chmod +x "$scratch/bin"/*
export PATH=$scratch/bin:$PATH

usage="usage: ./dev run | ./dev test [--verbose] [SUITE...] | ./dev release [-DNAME=VALUE...]
the suites, run in the order named, or all of them when none is: test asan fuzz windows i386 arm64 armhf s390x ppc64el"

# Runs a fresh copy of dev, with the runtimes of the emulated architectures in place; sets
# status, out, err and calls.
run_dev() {
    local tree=$scratch/tree arch
    rm -rf "$tree" "$STATE/calls"
    mkdir -p "$tree/tools"
    cp "$source/dev" "$tree/"
    cp "$source/tools/suite_log.awk" "$tree/tools/"
    for arch in arm64 armhf s390x ppc64el; do
        mkdir -p "$tree/build/runtime/$arch/DEBIAN"
        echo "libc.so.6 libc6 #MINVER#" >"$tree/build/runtime/$arch/DEBIAN/symbols"
    done
    status=0
    "$tree/dev" "$@" </dev/null >"$scratch/out" 2>"$scratch/err" || status=$?
    out=$(cat "$scratch/out")
    err=$(cat "$scratch/err")
    calls=$(cat "$STATE/calls" 2>/dev/null || true)
}

# Refused: what it says first, then the usage.
refusals=(
    "test nosuch|dev: no suite is named nosuch"
    "test test nosuch|dev: no suite is named nosuch"
    "test --verbose windows Windows|dev: no suite is named Windows"
    "test asan test asan|dev: asan is named twice"
    "nosuch|"
    "|"
)
for case in "${refusals[@]}"; do
    IFS='|' read -r words said <<<"$case"
    read -ra arguments <<<"$words"
    run_dev ${arguments[@]+"${arguments[@]}"}
    expect "./dev $words: its status" "$status" 2
    expect "./dev $words: what it said" "$err" "${said:+$said$'\n'}$usage"
    expect "./dev $words: what it ran" "$calls" ""
done

workflows() { printf 'cmake --workflow --preset %s\n' "$@"; }
headings() {
    local count=0 suite
    for suite; do
        count=$((count + 1))
        echo "== suite $count of $#: $suite =="
    done
}

# Run: each suite named, in that order, or all nine.
runs=("fuzz test" "i386 arm64 asan" "")
for words in "${runs[@]}"; do
    read -ra suites <<<"${words:-test asan fuzz windows i386 arm64 armhf s390x ppc64el}"
    run_dev test $words
    expect "./dev test $words: its status" "$status" 0
    expect "./dev test $words: what it ran" "$calls" "$(workflows "${suites[@]}")"
    expect "./dev test $words: its headings" "$(grep '^== suite' <<<"$out")" "$(headings "${suites[@]}")"
    expect "./dev test $words: its last line" "$(tail -n 1 <<<"$out")" \
        "every suite passed: ${suites[*]}"
done

# Verbose, a line wider than dev prints is cut on the terminal and kept whole in the log.
run_dev test --verbose test
wide=$(printf 'w%.0s' $(seq 3000))
expect "./dev test --verbose test: the wide line shown" "$(grep '^ww' <<<"$out")" \
    "$(printf 'w%.0s' $(seq 960)) ... [2040 more bytes in the log]"
expect "./dev test --verbose test: the wide line in the log" \
    "$(grep '^ww' "$scratch/tree/build/logs/test.log")" "$wide"
exit $failed
