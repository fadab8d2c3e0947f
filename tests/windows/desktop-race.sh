#!/usr/bin/env bash
# Not part of the suite (it loads the machine for minutes): shows the race of
# Wine programs that start at once with the session's desktop still being
# made, and that holding the session first (wine-run.sh --hold-session) ends it.
#   tests/windows/desktop-race.sh BUILD_DIR [rounds] [--hold]
# Each round ends the prefix's session, starts it again (with the keeper when
# --hold is given), then starts 15 copies of a keypad test at once beside 20
# busy processes, and counts the copies whose worker thread got no window
# ("CreateWindow() for QEventDispatcherWin32 internal window failed").
# Seen on 15 cores: 10 such copies in 8 rounds without --hold, none in 10
# rounds with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [rounds] [--hold]}" && pwd)
rounds=${2:-8}
hold=${3:-}
arch=x86
[ "$(basename "$build")" = build-windows-x86-64 ] && arch=x86-64
source "$root/windows/env.sh"
mervak_use_arch "$arch"
run=("$root/windows/wine-run.sh" --arch "$arch")
out=$(mktemp -d "${TMPDIR:-/tmp}/mervak-desktop-race-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
hogs=()
cleanup() {
    [ ${#hogs[@]} -eq 0 ] || kill "${hogs[@]}" 2>/dev/null || true
    wineserver -k 2>/dev/null || true
    rm -rf "$out"
}
trap cleanup EXIT
for _ in $(seq 1 20); do (exec yes >/dev/null) & hogs+=($!); done
total=0
cd "$build/bin"
for round in $(seq 1 "$rounds"); do
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    if [ "$hold" = --hold ]; then
        "${run[@]}" --hold-session "$build/bin/wine_session_keeper.exe"
    fi
    copies=()
    for copy in $(seq 1 15); do
        MERVAK_WINE_RUN_SECONDS=30 "${run[@]}" ./keypad_reconnect.exe \
            absentKeypadIsFoundOnNextAttempt >"$out/$round-$copy.txt" 2>&1 &
        copies+=($!)
    done
    wait "${copies[@]}" || true
    failed=$(cat "$out/$round"-*.txt | grep -c 'internal window failed' || true)
    total=$(( total + failed ))
    echo "round $round: $failed of 15 copies got no window"
done
echo "$total copies without a window in $rounds rounds"
