# Shared settings of the Windows cross build; sourced by the scripts beside it.
# The scripts build for one architecture at a time: 32-bit (x86, the default)
# or 64-bit (x86-64), chosen by their --arch option (mervak_use_arch below) or
# MERVAK_WINDOWS_ARCH.
# shellcheck shell=bash

MERVAK_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
MERVAK_WINDOWS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MERVAK_ROOT=$(dirname "$MERVAK_WINDOWS_DIR")
MERVAK_JOBS=${MERVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}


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

# One architecture's settings: the compilers' triple, the package folder
# (dist/$MERVAK_DIST_NAME) and the extension package's platform folder
# (META-INF/ANE/$MERVAK_ANE_PLATFORM), and the Wine prefix, of its own for each
# architecture: MERVAK_WINEPREFIX (32-bit) and MERVAK_WINEPREFIX64 (64-bit)
# choose another.
mervak_use_arch() { # x86|x86-64
    case "$1" in
        x86)
            MERVAK_ARCH=x86
            MERVAK_TRIPLE=i686-w64-mingw32
            export WINEPREFIX=${MERVAK_WINEPREFIX:-$MERVAK_CACHE/wine-win32}
            export WINEARCH=win32
            ;;
        x86-64)
            MERVAK_ARCH=x86-64
            MERVAK_TRIPLE=x86_64-w64-mingw32
            export WINEPREFIX=${MERVAK_WINEPREFIX64:-$MERVAK_CACHE/wine-win64}
            export WINEARCH=win64
            ;;
        *)
            echo "unknown Windows architecture: $1 (expected x86 or x86-64)" >&2
            return 2
            ;;
    esac
    MERVAK_DIST_NAME=windows-$MERVAK_ARCH
    MERVAK_ANE_PLATFORM=Windows-$MERVAK_ARCH
}
mervak_use_arch "${MERVAK_WINDOWS_ARCH:-x86}" || exit 2

# Wine: headless, quiet.
export WINEDEBUG=${WINEDEBUG:--all}
# No Gecko or Mono installer dialogs, no desktop integration.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=;winemenubuilder.exe=d}
