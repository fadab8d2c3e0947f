#!/usr/bin/env bash
# Runs a program on the extension in a folder of its own, as an installed AIR
# application keeps it:
#   <top>/app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Linux-x86-64/
# with nothing of ours on the library search path.
#   run-extension.sh --program EXE [--package DIR] [--file PATH[=NAME]]...
#                    [--cut NAME=BYTES]... [--set-byte NAME@OFFSET=VALUE]...
#                    [--through-link] [--library-path DIR] [--root | --unusual-path]
#                    -- PROGRAM_ARGUMENTS...
#   --package       copies every file of DIR into the extension's folder
#   --file          copies one file there (as NAME)
#   --cut           cuts the copy NAME down to its first BYTES bytes
#   --set-byte      sets the byte at OFFSET of the copy NAME to VALUE (0-255)
#   --through-link  the program loads the extension through a symbolic link
#                   to it, alone in a folder of its own (@EXTENSION_DIR@ still
#                   stands for the folder the extension's files are in)
#   --library-path  the folder LD_LIBRARY_PATH names for the system's search
#   --root          runs the program in a root of its own (chroot; in a user
#                   namespace when not run as root) that holds only the C
#                   library, libudev, the program and the extension's folder
#   --unusual-path  the application's folder name has spaces, non-ASCII letters
#                   and a byte that is not UTF-8, in a UTF-8 locale
# The program gets --extension <folder>/libMervakANE.so first; in its
# arguments @EXTENSION_DIR@ stands for the extension's folder and @DATA_HOME@
# for the data folder of the run (XDG_DATA_HOME), as the program sees them.
set -euo pipefail

program= package= library_path= root=0 unusual=0 through_link=0 files=() cuts=() bytes=()
while [ $# -gt 0 ]; do
    case "$1" in
        --program) program=$2; shift 2 ;;
        --package) package=$2; shift 2 ;;
        --file) files+=("$2"); shift 2 ;;
        --cut) cuts+=("$2"); shift 2 ;;
        --set-byte) bytes+=("$2"); shift 2 ;;
        --through-link) through_link=1; shift ;;
        --library-path) library_path=$2; shift 2 ;;
        --root) root=1; shift ;;
        --unusual-path) unusual=1; shift ;;
        --) shift; break ;;
        *) echo "run-extension.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done
[ -x "$program" ] || { echo "run-extension.sh: --program must name a program" >&2; exit 2; }

top=$(mktemp -d "${TMPDIR:-/tmp}/mervak-linux-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$top"' EXIT
inside=/app/META-INF/AIR/extensions/com.quorvel.MervakANE/META-INF/ANE/Linux-x86-64
if [ "$root" -eq 1 ]; then
    base=$top/root
elif [ "$unusual" -eq 1 ]; then
    base="$top/Program Files/Quorvel Mervák Ключ "$'\xe9'
else
    base=$top
fi
extension=$base$inside
mkdir -p "$extension" "$base/home/user/.local/share" "$base/tmp"
if [ -n "$package" ]; then
    cp "$package"/* "$extension"/
fi
for file in "${files[@]}"; do
    case "$file" in
        *=*) cp "${file%%=*}" "$extension/${file#*=}" ;;
        *) cp "$file" "$extension"/ ;;
    esac
done
for cut in "${cuts[@]}"; do
    truncate --size="${cut#*=}" "$extension/${cut%%=*}"
done
for byte in "${bytes[@]}"; do
    name=${byte%%@*} place=${byte#*@}
    printf "\\$(printf '%03o' "${place#*=}")" |
        dd of="$extension/$name" bs=1 seek="${place%%=*}" conv=notrunc status=none
done

if [ "$root" -eq 1 ]; then
    # The C library and libudev, as the machine has them, from where its
    # loader takes them; nothing else, whatever the libraries ask for.
    keep='^(ld-linux-x86-64\.so\.2|libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|librt\.so\.1|libudev\.so\.1)$'
    for object in "$program" "$extension"/*.so* /lib/x86_64-linux-gnu/libudev.so.1; do
        ldd "$object" 2>/dev/null | sed -n -E 's/^\s*(\S+ => )?(\/\S+) \(0x[0-9a-f]+\)$/\2/p'
    done | sort -u | while read -r library; do
        basename "$library" | grep -qE "$keep" || continue
        mkdir -p "$base$(dirname "$library")"
        cp -L "$library" "$base$library"
    done
    mkdir -p "$base/usr/bin"
    cp "$program" "$base/usr/bin/"
    run=(/usr/bin/"$(basename "$program")")
    seen_extension=$inside
    seen_home=/home/user
else
    run=("$program")
    seen_extension=$extension
    seen_home=$base/home/user
fi

if [ "$through_link" -eq 1 ]; then
    [ "$root" -eq 0 ] || { echo "run-extension.sh: --through-link and --root exclude each other" >&2; exit 2; }
    mkdir -p "$top/linked"
    ln -s "$extension/libMervakANE.so" "$top/linked/libMervakANE.so"
    arguments=(--extension "$top/linked/libMervakANE.so")
else
    arguments=(--extension "$seen_extension/libMervakANE.so")
fi
for argument in "$@"; do
    argument=${argument//@EXTENSION_DIR@/$seen_extension}
    argument=${argument//@DATA_HOME@/$seen_home/.local/share}
    arguments+=("$argument")
done

if [ "$root" -eq 1 ]; then
    # Only what the root holds: a clean environment, the C locale.
    environment=(env -i HOME=/home/user XDG_DATA_HOME=/home/user/.local/share PATH=/usr/bin)
    if [ "$(id -u)" -eq 0 ]; then
        enter=("$(command -v chroot)" "$base")
    else
        enter=("$(command -v unshare)" --map-root-user --root="$base")
    fi
    # Not exec: the folder is removed when the program has ended.
    status=0
    "${environment[@]}" "${enter[@]}" "${run[@]}" "${arguments[@]}" || status=$?
    exit "$status"
fi
if [ -n "$library_path" ]; then
    export LD_LIBRARY_PATH=$library_path
else
    unset LD_LIBRARY_PATH
fi
export HOME=$seen_home XDG_DATA_HOME=$seen_home/.local/share
[ "$unusual" -eq 0 ] || export LC_ALL=C.UTF-8
status=0
"${run[@]}" "${arguments[@]}" || status=$?
exit "$status"
