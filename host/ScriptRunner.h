// Carries out script steps: plays the virtual keypad through the virtual HID
// library and plays the AIR runtime's part through the extension loader.
#pragma once

#include "host/KeypadLights.h"
#include "host/ScriptStep.h"
#include "host/VirtualHidLibrary.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <set>
#include <string>

class HostOutput;
class WorkerBarrier;
namespace AirStandin {
class ExtensionLoader;
}

class ScriptRunner
{
public:
    enum class Outcome
    {
        Done,
        Quit,
        Failed
    };

    // `hid` is null when the HID library has no virtual keypad controls (the
    // system's or a real one); `withoutControls` then says why, for the steps
    // that need them. `worker` knows the extension's worker thread from the
    // status events.
    ScriptRunner(AirStandin::ExtensionLoader& loader, const VirtualHidFunctions* hid,
                 HostOutput& output, WorkerBarrier& worker,
                 std::string withoutControls = std::string());

    // The extension is loaded and its context initialized.
    void started() { m_extensionLive = m_contextLive = true; }
    // Runs one step; on Failed, `error` tells what went wrong (with the line number).
    Outcome run(const ScriptStep& step, std::string* error);
    // End of the script: finalizes what the script left live, as the runtime does
    // when the application quits, and draws the keypad.
    void finish();

private:
    struct Keypad
    {
        const KeypadModel* model = nullptr;
        uint32_t handle = 0;
        bool plugged = false;
        std::set<int> held;
        int x = 0, y = 0;
        int twist = 0;
        std::unique_ptr<KeypadLights> lights;
        uint32_t reportsApplied = 0;
    };

    bool fail(const ScriptStep& step, const std::string& what, std::string* error);
    bool needControls(const ScriptStep& step, std::string* error);
    bool needKeypad(const ScriptStep& step, bool joystick, std::string* error);
    bool sendInputReport(const ScriptStep& step, std::string* error);
    void restartKeypadState();
    // One function per kind of step; false with `error` set when the step fails.
    bool attach(const ScriptStep& step, std::string* error);
    bool detach(const ScriptStep& step, std::string* error);
    bool unplug(const ScriptStep& step, std::string* error);
    bool plug(const ScriptStep& step, std::string* error);
    bool pressOrRelease(const ScriptStep& step, std::string* error);
    bool releaseAll(const ScriptStep& step, std::string* error);
    bool joystick(const ScriptStep& step, std::string* error);
    bool twist(const ScriptStep& step, std::string* error);
    void initializeContext();
    void finalizeContext();
    void finalizeExtension();
    bool call(const ScriptStep& step, std::string* error);
    uint32_t reportsSent() const;
    bool expect(const ScriptStep& step, std::string* error);
    void picture();
    uint32_t timestamp() const;

    AirStandin::ExtensionLoader& m_loader;
    const VirtualHidFunctions* m_hid;
    HostOutput& m_output;
    WorkerBarrier& m_worker;
    std::string m_withoutControls;
    Keypad m_keypad;
    uint32_t m_lastHandle = 0;
    std::size_t m_eventCursor = 0;
    bool m_extensionLive = false;
    bool m_contextLive = false;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};
