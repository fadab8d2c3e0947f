#!/usr/bin/env bash
# A Wine program's run ends when the program ends, even while another program
# keeps the Wine session busy: the first program of a session starts Wine's
# own processes, which would otherwise hold its output open until the
# session's last program ended (a test seen to "hang" after its totals).
#   exit-while-busy.sh --arch x86|x86-64 SESSION_PROGRAM.exe
# Ends the prefix's Wine processes first, so that it runs alone (CTest runs it
# serially).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ "${1:-}" = "--arch" ] && [ $# -eq 3 ] || { echo "usage: $0 --arch x86|x86-64 program.exe" >&2; exit 2; }
arch=$2 program=$3
source "$root/windows/env.sh"
mervak_use_arch "$arch"
run=("$root/windows/wine-run.sh" --arch "$arch")

folder=$(mktemp -d "${TMPDIR:-/tmp}/mervak-busy-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
second=
cleanup() {
    touch "$folder/release"
    [ -n "$second" ] && wait "$second" 2>/dev/null
    rm -rf "$folder"
}
trap cleanup EXIT
windows_folder="Z:${folder//\//\\}"
# Waits for a file, at most 30 s.
await() {
    local i
    for i in $(seq 1 1500); do
        [ -e "$1" ] && return 0
        sleep 0.02
    done
    echo "$1 did not appear" >&2
    return 1
}

# A fresh session, so that the first program starts Wine's processes.
"${run[@]}" cmd /c exit >/dev/null 2>&1 # the prefix exists
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true

# The first program's run, read to its end as CTest reads a test's output.
"${run[@]}" "$program" first "$windows_folder" 2>&1 | cat >"$folder/first.out" &
first=$!
await "$folder/first"
"${run[@]}" "$program" second "$windows_folder" >/dev/null 2>&1 &
second=$!
await "$folder/second"
ended=$(date +%s)
# The first program ends now; its run must end with it, while the second one
# still holds the session.
for i in $(seq 1 500); do
    kill -0 "$first" 2>/dev/null || break
    sleep 0.02
done
if kill -0 "$first" 2>/dev/null; then
    echo "FAIL: the first program's run did not end within 10 s of the program, while another program ran" >&2
    kill "$first" 2>/dev/null || true
    exit 1
fi
wait "$first"
grep -q "first program ends" "$folder/first.out" || { echo "FAIL: the first program's output is lost" >&2; exit 1; }
echo "PASS: the run ended $(( $(date +%s) - ended )) s after the program, the session still busy"
