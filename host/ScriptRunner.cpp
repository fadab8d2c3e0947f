/*
 * Carries out one parsed step at a time through run(), which picks the handler and turns its
 * result into an outcome. Keypad steps change the remembered keypad, build an input report from it
 * and wait for its delivery; call steps go through the loader and then wait for the worker, so
 * that the reports it sent can be counted. In m_keypad a null model means no keypad, a model with
 * plugged false an unplugged one. A model is set only after the library has accepted an attach, so
 * a non-null model also means a non-null m_hid.
 */
#include "host/ScriptRunner.h"

#include "host/EventText.h"
#include "host/HostOutput.h"
#include "host/KeypadPicture.h"
#include "host/WorkerBarrier.h"

#include "abi/PieHid.h"
#include "standins/air/AirStandin.h"

#include <thread>
#include <utility>
#include <vector>

namespace {

using PieHid::KeypadSelector; // the usage the extension opens
constexpr uint32_t DeliveryTimeoutMs = 2000;
constexpr int WorkerTimeoutMs = 2000;
constexpr int ReportBufferSize = 1024;

std::string describeResult(FREObject object)
{
    if (!object)
        return "null";
    switch (AirStandin::kindOf(object)) {
    case AirStandin::Kind::Uint32: {
        uint32_t value = 0;
        AirStandin::uint32Of(object, &value);
        return std::to_string(value);
    }
    case AirStandin::Kind::Bool: {
        bool value = false;
        AirStandin::boolOf(object, &value);
        return value ? "true" : "false";
    }
    case AirStandin::Kind::Text: {
        std::string text;
        AirStandin::textOf(object, &text);
        return EventText::jsonString(text);
    }
    case AirStandin::Kind::Foreign:
        return "an object of no usable type";
    case AirStandin::Kind::Invalid:
        break;
    }
    return "an object the runtime does not know";
}

// The two queries answer at once; every other function posts to the worker.
bool postsToWorker(const std::string& function)
{
    // A new function that is answered at once has to be added here, or call() waits for the worker
    // and adds a report count to its line.
    return function != "isSupported" && function != "getVersion";
}

std::string reportsText(uint32_t count)
{
    if (count == 0)
        return "nothing sent to the keypad";
    return std::to_string(count) + (count == 1 ? " output report" : " output reports") +
           " sent to the keypad";
}

} // namespace

ScriptRunner::ScriptRunner(AirStandin::ExtensionLoader& loader, const VirtualHidFunctions* hid,
                           HostOutput& output, WorkerBarrier& worker, std::string withoutControls)
    : m_loader(loader), m_hid(hid), m_output(output), m_worker(worker),
      m_withoutControls(std::move(withoutControls))
{
}

// The steps that play the keypad need the virtual HID library's controls.
bool ScriptRunner::needControls(const ScriptStep& step, std::string* error)
{
    if (m_hid)
        return true;
    // The step is named by its first word: 'press 5 6' gives 'press'. A lone word such as 'detach'
    // has no blank, so find returns npos and substr keeps the whole line.
    return fail(step,
                "'" + step.source.substr(0, step.source.find(' ')) +
                    "' needs the virtual HID library's keypad controls (" + m_withoutControls + ")",
                error);
}

bool ScriptRunner::fail(const ScriptStep& step, const std::string& what, std::string* error)
{
    *error = "line " + std::to_string(step.line) + ": " + what;
    return false;
}

bool ScriptRunner::needKeypad(const ScriptStep& step, bool joystick, std::string* error)
{
    // The order matters: the later tests read the model, and only an attached keypad has one.
    // After true, callers can use m_hid and m_keypad.model without testing them for null.
    if (!needControls(step, error))
        return false;
    if (!m_keypad.model)
        return fail(step, "no keypad attached (use 'attach mv24', 'attach mv80' or 'attach mv12')",
                    error);
    if (!m_keypad.plugged)
        return fail(
            step, std::string("the ") + m_keypad.model->title + " is unplugged (use 'plug' first)",
            error);
    if (joystick && !m_keypad.model->hasJoystick)
        return fail(step,
                    std::string("the ") + m_keypad.model->title +
                        " has no joystick (only the mv12 has one)",
                    error);
    return true;
}

uint32_t ScriptRunner::timestamp() const
{
    // Milliseconds since this runner was built; the cast to 32 bits makes the count wrap to 0
    // after about 49.7 days.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - m_start)
                                     .count());
}

bool ScriptRunner::sendInputReport(const ScriptStep& step, std::string* error)
{
    // A report carries every held key rather than the change, in ascending order because the set
    // is sorted. The library wants a plain array, hence the copy.
    const std::vector<int> keys(m_keypad.held.begin(), m_keypad.held.end());
    uint8_t report[ReportBufferSize] = {};
    uint32_t length = 0;
    if (m_keypad.model->hasJoystick) {
        // Masking keeps the low byte, so negative positions go out in two's complement: -3 & 0xFF
        // is 253.
        length = m_hid->buildJoystickReport(
            keys.data(), static_cast<uint32_t>(keys.size()),
            static_cast<uint8_t>(m_keypad.x & 0xFF), static_cast<uint8_t>(m_keypad.y & 0xFF),
            static_cast<uint8_t>(m_keypad.twist), timestamp(), 0, report, sizeof report);
    } else {
        length = m_hid->buildKeyReport(m_keypad.model->productId, keys.data(),
                                       static_cast<uint32_t>(keys.size()), report, sizeof report);
    }
    if (length == 0)
        return fail(step, "the virtual HID library could not build the input report", error);
    if (m_hid->queueReport(m_keypad.handle, report, length) != 0)
        return fail(step, "the virtual HID library refused the input report", error);
    // Let the library's delivery thread hand the report to the extension, so that
    // the steps that follow see the keypad in this state.
    if (m_hid->waitIdle(DeliveryTimeoutMs) != 0)
        return fail(step,
                    "the input report was not delivered within " +
                        std::to_string(DeliveryTimeoutMs) + " ms",
                    error);
    return true;
}

void ScriptRunner::restartKeypadState()
{
    // Needs m_keypad.model to be set, as the new lights refer to it. reportsApplied goes back to 0
    // together with the lights, since picture() rebuilds them by applying the sent reports from
    // index 0 on.
    m_keypad.held.clear();
    m_keypad.x = m_keypad.y = 0;
    m_keypad.twist = 0;
    m_keypad.lights = std::make_unique<KeypadLights>(*m_keypad.model);
    m_keypad.reportsApplied = 0;
}

bool ScriptRunner::attach(const ScriptStep& step, std::string* error)
{
    if (!needControls(step, error))
        return false;
    if (m_keypad.model && m_keypad.plugged)
        return fail(step,
                    std::string("an ") + m_keypad.model->title +
                        " is attached already (use 'detach' or 'unplug' first)",
                    error);
    const KeypadModel* model = keypadModelByName(step.model);
    // Handles start at 1 and are used up even when the library refuses, so no two attach steps
    // share one. plug() alone reuses a handle.
    const uint32_t handle = ++m_lastHandle;
    if (m_hid->attach(model->productId, KeypadSelector, handle) != 0)
        return fail(step, "the virtual HID library refused to attach the keypad", error);
    m_keypad.model = model;
    m_keypad.handle = handle;
    m_keypad.plugged = true;
    restartKeypadState();
    return true;
}

bool ScriptRunner::detach(const ScriptStep& step, std::string* error)
{
    if (!needControls(step, error))
        return false;
    if (!m_keypad.model)
        return fail(step, "no keypad attached", error);
    if (m_keypad.plugged)
        m_hid->detach(m_keypad.handle);
    m_keypad = Keypad();
    return true;
}

bool ScriptRunner::unplug(const ScriptStep& step, std::string* error)
{
    if (!needKeypad(step, false, error))
        return false;
    m_hid->unplug(m_keypad.handle);
    // Gives the library time to become idle before the next step; the result is not looked at, so
    // a time-out does not fail the step.
    m_hid->waitIdle(DeliveryTimeoutMs);
    // Model, handle, lights and joystick position stay, so that picture() can still draw the
    // keypad and plug() can bring it back under the same handle.
    m_keypad.plugged = false;
    m_keypad.held.clear();
    return true;
}

bool ScriptRunner::plug(const ScriptStep& step, std::string* error)
{
    if (!needControls(step, error))
        return false;
    if (!m_keypad.model || m_keypad.plugged)
        return fail(step,
                    m_keypad.model && m_keypad.plugged
                        ? std::string("the ") + m_keypad.model->title + " is plugged in already"
                        : std::string("no unplugged keypad to plug back in"),
                    error);
    // A keypad plugged back in starts with its power-on state.
    m_hid->clearSent(m_keypad.handle);
    // The handle is the old one, so the record of sent reports had to be emptied first:
    // restartKeypadState() makes picture() read from index 0, and old light commands would
    // otherwise be replayed.
    if (m_hid->attach(m_keypad.model->productId, KeypadSelector, m_keypad.handle) != 0)
        return fail(step, "the virtual HID library refused to plug the keypad back in", error);
    m_keypad.plugged = true;
    restartKeypadState();
    return true;
}

// Press and Release: every key is checked before any changes.
bool ScriptRunner::pressOrRelease(const ScriptStep& step, std::string* error)
{
    if (!needKeypad(step, false, error))
        return false;
    const bool press = step.kind == StepKind::Press;
    for (int key : step.keys) {
        if (!m_keypad.model->hasKey(key))
            return fail(step,
                        "the " + std::string(m_keypad.model->title) + " has no key " +
                            std::to_string(key) + " (" + m_keypad.model->keyRangeText() + ")",
                        error);
        if (!press && !m_keypad.held.count(key))
            return fail(step, "key " + std::to_string(key) + " is not held", error);
    }
    // A step may name several keys, yet one report is sent for all of them: 'press 5 6' brings
    // both down together.
    for (int key : step.keys) {
        if (press)
            m_keypad.held.insert(key);
        else
            m_keypad.held.erase(key);
    }
    return sendInputReport(step, error);
}

bool ScriptRunner::releaseAll(const ScriptStep& step, std::string* error)
{
    if (!needKeypad(step, false, error))
        return false;
    m_keypad.held.clear();
    return sendInputReport(step, error);
}

bool ScriptRunner::joystick(const ScriptStep& step, std::string* error)
{
    if (!needKeypad(step, true, error))
        return false;
    m_keypad.x = step.x;
    m_keypad.y = step.y;
    return sendInputReport(step, error);
}

bool ScriptRunner::twist(const ScriptStep& step, std::string* error)
{
    if (!needKeypad(step, true, error))
        return false;
    // Each turn sends its own report and waits for it, so the extension is given every value of
    // the counter and not just the last.
    for (int i = 0; i < step.count; ++i) {
        // The counter is one byte and wraps both ways; adding 256 keeps the sum from going
        // negative for small steps back: 1 - 2 + 256 = 255, and 255 + 2 + 256 = 513, which the
        // mask turns into 1.
        m_keypad.twist = (m_keypad.twist + step.twistStep + 256) & 0xFF;
        if (!sendInputReport(step, error))
            return false;
    }
    return true;
}

void ScriptRunner::initializeContext()
{
    // forget() comes before the loader call here and in both finalize functions, so that nothing
    // known of the earlier worker is carried past it; only a new context is watched again.
    m_worker.forget();
    m_loader.initializeContext();
    m_worker.watch();
    m_contextLive = true;
    m_extensionLive = true;
}

void ScriptRunner::finalizeContext()
{
    m_worker.forget();
    m_loader.finalizeContext();
    m_contextLive = false;
}

void ScriptRunner::finalizeExtension()
{
    m_worker.forget();
    m_loader.finalizeExtension();
    m_extensionLive = false;
    // With the extension gone its context counts as gone too, which keeps finish() from finalizing
    // either again.
    m_contextLive = false;
}

ScriptRunner::Outcome ScriptRunner::run(const ScriptStep& step, std::string* error)
{
    bool ok = true;
    switch (step.kind) {
    case StepKind::Attach:
        ok = attach(step, error);
        break;
    case StepKind::Detach:
        ok = detach(step, error);
        break;
    case StepKind::Unplug:
        ok = unplug(step, error);
        break;
    case StepKind::Plug:
        ok = plug(step, error);
        break;
    case StepKind::Press:
    case StepKind::Release:
        ok = pressOrRelease(step, error);
        break;
    case StepKind::ReleaseAll:
        ok = releaseAll(step, error);
        break;
    case StepKind::Joystick:
        ok = joystick(step, error);
        break;
    case StepKind::Twist:
        ok = twist(step, error);
        break;
    case StepKind::Wait:
        std::this_thread::sleep_for(std::chrono::milliseconds(step.milliseconds));
        break;
    case StepKind::Expect:
        ok = expect(step, error);
        break;
    case StepKind::Call:
        ok = call(step, error);
        break;
    case StepKind::Picture:
        picture();
        break;
    case StepKind::ContextInit:
        initializeContext();
        break;
    case StepKind::ContextFinalize:
        finalizeContext();
        break;
    case StepKind::Finalize:
        finalizeExtension();
        break;
    case StepKind::Say:
        m_output.note(step.text);
        break;
    case StepKind::Quit:
        return Outcome::Quit;
    }
    return ok ? Outcome::Done : Outcome::Failed;
}

bool ScriptRunner::call(const ScriptStep& step, std::string* error)
{
    if (!m_loader.hasFunction(step.function))
        return fail(step, "the extension's function table has no " + step.function, error);
    std::vector<FREObject> arguments;
    for (const CallArgument& argument : step.arguments) {
        switch (argument.type) {
        case CallArgument::Type::Number:
            arguments.push_back(AirStandin::newUint32(argument.number));
            break;
        case CallArgument::Type::Truth:
            arguments.push_back(AirStandin::newBool(argument.truth));
            break;
        case CallArgument::Type::Text:
            arguments.push_back(AirStandin::newText(argument.text));
            break;
        case CallArgument::Type::Wrong:
            arguments.push_back(AirStandin::newForeign());
            break;
        }
    }
    // Read before the call, since the worker may send reports while the call is still returning;
    // the difference afterwards is what was added to the record since then.
    const uint32_t sentBefore = reportsSent();
    const FREObject result = m_loader.call(step.function, arguments);
    std::string text = "  " + step.function + " returned " + describeResult(result);
    if (m_hid && postsToWorker(step.function)) {
        // The call is carried out on the worker thread; once the worker has
        // come past it, what it sent to the keypad is in the library's record.
        // Without a worker no keypad was ever reported connected, and the
        // keypad service sends nothing.
        if (m_worker.waitForWorker(WorkerTimeoutMs) == WorkerBarrier::Result::TimedOut)
            return fail(step,
                        "the extension's worker thread did not come past the call within " +
                            std::to_string(WorkerTimeoutMs) + " ms",
                        error);
        text += ", " + reportsText(reportsSent() - sentBefore);
    }
    m_output.note(text);
    return true;
}

uint32_t ScriptRunner::reportsSent() const
{
    return m_hid && m_keypad.model ? m_hid->sentCount(m_keypad.handle) : 0;
}

bool ScriptRunner::expect(const ScriptStep& step, std::string* error)
{
    const std::string code = step.code;
    const std::string level = step.level;
    AirStandin::StatusEvent found;
    // The search starts at the cursor, so an event that an earlier expect has matched, or passed
    // over, cannot match again. Events recorded after the cursor but before this step still count.
    // A time-out leaves the cursor where it was.
    const long position = AirStandin::waitForEvent(
        [&code, &level](const AirStandin::StatusEvent& event) {
            return event.code == code && EventText::matches(level, event.level);
        },
        step.milliseconds, m_eventCursor, &found);
    if (position < 0) {
        return fail(step,
                    "expected a " + code + (level.empty() ? "" : " with level " + level) +
                        " within " + std::to_string(step.milliseconds) + " ms; none arrived",
                    error);
    }
    // The position is taken as an index from 0 over all recorded events: a match at 4 moves the
    // cursor to 5, which is also the number of events to be printed before going on.
    m_eventCursor = static_cast<std::size_t>(position) + 1;
    // The event is recorded before the listener prints it; let it be printed
    // before the next step's output.
    m_output.waitForPrintedEvents(m_eventCursor, 500);
    // A late print only costs the order of the output, so the wait's result is not tested.
    return true;
}

void ScriptRunner::picture()
{
    if (!m_keypad.model) {
        m_output.note("(no keypad attached)");
        return;
    }
    // Light commands reach the keypad through the extension's worker thread; wait
    // until its output reports have stopped coming (a short quiet spell).
    using Clock = std::chrono::steady_clock;
    // The loop ends once 150 ms have gone by without a new report, or after 3 seconds if they keep
    // coming; the picture then shows the state reached so far.
    const auto giveUp = Clock::now() + std::chrono::seconds(3);
    uint32_t count = m_hid->sentCount(m_keypad.handle);
    auto lastChange = Clock::now();
    while (Clock::now() - lastChange < std::chrono::milliseconds(150) && Clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint32_t now = m_hid->sentCount(m_keypad.handle);
        if (now != count) {
            count = now;
            lastChange = Clock::now();
        }
    }
    uint8_t report[ReportBufferSize];
    // Only reports not applied by an earlier picture are fetched: with 5 applied and 8 sent,
    // indexes 5 to 7 follow, in order, as a later report may override an earlier one. The count is
    // fixed by now, so reports still arriving are left for the next picture.
    for (; m_keypad.reportsApplied < count; ++m_keypad.reportsApplied) {
        const uint32_t length =
            m_hid->sentReport(m_keypad.handle, m_keypad.reportsApplied, report, sizeof report);
        // Should the returned length exceed the buffer, the cut keeps apply() from being told of
        // bytes that are not there.
        const uint32_t kept = length < sizeof report ? length : sizeof report;
        m_keypad.lights->apply(report, kept);
    }
    KeypadPictureExtras extras;
    extras.heldKeys = m_keypad.held;
    extras.plugged = m_keypad.plugged;
    extras.joystickX = m_keypad.x;
    extras.joystickY = m_keypad.y;
    extras.twistCounter = m_keypad.twist;
    m_output.note(drawKeypad(*m_keypad.lights, extras) + '\n');
}

void ScriptRunner::finish()
{
    m_worker.forget();
    // Steps may have finalized already: after context-finalize just the extension is left to do,
    // after finalize nothing. A live context goes before its extension.
    if (m_extensionLive) {
        m_output.note("(end of the steps: the runtime finalizes the context and the extension)");
        if (m_contextLive)
            m_loader.finalizeContext();
        m_loader.finalizeExtension();
        m_extensionLive = m_contextLive = false;
    }
    // Drawn after finalization, so light commands sent while the extension shut down can still
    // show in the picture.
    if (m_keypad.model) {
        m_output.note("== The keypad at the end");
        picture();
    }
    if (m_hid)
        m_hid->waitIdle(DeliveryTimeoutMs);
}
