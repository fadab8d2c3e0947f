#include "piehid-hidapi/ReportDescriptor.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>

namespace HidapiPie {

namespace {

enum ItemType : uint8_t
{
    Main = 0,
    Global = 1
};

// Main item tags.
constexpr uint8_t TagInput = 0x8;
constexpr uint8_t TagOutput = 0x9;
// Global item tags.
constexpr uint8_t TagReportSize = 0x7;
constexpr uint8_t TagReportId = 0x8;
constexpr uint8_t TagReportCount = 0x9;
constexpr uint8_t TagPush = 0xA;
constexpr uint8_t TagPop = 0xB;

constexpr uint8_t LongItemPrefix = 0xFE;

struct Globals
{
    uint32_t reportSize = 0;
    uint32_t reportCount = 0;
    uint8_t reportId = 0;
};

// A capped total rounds to exactly MaxReportBytes in bytesOf().
constexpr uint64_t MaxReportBits = MaxReportBytes * 8;

uint64_t bytesOf(uint64_t bits)
{
    // Rounds up to whole bytes: 9 bits give (9 + 7) / 8 = 2.
    return (bits + 7) / 8;
}

// Size and count are 32 bits each, so one item's bits fit in 64; the sum of
// several is capped.
void addItem(uint64_t* bits, const Globals& globals)
{
    // The total never exceeds MaxReportBits, so the subtraction below cannot wrap.
    const uint64_t item = uint64_t(globals.reportSize) * globals.reportCount;
    *bits = item >= MaxReportBits - *bits ? MaxReportBits : *bits + item;
}

} // namespace

// Returns false when an item runs past the end; numbered may be set by then, but the lengths are
// still at their defaults.
bool parseReportDescriptor(const uint8_t* data, std::size_t length, ReportLayout* layout)
{
    *layout = ReportLayout();
    Globals globals;
    std::vector<Globals> stack;
    std::map<uint8_t, uint64_t> inputBits;
    std::map<uint8_t, uint64_t> outputBits;

    std::size_t at = 0;
    while (at < length) {
        const uint8_t prefix = data[at];
        // Must come before the short-item decoding, which would read 0xFE as an item with two data
        // bytes.
        if (prefix == LongItemPrefix) {
            if (at + 2 >= length)
                return false;
            at += 3 + data[at + 1];
            if (at > length)
                return false;
            continue;
        }
        // Size code 3 means four bytes. Prefix 0x75, for example, is tag 7, type 1, size 1: a
        // report size in one byte.
        const std::size_t size = (prefix & 3) == 3 ? 4 : (prefix & 3);
        if (at + 1 + size > length)
            return false;
        uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= uint32_t(data[at + 1 + i]) << (8 * i);
        const uint8_t type = (prefix >> 2) & 3;
        const uint8_t tag = prefix >> 4;
        at += 1 + size;

        if (type == Global) {
            switch (tag) {
            case TagReportSize:
                globals.reportSize = value;
                break;
            case TagReportCount:
                globals.reportCount = value;
                break;
            case TagReportId:
                globals.reportId = static_cast<uint8_t>(value);
                layout->numbered = true;
                break;
            case TagPush:
                stack.push_back(globals);
                break;
            case TagPop:
                if (!stack.empty()) {
                    globals = stack.back();
                    stack.pop_back();
                }
                break;
            default:
                break;
            }
        } else if (type == Main && (tag == TagInput || tag == TagOutput)) {
            auto& bits = tag == TagInput ? inputBits : outputBits;
            // A new id starts at zero bits, and items of one id add up even when other ids come
            // between them.
            addItem(&bits[globals.reportId], globals);
        }
    }

    for (const auto& report : inputBits)
        layout->inputBytes = std::max(layout->inputBytes, bytesOf(report.second));
    for (const auto& report : outputBits) {
        // Ids come in ascending order and only a longer report replaces the choice, so the lowest
        // id wins a tie.
        if (bytesOf(report.second) > layout->outputBytes) {
            layout->outputBytes = bytesOf(report.second);
            layout->outputReportId = report.first;
        }
    }
    return true;
}

// Read with the C library's stdio: the C++ streams would bring the C++
// library's locale machinery into libpiehid.so.1, several times the size of
// the rest of it.
std::vector<uint8_t> readSysfsReportDescriptor(const std::string& devicePath)
{
    const std::size_t slash = devicePath.rfind('/');
    const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    const std::string path = "/sys/class/hidraw/" + node + "/device/report_descriptor";
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return {};
    std::vector<uint8_t> descriptor;
    uint8_t chunk[1024];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        descriptor.insert(descriptor.end(), chunk, chunk + got);
    std::fclose(file);
    return descriptor;
}

} // namespace HidapiPie
