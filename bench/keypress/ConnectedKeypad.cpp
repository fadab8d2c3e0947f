/*
 * Sets up the key path from report to stamped event and keeps it running for the life of the
 * object. The constructor prebuilds one press and one release report, starts the manager on its
 * worker thread and routes events into stamps. queueNextReport alternates the two reports, and
 * restart closes a run by comparing the number queued with the number seen.
 */
#include "bench/keypress/ConnectedKeypad.h"

#include "bench/keypress/KeySignalSpy.h"
#include "device/XKeysDeviceWin.h"
#include "keypad/KeypadManager.h"
#include "standins/air/AirStandin.h"

#include <QMetaObject>

namespace {
constexpr uint32_t KeypadHandle = 1;
}

ConnectedKeypad::ConnectedKeypad()
{
    vpieReset();
    AirStandin::reset();
    XKeysDeviceWin::setCloseWaitMilliseconds(0);
    vpieAttach(VPIE_PRODUCT_MV80, VPIE_SELECTOR_KEYPAD, KeypadHandle);

    const int down[] = {0};
    pressLength = vpieBuildKeyReport(VPIE_PRODUCT_MV80, down, 1, press, sizeof press);
    releaseLength = vpieBuildKeyReport(VPIE_PRODUCT_MV80, nullptr, 0, release, sizeof release);

    manager = new KeypadManager(&contextHandle);
    manager->moveToThread(&worker);
    worker.start();
    // Queued so that startService runs on the worker's event loop, not on the constructing thread.
    QMetaObject::invokeMethod(manager, "startService", Qt::QueuedConnection);
    ready = AirStandin::waitForEvent("StatusEvent", "Status=XK_CONNECTED_80", WaitLimitMs) >= 0;
    // Each key signal is stamped as the handler emits it, on the library's thread.
    if (XKeysDeviceWin* device = manager->findChild<XKeysDeviceWin*>())
        KeySignalSpy::install(device, &stamps);
    // Events reach the listener only: a long run would fill the record.
    AirStandin::setEventRecording(false);
    AirStandin::setEventListener(
        [this](const AirStandin::StatusEvent& event) { stamps.record(event); });
}

ConnectedKeypad::~ConnectedKeypad()
{
    // Spy and listener both write to stamps, so they go first; the manager is deleted once its
    // thread has ended.
    KeySignalSpy::remove();
    AirStandin::setEventListener(nullptr);
    worker.quit();
    worker.wait();
    delete manager;
}

bool ConnectedKeypad::queueNextReport()
{
    const bool down = (queued % 2) == 0;
    const bool accepted = vpieQueueReport(KeypadHandle, down ? press : release,
                                          down ? pressLength : releaseLength) == 0;
    // A refused report leaves the count alone, so the next call tries the same direction again.
    if (accepted)
        ++queued;
    return accepted;
}

ConnectedKeypad::Outcome ConnectedKeypad::restart(int timeoutMs)
{
    vpieWaitIdle(uint32_t(timeoutMs));
    const std::size_t expected = queuedSinceRestart();
    stamps.waitFor(expected, timeoutMs);
    Outcome outcome;
    const std::size_t seen = stamps.seen();
    // Five queued and four seen make one lost; the comparison keeps the unsigned subtraction from
    // wrapping.
    outcome.lost = expected > seen ? expected - seen : 0;
    outcome.misordered = stamps.misordered();
    // An odd count leaves key 0 down, so a release is added because a cleared record expects a
    // press first. It comes after the losses were taken and is not part of them.
    if (queued % 2 != 0 && queueNextReport())
        stamps.waitFor(seen + 1, timeoutMs);
    stamps.reset();
    queuedAtRestart = queued;
    return outcome;
}
