// The handler's life: construction, connection attempts, closing, destruction.
#include "device/XKeysDeviceWin.h"

#include "device/OpenFailure_p.h"
#include "device/PieHidBinding_p.h"
#include "device/XKeysDevice_p.h"

#include "QsLog/QsLog.h"

#include <algorithm>
#include <array>
#include <atomic>

DeviceProcessState deviceProcess;

namespace {

constexpr int CloseWaitMs = 250;
std::atomic<int> closeWaitMilliseconds{CloseWaitMs};
std::atomic<XKeysDeviceWin::CloseWaitFunction> closeWait{&closeWaitSleep};

const QString textConnected = QStringLiteral("Connected");
const QString textNoDevice = QStringLiteral("No Mervak device found");

using Records = std::array<PieDeviceRecord, PieHid::MaxRecords>;

// The devices of the vendor, in the library's order: how many of `records` to
// visit. A library that cannot be loaded reads as an enumeration that found
// nothing, as does a failed one.
uint32_t enumerate(const PieHid::Api* hid, Records& records)
{
    uint32_t count = 0;
    if (!hid || hid->findDevices(PieHid::VendorId, records.data(), &count) != 0)
        return 0;
    return std::min<uint32_t>(count, PieHid::MaxRecords);
}

} // namespace

void XKeysDeviceWin::setCloseWaitMilliseconds(int ms)
{
    closeWaitMilliseconds.store(ms < 0 ? 0 : ms, std::memory_order_relaxed);
}

void XKeysDeviceWin::resetCloseWait()
{
    setCloseWaitMilliseconds(CloseWaitMs);
    setCloseWaitFunction(nullptr);
}

void XKeysDeviceWin::setCloseWaitFunction(CloseWaitFunction wait)
{
    closeWait.store(wait ? wait : &closeWaitSleep, std::memory_order_relaxed);
}

XKeysDeviceWin::XKeysDeviceWin(QObject* parent)
    : QObject(parent), context(std::make_unique<XKeysDeviceContext>())
{
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        deviceProcess.current = this;
    }
    // No receiver can be connected yet: this reaches nobody.
    emit connectStatus(XK_DISCONNECTED, QStringLiteral("Disconnected"));
}

XKeysDeviceWin::~XKeysDeviceWin()
{
    closeDevice();
    // A callback still on its way finds no handler once this is cleared; one
    // that is running holds the device lock, so this waits until it has finished.
    std::lock_guard<std::mutex> guard(deviceProcess.lock);
    if (deviceProcess.current == this)
        deviceProcess.current = nullptr;
}

// One connection attempt as it goes through the records.
struct XKeysDeviceWin::Attempt
{
    const PieHid::Api* hid;
    // The keypad this handler holds when the attempt starts, -1 when none. It
    // may still deliver reports while the attempt runs; when it cannot be
    // opened again it stays the handler's keypad (heldKeypadStays), and its
    // model stays the one reports are decoded with.
    int32_t heldHandle;
    bool heldKeypadStays;
    // The keypad service answers every XK_ERROR with a further attempt, so the
    // attempt announces XK_ERROR once, and only when it connects nothing: a
    // device that fails before a working one is logged, not announced. This
    // is the first failure's text, empty while there is none.
    QString failure;
    // The model of the record that connected.
    const KeypadModel* connected;

    void noteFailure(const QString& text)
    {
        if (failure.isEmpty())
            failure = text;
    }
};

enum class XKeysDeviceWin::RecordOutcome
{
    NextRecord,  // skipped, or failed to open: the attempt goes on
    Connected,   // opened and its callback registered
    EndsAttempt, // the callback could not be registered: no further record is visited
};

bool XKeysDeviceWin::connectDevice()
{
    Attempt attempt{PieHid::api(), -1, false, QString(), nullptr};
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        context->joystick = InputReportDecoder::JoystickPosition{0, 0, 0};
        attempt.heldHandle = context->handle;
    }

    Records records{};
    const uint32_t count = enumerate(attempt.hid, records);
    for (uint32_t i = 0; i < count; ++i) {
        const RecordOutcome outcome = tryRecord(records[i], attempt);
        if (outcome == RecordOutcome::Connected) {
            announceConnection(records[i].handle, attempt.connected->connectedStatus);
            return true;
        }
        if (outcome == RecordOutcome::EndsAttempt)
            break;
    }

    // Nothing connected, whether the enumeration failed, found nothing, or
    // found nothing that could be kept: the keypad service keeps looking.
    failAttempt(attempt);
    return false;
}

XKeysDeviceWin::RecordOutcome XKeysDeviceWin::tryRecord(const PieDeviceRecord& record,
                                                        Attempt& attempt)
{
    if (record.productId == PieHid::IgnoredProductId || record.selector != PieHid::KeypadSelector)
        return RecordOutcome::NextRecord;

    const PieHid::Api& hid = *attempt.hid;
    const int32_t recordHandle = static_cast<int32_t>(record.handle);
    const uint32_t opened = hid.openDevice(record.handle, PieHid::OpenMode);
    if (opened != 0) {
        attempt.noteFailure(QStringLiteral("Error setting up Mervak device"));
        if (attempt.heldHandle != -1 && recordHandle == attempt.heldHandle)
            attempt.heldKeypadStays = true;
        QLOG_ERROR() << qUtf8Printable(openFailureText(hid, opened));
        return RecordOutcome::NextRecord;
    }

    const KeypadModel* model = KeypadModels::byProductId(record.productId);
    if (!model) {
        // Another device of the same vendor: not ours to keep open.
        if (recordHandle != attempt.heldHandle)
            hid.closeDevice(record.handle);
        return RecordOutcome::NextRecord;
    }

    QLOG_INFO() << model->foundText;

    // The callback may be called from the moment it is registered, so the new
    // model, key state and handle are in place before that. It decodes nothing
    // until the connection has been announced: the application hears of the
    // keypad before any of its keys.
    const int32_t writeLength = static_cast<int32_t>(hid.outputReportLength(record.handle));
    XKeysDeviceContext saved;
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        saved = *context;
        context->handle = recordHandle;
        context->writeLength = writeLength;
        context->status = model->connectedStatus;
        std::fill(std::begin(context->keyStates), std::end(context->keyStates), 0);
        context->inputHeld = true;
        context->unplugHeld = false;
    }

    if (hid.registerReportHandler(record.handle, PieHid::ReportHandlerKind, deviceDataCallback) !=
        0) {
        {
            std::lock_guard<std::mutex> guard(deviceProcess.lock);
            *context = saved;
        }
        if (recordHandle != attempt.heldHandle)
            hid.closeDevice(record.handle);
        else if (attempt.heldHandle != -1)
            attempt.heldKeypadStays = true;
        attempt.noteFailure(QStringLiteral("Error Setting up Mervak device"));
        QLOG_INFO() << "Error setting event callback for Mervak device";
        return RecordOutcome::EndsAttempt;
    }

    attempt.connected = model;
    return RecordOutcome::Connected;
}

void XKeysDeviceWin::announceConnection(uint32_t keypadHandle, KEYPAD_STATUS connected)
{
    if (connected == XK_CONNECTED_12JOY)
        writeData(CommandJoystickInit, 0, 0, 0, 0);
    resetLights(0, 0);
    emit connectStatus(connected, textConnected);

    // Now the input that came in meanwhile, an unplugging included, decoded
    // from a fresh joystick time.
    bool unplugged;
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        deviceProcess.twist.lastJoystickTime = 0;
        context->inputHeld = false;
        unplugged = context->unplugHeld;
        context->unplugHeld = false;
    }
    deviceDataCallback(nullptr, keypadHandle, unplugged ? PieHid::ErrorDisconnected : 0);
}

void XKeysDeviceWin::failAttempt(const Attempt& attempt)
{
    KEYPAD_STATUS statusBefore;
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        statusBefore = context->status;
        if (!attempt.heldKeypadStays)
            context->status = XK_ERROR;
    }
    QString failure = attempt.failure;
    if (failure.isEmpty()) {
        if (statusBefore != XK_ERROR) {
            QLOG_INFO() << "No Mervak device found";
        }
        failure = textNoDevice;
    }
    emit connectStatus(XK_ERROR, failure);
}

void XKeysDeviceWin::closeDevice()
{
    // Only this thread writes handle, so reading it needs no lock; taking the
    // lock here would wait for a callback that keeps draining a busy keypad.
    const int32_t openHandle = context->handle;
    if (openHandle == -1)
        return;

    QLOG_INFO() << "Closing Mervak device...";
    const int wait = closeWaitMilliseconds.load(std::memory_order_relaxed);
    const CloseWaitFunction sleep = closeWait.load(std::memory_order_relaxed);
    sleep(wait);
    if (const PieHid::Api* hid = PieHid::api())
        hid->closeDevice(static_cast<uint32_t>(openHandle));
    {
        // From here on a late callback for the closed handle is ignored.
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        context->handle = -1;
    }
    sleep(wait);
}
