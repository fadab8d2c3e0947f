#include "KeypadModel.h"

namespace KeypadModels {

namespace {

// The MV-24 text has no blank after the colon; the other two have one.
constexpr KeypadModel models[] = {
    {ProductMV24, XK_CONNECTED_24, "Found Device:Mervak MV-24, PID=1029 (PID #1)", 4, 6},
    {ProductMV80, XK_CONNECTED_80, "Found Device: Mervak MV-80, PID=1089 (PID #1)", 10, 8},
    {ProductMV12, XK_CONNECTED_12JOY, "Found Device: Mervak MV-12 Joystick, PID=1065 (PID #1)", 4,
     3},
};

} // namespace

const KeypadModel* byProductId(uint32_t productId)
{
    for (const KeypadModel& model : models) {
        if (model.productId == productId)
            return &model;
    }
    return nullptr;
}

} // namespace KeypadModels
