// How long the extension takes to start, as the runtime starts it: loading
// the DLL (with `initializer`), then the context initializer (application
// object, log set-up, banner, worker thread). Not a test: run it by hand in
// the folder that holds "Adobe AIR.dll", once per measurement, as every run
// starts cold:
//   windows/wine-run.sh windows_extension_start_time.exe <path of MervakANE.dll>
// Prints "load <ms> context <ms>".
#include "standins/air/AirStandin.h"

#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: windows_extension_start_time <MervakANE.dll>\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    AirStandin::ExtensionLoader loader;
    const Clock::time_point start = Clock::now();
    if (!loader.load(argv[1])) {
        std::fprintf(stderr, "%s\n", loader.errorText().c_str());
        return 1;
    }
    const Clock::time_point loaded = Clock::now();
    if (!loader.initializeContext())
        return 1;
    const Clock::time_point initialized = Clock::now();
    std::printf("load %.1f context %.1f\n", milliseconds(loaded - start),
                milliseconds(initialized - loaded));
    loader.finalizeContext();
    loader.finalizeExtension();
    return 0;
}
