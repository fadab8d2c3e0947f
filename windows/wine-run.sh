#!/usr/bin/env bash
# Runs a Windows program under Wine: headless, quiet (WINEDEBUG=-all unless set),
# in a prefix of our own in the cache folder, with the Qt DLLs on the search
# path. CTest uses it as the emulator of the cross build.
#   windows/wine-run.sh program.exe [arguments...]
# MERVAK_QT_PREFIX names the Qt build (default: the one build-qt.sh makes);
# MERVAK_WINEPATH adds folders (colon-separated) to the DLL search path;
# MERVAK_WINE_ISOLATED=1 leaves Qt off it, so a program finds only the DLLs
# beside it (and Windows' own).
set -euo pipefail
source "$(dirname "$0")/env.sh"

unset DISPLAY WAYLAND_DISPLAY
# Headless Wine gives a program no console window, and Qt then sends test
# output and messages to the debugger instead of the standard streams. Wine
# keeps the host's QT_* variables from Windows programs; a WINE prefix passes one.
export WINEQT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
windows_path() { printf 'Z:%s' "$1" | tr '/' '\\'; }

search=
if [ "${MERVAK_WINE_ISOLATED:-0}" != 1 ]; then
    QT_PREFIX=${MERVAK_QT_PREFIX:-$("$MERVAK_WINDOWS_DIR/build-qt.sh" --prefix)}
    search=$(windows_path "$QT_PREFIX/bin")
fi
IFS=: read -r -a extra <<<"${MERVAK_WINEPATH:-}"
for dir in "${extra[@]}"; do
    [ -n "$dir" ] && search="$(windows_path "$dir")${search:+;$search}"
done
if [ "${MERVAK_WINE_ISOLATED:-0}" = 1 ]; then
    export WINEPATH="$search"
else
    export WINEPATH="$search${WINEPATH:+;$WINEPATH}"
fi

# Create the prefix once; tests run in parallel, so one of them does it while
# the others wait for it to be complete.
ready=$WINEPREFIX/.mervak-ready
if [ ! -f "$ready" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$ready" ]; then
            wineboot --init >/dev/null 2>&1 || true
            wineserver -w
            touch "$ready"
        fi
    ) 9>"$WINEPREFIX.lock"
fi

exec wine "$@"
