// A host of the extension that needs no Qt: it loads libMervakANE.so by its
// full path as the AIR runtime does (through the runtime stand-in), takes it
// through a session without a keypad and checks what a user of the extension
// relies on. It runs in a root that has no Qt and no HID library but the
// package's, and in processes that hold another Qt Core before the extension.
//   linux_extension_check --extension PATH [options]
//     --piehid-from PATH     the HID library in the process is this file, and
//                            no Error line is written
//     --piehid-error TEXT    no HID library serves: the one Error line says so
//                            and contains TEXT (repeatable)
//     --qt VERSION           the banner names VERSION as the Qt it runs on
//     --no-qt-in-process     no libQt5Core.so.5 among the loaded objects
//     --preload PATH         loaded first, its symbols global to the process
//     --log-file PATH        the log file the banner must reach
// Prints each failed check; exits 0 when every check passed.
#include "LogEvents.h"
#include "standins/air/AirStandin.h"

#include <dlfcn.h>
#include <link.h>
#include <stdlib.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Options
{
    std::string extension;
    std::string piehidFrom;
    std::vector<std::string> piehidError;
    std::string qt;
    bool noQtInProcess = false;
    std::string preload;
    std::string logFile;
};

int failures = 0;

void check(bool passed, const std::string& what)
{
    if (!passed) {
        ++failures;
        std::cerr << "linux_extension_check: FAILED: " << what << "\n";
    }
}

bool parse(int argc, char** argv, Options* options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-qt-in-process") {
            options->noQtInProcess = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::cerr << "linux_extension_check: " << arg << " needs a value or is unknown\n";
            return false;
        }
        const std::string value = argv[++i];
        if (arg == "--extension")
            options->extension = value;
        else if (arg == "--piehid-from")
            options->piehidFrom = value;
        else if (arg == "--piehid-error")
            options->piehidError.push_back(value);
        else if (arg == "--qt")
            options->qt = value;
        else if (arg == "--preload")
            options->preload = value;
        else if (arg == "--log-file")
            options->logFile = value;
        else {
            std::cerr << "linux_extension_check: unknown option " << arg << "\n";
            return false;
        }
    }
    if (options->extension.empty() || options->piehidFrom.empty() == options->piehidError.empty()) {
        std::cerr << "linux_extension_check: --extension and one of --piehid-from and "
                     "--piehid-error are needed\n";
        return false;
    }
    return true;
}

bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// The log lines the extension sent to the application.
std::vector<std::string> logLines()
{
    return LogEvents::lines(AirStandin::events());
}

std::vector<std::string> linesWith(const std::string& part)
{
    std::vector<std::string> found;
    for (const std::string& line : logLines())
        if (contains(line, part))
            found.push_back(line);
    return found;
}

std::vector<std::string> loadedObjects()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name);
            return 0;
        },
        &names);
    return names;
}

std::string realPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path.c_str(), nullptr), &free);
    return resolved ? std::string(resolved.get()) : path;
}

// The files of every HID library the process holds (by their real paths).
std::vector<std::string> heldHidLibraries()
{
    static const std::string stem = "libpiehid.so";
    std::vector<std::string> held;
    for (const std::string& name : loadedObjects()) {
        const std::string::size_type slash = name.rfind('/');
        const std::string::size_type start = slash == std::string::npos ? 0 : slash + 1;
        if (name.compare(start, stem.size(), stem) == 0)
            held.push_back(realPath(name));
    }
    return held;
}

void checkHidLibrary(const Options& options)
{
    const std::vector<std::string> held = heldHidLibraries();
    std::string heldText;
    for (const std::string& path : held)
        heldText += " " + path;
    const std::vector<std::string> errors = linesWith("ERROR ");
    if (!options.piehidFrom.empty()) {
        check(held == std::vector<std::string>{realPath(options.piehidFrom)},
              "the one HID library in the process should be " + options.piehidFrom +
                  ", but it holds:" + (held.empty() ? std::string(" none") : heldText));
        for (const std::string& line : errors)
            check(false, "no Error line, but: " + line);
        return;
    }
    check(held.empty(), "no HID library in the process, but:" + heldText);
    check(errors.size() == 1, "one Error line, not " + std::to_string(errors.size()));
    for (const std::string& line : errors) {
        check(contains(line, "PIEHID library could not be loaded"), "the Error line: " + line);
        for (const std::string& part : options.piehidError)
            check(contains(line, part), "the Error line contains \"" + part + "\": " + line);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, &options))
        return 2;

    void* preloaded = nullptr;
    if (!options.preload.empty()) {
        preloaded = dlopen(options.preload.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!preloaded) {
            std::cerr << "linux_extension_check: cannot preload " << options.preload << ": "
                      << dlerror() << "\n";
            return 2;
        }
    }

    AirStandin::reset();
    AirStandin::ExtensionLoader loader;
    if (!loader.load(options.extension)) {
        std::cerr << "linux_extension_check: FAILED: cannot load " << options.extension << ": "
                  << loader.errorText() << "\n";
        return 1;
    }
    loader.initializeContext();
    check(loader.reportedFunctionCount() == 9, "the context reports nine functions");

    if (options.noQtInProcess)
        for (const std::string& name : loadedObjects())
            check(!contains(name, "libQt5Core"), "no Qt Core in the process, but " + name);
    // A Qt Core loaded first keeps to itself: the extension made no
    // application object in it.
    if (preloaded)
        if (void** self = static_cast<void**>(dlsym(preloaded, "_ZN16QCoreApplication4selfE")))
            check(*self == nullptr, "the preloaded Qt Core has no application object");

    const std::string banner = "Starting Quorvel Mervak Air Native Extension...";
    check(linesWith(banner).size() == 1, "the banner line");
    if (!options.qt.empty())
        check(linesWith(" running on Qt " + options.qt + " ").size() == 1,
              "the banner names Qt " + options.qt + " as the Qt it runs on");
    if (!options.logFile.empty()) {
        std::ifstream file(options.logFile);
        const std::string contents((std::istreambuf_iterator<char>(file)),
                                   std::istreambuf_iterator<char>());
        check(contains(contents, banner), "the banner reaches the log file " + options.logFile);
    }

    bool supported = false;
    check(AirStandin::boolOf(loader.call("isSupported"), &supported) && supported,
          "isSupported answers true");

    const std::size_t from = AirStandin::eventCount();
    loader.call("startService");
    check(AirStandin::waitForEvent("StatusEvent", "Status=XK_ERROR", 5000, from) >= 0,
          "startService without a keypad reports XK_ERROR");
    checkHidLibrary(options);
    loader.call("stopService");

    loader.finalizeContext();
    check(linesWith("Stopping main thread...").size() == 1, "the context finalizer stops");
    loader.finalizeExtension();
    loader.unload();

    if (failures == 0)
        std::cout << "linux_extension_check: every check passed\n";
    return failures == 0 ? 0 : 1;
}
