// Test-side access to the stand-in's objects, events and faults.
#include "standins/air/AirStandin.h"
#include "standins/air/EventRecord_p.h"
#include "standins/air/RuntimeFaults_p.h"
#include "standins/air/ValueRegistry_p.h"

namespace AirStandin {

namespace {
// Gives a copy of the registered value. For an address the registry does not hold, the copy has
// Kind::Invalid, so the typed readers below refuse it by their kind check alone.
Value valueOf(FREObject object)
{
    return ValueRegistry::instance().find(object);
}
} // namespace

// Adds straight to the registry, as the other new* functions do, so a fault set with
// failObjectCreation() does not affect it.
FREObject newUint32(uint32_t value)
{
    Value made;
    made.kind = Kind::Uint32;
    made.number = value;
    return ValueRegistry::instance().add(made);
}

FREObject newBool(bool value)
{
    Value made;
    made.kind = Kind::Bool;
    made.truth = value;
    return ValueRegistry::instance().add(made);
}

FREObject newText(const std::string& utf8)
{
    Value made;
    made.kind = Kind::Text;
    made.text = utf8;
    // Counts the terminating NUL, to match what an extension passes to FRENewObjectFromUTF8: "abc"
    // gives 4.
    made.utf8Length = uint32_t(utf8.size() + 1);
    return ValueRegistry::instance().add(made);
}

FREObject newForeign()
{
    Value made;
    made.kind = Kind::Foreign;
    return ValueRegistry::instance().add(made);
}

// Kind::Invalid is also the answer for an object made before the last reset().
Kind kindOf(FREObject object)
{
    return valueOf(object).kind;
}

// On a kind mismatch the out value is left untouched. A null out pointer is accepted and makes the
// call a pure kind test; the three readers below work the same way.
bool textOf(FREObject object, std::string* utf8)
{
    Value value = valueOf(object);
    if (value.kind != Kind::Text)
        return false;
    if (utf8)
        *utf8 = value.text;
    return true;
}

bool utf8LengthOf(FREObject object, uint32_t* length)
{
    Value value = valueOf(object);
    if (value.kind != Kind::Text)
        return false;
    if (length)
        *length = value.utf8Length;
    return true;
}

bool boolOf(FREObject object, bool* result)
{
    Value value = valueOf(object);
    if (value.kind != Kind::Bool)
        return false;
    if (result)
        *result = value.truth;
    return true;
}

bool uint32Of(FREObject object, uint32_t* result)
{
    Value value = valueOf(object);
    if (value.kind != Kind::Uint32)
        return false;
    if (result)
        *result = value.number;
    return true;
}

std::vector<StatusEvent> events()
{
    return EventRecord::instance().events();
}

std::size_t eventCount()
{
    return EventRecord::instance().count();
}

// Empties the record only; the event clock, the recording switch and the listener stay as they
// are.
void clearEvents()
{
    EventRecord::instance().clear();
}

long waitForEvent(const std::function<bool(const StatusEvent&)>& matches, int timeoutMs,
                  std::size_t from, StatusEvent* found)
{
    return EventRecord::instance().waitFor(matches, timeoutMs, from, found);
}

long waitForEvent(const std::string& code, const std::string& level, int timeoutMs,
                  std::size_t from)
{
    // Capturing by reference is enough, since waitFor() uses the predicate only until it returns.
    return EventRecord::instance().waitFor(
        [&](const StatusEvent& event) {
            return event.code == code && (level.empty() || event.level == level);
        },
        timeoutMs, from, nullptr);
}

void setEventListener(std::function<void(const StatusEvent&)> listener)
{
    EventRecord::instance().setListener(std::move(listener));
}

void setEventRecording(bool on)
{
    EventRecord::instance().setRecording(on);
}

// The fault stays in force for every later creation by an extension until FRE_OK is stored or
// reset() runs.
void failObjectCreation(FREResult result)
{
    RuntimeFaults::instance().creation = result;
}

void failConversion(FREResult result)
{
    RuntimeFaults::instance().conversion = result;
}

// While set, a dispatch is counted as refused and reaches neither the record nor the listener.
void failDispatch(FREResult result)
{
    RuntimeFaults::instance().dispatch = result;
}

std::size_t refusedDispatchCount()
{
    return RuntimeFaults::instance().refusedDispatches;
}

// The three parts are cleared one after another, not as one step, so threads still dispatching can
// leave an event or a refusal behind. The listener survives a reset.
void reset()
{
    EventRecord::instance().restart();
    RuntimeFaults::instance().clear();
    ValueRegistry::instance().clear();
}

} // namespace AirStandin
