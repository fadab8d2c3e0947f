#!/usr/bin/env bash
# ./run windows: cross-builds the extension for 32-bit and 64-bit Windows,
# leaves the packages in dist/windows-x86/ and dist/windows-x86-64/
# (MervakANE.dll, our PIEHID.DLL and the licence texts), and runs the whole
# test suite of each under Wine, in a prefix of the architecture's own.
#   windows/build.sh [--arch x86|x86-64] [--no-tests]
#   --arch      one architecture only (both by default)
#   --no-tests  build and package only
# Installs what is missing first (as root; otherwise it says what to install)
# and builds Qt for each architecture once into ~/.cache/mervak (build-qt.sh).
# MERVAK_QT_PREFIX (32-bit) and MERVAK_QT_PREFIX64 (64-bit) link another static
# Qt in (the relinking the LGPL asks for); MERVAK_WINDOWS_BUILD and
# MERVAK_WINDOWS_BUILD64 name other build folders.
set -euo pipefail
source "$(dirname "$0")/env.sh"

run_tests=1
arches=(x86 x86-64)
while [ $# -gt 0 ]; do
    case "$1" in
        --no-tests) run_tests=0; shift ;;
        --arch)
            case "${2:-}" in
                x86|x86-64) arches=("$2") ;;
                *) echo "unknown architecture: ${2:-} (expected x86 or x86-64)" >&2; exit 2 ;;
            esac
            shift 2 ;;
        *) echo "unknown option: $1 (expected --arch x86|x86-64 or --no-tests)" >&2; exit 2 ;;
    esac
done

# strip writes a time into each DLL's header: the commit's, so that one commit
# gives the same DLLs wherever and whenever it is built.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$MERVAK_ROOT" log -1 --format=%ct 2>/dev/null || true)
fi
if [ -n "$SOURCE_DATE_EPOCH" ]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi

"$MERVAK_WINDOWS_DIR/install-deps.sh"
# Debian's hidapi source, for our PIEHID.DLL.
HIDAPI_SOURCE=$("$MERVAK_ROOT/tools/hidapi-source.sh")

build_dir() { # arch
    if [ "$1" = x86 ]; then
        printf '%s\n' "${MERVAK_WINDOWS_BUILD:-$MERVAK_ROOT/build-windows}"
    else
        printf '%s\n' "${MERVAK_WINDOWS_BUILD64:-$MERVAK_ROOT/build-windows-x86-64}"
    fi
}

build_arch() { # arch
    mervak_use_arch "$1"
    local build dist qt_prefix found toolchain
    build=$(build_dir "$1")
    dist=$MERVAK_ROOT/dist/$MERVAK_DIST_NAME
    if [ "$1" = x86 ]; then
        qt_prefix=${MERVAK_QT_PREFIX:-}
        toolchain=$MERVAK_ROOT/cmake/toolchain-mingw32.cmake
    else
        qt_prefix=${MERVAK_QT_PREFIX64:-}
        toolchain=$MERVAK_ROOT/cmake/toolchain-mingw64.cmake
    fi
    [ -n "$qt_prefix" ] || qt_prefix=$("$MERVAK_WINDOWS_DIR/build-qt.sh" --arch "$1")

    # Another Qt (a new build of it, or another prefix) needs a fresh
    # configure: CMake keeps the folders of the Qt it found first.
    found=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null || true)
    if [ -n "$found" ] && [ "${found#"$qt_prefix"/}" = "$found" ]; then
        echo "Qt is now $qt_prefix: configuring $build afresh"
        rm -f "$build/CMakeCache.txt"
    fi
    echo "==> Building the $1 Windows package in ${build#"$MERVAK_ROOT"/}"
    # The environment carries the Qt prefix into the toolchain file's reruns
    # (try_compile): the cache alone would not.
    MERVAK_QT_PREFIX=$qt_prefix cmake -S "$MERVAK_ROOT" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DMERVAK_QT_PREFIX="$qt_prefix" \
        -DMERVAK_PACKAGE_DIR="$dist" \
        -DMERVAK_HIDAPI_SOURCE="$HIDAPI_SOURCE" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DMERVAK_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" -j"$MERVAK_JOBS"
    echo "Windows package in $dist:"
    ls -1 "$dist" | sed 's/^/  /'
}

test_arch() { # arch
    mervak_use_arch "$1"
    local build status=0
    build=$(build_dir "$1")
    echo "==> Running the $1 Windows suite under Wine ($WINEPREFIX)"
    # Every program that starts the extension writes the one log file in the
    # Wine user's data folder, and the tests of Wine's session restart it:
    # those run one at a time, after the others have run in parallel (Wine
    # programs mostly wait, so more of them than cores).
    local one_at_a_time='^(bridge_extension|bridge_without_application|stress_extension_|fuzz_native_functions_|windows_package_|windows_exit_)'
    local parallel=$(( MERVAK_JOBS < 4 ? 4 : MERVAK_JOBS ))
    # The session's desktop is made before the programs start at once.
    wineserver -k 2>/dev/null || true
    "$MERVAK_WINDOWS_DIR/wine-run.sh" --arch "$1" --hold-session \
        "$build/bin/wine_session_keeper.exe" || return 1
    (cd "$build" && ctest --output-on-failure --timeout 120 -j"$parallel" -E "$one_at_a_time") || status=$?
    (cd "$build" && ctest --output-on-failure --timeout 120 -j1 -R "$one_at_a_time") || status=$?
    # The Wine processes of the prefix (its server and services) end with the run.
    wineserver -k 2>/dev/null || true
    return "$status"
}

for arch in "${arches[@]}"; do
    build_arch "$arch"
done
[ "$run_tests" -eq 1 ] || exit 0

status=0
for arch in "${arches[@]}"; do
    test_arch "$arch" || status=1
done
exit "$status"
