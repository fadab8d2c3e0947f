#!/usr/bin/env bash
# Runs the package test in the layout of an installed AIR application, in a
# fresh folder: app/ holds the test program and the runtime stand-in
# "Adobe AIR.dll", the package alone sits in
#   app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Windows-x86/
# and the program starts in app/ with nothing of ours on the DLL search path.
#   run-installed.sh --package DIR --program EXE --runtime DLL
#                    [--piehid DLL --piehid-at extension|application]
#                    [--kind virtual|missing|incomplete|ours] [--other-qt DLL]
#                    [--unusual-path] [--flat]
#   --piehid        a PIEHID.DLL put in place of the package's own, at --piehid-at
#   --kind          the HID library the program expects (default virtual; ours:
#                   the package's own PIEHID.DLL, as it ships)
#   --other-qt      a DLL put into app/ as Qt5Core.dll, loaded before the extension
#   --unusual-path  the application folder's path has spaces and non-ASCII letters
#   --flat          everything in app/ itself, the extension loaded by name
# MERVAK_WINDOWS_VERSION (a Wine version name: win8, win81, win10, ...) makes
# Wine report that Windows to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

package= program= runtime= piehid= piehid_at=extension kind=virtual other_qt= unusual=0 layout=installed
while [ $# -gt 0 ]; do
    case "$1" in
        --package) package=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --runtime) runtime=$2; shift 2 ;;
        --piehid) piehid=$2; shift 2 ;;
        --piehid-at) piehid_at=$2; shift 2 ;;
        --kind) kind=$2; shift 2 ;;
        --other-qt) other_qt=$2; shift 2 ;;
        --unusual-path) unusual=1; shift ;;
        --flat) layout=flat; shift ;;
        *) echo "run-installed.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
for file in "$package" "$program" "$runtime"; do
    [ -e "$file" ] || { echo "run-installed.sh: --package, --program and --runtime must exist" >&2; exit 2; }
done

top=$(mktemp -d "${TMPDIR:-/tmp}/mervak-installed-XXXXXX")
trap 'rm -rf "$top"' EXIT
if [ "$unusual" -eq 1 ]; then
    app="$top/Program Files (x86)/Quorvel Mervák Ключ 鍵盤/app"
else
    app=$top/app
fi
if [ "$layout" = flat ]; then
    extension=$app
else
    extension=$app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Windows-x86
fi
mkdir -p "$app" "$extension"
cp "$package"/* "$extension"/
# The package carries our PIEHID.DLL: a run with another library, or with none,
# takes it out, as an application that ships the vendor's library does.
if [ -n "$piehid" ] || [ "$kind" = missing ]; then
    rm -f "$extension/PIEHID.DLL"
fi
cp "$runtime" "$app"/
if [ -n "$piehid" ]; then
    case "$piehid_at" in
        extension) cp "$piehid" "$extension/PIEHID.DLL" ;;
        application) cp "$piehid" "$app/PIEHID.DLL" ;;
        *) echo "run-installed.sh: --piehid-at extension|application" >&2; exit 2 ;;
    esac
fi
[ -n "$other_qt" ] && cp "$other_qt" "$app/Qt5Core.dll"

# Wine chooses the Windows version it reports by program name.
name=$(basename "$program" .exe)
version=${MERVAK_WINDOWS_VERSION:-}
if [ -n "$version" ]; then
    name=${name}_$version
    "$root/windows/wine-run.sh" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name.exe" \
        /v Version /d "$version" /f >/dev/null
fi
cp "$program" "$app/$name.exe"

cd "$app"
MERVAK_LAYOUT=$layout MERVAK_PIEHID=$kind MERVAK_PIEHID_AT=$piehid_at \
MERVAK_OTHER_QT=$([ -n "$other_qt" ] && echo 1 || echo 0) \
    "$root/windows/wine-run.sh" "./$name.exe"
