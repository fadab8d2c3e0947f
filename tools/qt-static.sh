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
#   mervak_qt_static_source           sets SOURCE, Debian's qtbase source folder with
#                                     our patches (tools/qt-patches/*.patch) applied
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

# Our patches to Qt's source, in the order they apply: each file says what it
# saves and why it is safe. They are part of the source of the Qt linked in,
# which whoever ships a package offers (docs/windows.md, docs/linux.md).
mervak_qt_patches() {
    find "$MERVAK_ROOT/tools/qt-patches" -maxdepth 1 -name '*.patch' | LC_ALL=C sort
}

# Another version of the build script, of the shared options, of these steps
# or of a patch is another build.
mervak_qt_static_setup() { # target script
    local id
    QT_DEBIAN_VERSION=$(mervak_qt_debian_version)
    QT_VERSION=${QT_DEBIAN_VERSION%%[+-]*}
    id=$( { cat "$2" "$MERVAK_ROOT/tools/qt-static-options.sh" "$MERVAK_ROOT/tools/qt-static.sh"
            mervak_qt_patches | while read -r patch; do basename "$patch"; cat "$patch"; done; } \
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

# One source folder of Debian's for every build of the same Debian version, and
# one patched copy of it for every build with the same patches. The copy links
# to the files of Debian's folder (no second 400 MB), but each file a patch
# changes is a copy of its own: Debian's folder stays as it came.
mervak_qt_static_source() {
    local debian id patched patch file
    mervak_ensure_packages patch >&2 || return 1
    debian=$(mervak_debian_source qtbase-opensource-src "$QT_DEBIAN_VERSION" \
        "$MERVAK_CACHE/src-qtbase-$QT_DEBIAN_VERSION")
    id=$(mervak_qt_patches | while read -r patch; do basename "$patch"; cat "$patch"; done \
        | sha256sum | cut -c1-10)
    patched=$MERVAK_CACHE/src-qtbase-$QT_DEBIAN_VERSION-patched-$id
    SOURCE=$patched/$(basename "$debian")
    mkdir -p "$MERVAK_CACHE"
    (
        flock 8
        [ -f "$patched/.mervak-complete" ] && exit 0
        rm -rf "$patched"
        mkdir -p "$patched"
        cp -al "$debian" "$SOURCE" 2>/dev/null || { rm -rf "$SOURCE"; cp -a "$debian" "$SOURCE"; }
        while read -r patch; do
            echo "build-qt: applying $(basename "$patch")" >&2
            sed -n 's|^+++ b/\([^[:space:]]*\).*|\1|p' "$patch" | while read -r file; do
                cp --remove-destination "$debian/$file" "$SOURCE/$file"
            done
            patch -d "$SOURCE" -p1 --forward --batch --no-backup-if-mismatch -s <"$patch" >&2 \
                || { echo "build-qt: $(basename "$patch") does not apply to Qt $QT_DEBIAN_VERSION" >&2; exit 1; }
        done < <(mervak_qt_patches)
        mkdir -p "$patched/patches"
        mervak_qt_patches | while read -r patch; do cp "$patch" "$patched/patches/"; done
        touch "$patched/.mervak-complete"
    ) 8>"$patched.lock"
}

# Qt's licence and Debian's copyright record ship with the library that links
# this Qt in; the patches this Qt was built with stay beside it (patches/).
# The installed Qt is all later runs need.
mervak_qt_static_finish() { # build folder
    local patch
    mkdir -p "$PREFIX/licenses" "$PREFIX/patches"
    cp "$SOURCE/LICENSE.LGPL3" "$PREFIX/licenses/Qt-LICENSE.LGPL3.txt"
    cp "$SOURCE/LICENSE.GPL3" "$PREFIX/licenses/Qt-LICENSE.GPL3.txt"
    cp "$SOURCE/debian/copyright" "$PREFIX/licenses/Qt-copyright.txt"
    while read -r patch; do cp "$patch" "$PREFIX/patches/"; done < <(mervak_qt_patches)
    touch "$STAMP"
    cd /
    rm -rf "$1"
    printf '%s\n' "$PREFIX"
}
