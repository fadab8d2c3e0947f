#!/usr/bin/env bash
# Runs the package test in the layout of an installed AIR application, in a
# fresh folder: app/ holds the test program and the runtime stand-in
# "Adobe AIR.dll", the package alone sits in the architecture's folder
#   app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Windows-x86/
#   app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Windows-x86-64/
# and the program starts in app/ with nothing of ours on the DLL search path.
#   run-installed.sh --arch x86|x86-64 --package DIR --program EXE --runtime DLL
#                    [--piehid WHERE=DLL ...] [--cut WHERE=BYTES ...] [--found-at WHERE]
#                    [--kind virtual|missing|incomplete|wrong-architecture|cut|ours]
#                    [--hardened] [--other-qt DLL] [--unusual-path] [--flat]
#   --piehid        a DLL put as PIEHID.DLL into a place: extension (the
#                   extension's folder), application (app/), path (a folder
#                   of its own on the program's PATH) or current (a folder of
#                   its own, the program's working folder) or held (a folder
#                   of its own, loaded by the program before the extension,
#                   as an application that loads the library itself); one
#                   per place
#   --cut           cuts the place's PIEHID.DLL down to its first BYTES bytes
#                   (-N: by N bytes)
#   --found-at      the place whose PIEHID.DLL the extension must load (default:
#                   the only place given)
#   --kind          the HID library the program expects (default virtual; ours:
#                   the package's own PIEHID.DLL, as it ships)
#   --hardened      the program sets the safe DLL search for the process
#                   (SetDefaultDllDirectories) before it loads the extension
#   --other-qt      a DLL put into app/ as Qt5Core.dll, loaded before the extension
#   --unusual-path  the application folder's path has spaces and non-ASCII letters
#   --flat          everything in app/ itself, the extension loaded by name
# MERVAK_WINDOWS_VERSION (a Wine version name: win8, win81, win10, ...) makes
# Wine report that Windows to the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

arch=x86 package= program= runtime= found_at= kind=virtual other_qt= unusual=0 layout=installed
hardened=0
declare -A piehid=() cut=()
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) arch=$2; shift 2 ;;
        --package) package=$2; shift 2 ;;
        --program) program=$2; shift 2 ;;
        --runtime) runtime=$2; shift 2 ;;
        --piehid)
            case "$2" in
                extension=*|application=*|path=*|current=*|held=*) piehid[${2%%=*}]=${2#*=} ;;
                *) echo "run-installed.sh: --piehid extension|application|path|current|held=DLL" >&2; exit 2 ;;
            esac
            shift 2 ;;
        --cut) cut[${2%%=*}]=${2#*=}; shift 2 ;;
        --hardened) hardened=1; shift ;;
        --found-at) found_at=$2; shift 2 ;;
        --kind) kind=$2; shift 2 ;;
        --other-qt) other_qt=$2; shift 2 ;;
        --unusual-path) unusual=1; shift ;;
        --flat) layout=flat; shift ;;
        *) echo "run-installed.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
for file in "$package" "$program" "$runtime" "${piehid[@]}"; do
    [ -e "$file" ] || { echo "run-installed.sh: $file is missing" >&2; exit 2; }
done
case "$arch" in
    x86|x86-64) ;;
    *) echo "run-installed.sh: --arch x86|x86-64" >&2; exit 2 ;;
esac
if [ -z "$found_at" ] && [ ${#piehid[@]} -eq 1 ]; then
    found_at=${!piehid[*]}
fi

top=$(mktemp -d "${TMPDIR:-/tmp}/mervak-installed-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$top"' EXIT
if [ "$unusual" -eq 1 ]; then
    app="$top/Program Files (x86)/Quorvel Mervák Ключ 鍵盤/app"
else
    app=$top/app
fi
if [ "$layout" = flat ]; then
    extension=$app
else
    extension=$app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Windows-$arch
fi
path_folder=$top/path
current_folder=$top/current
held_folder=$top/held
mkdir -p "$app" "$extension" "$path_folder" "$current_folder" "$held_folder"
cp "$package"/* "$extension"/
# The package carries our PIEHID.DLL: a run with another library, or with none,
# takes it out, as an application that ships the vendor's library does.
if [ ${#piehid[@]} -gt 0 ] || [ "$kind" = missing ]; then
    rm -f "$extension/PIEHID.DLL"
fi
cp "$runtime" "$app"/
for where in "${!piehid[@]}"; do
    case "$where" in
        extension) cp "${piehid[$where]}" "$extension/PIEHID.DLL" ;;
        application) cp "${piehid[$where]}" "$app/PIEHID.DLL" ;;
        path) cp "${piehid[$where]}" "$path_folder/PIEHID.DLL" ;;
        current) cp "${piehid[$where]}" "$current_folder/PIEHID.DLL" ;;
        held) cp "${piehid[$where]}" "$held_folder/PIEHID.DLL" ;;
    esac
done
for where in "${!cut[@]}"; do
    case "$where" in
        extension) truncate --size="${cut[$where]}" "$extension/PIEHID.DLL" ;;
        application) truncate --size="${cut[$where]}" "$app/PIEHID.DLL" ;;
        *) echo "run-installed.sh: --cut extension|application=BYTES" >&2; exit 2 ;;
    esac
done
[ -n "$other_qt" ] && cp "$other_qt" "$app/Qt5Core.dll"

# Wine chooses the Windows version it reports by program name.
name=$(basename "$program" .exe)
version=${MERVAK_WINDOWS_VERSION:-}
if [ -n "$version" ]; then
    name=${name}_$version
    "$root/windows/wine-run.sh" --arch "$arch" reg add "HKCU\\Software\\Wine\\AppDefaults\\$name.exe" \
        /v Version /d "$version" /f >/dev/null
fi
cp "$program" "$app/$name.exe"

# Wine's drive Z: is the Unix root. The folder is on PATH only for a library in it.
# The program works in app/, or in a folder of its own that holds a library.
windows_path_folder="Z:${path_folder//\//\\}"
if [ -n "${piehid[path]:-}" ]; then
    export MERVAK_WINEPATH=$windows_path_folder
fi
if [ -n "${piehid[held]:-}" ]; then
    export MERVAK_HELD_PIEHID="Z:${held_folder//\//\\}\\PIEHID.DLL"
fi
if [ -n "${piehid[current]:-}" ]; then
    cd "$current_folder"
else
    cd "$app"
fi
MERVAK_LAYOUT=$layout MERVAK_PIEHID=$kind MERVAK_PIEHID_AT=$found_at \
MERVAK_PATH_FOLDER=$windows_path_folder MERVAK_HARDENED=$hardened \
MERVAK_OTHER_QT=$([ -n "$other_qt" ] && echo 1 || echo 0) \
    "$root/windows/wine-run.sh" --arch "$arch" "$app/$name.exe"
