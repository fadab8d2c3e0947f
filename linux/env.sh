# Shared settings of the Linux package build; sourced by the scripts beside it.
# shellcheck shell=bash

MERVAK_CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
MERVAK_LINUX_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
MERVAK_ROOT=$(dirname "$MERVAK_LINUX_DIR")
MERVAK_JOBS=${MERVAK_JOBS:-$(nproc 2>/dev/null || echo 2)}
MERVAK_LINUX_ARCH=$(uname -m)

