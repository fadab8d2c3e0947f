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

GCC_VERSION=$(gcc -dumpfullversion 2>/dev/null || gcc -dumpversion)
source "$MERVAK_ROOT/tools/qt-static.sh"
mervak_qt_static_setup "linux-$MERVAK_LINUX_ARCH-gcc$GCC_VERSION" "$0"

if [ "${1:-}" = "--prefix" ]; then
    printf '%s\n' "$PREFIX"
    exit 0
fi
mervak_qt_static_lock

log() { echo "build-qt: $*" >&2; }

mervak_ensure_packages make g++ perl python3 >&2
mervak_qt_static_source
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

mervak_qt_static_finish "$BUILD"
