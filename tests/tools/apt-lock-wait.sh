#!/usr/bin/env bash
# mervak_apt_get (tools/debian.sh) waits for another installation's lock: a
# stand-in apt-get on PATH answers as apt does while another apt holds the
# lists lock (exit 100, "Could not get lock ..."), for a given number of calls,
# then succeeds. A stand-in sleep on PATH records each wait and returns at once,
# so the cases take no time; the waits asked for are part of what is checked.
#   apt-lock-wait.sh tools/debian.sh
set -u
DEBIAN_SH=$1
work=$(mktemp -d) || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

cat > "$work/bin/apt-get" <<'STANDIN'
#!/bin/sh
calls=$(($(cat "$STANDIN_DIR/calls") + 1))
echo "$calls" > "$STANDIN_DIR/calls"
echo "$*" >> "$STANDIN_DIR/arguments"
if [ "$calls" -le "$LOCK_HELD_CALLS" ]; then
    echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
    echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
    exit 100
fi
if [ -n "${OTHER_FAILURE:-}" ]; then
    echo "E: Unable to locate package $OTHER_FAILURE" >&2
    exit 100
fi
echo "installed"
STANDIN
cat > "$work/bin/sleep" <<'STANDIN'
#!/bin/sh
echo "$1" >> "$STANDIN_DIR/sleeps"
STANDIN
chmod +x "$work/bin/apt-get" "$work/bin/sleep"

failures=0
# check NAME LOCK_HELD_CALLS OTHER_FAILURE EXPECTED_STATUS EXPECTED_CALLS EXPECTED_WAITS STDERR_PATTERN
# (waits: "<count> x <seconds asked>"; an empty pattern: nothing on standard error)
check() {
    local name=$1 held=$2 other=$3 want_status=$4 want_calls=$5 want_waits=$6 want_stderr=$7
    local run=$work/$name status calls waits
    mkdir "$run"
    echo 0 > "$run/calls"
    : > "$run/sleeps"
    status=0
    env PATH="$work/bin:$PATH" STANDIN_DIR="$run" LOCK_HELD_CALLS="$held" OTHER_FAILURE="$other" \
        bash -c 'source "$1"; mervak_apt_get update -qq' _ "$DEBIAN_SH" \
        > "$run/stdout" 2> "$run/stderr" || status=$?
    calls=$(cat "$run/calls")
    waits=$(sort -u "$run/sleeps" | tr '\n' ' ')
    waits="$(wc -l < "$run/sleeps") x ${waits% }"
    local problems=()
    [ "$status" = "$want_status" ] || problems+=("exit status $status, expected $want_status")
    [ "$calls" = "$want_calls" ] || problems+=("apt-get called $calls times, expected $want_calls")
    [ "$waits" = "$want_waits" ] || problems+=("waits: $waits, expected $want_waits")
    if [ -z "$want_stderr" ]; then
        [ ! -s "$run/stderr" ] || problems+=("standard error is not empty")
    else
        grep -q -- "$want_stderr" "$run/stderr" || problems+=("standard error lacks '$want_stderr'")
    fi
    grep -q -- "-o DPkg::Lock::Timeout=1200 update -qq" "$run/arguments" \
        || problems+=("apt-get was not asked to wait for the dpkg lock")
    if [ ${#problems[@]} -eq 0 ]; then
        echo "PASS: $name"
    else
        echo "FAIL: $name"
        printf '  %s\n' "${problems[@]}"
        sed 's/^/  stderr: /' "$run/stderr"
        failures=$((failures + 1))
    fi
}

# The lock is free at once: one call, no wait, nothing said.
check free 0 "" 0 1 "0 x " ""
# Held for two attempts (10 s): the script says once that it waits, waits 5 s
# before each new attempt, and succeeds; apt's lock messages are not shown.
check held_for_two_attempts 2 "" 0 3 "2 x 5" "^==> Waiting for another package installation to finish$"
# Held for ever: it gives up after 20 minutes of waiting (240 waits of 5 s),
# with apt's status and its message.
check held_for_ever 100000 "" 100 241 "240 x 5" "Could not get lock /var/lib/apt/lists/lock"
# Another failure is not retried: apt's status and message at once.
check other_failure 0 no-such-package 100 1 "0 x " "Unable to locate package no-such-package"

if [ "$(grep -c 'Waiting for another' "$work/held_for_two_attempts/stderr")" -ne 1 ]; then
    echo "FAIL: held_for_two_attempts: the waiting is not said exactly once"
    failures=$((failures + 1))
fi
[ "$failures" -eq 0 ] || { echo "$failures case(s) failed"; exit 1; }
