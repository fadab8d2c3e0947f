/*
 * Builds the picture as one string from the light state and the extras, which carry what output
 * reports do not tell: held keys, plug state and joystick. The grid size comes from the model the
 * lights belong to, and the grid lines up because header and cells have the same width.
 */
#include "host/KeypadPicture.h"

#include <cstdio>

namespace {

char ledMark(int state)
{
    switch (state) {
    case 0:
        return '.';
    case 1:
        return '#';
    case 2:
        return '*';
    // The grid has room for one character only, so an unusual state shows as '?', while the
    // indicator line spells out its number.
    default:
        return '?';
    }
}

std::string ledWord(int state)
{
    switch (state) {
    case 0:
        return "off";
    case 1:
        return "on";
    case 2:
        return "flashing";
    default:
        return "state " + std::to_string(state);
    }
}

std::string intensityText(int value)
{
    return value == KeypadLights::Unset ? std::string("not set") : std::to_string(value);
}

} // namespace

std::string drawKeypad(const KeypadLights& lights, const KeypadPictureExtras& extras)
{
    const KeypadModel& model = lights.model();
    std::string out = std::string("Virtual ") + model.title + " keypad" +
                      (extras.plugged ? "" : " (unplugged)") +
                      "    key: index, bank 1, bank 2   . off  # on  * flashing  > held\n";
    // As wide as the "row N " label, so that the headers stand above their cells.
    out += "      ";
    for (int column = 0; column < model.columns; ++column) {
        char header[16];
        std::snprintf(header, sizeof header, "  col%-2d", column);
        out += header;
    }
    // The last header is padded to two digits; this removes the blank it leaves at the line's end.
    while (out.back() == ' ')
        out.pop_back();
    out += '\n';
    for (int row = 0; row < model.rows; ++row) {
        char label[16];
        std::snprintf(label, sizeof label, "row %d ", row);
        out += label;
        for (int column = 0; column < model.columns; ++column) {
            const int key = 8 * column + row;
            char cell[16];
            // Seven characters, like a header: key 13, held, on in bank 1 and off in bank 2, gives
            // "> 13 #.". Ten columns and the label make 76.
            std::snprintf(cell, sizeof cell, "%c%3d %c%c", extras.heldKeys.count(key) ? '>' : ' ',
                          key, ledMark(lights.keyLed(1, key)), ledMark(lights.keyLed(2, key)));
            out += cell;
        }
        out += '\n';
    }
    out += "LED 6: " + ledWord(lights.indicatorLed(6)) +
           "   LED 7: " + ledWord(lights.indicatorLed(7)) + "   intensity: bank 1 " +
           intensityText(lights.intensity(1)) + ", bank 2 " + intensityText(lights.intensity(2)) +
           '\n';
    if (model.hasJoystick) {
        out += "joystick: x " + std::to_string(extras.joystickX) + ", y " +
               std::to_string(extras.joystickY) + ", twist counter " +
               std::to_string(extras.twistCounter) + '\n';
    }
    out += "output reports received: " + std::to_string(lights.appliedCount());
    if (lights.ignoredCount() > 0)
        out += " (" + std::to_string(lights.ignoredCount()) + " with nothing to show)";
    out += '\n';
    return out;
}
