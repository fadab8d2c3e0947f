// Input reports as the keypads send them: key columns from byte 3 (bit b of
// column c is key 8 x c + b); the MV-12 adds joystick X and Y (bytes 7, 8), the
// twist counter (byte 9) and a time stamp (bytes 13..16, most significant
// first), and marks a report that only sets the joystick reference with 2 in
// byte 2.
#include "standins/piehid/VirtualPieHid.h"

#include <cstring>

namespace {

constexpr uint32_t FirstColumnByte = 3;
constexpr uint8_t ReferenceOnlyMark = 2;

// Key columns with a byte in the report; 0 for an unknown product.
uint32_t columnsOf(uint32_t productId)
{
    switch (productId) {
    case VPIE_PRODUCT_MV80:
        return 10;
    case VPIE_PRODUCT_MV24:
    case VPIE_PRODUCT_MV12:
        return 4;
    default:
        return 0;
    }
}

void setKeys(uint32_t columns, const int* keysDown, uint32_t count, uint8_t* out)
{
    for (uint32_t i = 0; keysDown && i < count; ++i) {
        const int index = keysDown[i];
        if (index < 0 || uint32_t(index) >= 8 * columns)
            continue;
        out[FirstColumnByte + uint32_t(index) / 8] |= uint8_t(1u << (uint32_t(index) % 8));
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
        out[2] = ReferenceOnlyMark;
    out[7] = x;
    out[8] = y;
    out[9] = twist;
    out[13] = uint8_t(timestamp >> 24);
    out[14] = uint8_t(timestamp >> 16);
    out[15] = uint8_t(timestamp >> 8);
    out[16] = uint8_t(timestamp);
    return VPIE_INPUT_REPORT_LENGTH;
}

} // extern "C"
