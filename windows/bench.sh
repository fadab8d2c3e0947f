#!/usr/bin/env bash
# What the Qt build costs the key-press road and the log line on Windows:
# builds bench_keypress and bench_logging (bench/) for Windows against two
# static Qt builds, the one windows/build-qt.sh makes now (the one the package
# links) and another one given by its prefix (for instance a Qt built with
# other configure options), and runs the two builds' programs alternately under
# Wine, round by round, the order switching each round, so that both see the
# same machine. Prints, for each measure, its median over the rounds for
# both builds and the ratio this Qt / the other Qt (above 1: slower now).
#   windows/bench.sh --against QT_PREFIX [--arch x86|x86-64] [--rounds N]
# Google Benchmark is cross-built once from Debian's source into the cache.
set -euo pipefail
source "$(dirname "$0")/env.sh"

against= rounds=5
while [ $# -gt 0 ]; do
    case "$1" in
        --against) against=$2; shift 2 ;;
        --arch) mervak_use_arch "${2:-}" || exit 2; shift 2 ;;
        --rounds) rounds=$2; shift 2 ;;
        *) echo "unknown option: $1 (expected --against QT_PREFIX, --arch, --rounds)" >&2; exit 2 ;;
    esac
done
[ -d "$against/lib/cmake/Qt5Core" ] || { echo "--against: a static Qt prefix for $MERVAK_TRIPLE" >&2; exit 2; }

# A Wine prefix of its own, which no test run ends midway (wineserver -k).
export MERVAK_WINEPREFIX=$WINEPREFIX-bench MERVAK_WINEPREFIX64=$WINEPREFIX-bench
"$MERVAK_WINDOWS_DIR/install-deps.sh"
source "$MERVAK_ROOT/tools/debian.sh"
current=$("$MERVAK_WINDOWS_DIR/build-qt.sh" --arch "$MERVAK_ARCH")
if [ "$MERVAK_ARCH" = x86 ]; then
    toolchain=$MERVAK_ROOT/cmake/toolchain-mingw32.cmake
else
    toolchain=$MERVAK_ROOT/cmake/toolchain-mingw64.cmake
fi

# Google Benchmark for Windows, the version Debian ships for Linux.
version=$(dpkg-query -W -f='${source:Version}' libbenchmark-dev 2>/dev/null || true)
[ -n "$version" ] || version=$(apt-cache policy libbenchmark-dev | awk '/Candidate:/ {print $2}')
benchmark=$MERVAK_CACHE/benchmark-$version-$MERVAK_TRIPLE
if [ ! -f "$benchmark/.mervak-complete" ]; then
    source_dir=$(mervak_debian_source benchmark "$version" "$MERVAK_CACHE/src-benchmark-$version")
    echo "==> Building Google Benchmark $version for $MERVAK_TRIPLE"
    rm -rf "$benchmark" "$benchmark-build"
    # Debian's source names no version of its own: the package's.
    cmake -S "$source_dir" -B "$benchmark-build" -DGIT_VERSION="${version%%-*}" \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER="$MERVAK_TRIPLE-gcc-posix" -DCMAKE_CXX_COMPILER="$MERVAK_TRIPLE-g++-posix" \
        -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBUILD_SHARED_LIBS=OFF \
        -DCMAKE_INSTALL_PREFIX="$benchmark" >/dev/null
    cmake --build "$benchmark-build" -j"$MERVAK_JOBS" >/dev/null
    cmake --install "$benchmark-build" >/dev/null
    rm -rf "$benchmark-build"
    touch "$benchmark/.mervak-complete"
fi

build_with() { # qt-prefix build-dir
    echo "==> Building the benchmarks against $1 in ${2#"$MERVAK_ROOT"/}"
    MERVAK_QT_PREFIX=$1 cmake -S "$MERVAK_ROOT" -B "$2" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DMERVAK_QT_PREFIX="$1" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMERVAK_BUILD_TESTS=OFF \
        -DMERVAK_BUILD_BENCH=ON -Dbenchmark_DIR="$benchmark/lib/cmake/benchmark" >/dev/null
    cmake --build "$2" -j"$MERVAK_JOBS" --target bench_keypress bench_logging >/dev/null
}
now_dir=$MERVAK_ROOT/build-windows-bench-$MERVAK_ARCH
other_dir=$MERVAK_ROOT/build-windows-bench-$MERVAK_ARCH-against
build_with "$current" "$now_dir"
build_with "$against" "$other_dir"

results=$(mktemp -d "${TMPDIR:-/tmp}/mervak-bench-XXXXXX") || { echo "$0: no temporary folder" >&2; exit 1; }
trap 'rm -rf "$results"' EXIT
run() { # build-dir label round
    local program
    for program in bench_keypress bench_logging; do
        (cd "$1/bin" && "$MERVAK_WINDOWS_DIR/wine-run.sh" --arch "$MERVAK_ARCH" "./$program.exe" \
            --benchmark_out="Z:${results//\//\\}\\$2-$3-$program.json" \
            --benchmark_out_format=json >/dev/null 2>&1) \
            || { echo "$program ($2) failed" >&2; exit 1; }
    done
}
echo "==> $rounds rounds under Wine ($MERVAK_ARCH), load $(cut -d' ' -f1-3 /proc/loadavg)"
for round in $(seq 1 "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        run "$now_dir" now "$round"; run "$other_dir" against "$round"
    else
        run "$other_dir" against "$round"; run "$now_dir" now "$round"
    fi
done
WINEPREFIX=$MERVAK_WINEPREFIX wineserver -k 2>/dev/null || true
echo "==> Load after the runs $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$results" "$current" "$against" <<'EOF'
import glob, json, os, statistics, sys
folder, current, against = sys.argv[1:4]
values = {}  # (measure) -> {label: [per round]}
for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
    label = os.path.basename(path).split("-")[0]
    try:
        benchmarks = json.load(open(path))["benchmarks"]
    except ValueError:
        print("left out (cut short):", os.path.basename(path))
        continue
    for b in benchmarks:
        if b.get("error_occurred"):
            continue
        measures = {"time_" + b["time_unit"]: b["real_time"]}
        for key in ("median_us", "p99_us", "floor_median_us", "key_events_per_s"):
            if key in b:
                measures[key] = b[key]
        for key, value in measures.items():
            values.setdefault((b["name"], key), {}).setdefault(label, []).append(value)
print("this Qt:  ", current)
print("other Qt: ", against)
print("%-58s %12s %12s %7s" % ("measure", "this Qt", "other Qt", "ratio"))
for (name, key), by in sorted(values.items()):
    if "now" not in by or "against" not in by:
        continue
    now, other = statistics.median(by["now"]), statistics.median(by["against"])
    print("%-58s %12.3f %12.3f %7.3f" % (name + " " + key, now, other, now / other if other else float("nan")))
EOF
