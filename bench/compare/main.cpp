// bench_compare: our logger and spdlog side by side, round by round; see
// bench/README.md.
//   bench_compare [--rounds=N] [--round_ms=M]
// Google Benchmark's own options, which ./run bench passes to every program,
// are ignored.
#include "bench/common/MachineLoad.h"
#include "bench/compare/Contenders.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Exits with 2 on a bad option and otherwise with 0, even when targets were missed; misses show in
// the printed text alone.
int main(int argc, char** argv)
{
    RoundSettings settings;
    // Options are taken in order, so a repeated one keeps its last value.
    for (int i = 1; i < argc; ++i) {
        // The compared length is also the offset of the number: in --rounds=12, argv[i] + 9 points
        // at 12.
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            settings.rounds = std::atoi(argv[i] + 9);
        } else if (std::strncmp(argv[i], "--round_ms=", 11) == 0) {
            settings.milliseconds = std::atoi(argv[i] + 11);
        } else if (std::strncmp(argv[i], "--benchmark_", 12) != 0) {
            std::fprintf(stderr, "unknown option: %s (expected --rounds=N or --round_ms=M)\n",
                         argv[i]);
            return 2;
        }
    }
    // atoi gives 0 for text that is not a number, so --rounds=abc is refused here along with zero
    // and negative values.
    if (settings.rounds < 1 || settings.milliseconds < 1) {
        std::fprintf(stderr, "--rounds and --round_ms must be at least 1\n");
        return 2;
    }

    std::printf("bench_compare: %d rounds; in each, every contender runs %d ms, in an order that "
                "rotates from round to round\n",
                settings.rounds, settings.milliseconds);
    MachineLoad::printLoad("bench_compare", "at the start");
    const int missed = runInterleaved(loggingComparisons(), settings);
    std::printf("\n");
    MachineLoad::printLoad("bench_compare", "at the end");
    if (missed > 0)
        std::printf("bench_compare: %d target%s MISSED at the median (see above)\n", missed,
                    missed == 1 ? "" : "s");
    else
        std::printf("bench_compare: every target met at the median\n");
    return 0;
}
