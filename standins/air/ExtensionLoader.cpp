// Loads an extension library and drives it as the AIR runtime does.
#include "standins/air/AirStandin.h"
#include "standins/air/SharedLibrary_p.h"

#include <cstring>

namespace AirStandin {

namespace {

// Owns its name, but function still points into the extension, so an entry must not be used once
// the library is closed.
struct NamedFunction
{
    std::string name;
    void* functionData;
    FREFunction function;
};

// Copies the bits of a symbol address into a function pointer, since C++ does not guarantee a cast
// between the two kinds. A null address gives a null function, which load() tests for.
template <typename Function> Function functionFrom(void* address)
{
    Function function = nullptr;
    static_assert(sizeof(function) == sizeof(address), "function and data pointers differ");
    std::memcpy(&function, &address, sizeof(function));
    return function;
}

} // namespace

struct ExtensionLoader::Private
{
    SharedLibrary library;
    FREInitializer initializer = nullptr;
    FREFinalizer finalizer = nullptr;
    void* extensionData = nullptr;
    // forget() leaves the seed alone, so a value set once serves later loads too.
    void* extensionDataSeed = nullptr;
    FREContextInitializer contextInitializer = nullptr;
    FREContextFinalizer contextFinalizer = nullptr;
    std::vector<NamedFunction> functions;
    uint32_t reportedCount = 0;
    std::string error;
    // The addresses of these two bytes are the context handles.
    char contextToken = 0;
    char foreignToken = 0;

    // Searches in table order, so the first of two entries with the same name wins. The pointer
    // holds only until functions changes.
    const NamedFunction* find(const std::string& name) const
    {
        for (const NamedFunction& entry : functions)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }

    // Drops what came from the library but keeps the error, because load() calls this after it has
    // set the message.
    void forget()
    {
        initializer = nullptr;
        finalizer = nullptr;
        extensionData = nullptr;
        contextInitializer = nullptr;
        contextFinalizer = nullptr;
        functions.clear();
        reportedCount = 0;
    }
};

ExtensionLoader::ExtensionLoader() : d(new Private) {}

// Runs neither finalizer; a caller that wants them calls finalizeContext() and finalizeExtension()
// before destroying the loader.
ExtensionLoader::~ExtensionLoader()
{
    unload();
    delete d;
}

bool ExtensionLoader::load(const std::string& libraryPath)
{
    if (d->library.isOpen()) {
        d->error = "an extension is already loaded";
        return false;
    }
    if (!d->library.open(libraryPath)) {
        d->error = d->library.errorText();
        return false;
    }
    d->initializer = functionFrom<FREInitializer>(d->library.symbol("initializer"));
    d->finalizer = functionFrom<FREFinalizer>(d->library.symbol("finalizer"));
    if (!d->initializer || !d->finalizer) {
        // Has to be built before forget(), which clears the pointer it tests. If both exports are
        // absent, the message names the initializer.
        d->error = std::string("the library exports no ") +
                   (d->initializer ? "finalizer" : "initializer") + ": " + libraryPath;
        d->forget();
        d->library.close();
        return false;
    }
    d->error.clear();
    // An initializer that leaves its data argument alone therefore leaves the seed in place for
    // the later calls.
    d->extensionData = d->extensionDataSeed;
    d->initializer(&d->extensionData, &d->contextInitializer, &d->contextFinalizer);
    return true;
}

std::string ExtensionLoader::errorText() const
{
    return d->error;
}

bool ExtensionLoader::isLoaded() const
{
    return d->library.isOpen();
}

// The table the extension hands back is copied: the runtime keeps the names
// and pointers, not the extension's array.
FREContext ExtensionLoader::initializeContext(const std::string& contextType)
{
    if (!d->contextInitializer)
        return nullptr;
    uint32_t count = 0;
    const FRENamedFunction* table = nullptr;
    d->contextInitializer(d->extensionData, reinterpret_cast<const uint8_t*>(contextType.c_str()),
                          context(), &count, &table);
    // Kept even when the table is null: a count of 3 without a table reports 3 functions but
    // yields no names.
    d->reportedCount = count;
    d->functions.clear();
    for (uint32_t i = 0; table && i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(table[i].name);
        d->functions.push_back({name ? name : "", table[i].functionData, table[i].function});
    }
    return context();
}

FREContext ExtensionLoader::context() const
{
    return &d->contextToken;
}

FREContext ExtensionLoader::foreignContext() const
{
    return &d->foreignToken;
}

std::vector<std::string> ExtensionLoader::functionNames() const
{
    std::vector<std::string> names;
    for (const NamedFunction& entry : d->functions)
        names.push_back(entry.name);
    return names;
}

uint32_t ExtensionLoader::reportedFunctionCount() const
{
    return d->reportedCount;
}

FREObject ExtensionLoader::call(const std::string& name, const std::vector<FREObject>& args)
{
    return callWithContext(context(), name, args);
}

FREObject ExtensionLoader::callWithContext(FREContext ctx, const std::string& name,
                                           const std::vector<FREObject>& args)
{
    const NamedFunction* entry = d->find(name);
    // A null result can also come from the function itself; hasFunction() tells whether the name
    // is known.
    if (!entry || !entry->function)
        return nullptr;
    // The function gets a copy of the arguments, so anything it writes to the array stays out of
    // the caller's vector.
    std::vector<FREObject> argv(args);
    return entry->function(ctx, entry->functionData, uint32_t(argv.size()),
                           argv.empty() ? nullptr : argv.data());
}

bool ExtensionLoader::hasFunction(const std::string& name) const
{
    return d->find(name) != nullptr;
}

void ExtensionLoader::finalizeContext()
{
    finalizeContext(context());
}

void ExtensionLoader::finalizeContext(FREContext ctx)
{
    if (d->contextFinalizer)
        d->contextFinalizer(ctx);
}

void ExtensionLoader::finalizeExtension()
{
    if (d->finalizer)
        d->finalizer(d->extensionData);
}

void ExtensionLoader::unload()
{
    // Goes first so that no function pointer into the library is left once it is closed.
    d->forget();
    d->library.close();
}

void ExtensionLoader::seedExtensionData(void* value)
{
    d->extensionDataSeed = value;
}

// Null before load() and after unload(), whatever the seed.
void* ExtensionLoader::extensionDataAfterInitializer() const
{
    return d->extensionData;
}

} // namespace AirStandin
