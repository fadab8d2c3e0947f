// A host without Qt that keeps a C locale of its own, in an environment that
// names another: the extension makes the Qt application object, and the host's
// locale is the same, every category of it, once the context is initialised.
// Qt's own 8-bit names still follow the environment's UTF-8 locale: the log
// file lands in a data folder whose name is not ASCII.
//   bridge_host_locale_check --extension PATH --folder DIR
// DIR is made if missing; the data folder goes below it.
// Prints each failed check; exits 0 when every check passed, 77 when this C
// library has no C.UTF-8 locale.
#include "standins/air/AirStandin.h"

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include <sys/stat.h>

namespace {

int failures = 0;

void check(bool passed, const std::string& what)
{
    if (!passed) {
        ++failures;
        std::cerr << "bridge_host_locale_check: FAILED: " << what << "\n";
    }
}

std::string currentLocale()
{
    const char* name = std::setlocale(LC_ALL, nullptr);
    return name ? name : "(none)";
}

std::string fileContents(const std::string& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    std::string extension;
    std::string folder;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--extension")
            extension = argv[i + 1];
        else if (arg == "--folder")
            folder = argv[i + 1];
    }
    if (extension.empty() || folder.empty()) {
        std::cerr << "bridge_host_locale_check: --extension PATH --folder DIR are needed\n";
        return 2;
    }

    // The environment names a UTF-8 locale; the host keeps "C" but for the
    // times, so that a locale put back only in part shows.
    setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C");
    if (!std::setlocale(LC_TIME, "C.UTF-8")) {
        std::cout << "bridge_host_locale_check: no C.UTF-8 locale here, nothing checked\n";
        return 77;
    }
    const std::string hostLocale = currentLocale();

    // "Dätä €" in UTF-8.
    const std::string dataHome = folder + "/D\xC3\xA4t\xC3\xA4 \xE2\x82\xAC";
    mkdir(folder.c_str(), 0700);
    mkdir(dataHome.c_str(), 0700);
    setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const std::string logFile = dataHome + "/Quorvel/MervakANE/MervakANE_Log.txt";
    std::remove(logFile.c_str());

    AirStandin::reset();
    AirStandin::ExtensionLoader loader;
    if (!loader.load(extension)) {
        std::cerr << "bridge_host_locale_check: FAILED: cannot load " << extension << ": "
                  << loader.errorText() << "\n";
        return 1;
    }
    loader.initializeContext();
    check(currentLocale() == hostLocale,
          "the host's locale is kept: \"" + hostLocale + "\", not \"" + currentLocale() + "\"");

    const std::string banner = "Starting Quorvel Mervak Air Native Extension...";
    check(fileContents(logFile).find(banner) != std::string::npos,
          "the banner reaches the log file " + logFile);

    // A second start finds the application object; the locale stays the host's.
    loader.finalizeContext();
    loader.initializeContext();
    check(currentLocale() == hostLocale, "the host's locale is kept at a second start");
    loader.finalizeContext();
    loader.finalizeExtension();
    loader.unload();

    if (failures == 0)
        std::cout << "bridge_host_locale_check: every check passed\n";
    return failures == 0 ? 0 : 1;
}
