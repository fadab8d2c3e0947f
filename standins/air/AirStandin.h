// The AIR runtime stand-in: defines the five FRE functions over value objects
// of its own, records every status event, injects faults, and loads an
// extension library as the runtime does. For tests and the demo host only.
#pragma once

#include "abi/FreRuntime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#if defined(_WIN32)
#  if defined(FRE_RUNTIME_BUILD)
#    define AIR_STANDIN_API __declspec(dllexport)
#  else
#    define AIR_STANDIN_API __declspec(dllimport)
#  endif
#else
#  define AIR_STANDIN_API __attribute__((visibility("default")))
#endif

namespace AirStandin {

// Value objects. They live until reset() (or the end of the process).
AIR_STANDIN_API FREObject newUint32(uint32_t value);
AIR_STANDIN_API FREObject newBool(bool value);
AIR_STANDIN_API FREObject newText(const std::string& utf8);
AIR_STANDIN_API FREObject newForeign(); // converts to neither number nor truth value
enum class Kind
{
    Uint32,
    Bool,
    Text,
    Foreign,
    Invalid
};
AIR_STANDIN_API Kind kindOf(FREObject object);
AIR_STANDIN_API bool textOf(FREObject object, std::string* utf8); // Text objects only
AIR_STANDIN_API bool boolOf(FREObject object, bool* value);       // Bool objects only
AIR_STANDIN_API bool uint32Of(FREObject object, uint32_t* value); // Uint32 objects only
// Text objects only: the length in bytes given to FRENewObjectFromUTF8 (which
// counts the terminating NUL); for newText, the text's length plus one.
AIR_STANDIN_API bool utf8LengthOf(FREObject object, uint32_t* length);

// Status events dispatched through FREDispatchStatusEventAsync (accepted ones).
struct StatusEvent
{
    FREContext context;
    std::string code;
    std::string level;
    double millisecondsSinceReset; // monotonic time of the dispatch
};
AIR_STANDIN_API std::vector<StatusEvent> events();
AIR_STANDIN_API std::size_t eventCount();
AIR_STANDIN_API void clearEvents();
// Waits until a recorded event at position `from` or later matches; returns
// its position, or -1 on time-out. `found` receives the event. `matches` runs
// under the record's lock: it must not call back into the stand-in.
AIR_STANDIN_API long waitForEvent(const std::function<bool(const StatusEvent&)>& matches,
                                  int timeoutMs, std::size_t from = 0,
                                  StatusEvent* found = nullptr);
// Convenience: code equal and level equal (an empty level matches any).
AIR_STANDIN_API long waitForEvent(const std::string& code, const std::string& level, int timeoutMs,
                                  std::size_t from = 0);
// Called on the dispatching thread for every accepted event (null to remove).
// Calls are serialised; once setEventListener returns, the old listener is no
// longer called.
AIR_STANDIN_API void setEventListener(std::function<void(const StatusEvent&)> listener);
// Whether accepted events are kept in the record (on by default; reset()
// turns it on again). Off, they only reach the listener: for long benchmark
// runs that would otherwise fill the memory.
AIR_STANDIN_API void setEventRecording(bool on);

// Faults: the chosen code is returned instead of FRE_OK (FRE_OK clears).
AIR_STANDIN_API void failObjectCreation(FREResult result); // FRENewObjectFrom*
AIR_STANDIN_API void failConversion(FREResult result);     // FREGetObjectAs*
AIR_STANDIN_API void failDispatch(FREResult result);       // FREDispatchStatusEventAsync
// Refused dispatches so far.
AIR_STANDIN_API std::size_t refusedDispatchCount();

// Clears events, faults and objects, and restarts the event clock.
AIR_STANDIN_API void reset();

// Loads an extension library as the runtime does: looks up `initializer` and
// `finalizer`, runs the initializer, initializes a context with a handle of its
// own, calls native functions by name, finalizes context and extension.
class AIR_STANDIN_API ExtensionLoader
{
public:
    ExtensionLoader();
    ~ExtensionLoader(); // unloads (without finalizing) if still loaded
    ExtensionLoader(const ExtensionLoader&) = delete;
    ExtensionLoader& operator=(const ExtensionLoader&) = delete;

    bool load(const std::string& libraryPath); // and runs `initializer`
    std::string errorText() const;             // why load failed
    bool isLoaded() const;

    FREContext initializeContext(const std::string& contextType = "");
    FREContext context() const;                     // the loader's context handle
    FREContext foreignContext() const;              // a handle the extension never saw
    std::vector<std::string> functionNames() const; // as the table reported them
    uint32_t reportedFunctionCount() const;
    // Calls the native function of that name with the loader's context (or the
    // given one). Returns null when the table has no such name.
    FREObject call(const std::string& name, const std::vector<FREObject>& args = {});
    FREObject callWithContext(FREContext context, const std::string& name,
                              const std::vector<FREObject>& args = {});
    bool hasFunction(const std::string& name) const;
    void finalizeContext(); // context finalizer with the loader's context
    void finalizeContext(FREContext context);
    void finalizeExtension(); // `finalizer`
    void unload();

    // What the extension data out value holds when `initializer` is called
    // (null unless set; takes effect at the next load).
    void seedExtensionData(void* value);
    void* extensionDataAfterInitializer() const; // what `initializer` left in the out value

private:
    struct Private;
    Private* d;
};

} // namespace AirStandin
