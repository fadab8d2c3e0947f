# The steps every static Qt build of ours shares (windows/build-qt.sh for the
# two Windows architectures, linux/build-qt.sh for the Linux package): which
# Debian Qt to build, where the build goes in the cache, one build at a time,
# the source, Qt's licence texts beside the installed Qt. Sourced after the
# caller has set MERVAK_ROOT, MERVAK_CACHE and MERVAK_JOBS.
# shellcheck shell=bash
#
#   mervak_qt_debian_version          the Debian version of the system's Qt 5 Core
#   mervak_qt_static_setup TARGET SCRIPT
#                                     sets QT_DEBIAN_VERSION, QT_VERSION, NAME, PREFIX, STAMP
#   mervak_qt_static_lock             exits printing PREFIX when the build is there;
#                                     otherwise waits for the lock (another build) and
#                                     exits likewise if that one made it
#   mervak_qt_static_source           sets SOURCE, Debian's qtbase source folder
#   mervak_qt_static_finish BUILD     licence texts, stamp, build folder removed, PREFIX printed

source "$MERVAK_ROOT/tools/debian.sh"
source "$MERVAK_ROOT/tools/qt-static-options.sh"

# The Qt the suite's build uses: every static Qt is the same Debian source version.
mervak_qt_debian_version() {
    local v
    v=$(dpkg-query -W -f='${Version}' libqt5core5a 2>/dev/null || true)
    if [ -z "$v" ]; then
        v=$(apt-cache policy libqt5core5a 2>/dev/null | awk '/Candidate:/ {print $2}')
    fi
    [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "cannot tell which Qt 5 Debian ships" >&2; return 1; }
    printf '%s\n' "$v"
}

# Another version of the build script, of the shared options or of these steps
# is another build.
mervak_qt_static_setup() { # target script
    local id
    QT_DEBIAN_VERSION=$(mervak_qt_debian_version)
    QT_VERSION=${QT_DEBIAN_VERSION%%[+-]*}
    id=$(cat "$2" "$MERVAK_ROOT/tools/qt-static-options.sh" "$MERVAK_ROOT/tools/qt-static.sh" \
        | sha256sum | cut -c1-10)
    NAME=qt-static-$QT_DEBIAN_VERSION-$1-$id
    PREFIX=$MERVAK_CACHE/$NAME
    STAMP=$PREFIX/.mervak-complete
}

# One build at a time; a second caller waits for it and takes its result.
mervak_qt_static_lock() {
    if [ -f "$STAMP" ]; then
        printf '%s\n' "$PREFIX"
        exit 0
    fi
    mkdir -p "$MERVAK_CACHE"
    exec 9>"$PREFIX.lock"
    flock 9
    if [ -f "$STAMP" ]; then
        printf '%s\n' "$PREFIX"
        exit 0
    fi
}

# One source folder for every build of the same Debian version.
mervak_qt_static_source() {
    SOURCE=$(mervak_debian_source qtbase-opensource-src "$QT_DEBIAN_VERSION" \
        "$MERVAK_CACHE/src-qtbase-$QT_DEBIAN_VERSION")
}

# Qt's licence and Debian's copyright record ship with the library that links
# this Qt in. The installed Qt is all later runs need.
mervak_qt_static_finish() { # build folder
    mkdir -p "$PREFIX/licenses"
    cp "$SOURCE/LICENSE.LGPL3" "$PREFIX/licenses/Qt-LICENSE.LGPL3.txt"
    cp "$SOURCE/LICENSE.GPL3" "$PREFIX/licenses/Qt-LICENSE.GPL3.txt"
    cp "$SOURCE/debian/copyright" "$PREFIX/licenses/Qt-copyright.txt"
    touch "$STAMP"
    cd /
    rm -rf "$1"
    printf '%s\n' "$PREFIX"
}
