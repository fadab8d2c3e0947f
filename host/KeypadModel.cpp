/*
 * Holds a fixed table of keypad models, built from the protocol's descriptions, and finds them by
 * script name; callers get pointers into the table, which lasts as long as the program.
 */
#include "host/KeypadModel.h"

#include "abi/MervakProtocol.h"

namespace {

KeypadModel fromProtocol(const char* scriptName, const MervakProtocol::Model& model)
{
    // Values go in the order of KeypadModel's fields; a field moved there must move here too.
    return {scriptName,       model.name,          model.productId,
            model.keyColumns, model.rowsPerColumn, MervakProtocol::bank2Offset(model),
            model.joystick};
}

const KeypadModel models[] = {
    fromProtocol("mv24", MervakProtocol::Models[0]),
    fromProtocol("mv80", MervakProtocol::Models[1]),
    fromProtocol("mv12", MervakProtocol::Models[2]),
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
