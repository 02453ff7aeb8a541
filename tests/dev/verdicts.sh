# The verdicts of dev's tests: each failure told, and the test's status at its end.
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

expect() { # what got expected
    if [ "$2" != "$3" ]; then
        fail "$1:"
        diff <(echo "$3") <(echo "$2") | sed 's/^/    /' || true
    fi
}
