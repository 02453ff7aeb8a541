#!/bin/sh
# tools/suite_log.awk on the logs in tests/suite_log, each a suite's log with failures planted
# and @SOURCE@ for the source folder: what it makes of each is in the files of the log's name
# beside it, .reasons for the failures, .output for the failed tests' output, .skips for the
# skipped tests with ctest's record of the run in .lasttest.
#   suite_log_test.sh SOURCE
set -eu
source=$1
fixtures=$source/tests/suite_log
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0

# Compares what the parser makes of a log with what is expected of it.
check() { # expected-file awk-arguments...
    expected=$1
    shift
    if ! awk -f "$source/tools/suite_log.awk" "$@" >"$scratch/got" 2>&1 ||
        ! cmp -s "$expected" "$scratch/got"; then
        echo "FAIL: ${expected#"$source"/}, what the parser made of it differs:"
        diff "$expected" "$scratch/got" || true
        failed=1
    fi
}

for log in "$fixtures"/*.log; do
    name=${log%.log}
    sed "s|@SOURCE@|$source|g" "$log" >"$scratch/log"
    check "$name.reasons" -v source="$source" "$scratch/log"
    if [ -e "$name.output" ]; then
        check "$name.output" -v source="$source" -v show=output "$scratch/log"
    fi
    if [ -e "$name.lasttest" ]; then
        sed "s|@SOURCE@|$source|g" "$name.lasttest" >"$scratch/lasttest"
        check "$name.skips" -v show=skips "$scratch/log" "$scratch/lasttest"
    fi
done
exit $failed
