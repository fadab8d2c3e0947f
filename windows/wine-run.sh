#!/usr/bin/env bash
# Runs a Windows program under Wine: headless, quiet (WINEDEBUG=-all unless set),
# in a prefix of our own in the cache folder. CTest uses it as the emulator of
# the cross build. Qt is linked into every program and into MervakANE.dll, so
# nothing of ours is put on the DLL search path: a program finds the DLLs
# beside it and Windows' own, as it would on Windows.
#   windows/wine-run.sh [--arch x86|x86-64] program.exe [arguments...]
# Each architecture has a Wine prefix of its own (env.sh); 32-bit unless said
# otherwise. MERVAK_WINEPATH puts folders (Windows paths, ;-separated) before
# the program's PATH, for a test of the DLL search.
set -euo pipefail
source "$(dirname "$0")/env.sh"
if [ "${1:-}" = "--arch" ]; then
    mervak_use_arch "${2:-}" || exit 2
    shift 2
fi

unset DISPLAY WAYLAND_DISPLAY
# Headless Wine gives a program no console window, and Qt then sends test
# output and messages to the debugger instead of the standard streams. Wine
# keeps the host's QT_* variables from Windows programs; a WINE prefix passes one.
export WINEQT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
if [ -n "${MERVAK_WINEPATH:-}" ]; then
    export WINEPATH=$MERVAK_WINEPATH
else
    unset WINEPATH
fi
# Wine turns the Unix paths and arguments it is given into Windows' UTF-16
# through the locale's character set: without a UTF-8 locale (LANG unset, or
# a locale the machine does not have) a path with non-ASCII letters cannot be
# opened at all. C.UTF-8 is on every Debian, whatever else is installed.
export LC_ALL=C.UTF-8
unset LANGUAGE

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
