#!/usr/bin/env bash
# Builds Qt 5 Core and Qt Test for 32-bit or 64-bit Windows (mingw-w64, posix
# threads) as static libraries from Debian's own qtbase source package, the same version
# the Linux build uses, and installs them into a cache folder outside the
# checkout. MervakANE.dll links Qt Core in, so it needs no Qt DLL beside it and
# never meets another Qt in the process. A finished build is reused: the script
# then only prints the folder.
#
#   windows/build-qt.sh [--arch x86|x86-64]            build if needed, print the install prefix
#   windows/build-qt.sh [--arch x86|x86-64] --prefix   only print where the build goes
# The architecture is 32-bit (x86) unless said otherwise.
set -euo pipefail
source "$(dirname "$0")/env.sh"

only_prefix=0
while [ $# -gt 0 ]; do
    case "$1" in
        --arch) mervak_use_arch "${2:-}" || exit 2; shift 2 ;;
        --prefix) only_prefix=1; shift ;;
        *) echo "unknown option: $1 (expected --arch x86|x86-64 or --prefix)" >&2; exit 2 ;;
    esac
done

GCC_VERSION=$(mervak_gcc_version)
source "$MERVAK_ROOT/tools/qt-static.sh"
mervak_qt_static_setup "$MERVAK_TRIPLE-gcc$GCC_VERSION" "$0"

if [ "$only_prefix" -eq 1 ]; then
    printf '%s\n' "$PREFIX"
    exit 0
fi
mervak_qt_static_lock

log() { echo "build-qt: $*" >&2; }

mervak_qt_static_source
BUILD=$MERVAK_CACHE/build-$NAME
TOOLCHAIN_LINKS=$(mervak_toolchain_links)
export PATH=$TOOLCHAIN_LINKS:$PATH

rm -rf "$BUILD" "$PREFIX"
mkdir -p "$BUILD"
cd "$BUILD"
log "configuring Qt $QT_VERSION for $MERVAK_TRIPLE in $BUILD (log: $BUILD/configure.log)"
# The options every static Qt of ours shares: tools/qt-static-options.sh.
# configure builds qmake with a plain make; let that run in parallel too.
if ! MAKEFLAGS=-j$MERVAK_JOBS "$SOURCE/configure" \
        -prefix "$PREFIX" \
        -xplatform win32-g++ \
        -device-option CROSS_COMPILE=$MERVAK_TRIPLE- \
        "${MERVAK_QT_STATIC_OPTIONS[@]}" \
        >configure.log 2>&1; then
    tail -40 configure.log >&2
    exit 1
fi

# Only what the extension and its tests need: QtCore, QtTest, qtmain, and the
# host tools moc and rcc (Qt's CMake files insist on both). A bare -j breaks
# Qt's build; the job count is explicit.
log "building QtCore and QtTest with $MERVAK_JOBS jobs (log: $BUILD/make.log)"
if ! { make sub-src-qmake_all &&
       make -j"$MERVAK_JOBS" -C src sub-testlib-make_first sub-winmain-make_first sub-rcc-make_first; } \
        >make.log 2>&1; then
    tail -40 make.log >&2
    exit 1
fi

log "installing into $PREFIX"
if ! { make -C src sub-corelib-install_subtargets sub-testlib-install_subtargets \
           sub-winmain-install_subtargets sub-rcc-install_subtargets &&
       make install_mkspecs install_syncqt sub-qmake-qmake-aux-pro-install_subtargets; } \
        >install.log 2>&1; then
    tail -40 install.log >&2
    exit 1
fi

mervak_qt_static_finish "$BUILD"
