#!/usr/bin/env bash
# dev's set-up, its functions sourced, over stand-ins of dpkg, dpkg-query and apt-get that
# write down what they are asked to change: the one line it says before it changes anything,
# naming only what it adds, and its wait for a package lock that a process of the test's own
# holds. The locks are files of the test's own, never the machine's.
#   set_up_test.sh SOURCE LOCK_HOLDER
set -euo pipefail
source=$1
lock_holder=$2
scratch=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || { exec 3>&-; wait "$holder" || true; }; rm -rf "$scratch"' EXIT
source "$(dirname "$0")/verdicts.sh"

export STATE=$scratch/state
mkdir -p "$scratch/bin" "$STATE"
cat >"$scratch/bin/dpkg" <<'STAND_IN'
#!/bin/sh
if [ "$1" = --print-foreign-architectures ]; then
    cat "$STATE/architectures"
else
    echo "dpkg $*" >>"$STATE/calls"
fi
STAND_IN
cat >"$scratch/bin/dpkg-query" <<'STAND_IN'
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
for package; do :; done
grep -qx "$package" "$STATE/installed" && printf installed
exit 0
STAND_IN
cat >"$scratch/bin/apt-get" <<'STAND_IN'
#!/bin/sh
# Each package to fetch is 1 MB.
case " $* " in
*" --print-uris "*)
    for word; do
        case $word in -* | install) ;; *) echo "'http://deb.example/$word.deb' $word.deb 1000000 SHA256:0" ;; esac
    done
    ;;
*) echo "apt-get $*" >>"$STATE/calls" ;;
esac
STAND_IN
chmod +x "$scratch/bin"/*
export PATH=$scratch/bin:$PATH

# shellcheck source=../../dev
. "$source/dev"
# Root or not, the stand-ins are run as they are.
as_root() { "$@"; }
mkdir "$scratch/work"
cd "$scratch/work"
package_locks=("$scratch/lock-frontend" "$scratch/lock" "$scratch/lists-lock")

# Sets the machine the stand-ins show: its foreign architectures and installed packages.
machine() { # "architectures..." "packages..."
    tr ' ' '\n' <<<"$1" >"$STATE/architectures"
    tr ' ' '\n' <<<"$2" >"$STATE/installed"
    rm -f "$STATE/calls"
}

calls() { cat "$STATE/calls" 2>/dev/null || true; }

# The line, and the calls, for a machine that lacks some of "i386 arm64" and "p1 p2 p3".
line_cases=(
    "nothing missing|i386 arm64|p1 p2 p3||"
    "packages missing|i386 arm64|p1|dev: set-up: installs p2 p3 with what they need (2 packages, 2.0 MB to fetch); apt-get's output goes to build/setup.log|apt-get -o DPkg::Lock::Timeout=300 update
apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends p2 p3"
    "architectures missing|i386|p1 p2 p3|dev: set-up: adds the dpkg architectures arm64; apt-get's output goes to build/setup.log|dpkg --add-architecture arm64
apt-get -o DPkg::Lock::Timeout=300 update"
    "both missing||p2|dev: set-up: adds the dpkg architectures i386 arm64 and installs p1 p3 with what they need (on a fresh Debian 12, about 700 MB to fetch and 2.4 GB on disk); apt-get's output goes to build/setup.log|dpkg --add-architecture i386
dpkg --add-architecture arm64
apt-get -o DPkg::Lock::Timeout=300 update
apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends p1 p3"
)
for case in "${line_cases[@]}"; do
    IFS='|' read -r -d '' name architectures installed said called <<<"$case" || true
    called=${called%$'\n'}
    machine "$architectures" "$installed"
    expect "$name: what it said" "$(set_up "i386 arm64" p1 p2 p3 2>&1)" "$said"
    expect "$name: what it changed" "$(calls)" "$called"
done

# Starts a process that holds the lock, on descriptor 3 its input, ended to let it go.
hold() { # lock
    mkfifo "$scratch/to_holder" "$scratch/from_holder"
    "$lock_holder" "$1" <"$scratch/to_holder" >"$scratch/from_holder" &
    holder=$!
    exec 3>"$scratch/to_holder" 4<"$scratch/from_holder"
    rm "$scratch/to_holder" "$scratch/from_holder"
    local word=""
    read -r word <&4 || true
    exec 4<&-
    if [ "$word" != held ]; then
        echo "the lock holder did not take $1" >&2
        exit 2
    fi
}

let_go() {
    exec 3>&-
    wait "$holder" || true
    holder=""
}

# Runs the set-up in the background with what it says on descriptor 5.
set_up_beside() {
    mkfifo "$scratch/said"
    # Without the holder's input, which would keep it holding.
    (set_up "" p1 p2 p3) >"$scratch/said" 2>&1 3>&- &
    setter=$!
    exec 5<"$scratch/said"
    rm "$scratch/said"
}

next_said() {
    local line=""
    read -r line <&5 || true
    echo "$line"
}

# A lock held as the set-up begins: it waits, saying so, and goes on once the lock is free.
machine "" "p1 p3"
hold "$scratch/lock"
set_up_beside
expect "a held lock: its first line" "$(next_said)" \
    "dev: set-up: installs p2 with what they need (1 package, 1.0 MB to fetch); apt-get's output goes to build/setup.log"
expect "a held lock: the waiting" "$(next_said)" \
    "dev: set-up: waits, at most 300 s, as process $holder (lock_holder) holds $scratch/lock"
expect "a held lock: what it changed while it was held" "$(calls)" ""
let_go
status=0
wait "$setter" || status=$?
expect "a held lock let go: the set-up's status" "$status" 0
expect "a held lock let go: what it said then" "$(cat <&5)" ""
exec 5<&-
expect "a held lock let go: what it changed" "$(calls)" "apt-get -o DPkg::Lock::Timeout=300 update
apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends p2"

# A lock held for longer than the set-up waits fails it, naming who holds it.
machine "" "p1 p3"
lock_wait=1
hold "$scratch/lists-lock"
set_up_beside
next_said >/dev/null
expect "a lock held on: the waiting" "$(next_said)" \
    "dev: set-up: waits, at most 1 s, as process $holder (lock_holder) holds $scratch/lists-lock"
expect "a lock held on: the failure" "$(next_said)" \
    "dev: set-up failed: process $holder (lock_holder) holds $scratch/lists-lock, and still did after 1 s of waiting"
status=0
wait "$setter" || status=$?
exec 5<&-
expect "a lock held on: the set-up's status" "$status" 1
expect "a lock held on: what it changed" "$(calls)" ""
let_go

# Wider lines than ./dev prints are cut between characters, saying how much is left out: 1,201
# bytes, with the last character before the mark at bytes 958 and 959.
wide=a$(printf 'é%.0s' {1..600})
expect "a wide line: its cut" "$(fit <<<"$wide" | sed 's/é//g')" "a ... [242 more bytes in the log]"
expect "a narrow line" "$(fit <<<"a narrow line")" "a narrow line"
exit $failed
