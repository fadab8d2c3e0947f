# Shared settings of the Windows cross build; sourced by the scripts beside it.
# shellcheck shell=bash

MERVAK_TRIPLE=i686-w64-mingw32
MERVAK_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
MERVAK_WINDOWS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MERVAK_ROOT=$(dirname "$MERVAK_WINDOWS_DIR")
MERVAK_JOBS=${MERVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}

# The Qt the Linux build uses: Windows gets the same Debian source version.
mervak_qt_debian_version() {
    local v
    v=$(dpkg-query -W -f='${Version}' libqt5core5a 2>/dev/null || true)
    if [ -z "$v" ]; then
        v=$(apt-cache policy libqt5core5a 2>/dev/null | awk '/Candidate:/ {print $2}')
    fi
    [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "cannot tell which Qt 5 Debian ships" >&2; return 1; }
    printf '%s\n' "$v"
}

mervak_gcc_version() {
    "$MERVAK_TRIPLE-gcc-posix" -dumpfullversion 2>/dev/null || "$MERVAK_TRIPLE-gcc-posix" -dumpversion
}

# Folder of links that give the posix compilers the plain cross prefix, so
# that Qt's configure (CROSS_COMPILE=i686-w64-mingw32-) picks them.
mervak_toolchain_links() {
    local dir=$MERVAK_CACHE/toolchain-$MERVAK_TRIPLE-posix tool target
    mkdir -p "$dir"
    for tool in gcc g++ c++ cpp gcc-ar gcc-nm gcc-ranlib; do
        target=$(command -v "$MERVAK_TRIPLE-$tool-posix") || continue
        ln -sfn "$target" "$dir/$MERVAK_TRIPLE-$tool"
    done
    for tool in ar ranlib nm strip objdump objcopy windres dlltool ld as; do
        target=$(command -v "$MERVAK_TRIPLE-$tool") || continue
        ln -sfn "$target" "$dir/$MERVAK_TRIPLE-$tool"
    done
    printf '%s\n' "$dir"
}

# Wine: headless, quiet, with a prefix of its own in the cache.
export WINEPREFIX=${MERVAK_WINEPREFIX:-$MERVAK_CACHE/wine-win32}
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No Gecko or Mono installer dialogs, no desktop integration.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
