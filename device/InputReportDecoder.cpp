/*
 * Turns one raw input report into key changes and at most one joystick event by comparing it with
 * state the caller keeps between reports. Both decoders update that state in place, so reports
 * must be passed in the order they arrived. Twist and movement are told apart by stick position,
 * twist step and time stamp.
 */
#include "device/InputReportDecoder_p.h"

namespace InputReportDecoder {

namespace {

namespace Bytes = MervakProtocol::InputReport;

constexpr int TwistLimit = 49;            // a larger step is the counter wrapping around
constexpr int32_t RecentTwistTicks = 199; // time stamps at most this far apart

inline uint32_t timestampOf(const uint8_t* report)
{
    uint32_t value = 0;
    for (int i = 0; i < Bytes::TimestampBytes; ++i)
        value = (value << 8) | report[Bytes::TimestampByte + i];
    return value;
}

// A first twist needs a step of 2, a continuing one only 1. Going from 254 to 1 gives -253, beyond
// the limit, so the wrap itself counts as no twist.
inline int twistDirection(int difference, bool active)
{
    const int threshold = active ? 1 : 2;
    if (difference >= threshold && difference <= TwistLimit)
        return 1;
    if (difference <= -threshold && difference >= -TwistLimit)
        return -1;
    return 0;
}

} // namespace

KeyChanges decodeKeys(const uint8_t* report, int columns, uint8_t* keyStates)
{
    KeyChanges out;
    // The result has room for 8 changes per column up to this maximum; more columns could write
    // past its end.
    if (columns > MaxKeyColumns)
        columns = MaxKeyColumns;
    uint8_t* keyState = keyStates;
    for (int c = 0; c < columns; ++c) {
        const uint8_t column = report[Bytes::FirstColumnByte + c];
        for (int b = 0; b < MervakProtocol::RowsPerColumnByte; ++b, ++keyState) {
            const uint8_t bit = (column >> b) & 1u;
            if (bit == *keyState)
                continue;
            out.changes[out.count++] =
                KeyChange{MervakProtocol::RowsPerColumnByte * c + b, bit != 0};
            *keyState = bit;
        }
    }
    return out;
}

JoystickEvent decodeJoystick(const uint8_t* report, JoystickPosition& position, TwistState& twist)
{
    JoystickEvent event{false, 0, 0, 0};
    if (report[Bytes::MarkByte] == Bytes::ReferenceOnlyMark) {
        position.lastX = report[Bytes::JoystickXByte];
        position.lastY = report[Bytes::JoystickYByte];
        position.lastZ = report[Bytes::TwistByte];
        return event;
    }

    const int x = joystickAxis(report[Bytes::JoystickXByte]);
    const int y = joystickAxis(report[Bytes::JoystickYByte]);
    const uint32_t t = timestampOf(report);
    const int direction =
        twistDirection(int(report[Bytes::TwistByte]) - position.lastZ, twist.twistActive);
    // Unsigned subtraction keeps the distance right when the time stamp wraps: from 0xFFFFFFFB to
    // 5 is 10 ticks.
    const bool recentTwist =
        twist.twistActive &&
        static_cast<int32_t>(t - static_cast<uint32_t>(twist.lastJoystickTime)) <= RecentTwistTicks;

    if (direction != 0 && ((x == 0 && y == 0) || recentTwist)) {
        // A twist: at the centre, or going on while the stick drifts.
        event.send = true;
        event.z = direction;
        twist.twistActive = true;
        // With the position zeroed, a centred report without a further step sends nothing after
        // the twist.
        position.lastX = 0;
        position.lastY = 0;
    } else if (x == 0 && y == 0) {
        // Back at the centre: said once.
        event.send = position.lastX != 0 || position.lastY != 0;
        position.lastX = 0;
        position.lastY = 0;
    } else {
        event.send = x != position.lastX || y != position.lastY;
        event.x = x;
        event.y = y;
        // The next twist has to start afresh, at the centre and with a step of 2.
        twist.twistActive = false;
        position.lastX = x;
        position.lastY = y;
    }
    twist.lastJoystickTime = static_cast<int32_t>(t);
    // Stored even when nothing is sent, so the next step is measured from this report.
    position.lastZ = report[Bytes::TwistByte];
    return event;
}

} // namespace InputReportDecoder
