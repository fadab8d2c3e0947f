#!/usr/bin/env bash
# Takes libMervakANE.so out of the package's Linux-x86-64 folder and runs the
# demo host on it alone, with the virtual HID library and a virtual MV-80.
#   end-to-end/run.sh PACKAGE HOST HID_LIBRARY SCRIPT
set -euo pipefail
package=$1 host=$2 hid=$3 script=$4
work=$(mktemp -d) || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
python3 - "$package" "$work" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as package:
    data = package.read("META-INF/ANE/Linux-x86-64/libMervakANE.so")
open(sys.argv[2] + "/libMervakANE.so", "wb").write(data)
PY
status=0
XDG_DATA_HOME=$work "$host" --hide-debug-output --extension "$work/libMervakANE.so" --hid "$hid" "$script" \
    >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "end-to-end: the host failed ($status)"; exit 1; }
# The library that ran is the packaged one, of this version, and lit the key.
grep -q "getVersion returned \"$(head -n1 "$(dirname "$0")/../../../VERSION")\"" "$work/out" \
    || { echo "end-to-end: no version from the packaged library"; exit 1; }
grep -q "^row 5    5 #\." "$work/out" || { echo "end-to-end: key 5 of bank 1 did not light"; exit 1; }
grep -q "setKeyLEDState returned null, 1 output report sent to the keypad" "$work/out" \
    || { echo "end-to-end: the host did not tell the light report that reached the keypad"; exit 1; }
echo "end-to-end: the packaged library ran the script"
