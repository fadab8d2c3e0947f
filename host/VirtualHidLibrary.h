// The HID library put into the host process: opened with global symbol binding
// before the extension, so that the extension's "libpiehid.so.1" is this one.
// The virtual library's control functions are bound by name; a real HID library
// (the eight functions only, such as the one over hidapi) is loaded without them.
#pragma once

#include <cstdint>
#include <string>

struct VirtualHidFunctions
{
    int (*attach)(uint32_t productId, uint32_t selector, uint32_t handle);
    int (*detach)(uint32_t handle);
    int (*unplug)(uint32_t handle);
    int (*queueReport)(uint32_t handle, const uint8_t* report, uint32_t length);
    int (*waitIdle)(uint32_t timeoutMs);
    uint32_t (*buildKeyReport)(uint32_t productId, const int* keysDown, uint32_t count,
                               uint8_t* out, uint32_t capacity);
    uint32_t (*buildJoystickReport)(const int* keysDown, uint32_t count, uint8_t x, uint8_t y,
                                    uint8_t twist, uint32_t timestamp, int referenceOnly,
                                    uint8_t* out, uint32_t capacity);
    uint32_t (*sentCount)(uint32_t handle);
    uint32_t (*sentReport)(uint32_t handle, uint32_t index, uint8_t* out, uint32_t capacity);
    void (*clearSent)(uint32_t handle);
};

class VirtualHidLibrary
{
public:
    VirtualHidLibrary() = default;
    VirtualHidLibrary(const VirtualHidLibrary&) = delete;
    VirtualHidLibrary& operator=(const VirtualHidLibrary&) = delete;
    // The library stays in the process until it ends: the extension may still
    // hold its functions.

    // Opens the library at `path` and binds every control function, or none when
    // it is a real HID library; on failure `errorText` says why.
    bool load(const std::string& path);
    std::string errorText() const { return m_error; }
    bool isLoaded() const { return m_loaded; }
    // The virtual library's controls are there (attach, press, unplug...).
    bool hasControls() const { return m_hasControls; }
    const VirtualHidFunctions& functions() const { return m_functions; }

private:
    VirtualHidFunctions m_functions{};
    bool m_loaded = false;
    bool m_hasControls = false;
    std::string m_error;
};
