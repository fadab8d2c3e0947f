# Shared settings of the Linux package build; sourced by the scripts beside it.
# shellcheck shell=bash

MERVAK_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
MERVAK_LINUX_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MERVAK_ROOT=$(dirname "$MERVAK_LINUX_DIR")
MERVAK_JOBS=${MERVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}
MERVAK_LINUX_ARCH=$(uname -m)

# The Qt the suite's build uses: the package gets the same Debian source version.
mervak_qt_debian_version() {
    local v
    v=$(dpkg-query -W -f='${Version}' libqt5core5a 2>/dev/null || true)
    if [ -z "$v" ]; then
        v=$(apt-cache policy libqt5core5a 2>/dev/null | awk '/Candidate:/ {print $2}')
    fi
    [ -n "$v" ] && [ "$v" != "(none)" ] || { echo "cannot tell which Qt 5 Debian ships" >&2; return 1; }
    printf '%s\n' "$v"
}
