#!/usr/bin/env bash
# Compiles an ActionScript test program to JavaScript for Node (Royale's
# asnodec) and runs it. The program passes when it exits with 0 and its last
# line reads "N passed, 0 failed" with N at least 1.
#   behaviour/run-on-node.sh ROYALE OUTPUT_DIR MAIN.as SOURCE_FOLDER|-COMPILER_OPTION... -- ARGUMENTS...
set -euo pipefail
royale=$1 out=$2 main=$3; shift 3
sources=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    case "$1" in
        -*) sources+=("$1") ;;
        *) sources+=(-source-path+="$1") ;;
    esac
    shift
done
[ $# -gt 0 ] && shift
rm -rf "$out"
mkdir -p "$out"
"$royale/royale-js/royale-asjs/js/bin/asnodec" "${sources[@]}" -warnings=true -output="$out" "$main" \
    >"$out/compile.log" 2>&1 || { grep -v LoggerErrorManager "$out/compile.log" | grep -v "^WARNING: externs" >&2; exit 1; }
status=0
node "$out/bin/js-release/index.js" "$@" | tee "$out/output.txt" || status=$?
[ "$status" -eq 0 ] || exit "$status"
tail -n1 "$out/output.txt" | grep -Eq '^[1-9][0-9]* passed, 0 failed$' \
    || { echo "run-on-node: the program did not report its cases as passed" >&2; exit 1; }
