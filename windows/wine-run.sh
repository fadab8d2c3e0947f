#!/usr/bin/env bash
# Runs a Windows program under Wine: headless, quiet (WINEDEBUG=-all unless set),
# in a prefix of our own in the cache folder. CTest uses it as the emulator of
# the cross build. Qt is linked into every program and into MervakANE.dll, so
# nothing of ours is put on the DLL search path: a program finds the DLLs
# beside it and Windows' own, as it would on Windows.
#   windows/wine-run.sh program.exe [arguments...]
set -euo pipefail
source "$(dirname "$0")/env.sh"

unset DISPLAY WAYLAND_DISPLAY
# Headless Wine gives a program no console window, and Qt then sends test
# output and messages to the debugger instead of the standard streams. Wine
# keeps the host's QT_* variables from Windows programs; a WINE prefix passes one.
export WINEQT_FORCE_STDERR_LOGGING=${QT_FORCE_STDERR_LOGGING:-1}
unset WINEPATH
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
