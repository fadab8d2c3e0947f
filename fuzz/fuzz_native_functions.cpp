// The nine native functions of the loaded extension, called through the AIR
// runtime stand-in with any number of arguments of any kind and value, from the
// stored context or another one, while the runtime refuses conversions, object
// creation or events, and while contexts are finalized and initialized again.
// Each input starts with a context just initialized and ends with both
// finalizers, so that no worker thread of the extension outlives it: one
// still running when the process exits races the destruction of the Qt core
// library's own globals (its meta-type table among them) and crashes.
// Checked on every call: only "isSupported" and "getVersion" answer, and only
// for the stored context with a runtime that creates objects; they answer true
// and "1.0.1b". Every other call answers with the null object.
#include "FuzzInput.h"

#include "bridge/NativeFunctionNames.h"
#include "standins/air/AirStandin.h"
#include "standins/piehid/VirtualPieHid.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int MaxOperations = 64;
constexpr unsigned MaxArguments = 7;

AirStandin::ExtensionLoader* loader = nullptr;
QByteArray dataHome;

[[noreturn]] void fail(const char* what, const std::string& name)
{
    std::fprintf(stderr, "native function check failed: %s (%s)\n", what, name.c_str());
    std::abort();
}

// Runs after Qt's globals may be gone: nothing of Qt's is used here.
void removeDataHomeAtExit()
{
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(dataHome.constData()), ignored);
}

FREObject argumentFrom(FuzzInput& in)
{
    switch (in.pick(6)) {
    case 0:
        return AirStandin::newUint32(in.u32());
    case 1:
        return AirStandin::newBool(in.byte() & 1);
    case 2: {
        size_t length = 0;
        const uint8_t* bytes = in.bytes(in.pick(16), &length);
        return AirStandin::newText(std::string(reinterpret_cast<const char*>(bytes), length));
    }
    case 3:
        return AirStandin::newForeign();
    case 4:
        return nullptr;
    default: // an address that is no object of the runtime's
        return reinterpret_cast<FREObject>(uintptr_t(0x1000) + in.byte());
    }
}

struct Faults
{
    bool creation = false;
};

void callOne(FuzzInput& in, const Faults& faults)
{
    // One pick past the table's names calls a function the table lacks.
    const unsigned which = in.pick(static_cast<unsigned>(nativeFunctionNames.size()) + 1);
    const std::string name =
        which < nativeFunctionNames.size() ? nativeFunctionNames[which] : "noSuchFunction";
    const bool storedContext = in.pick(8) != 0;
    const unsigned count = in.pick(MaxArguments + 1);
    std::vector<FREObject> args;
    for (unsigned i = 0; i < count; ++i)
        args.push_back(argumentFrom(in));

    const FREObject result = storedContext
                                 ? loader->call(name, args)
                                 : loader->callWithContext(loader->foreignContext(), name, args);

    const bool answers = storedContext && !faults.creation;
    if (name == "isSupported" && answers) {
        bool value = false;
        if (!AirStandin::boolOf(result, &value) || !value)
            fail("not true", name);
    } else if (name == "getVersion" && answers) {
        std::string text;
        uint32_t length = 0;
        if (!AirStandin::textOf(result, &text) || text != "1.0.1b" ||
            !AirStandin::utf8LengthOf(result, &length) || length != 7)
            fail("not the version", name);
    } else if (result != nullptr) {
        fail("answered with an object", name);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The extension keeps its log below the per-user data folder: a fresh one.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/fuzz_native_functions-XXXXXX"));
    if (!folder.isValid())
        fail("no temporary folder", folder.errorString().toStdString());
    folder.setAutoRemove(false); // removed by removeDataHomeAtExit
    dataHome = QFile::encodeName(folder.path());
    qputenv("XDG_DATA_HOME", dataHome);

    vpieReset();                              // no keypad: the service looks for one and finds none
    loader = new AirStandin::ExtensionLoader; // lives until the process ends
    if (!loader->load(MERVAK_EXTENSION_PATH))
        fail("extension not loaded", loader->errorText());
    std::atexit(removeDataHomeAtExit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    Faults faults;
    AirStandin::setEventRecording(false);
    loader->initializeContext();
    for (int op = 0; op < MaxOperations && !in.atEnd(); ++op) {
        switch (in.pick(16)) {
        case 10:
            AirStandin::failConversion(in.pick(2) ? FRE_TYPE_MISMATCH : FRE_OK);
            break;
        case 11:
            faults.creation = in.pick(2) != 0;
            AirStandin::failObjectCreation(faults.creation ? FRE_INSUFFICIENT_MEMORY : FRE_OK);
            break;
        case 12:
            AirStandin::failDispatch(in.pick(2) ? FRE_ILLEGAL_STATE : FRE_OK);
            break;
        case 13: // a context the extension does not hold: nothing happens
            loader->finalizeContext(loader->foreignContext());
            break;
        case 14: // the application closes the context and opens a new one
            loader->finalizeContext();
            loader->initializeContext();
            break;
        case 15: // the runtime finalizes the extension, then starts it again
            loader->finalizeExtension();
            loader->initializeContext();
            break;
        default:
            callOne(in, faults);
            break;
        }
    }
    // Finalized as the runtime does when the application closes, under the
    // faults still switched on.
    loader->finalizeContext();
    loader->finalizeExtension();
    AirStandin::reset(); // faults and value objects
    return 0;
}
