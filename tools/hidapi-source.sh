#!/usr/bin/env bash
# Prints the folder of Debian's hidapi source, the version the machine's
# libhidapi-dev comes from, fetched once into ~/.cache/mervak. The HID
# libraries that carry hidapi inside them (Linux package, Windows PIEHID.DLL)
# are built from it.
set -euo pipefail
source "$(dirname "$0")/debian.sh"
CACHE=${XDG_CACHE_HOME:-$HOME/.cache}/mervak
version=$(dpkg-query -W -f='${source:Version}' libhidapi-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libhidapi-dev 2>/dev/null | awk '/Candidate:/ {print $2}')
[ -n "$version" ] && [ "$version" != "(none)" ] || { echo "cannot tell which hidapi Debian ships" >&2; exit 1; }
mervak_debian_source hidapi "$version" "$CACHE/src-hidapi-$version"
