#!/usr/bin/env bash
# Builds libpiehid.so.1 with hidapi inside it (Debian's hidapi source, the
# hidraw backend, compiled in; the C++ runtime linked in): a library that needs
# only the C library and libudev.so.1, for the Linux package. Runs the HID
# library's tests against it (its needs and exports, the library's logic, the
# emulated keypads with the unchanged extension) unless --no-tests is given.
#
#   piehid-hidapi/build-hidapi-inside.sh [--no-tests] [BUILD_DIR]
#
# BUILD_DIR (default build-hidapi-static in the tree) then holds in lib/hidapi/:
# libpiehid.so.1, hidapi-LICENSE.txt (hidapi's LICENSE-bsd.txt, the licence we
# take it under) and hidapi-copyright.txt (Debian's debian/copyright of hidapi).
# MERVAK_JOBS sets the job count.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
JOBS=${MERVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}
tests=1
if [ "${1:-}" = "--no-tests" ]; then tests=0; shift; fi
BUILD=${1:-$ROOT/build-hidapi-static}
source "$ROOT/tools/debian.sh"
# libhidapi-dev tells which hidapi Debian ships (tools/hidapi-source.sh); the
# tests need the extension's build and umockdev.
packages=(cmake make g++ pkg-config libudev-dev libhidapi-dev)
[ "$tests" -eq 0 ] || packages+=(qtbase5-dev qtbase5-dev-tools libqt5test5 umockdev libumockdev-dev)
mervak_ensure_packages "${packages[@]}"
source_dir=$("$ROOT/tools/hidapi-source.sh")
cmake -S "$ROOT" -B "$BUILD" -DMERVAK_HIDAPI_SOURCE="$source_dir" -DMERVAK_BUILD_BENCH=OFF >/dev/null
if [ "$tests" -eq 0 ]; then
    cmake --build "$BUILD" -j"$JOBS" --target piehid_hidapi
else
    cmake --build "$BUILD" -j"$JOBS"
    (cd "$BUILD" && ctest --output-on-failure -j"$JOBS" -R '^piehid_hidapi_')
fi
echo "==> $BUILD/lib/hidapi: libpiehid.so.1 with hidapi inside, hidapi-LICENSE.txt, hidapi-copyright.txt"
