#!/usr/bin/env bash
# Proves the cross toolchain: builds a tiny Qt Core program for Windows with
# the project's toolchain file and the cached static Qt, and runs it under Wine.
set -euo pipefail
source "$(dirname "$0")/env.sh"
"$MERVAK_WINDOWS_DIR/install-deps.sh"
QT_PREFIX=$("$MERVAK_WINDOWS_DIR/build-qt.sh")
BUILD=${1:-$MERVAK_ROOT/build-windows-toolchain-check}
cmake -S "$MERVAK_WINDOWS_DIR/toolchain-check" -B "$BUILD" \
    -DCMAKE_TOOLCHAIN_FILE="$MERVAK_ROOT/cmake/toolchain-mingw32.cmake" \
    -DMERVAK_QT_PREFIX="$QT_PREFIX" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$MERVAK_JOBS" >/dev/null
"$MERVAK_WINDOWS_DIR/wine-run.sh" "$BUILD/toolchain_check.exe"
