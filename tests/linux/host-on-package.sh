#!/usr/bin/env bash
# The demo host on the package's libMervakANE.so, copied alone into a folder
# of its own, with the virtual HID library: the host must wait for the
# extension's worker after each call and tell what reached the keypad.
#   host-on-package.sh HOST VIRTUAL_HID PACKAGE_DIR SCRIPT
set -euo pipefail
host=$1 hid=$2 package=$3 script=$4
work=$(mktemp -d) || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT
cp "$package/libMervakANE.so" "$work/"
status=0
XDG_DATA_HOME=$work/data "$host" --hide-debug-output --extension "$work/libMervakANE.so" --hid "$hid" \
    "$script" >"$work/out" 2>&1 || status=$?
cat "$work/out"
[ "$status" -eq 0 ] || { echo "host-on-package: the host failed ($status)"; exit 1; }
# What each call sent, in order: before the connection nothing, then each
# light command's reports, the light reset of stopService, and nothing after it.
expected="startService returned null, nothing sent to the keypad
setLEDState returned null, nothing sent to the keypad
setLEDState returned null, 1 output report sent to the keypad
setKeyLEDState returned null, 2 output reports sent to the keypad
setAllKeyLEDState returned null, 80 output reports sent to the keypad
setBacklightIntensity returned null, 1 output report sent to the keypad
turnOffRowsOfBacklights returned null, 1 output report sent to the keypad
setKeyLEDState returned null, nothing sent to the keypad
stopService returned null, 6 output reports sent to the keypad
setLEDState returned null, nothing sent to the keypad"
actual=$(sed -n 's/^  \([A-Za-z]* returned .*sent to the keypad\)$/\1/p' "$work/out")
if [ "$actual" != "$expected" ]; then
    echo "host-on-package: the host told otherwise what reached the keypad; expected:"
    printf '%s\n' "$expected"
    exit 1
fi
echo "host-on-package: the host told what reached the keypad after each call"
