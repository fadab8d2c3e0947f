// The five runtime functions an extension calls, over the stand-in's value
// objects, event record and fault switches.
#include "abi/FreRuntime.h"
#include "standins/air/EventRecord_p.h"
#include "standins/air/RuntimeFaults_p.h"
#include "standins/air/ValueRegistry_p.h"

#include <cstring>

using AirStandin::Kind;
using AirStandin::RuntimeFaults;
using AirStandin::Value;
using AirStandin::ValueRegistry;

namespace {

FREResult conversionFault()
{
    return FREResult(RuntimeFaults::instance().conversion.load());
}

FREResult creationFault()
{
    return FREResult(RuntimeFaults::instance().creation.load());
}

// Reads the object as the expected kind: FRE_INVALID_OBJECT for no object,
// FRE_TYPE_MISMATCH for another kind.
FREResult readAs(FREObject object, Kind expected, Value* value)
{
    *value = ValueRegistry::instance().find(object);
    if (value->kind == Kind::Invalid)
        return FRE_INVALID_OBJECT;
    return value->kind == expected ? FRE_OK : FRE_TYPE_MISMATCH;
}

} // namespace

extern "C" {

FREResult FREGetObjectAsUint32(FREObject object, uint32_t* value)
{
    if (FREResult fault = conversionFault(); fault != FRE_OK)
        return fault;
    if (!value)
        return FRE_INVALID_ARGUMENT;
    Value found;
    FREResult result = readAs(object, Kind::Uint32, &found);
    if (result == FRE_OK)
        *value = found.number;
    return result;
}

FREResult FREGetObjectAsBool(FREObject object, uint32_t* value)
{
    if (FREResult fault = conversionFault(); fault != FRE_OK)
        return fault;
    if (!value)
        return FRE_INVALID_ARGUMENT;
    Value found;
    FREResult result = readAs(object, Kind::Bool, &found);
    if (result == FRE_OK)
        *value = found.truth ? 1 : 0;
    return result;
}

FREResult FRENewObjectFromBool(uint32_t value, FREObject* object)
{
    if (!object)
        return FRE_INVALID_ARGUMENT;
    if (FREResult fault = creationFault(); fault != FRE_OK)
        return fault;
    Value made;
    made.kind = Kind::Bool;
    made.truth = value != 0;
    *object = ValueRegistry::instance().add(made);
    return FRE_OK;
}

// The length counts the bytes including the terminating NUL; the text is
// what precedes it.
FREResult FRENewObjectFromUTF8(uint32_t length, const uint8_t* value, FREObject* object)
{
    if (!object || (!value && length != 0))
        return FRE_INVALID_ARGUMENT;
    if (FREResult fault = creationFault(); fault != FRE_OK)
        return fault;
    Value made;
    made.kind = Kind::Text;
    made.utf8Length = length;
    if (length != 0) {
        const char* bytes = reinterpret_cast<const char*>(value);
        made.text.assign(bytes, bytes[length - 1] == '\0' ? length - 1 : length);
    }
    *object = ValueRegistry::instance().add(made);
    return FRE_OK;
}

// Returns at once: the event is recorded and handed to the listener on the
// calling thread; the application is not waited for.
FREResult FREDispatchStatusEventAsync(FREContext ctx, const uint8_t* code, const uint8_t* level)
{
    RuntimeFaults& faults = RuntimeFaults::instance();
    if (FREResult fault = FREResult(faults.dispatch.load()); fault != FRE_OK) {
        ++faults.refusedDispatches;
        return fault;
    }
    if (!code || !level)
        return FRE_INVALID_ARGUMENT;
    AirStandin::EventRecord::instance().add(ctx, reinterpret_cast<const char*>(code),
                                            reinterpret_cast<const char*>(level));
    return FRE_OK;
}

} // extern "C"
