// The handler's life: construction, connection attempts, closing, destruction.
#include "XKeysDeviceWin.h"

#include "CloseWait.h"
#include "DeviceDataCallback.h"
#include "DeviceSharedState.h"
#include "KeypadModel.h"
#include "PieHidBinding.h"

#include "QsLog/QsLog.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

constexpr int CloseWaitMs = 250;
std::atomic<int> closeWaitMilliseconds{CloseWaitMs};
std::atomic<XKeysDeviceWin::CloseWaitFunction> closeWait{&closeWaitSleep};

const QString textConnected = QStringLiteral("Connected");
const QString textNoDevice = QStringLiteral("No Mervak device found");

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
    : QObject(parent), handle(-1), writeLength(0), status(XK_DISCONNECTED), lastX(0), lastY(0),
      lastZ(0), inputHeld(false), unplugHeld(false), outputCommandDepth(0), outputRefused(false)
{
    std::memset(keyStates, 0, sizeof keyStates);
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        currentDevice = this;
    }
    // No receiver can be connected yet: this reaches nobody.
    emit connectStatus(XK_DISCONNECTED, QStringLiteral("Disconnected"));
}

XKeysDeviceWin::~XKeysDeviceWin()
{
    closeDevice();
    // A callback still on its way finds no handler once this is cleared; one
    // that is running holds deviceLock, so this waits until it has finished.
    std::lock_guard<std::mutex> guard(deviceLock);
    if (currentDevice == this)
        currentDevice = nullptr;
}

struct XKeysDeviceWin::ConnectionState
{
    int32_t handle;
    int32_t writeLength;
    KEYPAD_STATUS status;
    int32_t lastJoystickTime; // process-wide, but set by each connection
    uint8_t keyStates[KeyCount];
};

XKeysDeviceWin::ConnectionState XKeysDeviceWin::connectionState() const
{
    ConnectionState state;
    state.handle = handle;
    state.writeLength = writeLength;
    state.status = status;
    state.lastJoystickTime = lastJoystickTime;
    std::memcpy(state.keyStates, keyStates, sizeof keyStates);
    return state;
}

void XKeysDeviceWin::setConnectionState(const ConnectionState& state)
{
    handle = state.handle;
    writeLength = state.writeLength;
    status = state.status;
    lastJoystickTime = state.lastJoystickTime;
    std::memcpy(keyStates, state.keyStates, sizeof keyStates);
}

void XKeysDeviceWin::announceConnection(uint32_t keypadHandle, KEYPAD_STATUS connected)
{
    if (connected == XK_CONNECTED_12JOY)
        writeData(177, 0, 0, 0, 0);
    resetLights(0, 0);
    emit connectStatus(connected, textConnected);

    // Now the input that came in meanwhile, an unplugging included.
    bool unplugged;
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        inputHeld = false;
        unplugged = unplugHeld;
        unplugHeld = false;
    }
    deviceDataCallback(nullptr, keypadHandle, unplugged ? PieHid::ErrorDisconnected : 0);
}

bool XKeysDeviceWin::connectDevice()
{
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        lastX = 0;
        lastY = 0;
        lastZ = 0;
    }

    // A library that cannot be loaded reads as an enumeration that found nothing.
    const PieHid::Api* hid = PieHid::api();
    std::array<PieDeviceRecord, PieHid::MaxRecords> records{};
    uint32_t count = 0;
    const uint32_t found = hid ? hid->findDevices(PieHid::VendorId, records.data(), &count) : 1;

    // The keypad service answers every XK_ERROR with a further attempt, so the
    // attempt announces XK_ERROR once, and only when it connects nothing: a
    // device that fails before a working one is logged, not announced.
    QString failure;
    // The keypad this handler holds may still deliver reports while the
    // attempt runs; when it cannot be opened again it stays the handler's
    // keypad, and its model stays the one reports are decoded with.
    bool heldKeypadStays = false;
    int32_t heldHandle;
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        heldHandle = handle;
    }

    if (found == 0 && count > 0) {
        const uint32_t visited = std::min<uint32_t>(count, PieHid::MaxRecords);
        for (uint32_t i = 0; i < visited; ++i) {
            const PieDeviceRecord& record = records[i];
            if (record.productId == PieHid::IgnoredProductId ||
                record.selector != PieHid::KeypadSelector)
                continue;

            const int32_t recordHandle = static_cast<int32_t>(record.handle);
            if (hid->openDevice(record.handle, PieHid::OpenMode) != 0) {
                if (failure.isEmpty())
                    failure = QStringLiteral("Error setting up Mervak device");
                if (heldHandle != -1 && recordHandle == heldHandle)
                    heldKeypadStays = true;
                QLOG_ERROR() << "Error setting up Mervak device";
                continue;
            }

            const KeypadModel* model = KeypadModels::byProductId(record.productId);
            if (!model) {
                // Another device of the same vendor: not ours to keep open.
                if (recordHandle != heldHandle)
                    hid->closeDevice(record.handle);
                continue;
            }

            QLOG_INFO() << model->foundText;

            // The callback may be called from the moment it is registered, so
            // the new model, key state and handle are in place before that.
            // It decodes nothing until the connection has been announced: the
            // application hears of the keypad before any of its keys.
            ConnectionState connecting{};
            connecting.handle = recordHandle;
            connecting.writeLength = static_cast<int32_t>(hid->outputReportLength(record.handle));
            connecting.status = model->connectedStatus;
            connecting.lastJoystickTime = 0;
            ConnectionState saved;
            {
                std::lock_guard<std::mutex> guard(deviceLock);
                saved = connectionState();
                setConnectionState(connecting);
                inputHeld = true;
                unplugHeld = false;
            }

            if (hid->registerReportHandler(record.handle, PieHid::ReportHandlerKind,
                                           deviceDataCallback) != 0) {
                {
                    std::lock_guard<std::mutex> guard(deviceLock);
                    setConnectionState(saved);
                    inputHeld = false;
                }
                if (recordHandle != heldHandle)
                    hid->closeDevice(record.handle);
                else if (heldHandle != -1)
                    heldKeypadStays = true;
                if (failure.isEmpty())
                    failure = QStringLiteral("Error Setting up Mervak device");
                QLOG_INFO() << "Error setting event callback for Mervak device";
                break; // the remaining records are not visited
            }

            announceConnection(record.handle, model->connectedStatus);
            return true;
        }
    }

    // Nothing connected, whether the enumeration failed, found nothing, or
    // found nothing that could be kept: the keypad service keeps looking.
    KEYPAD_STATUS statusBefore;
    {
        std::lock_guard<std::mutex> guard(deviceLock);
        statusBefore = status;
        if (!heldKeypadStays)
            status = XK_ERROR;
    }
    if (failure.isEmpty()) {
        if (statusBefore != XK_ERROR) {
            QLOG_INFO() << "No Mervak device found";
        }
        failure = textNoDevice;
    }
    emit connectStatus(XK_ERROR, failure);
    return false;
}

void XKeysDeviceWin::closeDevice()
{
    // Only this thread writes handle, so reading it needs no lock; taking the
    // lock here would wait for a callback that keeps draining a busy keypad.
    const int32_t openHandle = handle;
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
        std::lock_guard<std::mutex> guard(deviceLock);
        handle = -1;
    }
    sleep(wait);
}
