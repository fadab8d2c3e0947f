#!/usr/bin/env bash
# The package is the same bytes wherever and whenever it is built from one
# commit. The native folders of the package just built are taken out of it and
# packed again by actionscript/build.sh from two copies of the tree in two
# other folders, one after the other, with the sources' times, the time zone
# and the locale of each copy different (as two checkouts on two machines);
# both must equal the package byte for byte.
#   package/test_reproducible.sh ROOT PACKAGE
set -euo pipefail
root=$1 package=$2
work=$(mktemp -d) || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$work"' EXIT

# The package's platform folders, less the library.swf the build makes anew.
python3 - "$package" "$work/native" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as package:
    for name in package.namelist():
        parts = name.split("/")
        if len(parts) == 4 and parts[:2] == ["META-INF", "ANE"] and parts[2] != "default" \
                and parts[3] != "library.swf":
            os.makedirs(os.path.join(sys.argv[2], parts[2]), exist_ok=True)
            with open(os.path.join(sys.argv[2], parts[2], parts[3]), "wb") as file:
                file.write(package.read(name))
PY
native=$work/native
[ -f "$native/Linux-x86-64/libMervakANE.so" ] || { echo "reproducible: the package holds no Linux-x86-64"; exit 1; }
options=(--no-tests)
inputs=(MERVAK_LINUX_DIR="$native/Linux-x86-64")
if [ -f "$native/Windows-x86/MervakANE.dll" ]; then
    inputs+=(MERVAK_WINDOWS_DLL="$native/Windows-x86/MervakANE.dll")
    [ -f "$native/Windows-x86/PIEHID.DLL" ] || options+=(--no-piehid)
    [ ! -f "$native/Windows-x86-64/MervakANE.dll" ] \
        || inputs+=(MERVAK_WINDOWS64_DLL="$native/Windows-x86-64/MervakANE.dll")
else
    options+=(--no-windows)
fi
# The time the package was built with: the commit's, as build.sh takes it.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || true)

build_copy() { # name source-time time-zone locale
    local copy=$work/$1/MervakANE
    mkdir -p "$copy"
    cp -R "$root/actionscript" "$root/VERSION" "$copy/"
    find "$copy" -exec touch -h -d "@$2" {} +
    env "${inputs[@]}" SOURCE_DATE_EPOCH="$epoch" TZ="$3" LC_ALL="$4" \
        "$copy/actionscript/build.sh" "$work/no-linux-build" "${options[@]}" >"$work/$1.log" 2>&1 \
        || { cat "$work/$1.log"; echo "reproducible: the build in $copy failed"; exit 1; }
    printf '%s\n' "$copy/dist/MervakANE.ane"
}
first=$(build_copy first 1700000000 UTC C.UTF-8)
second=$(build_copy second-folder "$(date +%s)" Pacific/Auckland C)

same=1
for built in "$first" "$second"; do
    cmp -s "$built" "$package" && continue
    same=0
    echo "reproducible: $built differs from $package:"
    python3 - "$package" "$built" <<'PY'
import sys, zipfile
def entries(path):
    with zipfile.ZipFile(path) as package:
        return [(i.filename, i.date_time, i.external_attr, package.read(i.filename)) for i in package.infolist()]
a, b = entries(sys.argv[1]), entries(sys.argv[2])
if [e[0] for e in a] != [e[0] for e in b]:
    print("  entries:", [e[0] for e in a], "against", [e[0] for e in b])
for x, y in zip(a, b):
    if x != y:
        print("  ", x[0], "time" if x[1] != y[1] else "", "permissions" if x[2] != y[2] else "",
              "content" if x[3] != y[3] else "")
PY
done
[ "$same" -eq 1 ] || exit 1
echo "reproducible: two builds in two other folders, at other times, equal the package byte for byte"
