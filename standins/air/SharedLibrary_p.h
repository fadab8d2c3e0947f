// Opening a shared library and looking up its symbols, as the AIR runtime
// does for an extension. One implementation per platform.
#pragma once

#include <string>

namespace AirStandin {

class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    bool open(const std::string& path); // path in UTF-8
    void* symbol(const char* name) const;
    void close();
    bool isOpen() const { return handle != nullptr; }
    const std::string& errorText() const { return error; }

private:
    void* handle = nullptr;
    std::string error;
};

} // namespace AirStandin
