#!/usr/bin/env bash
# ./run linux: builds the self-contained Linux package into dist/linux-x86-64/:
# libMervakANE.so over a static Qt Core (linux/build-qt.sh), libpiehid.so.1
# with hidapi inside, and the licence texts of both; then tests the package:
# its contents, in a root without Qt, beside another Qt Core, and on a keypad
# emulated by umockdev.
#   linux/build.sh [--no-tests]
# Installs what is missing first (as root; otherwise it says what to install)
# and builds Qt once into ~/.cache/mervak.
set -euo pipefail
source "$(dirname "$0")/env.sh"
source "$MERVAK_ROOT/tools/debian.sh"

run_tests=1
for arg in "$@"; do
    case "$arg" in
        --no-tests) run_tests=0 ;;
        *) echo "unknown option: $arg (expected --no-tests)" >&2; exit 2 ;;
    esac
done

BUILD=${MERVAK_LINUX_BUILD:-$MERVAK_ROOT/build-linux-package}
TESTS_BUILD=$BUILD-tests
DIST=$MERVAK_ROOT/dist/linux-x86-64

# The package build: the compilers, Qt's build tools, hidapi's headers and
# libudev; the tests: the system's Qt and Qt Test, umockdev, unshare.
mervak_ensure_packages cmake make g++ perl python3 pkg-config binutils dpkg-dev \
    libhidapi-dev libudev-dev || exit 1
[ "$run_tests" -eq 0 ] || mervak_ensure_packages qtbase5-dev qtbase5-dev-tools libqt5test5 \
    umockdev libumockdev-dev util-linux coreutils || exit 1

# MERVAK_QT_PREFIX links another static Qt in (the relinking the LGPL asks for).
QT_PREFIX=${MERVAK_QT_PREFIX:-$("$MERVAK_LINUX_DIR/build-qt.sh")}
HIDAPI_SOURCE=$("$MERVAK_ROOT/tools/hidapi-source.sh")

# Another Qt (a new build of it, or MERVAK_QT_PREFIX) needs a fresh configure:
# CMake keeps the folders of the Qt it found first.
found=$(sed -n 's/^Qt5Core_DIR:PATH=//p' "$BUILD/CMakeCache.txt" 2>/dev/null || true)
if [ -n "$found" ] && [ "${found#"$QT_PREFIX"/}" = "$found" ]; then
    echo "Qt is now $QT_PREFIX: configuring $BUILD afresh"
    rm -f "$BUILD/CMakeCache.txt"
fi
echo "==> Building the Linux package in ${BUILD#"$MERVAK_ROOT"/} with $MERVAK_JOBS jobs"
cmake -S "$MERVAK_ROOT" -B "$BUILD" \
    -DMERVAK_QT_PREFIX="$QT_PREFIX" \
    -DMERVAK_PACKAGE_DIR="$DIST" \
    -DMERVAK_HIDAPI_SOURCE="$HIDAPI_SOURCE" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMERVAK_BUILD_TESTS=OFF -DMERVAK_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$MERVAK_JOBS" --target linux_package
echo "Linux package in $DIST:"
ls -1 "$DIST" | sed 's/^/  /'

[ "$run_tests" -eq 1 ] || exit 0

# The tests build on the system's Qt (the emulated keypad's test program and
# the runtime stand-in); the package is what they take from the build above.
echo "==> Building the package's tests in ${TESTS_BUILD#"$MERVAK_ROOT"/}"
cmake -S "$MERVAK_ROOT" -B "$TESTS_BUILD" \
    -DMERVAK_LINUX_PACKAGE_DIR="$DIST" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERVAK_BUILD_BENCH=OFF >/dev/null
cmake --build "$TESTS_BUILD" -j"$MERVAK_JOBS" --target linux_package_tests
echo "==> Testing the Linux package"
(cd "$TESTS_BUILD" && ctest --output-on-failure -j"$MERVAK_JOBS" --timeout 120 -R '^linux_')
