#!/usr/bin/env bash
# ./run ane: builds the AIR developer's kit and leaves dist/MervakANE.ane:
# the ActionScript library (SWC) and its default implementation, the Linux
# library and the Windows DLL, packed and checked; then runs the package's
# tests. ./run builds the Linux tree into build/ before it calls this.
#   actionscript/build.sh LINUX_BUILD_DIR [--no-windows] [--no-tests]
# --no-windows packs Linux-x86-64 and default only (no ./run windows).
# MERVAK_WINDOWS_DLL=PATH packs that MervakANE.dll (and the DLLs beside it)
# instead of building one with ./run windows --no-tests.
set -euo pipefail
ASDIR=$(cd "$(dirname "$0")" && pwd)
ROOT=$(dirname "$ASDIR")
LINUX_BUILD=$1; shift

windows=1
tests=1
for arg in "$@"; do
    case "$arg" in
        --no-windows) windows=0 ;;
        --no-tests) tests=0 ;;
        *) echo "unknown option: $arg (expected --no-windows or --no-tests)" >&2; exit 2 ;;
    esac
done

OUT=$ROOT/build-ane
PACKAGE=$ROOT/dist/MervakANE.ane
mkdir -p "$OUT/linux"

ROYALE=$("$ASDIR/royale.sh")
SDK=$ROYALE/royale-js
AIRGLOBAL=$ROYALE/airglobal.swc

# compc SOURCE_FOLDERS... OUTPUT: every class of the folders into one SWF-target SWC.
compile_swc() {
    local output=${*: -1} args=() folder
    for folder in "${@:1:$#-1}"; do
        args+=(-source-path+="$folder" -include-sources+="$folder")
    done
    java -jar "$SDK/royale-asjs/js/lib/compc.jar" +royalelib="$SDK/royale-asjs/frameworks" \
        -targets=SWF -external-library-path+="$AIRGLOBAL" -warnings=true "${args[@]}" \
        -output="$output" >"$output.log" 2>&1 || { cat "$output.log" >&2; exit 1; }
    if grep -q "Warning:" "$output.log"; then
        cat "$output.log" >&2
        echo "ane: warnings in the ActionScript library" >&2
        exit 1
    fi
}
echo "ane: ActionScript library"
compile_swc "$ASDIR/common" "$ASDIR/native" "$OUT/MervakANE.swc"
compile_swc "$ASDIR/common" "$ASDIR/default" "$OUT/MervakANE-default.swc"

# The Linux library ships without its debugging information.
objcopy --strip-debug "$LINUX_BUILD/lib/libMervakANE.so" "$OUT/linux/libMervakANE.so"
platforms=(--platform "Linux-x86-64=$OUT/linux/libMervakANE.so")
required=Linux-x86-64,default

if [ "$windows" -eq 1 ]; then
    if [ -n "${MERVAK_WINDOWS_DLL:-}" ]; then
        windows_dir=$(cd "$(dirname "$MERVAK_WINDOWS_DLL")" && pwd)
        [ "$(basename "$MERVAK_WINDOWS_DLL")" = MervakANE.dll ] \
            || { echo "ane: MERVAK_WINDOWS_DLL must name a MervakANE.dll" >&2; exit 2; }
    else
        "$ROOT/run" windows --no-tests
        windows_dir=$ROOT/dist/windows-x86
    fi
    # MervakANE.dll first, then any DLL it needs beside it.
    dlls=$windows_dir/MervakANE.dll
    for dll in "$windows_dir"/*.dll; do
        [ "$(basename "$dll")" = MervakANE.dll ] || dlls+=,$dll
    done
    platforms+=(--platform "Windows-x86=$dlls")
    required=Windows-x86,$required
else
    echo "ane: --no-windows: the package holds Linux-x86-64 and default only"
fi

python3 "$ASDIR/pack-ane.py" --descriptor "$ASDIR/extension.xml" --version "$(head -n1 "$ROOT/VERSION")" \
    --swc "$OUT/MervakANE.swc" --default-swc "$OUT/MervakANE-default.swc" "${platforms[@]}" \
    --output "$PACKAGE"
python3 "$ASDIR/check-ane.py" "$PACKAGE" --platforms "$required"

[ "$tests" -eq 1 ] || exit 0

cmake -S "$ASDIR/tests" -B "$OUT/tests" -DROYALE="$ROYALE" -DPACKAGE="$PACKAGE" \
    -DDEFAULT_SWC="$OUT/MervakANE-default.swc" -DLINUX_BUILD="$LINUX_BUILD" \
    -DMERVAK_ROOT="$ROOT" >/dev/null
(cd "$OUT/tests" && ctest --output-on-failure -j"$(nproc 2>/dev/null || echo 2)" --timeout 300)
