#!/usr/bin/env bash
# Runs a Windows program under Wine: headless, quiet (WINEDEBUG=-all unless set),
# in a prefix of our own in the cache folder. CTest uses it as the emulator of
# the cross build. Qt is linked into every program and into MervakANE.dll, so
# nothing of ours is put on the DLL search path: a program finds the DLLs
# beside it and Windows' own, as it would on Windows.
#   windows/wine-run.sh [--arch x86|x86-64] program.exe [arguments...]
# Each architecture has a Wine prefix of its own (env.sh); 32-bit unless said
# otherwise. MERVAK_WINEPATH puts folders (Windows paths, ;-separated) before
# the program's PATH, for a test of the DLL search.
#   windows/wine-run.sh [--arch x86|x86-64] --hold-session wine_session_keeper.exe
# starts the session of a suite: the keeper makes the session's desktop while
# nothing else runs and holds it until `wineserver -k`; this returns once the
# desktop is ready (tests/windows/WineSessionKeeper.cpp says why).
set -euo pipefail
source "$(dirname "$0")/env.sh"
if [ "${1:-}" = "--arch" ]; then
    mervak_use_arch "${2:-}" || exit 2
    shift 2
fi

unset DISPLAY WAYLAND_DISPLAY
# Headless Wine gives a program no console window, and Qt then sends test
# output and messages to the debugger instead of the standard streams. Wine
# keeps the host's QT_* variables from Windows programs; a WINE prefix passes one.
export WINEQT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
if [ -n "${MERVAK_WINEPATH:-}" ]; then
    export WINEPATH=$MERVAK_WINEPATH
else
    unset WINEPATH
fi
# Wine turns the Unix paths and arguments it is given into Windows' UTF-16
# through the locale's character set: without a UTF-8 locale (LANG unset, or
# a locale the machine does not have) a path with non-ASCII letters cannot be
# opened at all. C.UTF-8 is on every Debian, whatever else is installed.
export LC_ALL=C.UTF-8
unset LANGUAGE

# Create the prefix once; tests run in parallel, so one of them does it while
# the others wait for it to be complete.
ready=$WINEPREFIX/.mervak-ready
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot --init >/dev/null 2>&1 || true
            wineserver -w
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

if [ "${1:-}" = "--hold-session" ]; then
    [ $# -eq 2 ] || { echo "usage: $0 [--arch x86|x86-64] --hold-session KEEPER.exe" >&2; exit 2; }
    log=$WINEPREFIX.session-keeper.log
    # Its own output file, and no standard input: nothing of the caller's is
    # held open by the session.
    wine "$2" </dev/null >"$log" 2>&1 &
    keeper=$!
    for _ in $(seq 1 900); do # 90 s
        if grep -q '^ready' "$log"; then
            exit 0
        fi
        if ! kill -0 "$keeper" 2>/dev/null; then
            echo "wine-run: the session keeper ended before the desktop was ready:" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.1
    done
    echo "wine-run: the session's desktop was not ready after 90 s:" >&2
    cat "$log" >&2
    exit 1
fi

# The first program of a session starts Wine's own processes (its server,
# services.exe, winedevice.exe, plugplay.exe, svchost.exe), and they keep that
# program's standard output and error open for as long as any program of the
# prefix runs: a caller that reads the output to its end (CTest does) would see
# the program end only with the session's last one, on a busy machine long
# after it ended. Into a terminal that does no harm; otherwise the program
# writes into files of its own, copied out once it has ended.
if [ -t 1 ] && [ -t 2 ]; then
    exec wine "$@"
fi
# A program still running after MERVAK_WINE_RUN_SECONDS (110 s, below the
# suite's 120 s time-out, whose kill would lose the output) is stopped here,
# and what it wrote so far is shown with a line that says so.
limit=${MERVAK_WINE_RUN_SECONDS:-110}
output=$(mktemp -d "${TMPDIR:-/tmp}/mervak-wine-run-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$output"' EXIT
timeout --kill-after=5 "$limit" wine "$@" >"$output/stdout" 2>"$output/stderr" &
program=$!
# A caller that gives up (a test's time-out) ends the program too.
trap 'kill "$program" 2>/dev/null' HUP INT TERM
status=0
while :; do
    wait "$program" && status=0 || status=$?
    # A signal interrupts the wait; the program's own end does not.
    kill -0 "$program" 2>/dev/null || break
done
cat "$output/stdout"
cat "$output/stderr" >&2
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "wine-run: $1 was still running after $limit s: stopped" >&2
fi
exit "$status"
