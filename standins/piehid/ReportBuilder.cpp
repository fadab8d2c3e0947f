// Input reports as the keypads send them (abi/MervakProtocol.h): key columns
// from byte 3 (bit b of column c is key 8 x c + b); the MV-12 adds joystick X
// and Y (bytes 7, 8), the twist counter (byte 9) and a time stamp (bytes
// 13..16, most significant first), and marks a report that only sets the
// joystick reference with 2 in byte 2.
#include "standins/piehid/VirtualPieHid.h"

#include "abi/MervakProtocol.h"
#include "abi/PieHid.h"

#include <cstring>

namespace {

namespace Bytes = MervakProtocol::InputReport;

static_assert(MervakProtocol::Models[0].productId == VPIE_PRODUCT_MV24 &&
                  MervakProtocol::Models[1].productId == VPIE_PRODUCT_MV80 &&
                  MervakProtocol::Models[2].productId == VPIE_PRODUCT_MV12,
              "the control interface's product ids are the models'");
static_assert(VPIE_SELECTOR_KEYPAD == PieHid::KeypadSelector, "the keypads' selector");
static_assert(Bytes::DecodedBytes <= VPIE_INPUT_REPORT_LENGTH, "a report holds every byte");

// Key columns with a byte in the report; 0 for an unknown product.
uint32_t columnsOf(uint32_t productId)
{
    const MervakProtocol::Model* model = MervakProtocol::modelByProductId(productId);
    return model ? uint32_t(model->keyColumns) : 0;
}

void setKeys(uint32_t columns, const int* keysDown, uint32_t count, uint8_t* out)
{
    constexpr uint32_t rows = MervakProtocol::RowsPerColumnByte;
    for (uint32_t i = 0; keysDown && i < count; ++i) {
        const int index = keysDown[i];
        if (index < 0 || uint32_t(index) >= rows * columns)
            continue;
        out[Bytes::FirstColumnByte + uint32_t(index) / rows] |=
            uint8_t(1u << (uint32_t(index) % rows));
    }
}

} // namespace

extern "C" {

uint32_t vpieBuildKeyReport(uint32_t productId, const int* keysDown, uint32_t count, uint8_t* out,
                            uint32_t capacity)
{
    const uint32_t columns = columnsOf(productId);
    if (!out || capacity < VPIE_INPUT_REPORT_LENGTH || columns == 0)
        return 0;
    std::memset(out, 0, VPIE_INPUT_REPORT_LENGTH);
    setKeys(columns, keysDown, count, out);
    return VPIE_INPUT_REPORT_LENGTH;
}

uint32_t vpieBuildJoystickReport(const int* keysDown, uint32_t count, uint8_t x, uint8_t y,
                                 uint8_t twist, uint32_t timestamp, int referenceOnly, uint8_t* out,
                                 uint32_t capacity)
{
    if (!out || capacity < VPIE_INPUT_REPORT_LENGTH)
        return 0;
    std::memset(out, 0, VPIE_INPUT_REPORT_LENGTH);
    setKeys(columnsOf(VPIE_PRODUCT_MV12), keysDown, count, out);
    if (referenceOnly)
        out[Bytes::MarkByte] = Bytes::ReferenceOnlyMark;
    out[Bytes::JoystickXByte] = x;
    out[Bytes::JoystickYByte] = y;
    out[Bytes::TwistByte] = twist;
    for (int i = 0; i < Bytes::TimestampBytes; ++i)
        out[Bytes::TimestampByte + i] = uint8_t(timestamp >> (8 * (Bytes::TimestampBytes - 1 - i)));
    return VPIE_INPUT_REPORT_LENGTH;
}

} // extern "C"
