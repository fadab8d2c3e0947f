/*
 * Turns a raw report into key changes and at most one joystick event by comparing it with what
 * earlier reports left behind. Both decoders write the new state back before returning, so reports
 * must come in arrival order. Keys and joystick keep separate state, so neither call depends on
 * the other.
 */
#include "device/InputReportDecoder.h"

namespace InputReportDecoder {

namespace {

constexpr uint8_t ReferenceOnlyMarker = 2; // byte 2: joystick reference values only
constexpr int TwistLimit = 49;             // a larger step is the counter wrapping around
constexpr int32_t RecentTwistTicks = 199;  // time stamps at most this far apart

inline uint32_t timestampOf(const uint8_t* report)
{
    return (uint32_t(report[13]) << 24) | (uint32_t(report[14]) << 16) |
           (uint32_t(report[15]) << 8) | uint32_t(report[16]);
}

inline int twistDirection(int difference, bool active)
{
    // Starting a twist takes two counts, going on takes one: a difference of 1 gives 0 while idle
    // and 1 once active. A wrap from 255 to 1 differs by -254 and gives 0.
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
    // Keeps the writes below inside changes, which has room for 80 entries.
    if (columns > MaxKeyColumns)
        columns = MaxKeyColumns;
    uint8_t* keyState = keyStates;
    for (int c = 0; c < columns; ++c) {
        const uint8_t column = report[3 + c];
        for (int b = 0; b < 8; ++b, ++keyState) {
            const uint8_t bit = (column >> b) & 1u;
            if (bit == *keyState)
                continue;
            // Column 2, bit 3 is key 19.
            out.changes[out.count++] = KeyChange{8 * c + b, bit != 0};
            *keyState = bit;
        }
    }
    return out;
}

JoystickEvent decodeJoystick(const uint8_t* report, JoystickState& state)
{
    JoystickEvent event{false, 0, 0, 0};
    if (report[2] == ReferenceOnlyMarker) {
        state.lastX = report[7];
        state.lastY = report[8];
        state.lastZ = report[9];
        return event;
    }

    const int x = joystickAxis(report[7]);
    const int y = joystickAxis(report[8]);
    const uint32_t t = timestampOf(report);
    const int direction = twistDirection(int(report[9]) - state.lastZ, state.twistActive);
    // Unsigned subtraction survives the time stamp wrapping: from 0xFFFFFFF0 to 0x10 is 32 ticks.
    const bool recentTwist =
        state.twistActive &&
        static_cast<int32_t>(t - static_cast<uint32_t>(state.lastJoystickTime)) <= RecentTwistTicks;

    if (direction != 0 && ((x == 0 && y == 0) || recentTwist)) {
        // A twist: at the centre, or going on while the stick drifts.
        event.send = true;
        event.z = direction;
        state.twistActive = true;
        // With the position cleared, a centred report after the twist sends nothing, while a stick
        // still off centre counts as a new move.
        state.lastX = 0;
        state.lastY = 0;
    } else if (x == 0 && y == 0) {
        // Back at the centre: said once.
        event.send = state.lastX != 0 || state.lastY != 0;
        state.lastX = 0;
        state.lastY = 0;
    } else {
        event.send = x != state.lastX || y != state.lastY;
        event.x = x;
        event.y = y;
        state.twistActive = false;
        state.lastX = x;
        state.lastY = y;
    }
    state.lastJoystickTime = static_cast<int32_t>(t);
    // Stored even when nothing is sent, so single counts while idle do not add up to a twist.
    state.lastZ = report[9];
    return event;
}

} // namespace InputReportDecoder
