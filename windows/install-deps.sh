#!/usr/bin/env bash
# Installs the Debian packages the Windows cross build needs: the mingw-w64
# i686 and x86-64 compilers (posix thread model), Wine for 32-bit and 64-bit
# programs, the tools to fetch and build Qt's own source package, and CMake.
# Quick and silent when everything is there; as another user than root it only
# says what to install.
set -euo pipefail

PACKAGES=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
          g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
          wine wine32:i386 wine64 dpkg-dev perl python3 make g++ cmake xz-utils)

source "$(dirname "$0")/../tools/debian.sh"

need_i386=0
dpkg --print-foreign-architectures | grep -qx i386 || need_i386=1
missing=$(mervak_missing_packages "${PACKAGES[@]}")
[ "$need_i386" -eq 0 ] && [ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "The Windows build needs Debian packages that are missing. As root, run:" >&2
    [ "$need_i386" -eq 1 ] && echo "  dpkg --add-architecture i386" >&2
    echo "  apt-get update && apt-get install -y $missing" >&2
    exit 1
fi

if [ "$need_i386" -eq 1 ]; then
    echo "Adding the i386 architecture (for 32-bit Wine)"
    dpkg --add-architecture i386
fi
echo "Installing Debian packages: $missing"
mervak_apt_get update -qq
# shellcheck disable=SC2086
mervak_apt_get install -y -qq --no-install-recommends $missing >/dev/null
