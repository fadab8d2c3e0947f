/*
 * Keeps each value in its own allocation, whose address is both the object and the map key, so
 * objects stay valid when the map grows.
 */
#include "standins/air/ValueRegistry_p.h"

namespace AirStandin {

ValueRegistry& ValueRegistry::instance()
{
    static ValueRegistry registry;
    return registry;
}

FREObject ValueRegistry::add(const Value& value)
{
    auto stored = std::make_unique<Value>(value);
    Value* object = stored.get();
    std::lock_guard<std::mutex> lock(mutex);
    values.emplace(object, std::move(stored));
    return object;
}

Value ValueRegistry::find(FREObject object) const
{
    std::lock_guard<std::mutex> lock(mutex);
    auto it = values.find(object);
    // Copied under the lock, so a concurrent clear() cannot destroy the value meanwhile.
    return it == values.end() ? Value{} : *it->second;
}

void ValueRegistry::clear()
{
    std::lock_guard<std::mutex> lock(mutex);
    values.clear();
}

} // namespace AirStandin
