#!/usr/bin/env bash
# Runs a Windows test program from an empty folder that receives only the
# package, the runtime stand-in, the program with the Qt Test DLL, and the HID
# library of the run, with nothing else on the DLL search path: a DLL the
# package lacks fails the run.
#   run-in-package.sh <virtual|missing|incomplete> <package dir> <program.exe>
#                     <Qt5Test.dll> <Adobe AIR.dll> [<PIEHID.DLL>]
# MERVAK_WINDOWS_VERSION (a Wine version name: winxp, vista, win8, win10, ...)
# makes Wine report that Windows to the program.
set -euo pipefail
case_name=$1 package=$2 program=$3 qt_test=$4 runtime=$5 hid=${6:-}
root=$(cd "$(dirname "$0")/../.." && pwd)

folder=$(mktemp -d "${TMPDIR:-/tmp}/mervak-package-XXXXXX")
trap 'rm -rf "$folder"' EXIT
cp "$package"/* "$folder"/
cp "$qt_test" "$runtime" "$folder"/
[ -n "$hid" ] && cp "$hid" "$folder"/PIEHID.DLL

# Wine chooses the Windows version it reports by program name.
name=$(basename "$program" .exe)
version=${MERVAK_WINDOWS_VERSION:-}
if [ -n "$version" ]; then
    name=${name}_$version
    "$root/windows/wine-run.sh" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name.exe" \
        /v Version /d "$version" /f >/dev/null
fi
cp "$program" "$folder/$name.exe"

cd "$folder"
MERVAK_PIEHID=$case_name MERVAK_WINE_ISOLATED=1 "$root/windows/wine-run.sh" "./$name.exe"
