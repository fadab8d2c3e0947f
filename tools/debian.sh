# Debian packages and source packages for the project's scripts; sourced by
# ./run, windows/ and actionscript/ scripts.
# shellcheck shell=bash
#
#   mervak_missing_packages PKG...        print those not installed
#   mervak_ensure_packages PKG...         install the missing ones (as root), or say how
#   mervak_apt_get ARGS...                apt-get that waits for another installation's lock
#   mervak_debian_source PKG VERSION DIR  unpack Debian's source package PKG (VERSION, or
#                                         the archive's current one when it is gone) into
#                                         DIR once, one caller at a time; prints the
#                                         unpacked source folder
#
# MERVAK_APT_OPTIONS adds options to every install (e.g. --no-install-recommends).

mervak_missing_packages() {
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || printf '%s ' "$p"
    done
}

# Another apt or dpkg (an unattended upgrade, a second ./run) may hold the
# package manager's locks: wait for them, up to 20 minutes, instead of failing.
# DPkg::Lock::Timeout covers the dpkg lock of installs; apt-get update takes the
# lists lock, which it does not wait for, so that is retried here.
mervak_apt_get() {
    local waited=0 out status
    while :; do
        status=0
        out=$(DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200 "$@" 2>&1) || status=$?
        if [ "$status" -ne 0 ] && printf '%s' "$out" | grep -q 'Could not get lock' && [ "$waited" -lt 1200 ]; then
            [ "$waited" -eq 0 ] && echo "==> Waiting for another package installation to finish" >&2
            sleep 5
            waited=$((waited + 5))
            continue
        fi
        [ "$status" -eq 0 ] || printf '%s\n' "$out" >&2
        return "$status"
    done
}

mervak_ensure_packages() {
    local missing
    missing=$(mervak_missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Missing Debian packages. Install them as root with:" >&2
        echo "  apt-get update && apt-get install -y $missing" >&2
        return 1
    fi
    echo "==> Installing Debian packages: $missing"
    mervak_apt_get update -qq
    # shellcheck disable=SC2086
    mervak_apt_get install -y -qq ${MERVAK_APT_OPTIONS:-} $missing >/dev/null
}

# Debian's source archive: deb-src entries mirroring the machine's Debian
# entries, added once (in a file of our own) when none is configured.
mervak_ensure_deb_src() { # package to look for
    local list=/etc/apt/sources.list.d/mervak-deb-src f
    if apt-cache showsrc "$1" 2>/dev/null | grep -q '^Version:'; then
        return 0
    fi
    if [ "$(id -u)" -ne 0 ]; then
        echo "Debian's source archive is not configured; as root, add a deb-src entry" >&2
        echo "mirroring your Debian deb entry (see /etc/apt/sources.list.d/) and run apt-get update." >&2
        return 1
    fi
    echo "==> Adding deb-src entries for Debian's source packages" >&2
    # Written aside first, so the loops never read the files they write.
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] && [ "$f" != "$list.sources" ] || continue
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' "$f"
    done > "$list.sources.new"
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] && [ "$f" != "$list.list" ] || continue
        grep -E '^deb[[:space:]].*debian' "$f" | sed -E 's/^deb[[:space:]]+/deb-src /' || true
    done > "$list.list.new"
    mv "$list.sources.new" "$list.sources"
    mv "$list.list.new" "$list.list"
    [ -s "$list.sources" ] || rm -f "$list.sources"
    [ -s "$list.list" ] || rm -f "$list.list"
    mervak_apt_get update -qq
}

mervak_debian_source() { # package version dir -> prints the source folder
    local package=$1 version=$2 dir=$3
    mkdir -p "$dir"
    # Several builds may share one source folder: one fetch at a time.
    (
        flock 8
        mervak_fetch_debian_source "$package" "$version" "$dir"
    ) 8>"$dir.lock"
}

mervak_fetch_debian_source() {
    local package=$1 version=$2 dir=$3 upstream found
    upstream=${version#*:}
    upstream=${upstream%%[+-]*}
    found=$(find "$dir" -maxdepth 1 -type d -name "$package-$upstream*" | head -1)
    if [ -n "$found" ] && [ -f "$dir/.version-$version" ]; then
        printf '%s\n' "$found"
        return 0
    fi
    rm -rf "${dir:?}/$package"*
    mervak_ensure_packages dpkg-dev xz-utils >&2 || return 1
    mervak_ensure_deb_src "$package" || return 1
    echo "==> Fetching Debian's source package $package $version" >&2
    if ! (cd "$dir" && apt-get source -qq "$package=$version" >"$dir/apt-source.log" 2>&1); then
        echo "==> $package $version is no longer in the archive; taking the current one" >&2
        (cd "$dir" && apt-get source -qq "$package" >"$dir/apt-source.log" 2>&1) \
            || { cat "$dir/apt-source.log" >&2; return 1; }
    fi
    touch "$dir/.version-$version"
    find "$dir" -maxdepth 1 -type d -name "$package-*" | head -1
}
