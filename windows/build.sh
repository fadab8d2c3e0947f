#!/usr/bin/env bash
# ./run windows: cross-builds the extension for 32-bit Windows, leaves the
# package in dist/windows-x86/ (MervakANE.dll and Qt's licence texts), and runs
# the whole test suite under Wine.
#   windows/build.sh [--no-tests]
# Installs what is missing first (as root; otherwise it says what to install)
# and builds Qt for Windows once into ~/.cache/mervak (see build-qt.sh).
set -euo pipefail
source "$(dirname "$0")/env.sh"

run_tests=1
for arg in "$@"; do
    case "$arg" in
        --no-tests) run_tests=0 ;;
        *) echo "unknown option: $arg (expected --no-tests)" >&2; exit 2 ;;
    esac
done

BUILD=${MERVAK_WINDOWS_BUILD:-$MERVAK_ROOT/build-windows}
DIST=$MERVAK_ROOT/dist/windows-x86

"$MERVAK_WINDOWS_DIR/install-deps.sh"
# MERVAK_QT_PREFIX links another static Qt in (the relinking the LGPL asks for).
QT_PREFIX=${MERVAK_QT_PREFIX:-$("$MERVAK_WINDOWS_DIR/build-qt.sh")}
# Our PIEHID.DLL is built from Debian's hidapi source, fetched once into the cache.
HIDAPI_SOURCE=$("$MERVAK_ROOT/tools/hidapi-source.sh")

# Another Qt (a new build of it, or MERVAK_QT_PREFIX) needs a fresh configure:
# CMake keeps the folders of the Qt it found first.
found=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$found" ] && [ "${found#"$QT_PREFIX"/}" = "$found" ]; then
    echo "Qt is now $QT_PREFIX: configuring $BUILD afresh"
    rm -f "$BUILD/CMakeCache.txt"
fi
cmake -S "$MERVAK_ROOT" -B "$BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$MERVAK_ROOT/cmake/toolchain-mingw32.cmake" \
    -DMERVAK_QT_PREFIX="$QT_PREFIX" \
    -DMERVAK_HIDAPI_SOURCE="$HIDAPI_SOURCE" \
    -DMERVAK_PACKAGE_DIR="$DIST" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMERVAK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$MERVAK_JOBS"
echo "Windows package in $DIST:"
ls -1 "$DIST" | sed 's/^/  /'

[ "$run_tests" -eq 1 ] || exit 0

# Every program that starts the extension writes the one log file in the Wine
# user's data folder: those run one at a time, after the others have run in
# parallel (Wine programs mostly wait, so more of them than cores).
starts_extension='^(bridge_extension|bridge_without_application|stress_extension_|fuzz_native_functions_|windows_package_)'
parallel=$(( MERVAK_JOBS < 4 ? 4 : MERVAK_JOBS ))
status=0
(cd "$BUILD" && ctest --output-on-failure --timeout 120 -j"$parallel" -E "$starts_extension") || status=$?
(cd "$BUILD" && ctest --output-on-failure --timeout 120 -j1 -R "$starts_extension") || status=$?
# The Wine processes of our prefix (its server and services) end with the run.
wineserver -k 2>/dev/null || true
exit "$status"
