# What the log of one suite (the output of `cmake --workflow --preset SUITE`) says of why it
# failed, for ./dev test:
#   awk -f tools/suite_log.awk -v source=DIR LOG
#       each failure, a line: a failed test with its first reason line, or the step that failed
#       before the tests (configure, build) with its first error; `source` is cut from paths
#       (the first ten failed tests, then how many more failed)
#   awk -f tools/suite_log.awk -v source=DIR -v show=output LOG
#       the failed tests' own output, or the lines from the first error of the step that failed
#       (of the first five failed tests, then how many more failed)
#   awk -f tools/suite_log.awk -v show=skips LOG LASTTEST
#       each skipped test with the reason its output gives (ctest's LastTest.log holds it)
# Written for mawk as much as for gawk.

# The longest reason given, the most output lines shown of one failure, and how many failed
# tests are named, and how many shown with their output, before the rest is counted.
BEGIN { widest = 400; most = 40; named = 10; shown_whole = 5 }

function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }

function without_source(s,    at) {
    if (source == "") return s
    while ((at = index(s, source "/")) > 0)
        s = substr(s, 1, at - 1) substr(s, at + length(source) + 1)
    return s
}

function cut(s) { return length(s) > widest ? substr(s, 1, widest - 3) "..." : s }

# ctest's own lines, which end a test's output.
function is_ctest_line(s) {
    return s ~ /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: / || s ~ /^ +Start +[0-9]+: / ||
           s ~ /^[0-9]+% tests passed/ || s ~ /^Total Test time/ || s ~ /^Errors while running CTest/
}

function is_error_line(s) {
    return s ~ /error|Error|ERROR|FAIL|[Ff]ailed|Failure|[Cc]annot|No such file|not found|No tests|warning/ &&
           s !~ /^\[/
}

# A line that only says where, such as gtest's "FILE:LINE: Failure" or CMake's "CMake Error at
# FILE:LINE (message):", with what follows it: gtest's expected and actual values up to its
# next marker, CMake's indented message.
function reason_at(first, last,    i, s, line, blanks, cmake) {
    s = trim(line_[first])
    if (s !~ /(:|Failure)$/) return s
    cmake = s ~ /^CMake (Error|Warning)/
    blanks = 0
    for (i = first + 1; i <= last && length(s) < widest; i++) {
        line = line_[i]
        if (trim(line) == "") {
            if (!cmake || ++blanks == 2) break
            continue
        }
        blanks = 0
        if (cmake && line !~ /^[ \t]/) break
        if (!cmake && (line ~ /^\[/ || line ~ /^With diff:/ || line ~ /: Failure$/)) break
        s = s " " trim(line)
    }
    return s
}

# The first reason line among lines first to last, or "": gtest's or CMake's where there is
# one, else the first that tells of an error.
function first_reason(first, last,    i) {
    for (i = first; i <= last; i++)
        if (line_[i] ~ /: Failure$/ || line_[i] ~ /^CMake Error/) return i
    for (i = first; i <= last; i++)
        if (is_error_line(line_[i])) return i
    return 0
}

function first_compile_error(first, last,    i) {
    for (i = first; i <= last; i++)
        if (line_[i] ~ /(^|: )(fatal )?error: |undefined reference|^CMake Error/) return i
    return first_reason(first, last)
}

# The end of the output of the test whose result is on line `at`.
function output_end(at,    i) {
    for (i = at + 1; i <= n && !is_ctest_line(line_[i]); i++) {}
    return i - 1
}

# GoogleTest's frame around a test's own lines.
function is_frame(s) {
    return s ~ /^(Running main\(\) from |Note: Google Test filter = |\[==========\]|\[----------\])/ ||
           s ~ /^\[  (PASSED|FAILED|SKIPPED) +\] ([0-9]+ tests?\.?|[^ ]+)(, listed below:)?$/ ||
           s ~ /^ *[0-9]+ FAILED TESTS?$/ || trim(s) == ""
}

function show_lines(first, last,    i, shown) {
    for (i = first; i <= last; i++) {
        if (is_frame(line_[i])) continue
        if (++shown > most) {
            print "... (the rest is in the log)"
            return
        }
        print without_source(line_[i])
    }
}

{ line_[++n] = $0 }

show == "skips" && FNR == NR && /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*Skipped/ {
    name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
    skipped[name] = 1
    skip_order[++skips] = name
}
show == "skips" && FNR != NR && /^[0-9]+\/[0-9]+ Test: / {
    name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name)
    in_skipped = name in skipped ? name : ""
}
show == "skips" && FNR != NR && in_skipped != "" && /^<end of output>$/ {
    end_of[in_skipped] = n - 1
}
show == "skips" && FNR != NR && in_skipped != "" && /^Output:$/ { start_of[in_skipped] = n + 2 }

/^Executing workflow step [0-9]+ of [0-9]+: [a-z]+ preset/ {
    step = $0; sub(/^Executing workflow step [0-9]+ of [0-9]+: /, "", step); sub(/ .*/, "", step)
    step_start = n
}

show != "skips" && /^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ && !/\*\*\*Skipped|Disabled\)/ {
    name = $0; sub(/^.*Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
    status = $0; sub(/^.*\*\*\*/, "", status); sub(/ +[0-9.]+ sec$/, "", status)
    gsub(/  +/, " ", status)
    failed_at[++failures] = n
    failed_name[failures] = name
    failed_status[failures] = status
}

END {
    if (show == "skips") {
        for (k = 1; k <= skips; k++) {
            name = skip_order[k]
            reason = ""
            if (name in start_of) {
                for (i = start_of[name]; i <= end_of[name] && reason == ""; i++)
                    if (line_[i] ~ /: Skipped$/) reason = trim(line_[i + 1])
                for (i = start_of[name]; i <= end_of[name] && reason == ""; i++)
                    if (trim(line_[i]) != "" && line_[i] !~ /^(\[|Running main|Note: Google Test)/)
                        reason = trim(line_[i])
            }
            print "skipped: " name ": " cut(reason == "" ? "no reason in its output" : reason)
        }
        exit
    }
    if (failures == 0) {
        # The step that failed was the last one begun.
        at = step == "build" ? first_compile_error(step_start + 1, n) : first_reason(step_start + 1, n)
        if (show == "output") {
            show_lines(at ? at : (n > most ? n - most + 1 : 1), n)
        } else {
            prefix = step == "" ? "" : step ": "
            print prefix cut(at ? without_source(reason_at(at, n)) : "no reason line in its output")
        }
        exit
    }
    for (f = 1; f <= failures; f++) {
        if (f > (show == "output" ? shown_whole : named)) {
            rest = failures - f + 1
            print "... and " rest " more failed test" (rest == 1 ? "" : "s") ", all in the log"
            exit
        }
        first = failed_at[f] + 1
        last = output_end(failed_at[f])
        status = failed_status[f]
        sub(/^Failed /, "", status)
        if (show == "output") {
            print "--- " failed_name[f] ", " status ":"
            show_lines(first, last)
            continue
        }
        at = first_reason(first, last)
        # Any output at all fails a test with the regular expression ".".
        if (!at && status ~ /Error regular expression found/)
            for (i = first; i <= last && !at; i++)
                if (trim(line_[i]) != "") at = i
        label = failed_name[f] (status == "Failed" ? "" : " (" status ")")
        print label ": " cut(at ? without_source(reason_at(at, last)) : "no reason line in its output")
    }
}
