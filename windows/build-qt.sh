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

QT_DEBIAN_VERSION=$(mervak_qt_debian_version)
QT_VERSION=${QT_DEBIAN_VERSION%%[+-]*}
GCC_VERSION=$(mervak_gcc_version)
source "$MERVAK_ROOT/tools/qt-static-options.sh"
# Another version of this script or of the options is another build.
SCRIPT_ID=$(cat "$0" "$MERVAK_ROOT/tools/qt-static-options.sh" | sha256sum | cut -c1-10)
NAME=qt-static-$QT_DEBIAN_VERSION-$MERVAK_TRIPLE-gcc$GCC_VERSION-$SCRIPT_ID
PREFIX=$MERVAK_CACHE/$NAME
STAMP=$PREFIX/.mervak-complete

if [ "$only_prefix" -eq 1 ]; then
    printf '%s\n' "$PREFIX"
    exit 0
fi
if [ -f "$STAMP" ]; then
    printf '%s\n' "$PREFIX"
    exit 0
fi
# One build at a time; a second caller waits for it and takes its result.
mkdir -p "$MERVAK_CACHE"
exec 9>"$PREFIX.lock"
flock 9
if [ -f "$STAMP" ]; then
    printf '%s\n' "$PREFIX"
    exit 0
fi

log() { echo "build-qt: $*" >&2; }

source "$MERVAK_ROOT/tools/debian.sh"
SOURCE=$(mervak_debian_source qtbase-opensource-src "$QT_DEBIAN_VERSION" "$MERVAK_CACHE/src-qtbase-$QT_DEBIAN_VERSION")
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

# Qt's licence and Debian's copyright record ship with the extension that
# links this Qt in.
mkdir -p "$PREFIX/licenses"
cp "$SOURCE/LICENSE.LGPL3" "$PREFIX/licenses/Qt-LICENSE.LGPL3.txt"
cp "$SOURCE/LICENSE.GPL3" "$PREFIX/licenses/Qt-LICENSE.GPL3.txt"
cp "$SOURCE/debian/copyright" "$PREFIX/licenses/Qt-copyright.txt"

touch "$STAMP"
cd /
# The installed Qt is all later runs need.
rm -rf "$BUILD" "$MERVAK_CACHE/src-$NAME"
printf '%s\n' "$PREFIX"
