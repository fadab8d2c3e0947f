#!/usr/bin/env bash
# Runs a Windows test program from an empty folder that receives only the
# package, the runtime stand-in, the program with the Qt Test DLL, and the HID
# library of the run, with nothing else on the DLL search path: a DLL the
# package lacks fails the run.
#   run-in-package.sh <virtual|missing|incomplete> <package dir> <program.exe>
#                     <Qt5Test.dll> <Adobe AIR.dll> [<PIEHID.DLL>]
set -euo pipefail
case_name=$1 package=$2 program=$3 qt_test=$4 runtime=$5 hid=${6:-}
root=$(cd "$(dirname "$0")/../.." && pwd)

folder=$(mktemp -d "${TMPDIR:-/tmp}/mervak-package-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp "$package"/* "$folder"/
cp "$program" "$qt_test" "$runtime" "$folder"/
[ -n "$hid" ] && cp "$hid" "$folder"/PIEHID.DLL

cd "$folder"
MERVAK_PIEHID=$case_name MERVAK_WINE_ISOLATED=1 \
    "$root/windows/wine-run.sh" "./$(basename "$program")"
