// The output reports a virtual keypad has received, read back in one way:
// bytes 0 to 5 of each, the report number 0 followed by the command and its
// four parameters. Inline, for any program linked with the virtual HID library.
#pragma once

#include "standins/piehid/VirtualPieHid.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace SentReports {

constexpr int HeadLength = 6;

inline QList<QByteArray> heads(uint32_t handle)
{
    QList<QByteArray> out;
    const uint32_t count = vpieSentCount(handle);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t report[VPIE_MAX_REPORT_LENGTH] = {};
        const uint32_t length = vpieSentReport(handle, i, report, sizeof report);
        out << QByteArray(reinterpret_cast<const char*>(report),
                          int(qMin<uint32_t>(length, HeadLength)));
    }
    return out;
}

// The head of a report: 0, command, parameters.
inline QByteArray head(int command, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0)
{
    QByteArray bytes(1, '\0');
    for (int b : {command, p1, p2, p3, p4})
        bytes.append(static_cast<char>(b));
    return bytes;
}

// What a keypad receives when its lights are reset (on connection and when
// the service stops): both banks off, intensity, both indicators off, the
// backlight intensity.
inline QList<QByteArray> lightsReset()
{
    return {head(182, 0),    head(182, 1),    head(180, 20),
            head(179, 7, 0), head(179, 6, 0), head(187, 150, 150)};
}

// Heads as short texts, "command/p1/p2", with p3 and p4 added only when one of
// them is not 0: "182/0/0", "181/5/1/0/9".
inline QStringList texts(const QList<QByteArray>& heads)
{
    QStringList out;
    for (QByteArray h : heads) {
        h.append(QByteArray(qMax(0, HeadLength - h.size()), '\0'));
        const auto byte = [&h](int i) { return uint(uchar(h[i])); };
        QString text = QStringLiteral("%1/%2/%3").arg(byte(1)).arg(byte(2)).arg(byte(3));
        if (byte(4) != 0 || byte(5) != 0)
            text += QStringLiteral("/%1/%2").arg(byte(4)).arg(byte(5));
        out << text;
    }
    return out;
}

inline QStringList texts(uint32_t handle)
{
    return texts(heads(handle));
}

} // namespace SentReports
