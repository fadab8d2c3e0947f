// The HID library bound once, on first use, into the function table.
#include "device/PieHidBinding_p.h"
#include "device/PieHidLibrary_p.h"

#include "QsLog/QsLog.h"

namespace {

// The type of target supplies the signature for the cast; a null address is stored as well and
// reported as false.
template <typename Fn> bool bindFunction(void* library, const char* name, int ordinal, Fn& target)
{
    target = reinterpret_cast<Fn>(PieHid::findFunction(library, name, ordinal));
    return target != nullptr;
}

const PieHid::Api* bindLibrary()
{
    using namespace PieHid;
    static Api api;
    QString why;
    void* library = openLibrary(&why);
    if (!library) {
        QLOG_ERROR() << "PIEHID library could not be loaded" << why;
        return nullptr;
    }
    // Each function of the table by its name and ordinal, into its member.
    bool complete = true;
#define PIEHID_FUNCTION(Name, member, ordinal, argumentBytes, parameters, arguments)               \
  complete = complete && bindFunction(library, "pie" #Name, ordinal, api.member);
#include "abi/PieHidFunctionTable.h"
    if (!complete) {
        QLOG_ERROR() << "PIEHID library could not be loaded"
                     << "(a function is missing)";
        closeLibrary(library);
        return nullptr;
    }
    return &api;
}

} // namespace

namespace PieHid {

// A null result is kept too, so a library installed later is not noticed until the process
// restarts. Threads arriving during the first call wait until the binding is done.
const Api* api()
{
    // Bound once, on first use; a failure is logged that one time only.
    static const Api* const bound = bindLibrary();
    return bound;
}

} // namespace PieHid
