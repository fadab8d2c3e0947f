#!/usr/bin/env bash
# Builds Qt 5 Core for Linux x86-64 as static, position-independent libraries
# from Debian's own qtbase source package, the same version the suite's build
# uses, and installs it into a cache folder outside the checkout. The packaged
# libMervakANE.so links this Qt Core in and keeps its symbols to itself, so the
# package needs no Qt on the machine and never meets another Qt in the process.
# A finished build is reused: the script then only prints the folder.
#
#   linux/build-qt.sh            build if needed, print the install prefix
#   linux/build-qt.sh --prefix   only print where the build goes
set -euo pipefail
source "$(dirname "$0")/env.sh"

QT_DEBIAN_VERSION=$(mervak_qt_debian_version)
QT_VERSION=${QT_DEBIAN_VERSION%%[+-]*}
GCC_VERSION=$(gcc -dumpfullversion 2>/dev/null || gcc -dumpversion)
source "$MERVAK_ROOT/tools/qt-static-options.sh"
# Another version of this script or of the options is another build.
SCRIPT_ID=$(cat "$0" "$MERVAK_ROOT/tools/qt-static-options.sh" | sha256sum | cut -c1-10)
NAME=qt-static-$QT_DEBIAN_VERSION-linux-$MERVAK_LINUX_ARCH-gcc$GCC_VERSION-$SCRIPT_ID
PREFIX=$MERVAK_CACHE/$NAME
STAMP=$PREFIX/.mervak-complete

if [ "${1:-}" = "--prefix" ]; then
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
mervak_ensure_packages make g++ perl python3 >&2
SOURCE=$(mervak_debian_source qtbase-opensource-src "$QT_DEBIAN_VERSION" "$MERVAK_CACHE/src-qtbase-$QT_DEBIAN_VERSION")
BUILD=$MERVAK_CACHE/build-$NAME

rm -rf "$BUILD" "$PREFIX"
mkdir -p "$BUILD"
cd "$BUILD"
log "configuring Qt $QT_VERSION for Linux $MERVAK_LINUX_ARCH in $BUILD (log: $BUILD/configure.log)"
# The options every static Qt of ours shares (tools/qt-static-options.sh), and
# Linux's own: position-independent code, as the objects end up in a shared
# library; Qt's own copies of the libraries it could take from the system
# (double-conversion, PCRE2, zlib), and none of GLib, iconv, journald, syslog or
# udev, so that the package needs only the C library. configure builds qmake
# with a plain make; let that run in parallel too.
if ! MAKEFLAGS=-j$MERVAK_JOBS "$SOURCE/configure" \
        -prefix "$PREFIX" \
        -platform linux-g++ \
        "${MERVAK_QT_STATIC_OPTIONS[@]}" \
        -qt-doubleconversion -no-glib -no-iconv -no-libudev \
        -no-feature-journald -no-feature-syslog \
        "QMAKE_CFLAGS+=-fPIC" "QMAKE_CXXFLAGS+=-fPIC" \
        >configure.log 2>&1; then
    tail -40 configure.log >&2
    exit 1
fi

# Only what the package needs: QtCore and the host tools moc and rcc (Qt's
# CMake files insist on both). A bare -j breaks Qt's build; the job count is
# explicit.
log "building QtCore with $MERVAK_JOBS jobs (log: $BUILD/make.log)"
if ! { make sub-src-qmake_all &&
       make -j"$MERVAK_JOBS" -C src sub-corelib-make_first sub-rcc-make_first; } \
        >make.log 2>&1; then
    tail -40 make.log >&2
    exit 1
fi

log "installing into $PREFIX"
if ! { make -C src sub-corelib-install_subtargets sub-rcc-install_subtargets &&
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
rm -rf "$BUILD"
printf '%s\n' "$PREFIX"
