// The value objects of the AIR runtime stand-in. An FREObject is the address
// of a value held here; an address the registry does not hold is no object.
// Thread-safe; values live until clear().
#pragma once

#include "standins/air/AirStandin.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace AirStandin {

struct Value
{
    Kind kind = Kind::Invalid;
    uint32_t number = 0;
    bool truth = false;
    std::string text;
    uint32_t utf8Length = 0; // as given at creation, terminating NUL included
};

class ValueRegistry
{
public:
    static ValueRegistry& instance();

    FREObject add(const Value& value);
    // A copy of the value behind the object; Kind::Invalid for no object.
    Value find(FREObject object) const;
    void clear();

private:
    mutable std::mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<Value>> values;
};

} // namespace AirStandin
