// Output reports: writeData and the light operations built on it.
#include "device/XKeysDeviceWin.h"

#include "device/PieHidBinding_p.h"
#include "device/XKeysDevice_p.h"

#include "QsLog/QsLog.h"

#include <array>
#include <cstring>

namespace {

// Bytes 0 to 5 carry the report; anything longer than this is no output report
// the keypads define and is refused rather than trusted.
constexpr int32_t MinimumReportLength = MervakProtocol::OutputReport::MinimumLength;
constexpr int32_t MaximumReportLength = 4096;

// The model whose key grid the light operations address: the one the
// handler's status names (the data callback reads the same status).
const KeypadModel& modelOf(const XKeysDeviceContext& context)
{
    std::lock_guard<std::mutex> guard(deviceProcess.lock);
    return KeypadModels::byStatus(context.status);
}

} // namespace

// Every light operation opens one of these; only the outermost one counts. A
// keypad that refuses reports (unplugged, but not yet closed) thus costs one
// log line per command, not one per report: up to 160 for setAllKeyLEDState.
class XKeysDeviceWin::OutputCommand
{
public:
    explicit OutputCommand(XKeysDeviceWin& owner) : output(owner.context->output)
    {
        if (output.commandDepth++ == 0)
            output.refused = false;
    }
    ~OutputCommand() { --output.commandDepth; }
    OutputCommand(const OutputCommand&) = delete;
    OutputCommand& operator=(const OutputCommand&) = delete;

private:
    XKeysDeviceContext::Output& output;
};

bool XKeysDeviceWin::writeData(quint8 command, quint8 param1, quint8 param2, quint8 param3,
                               quint8 param4)
{
    int32_t target;
    int32_t length;
    {
        std::lock_guard<std::mutex> guard(deviceProcess.lock);
        target = context->handle;
        length = context->writeLength;
    }
    if (target == -1)
        return false;

    OutputCommand scope(*this);
    if (context->output.refused)
        return false; // the rest of a refused command is not sent

    const PieHid::Api* hid = PieHid::api();
    if (!hid || length < MinimumReportLength || length > MaximumReportLength) {
        context->output.refused = true;
        QLOG_ERROR() << "Error writing data to Mervak device";
        return false;
    }

    std::array<uint8_t, MaximumReportLength> report;
    std::memset(report.data(), 0, static_cast<size_t>(length));
    namespace Bytes = MervakProtocol::OutputReport;
    report[Bytes::CommandByte] = command;
    report[Bytes::FirstParameterByte] = param1;
    report[Bytes::FirstParameterByte + 1] = param2;
    report[Bytes::FirstParameterByte + 2] = param3;
    report[Bytes::FirstParameterByte + 3] = param4;

    if (hid->sendReport(static_cast<uint32_t>(target), report.data()) == 0)
        return true;
    context->output.refused = true;
    QLOG_ERROR() << "Error writing data to Mervak device";
    return false;
}

void XKeysDeviceWin::setLEDState(quint32 type, quint8 status)
{
    OutputCommand scope(*this);
    writeData(CommandIndicatorLed,
              type != 0 ? MervakProtocol::IndicatorLed7 : MervakProtocol::IndicatorLed6, status, 0,
              0);
}

void XKeysDeviceWin::setKeyLED(quint8 ledIndex, quint8 status)
{
    OutputCommand scope(*this);
    writeData(CommandKeyLed, ledIndex, status, 0, 0);
}

void XKeysDeviceWin::setKeyLEDState(bool bank1, bool bank2, quint8 keyIndex, quint8 status)
{
    OutputCommand scope(*this);
    if (bank1)
        setKeyLED(keyIndex, status);
    if (bank2) {
        setKeyLED(static_cast<quint8>(keyIndex + KeypadModels::bank2Offset(modelOf(*context))),
                  status);
    }
}

void XKeysDeviceWin::setBacklightIntensity(quint8 bank1Intensity, quint8 bank2Intensity)
{
    OutputCommand scope(*this);
    writeData(CommandIntensity, bank1Intensity, bank2Intensity, 0, 0);
}

void XKeysDeviceWin::turnOffRowsOfBacklights(bool bank1, bool bank2)
{
    OutputCommand scope(*this);
    if (bank1)
        writeData(CommandBankOff, 0, 0, 0, 0);
    if (bank2)
        writeData(CommandBankOff, 1, 0, 0, 0);
}

void XKeysDeviceWin::setAllKeyLEDState(bool bank1, bool bank2, quint32 status)
{
    OutputCommand scope(*this);
    if (status == 0) {
        turnOffRowsOfBacklights(true, true);
        return;
    }

    const KeypadModel& model = modelOf(*context);
    const int offset = KeypadModels::bank2Offset(model);
    const quint8 state = static_cast<quint8>(status);
    for (int c = 0; c < model.keyColumns; ++c) {
        for (int r = 0; r < model.rowsPerColumn; ++r) {
            const int index = MervakProtocol::RowsPerColumnByte * c + r;
            if (bank1)
                setKeyLED(static_cast<quint8>(index), state);
            if (bank2)
                setKeyLED(static_cast<quint8>(index + offset), state);
        }
    }
}

void XKeysDeviceWin::resetLights(quint8 led6State, quint8 led7State)
{
    OutputCommand scope(*this);
    turnOffRowsOfBacklights(true, true);
    writeData(CommandResetBacklights, 20, 0, 0, 0);
    setLEDState(1, led7State);
    setLEDState(0, led6State);
    setBacklightIntensity(150, 150);
}
