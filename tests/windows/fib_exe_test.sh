#!/usr/bin/env bash
# One case of fib.exe under wine: fib_exe_test.sh CASE PATH-TO-FIB.EXE TEXTS
# TEXTS, which the build writes, sets the dialogue's texts as they reach the system: prompt,
# label and out_of_range. The wine prefix and WINE come from the environment.
set -Eeuo pipefail
case_name=$1
exe=$2
. "$3"
work=$(mktemp -d)
socket=fib-exe-test-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
# A command that fails outside a check (wine itself, say) names its line, so that the log
# tells which step it was.
trap 's=$?; echo "FAIL: line $LINENO ended with status $s" >&2' ERR
# Waits up to 30 seconds for a command to succeed.
eventually() {
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}
size_at_least() { [ "$(stat -c %s "$1" 2>/dev/null || echo 0)" -ge "$2" ]; }
same_bytes() { cmp -s <(printf '%s' "$1") "$2" || fail "$3: got $(od -c "$2" | head -5)"; }

# Each typed input and what follows the prompt on standard output, as on Linux.
bytes() {
    local -a typed=($'10\n' $'1\n' $'2\n' $'3\n' $' +012\n' '0x14' $'46\n' $'1\r2\r\n')
    local -a term=(55 1 1 2 55 6765 1836311903 144)
    for i in "${!typed[@]}"; do
        printf '%s' "${typed[$i]}" >"$work/in"
        local status=0
        setsid "$WINE" "$exe" <"$work/in" >"$work/file" 2>"$work/err" || status=$?
        [ "$status" = 0 ] || fail "status $status for ${typed[$i]@Q}"
        same_bytes "$prompt$label${term[$i]}" "$work/file" "file, ${typed[$i]@Q}"
        [ ! -s "$work/err" ] || fail "standard error for ${typed[$i]@Q}: $(head -c 300 "$work/err")"
        setsid "$WINE" "$exe" <"$work/in" | cat >"$work/pipe"
        same_bytes "$prompt$label${term[$i]}" "$work/pipe" "pipe, ${typed[$i]@Q}"
    done
}

# The prompt reaches a file and a pipe before the program reads the number.
prompt_first() {
    mkfifo "$work/typed" "$work/out_pipe"
    for target in file pipe; do
        rm -f "$work/seen"
        if [ "$target" = pipe ]; then
            cat <"$work/out_pipe" >"$work/seen" &
            setsid "$WINE" "$exe" <"$work/typed" >"$work/out_pipe" &
        else
            setsid "$WINE" "$exe" <"$work/typed" >"$work/seen" &
        fi
        local pid=$!
        exec 3>"$work/typed"
        eventually size_at_least "$work/seen" 50 || fail "$target: no prompt before the input"
        same_bytes "$prompt" "$work/seen" "$target before the input"
        printf '10\n' >&3
        exec 3>&-
        wait "$pid" || fail "$target: status $?"
        wait
        same_bytes "$prompt${label}55" "$work/seen" "$target after the input"
    done
}

# Unread input goes back to a shared file, also one past 4 GiB: the next reader starts right
# after the number. Everything before the number is a hole, so the file takes no room.
hand_back() {
    for start in 0 $((5 << 30)); do
        rm -f "$work/in"
        truncate -s "$start" "$work/in"
        printf '10\r\nmore\r\n' >>"$work/in"
        {
            dd bs=1 skip="$start" count=0 status=none
            setsid -w "$WINE" "$exe" >"$work/out"
            cat >"$work/rest"
        } <"$work/in"
        same_bytes "$prompt${label}55" "$work/out" "output from $start"
        same_bytes $'\r\nmore\r\n' "$work/rest" "what is left from $start"
    done
}

no_term() {
    for typed in '' $'abc\n' $'0\n' $'-5\n' $'47\n' $'0x\n' $'\x1a10\n'; do
        printf '%s' "$typed" >"$work/in"
        local status=0
        setsid "$WINE" "$exe" <"$work/in" >"$work/out" 2>"$work/err" || status=$?
        [ "$status" = 1 ] || fail "status $status for ${typed@Q}"
        same_bytes "$prompt" "$work/out" "output for ${typed@Q}"
        same_bytes "$out_of_range" "$work/err" "message for ${typed@Q}"
    done
}

# wine's console on a pseudo-terminal, driven through tmux.
screen() { tmux -L "$socket" capture-pane -p -t fib; }
shows() { screen | grep -qF -- "$1"; }
# The shell in the pane writes the program's exit status to a file when it ends.
ending() { cat "$work/status" 2>/dev/null; }
ended() { [ -s "$work/status" ]; }
runs=0
start_console() {
    # A server of its own for each run: a new session must not meet the last one's server
    # while it shuts down.
    tmux -L "$socket" kill-server 2>/dev/null || true
    socket=fib-exe-test-$$-$((runs += 1))
    tmux -L "$socket" new-session -d -s fib -x 100 -y 20
    tmux -L "$socket" set-option -t fib remain-on-exit on
    rm -f "$work/status"
    tmux -L "$socket" respawn-pane -k -t fib "$1; echo \$? >'$work/status'"
    pane_tty=$(tmux -L "$socket" display-message -p -t fib '#{pane_tty}')
}
# wine's console has taken the terminal: it switches off the terminal's own line editing,
# which would otherwise meet the keys typed, some time after the program has started.
console_taken() { stty -F "$pane_tty" -a | grep -qw -- -icanon; }

# wine's console on the terminal, standard output on a file: a letter or an arrow key ends
# the wait, and the terminal's settings are those from before the run. The label and the term
# reach the file only through the exit sequence after the key, which tells a key from a kill:
# under wine a killed program reports status 0 too. No Ctrl+C row: wine's console keeps
# signals on for its terminal, so there Ctrl+C in the wait kills the program whatever it does,
# where the home console delivers it as a key; the Linux program's terminal tests have it.
console() {
    for key in x Up; do
        start_console "stty -a >'$work/before'; '$WINE' '$exe' >'$work/out'; s=\$?; stty -a >'$work/after'; (exit \$s)"
        eventually size_at_least "$work/out" 50 || fail "no prompt before the input"
        eventually console_taken || fail "wine's console did not take the terminal"
        tmux -L "$socket" send-keys -t fib 10 Enter
        eventually shows 10 || fail "no echo: $(screen)"
        sleep 1
        ! ended || fail "ended before a key"
        same_bytes "$prompt" "$work/out" "before $key"
        tmux -L "$socket" send-keys -t fib "$key"
        eventually ended || fail "$key did not end it"
        [ "$(ending)" = 0 ] || fail "ended with $(ending) after $key"
        same_bytes "$prompt${label}55" "$work/out" "after $key"
        cmp -s "$work/before" "$work/after" || fail "settings changed after $key"
    done
}

# The number comes from a file, the key from the terminal, and the file's remaining bytes do
# not end the wait. cmd makes the redirection: wine binds its console to the terminal only
# through its own standard input, so with `wine fib.exe < file` no key would reach the wait.
console_with_file_input() {
    printf '10\nxyz\n' >"$work/in"
    local input
    input=$("$WINE" winepath -w "$work/in")
    start_console "cd '$(dirname "$exe")' && '$WINE' cmd /c '$(basename "$exe") < $input'"
    eventually shows "${label#$'\r\n'}55" || fail "no term: $(screen)"
    sleep 1
    ! ended || fail "the input file ended the wait"
    tmux -L "$socket" send-keys -t fib x
    eventually ended || fail "x did not end it"
    [ "$(ending)" = 0 ] || fail "ended with $(ending) after x"
}

"$case_name"
echo "PASS: $case_name"
