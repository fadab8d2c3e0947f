#pragma once

#include <cstddef>
#include <cstdint>

// Reads a fuzz input front to back; past its end every read yields 0, so a
// target can take what it needs without checking the length at each step.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : data(data), size(size) {}

    bool atEnd() const { return offset >= size; }
    size_t remaining() const { return atEnd() ? 0 : size - offset; }

    uint8_t byte() { return atEnd() ? 0 : data[offset++]; }
    uint16_t u16() { return uint16_t(byte() | (byte() << 8)); }
    uint32_t u32() { return uint32_t(u16()) | (uint32_t(u16()) << 16); }
    // A value from 0 to count - 1.
    unsigned pick(unsigned count) { return count ? byte() % count : 0; }
    // Up to `count` bytes, pointing into the input; `taken` receives how many.
    const uint8_t* bytes(size_t count, size_t* taken)
    {
        const size_t n = count < remaining() ? count : remaining();
        const uint8_t* at = data + offset;
        offset += n;
        *taken = n;
        return at;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};
