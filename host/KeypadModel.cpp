/*
 * Holds the fixed table of keypad models and finds an entry by its exact script name. The pointers
 * handed out lead into that table and stay valid while the program runs.
 */
#include "host/KeypadModel.h"

namespace {

// The second bank's offset is 8 x columns in each row, so the key indices of bank 1 stay below it.
const KeypadModel models[] = {
    {"mv24", "MV-24", 1029, 4, 6, 32, false},
    {"mv80", "MV-80", 1089, 10, 8, 80, false},
    {"mv12", "MV-12", 1065, 4, 3, 32, true},
};

} // namespace

std::string KeypadModel::keyRangeText() const
{
    std::string text = "key index = 8 x column + row, columns 0-" + std::to_string(columns - 1) +
                       ", rows 0-" + std::to_string(rows - 1);
    return text;
}

const KeypadModel* keypadModelByName(const std::string& scriptName)
{
    for (const KeypadModel& model : models) {
        if (scriptName == model.scriptName)
            return &model;
    }
    return nullptr;
}

const char* keypadModelNames()
{
    return "mv24, mv80 or mv12";
}
