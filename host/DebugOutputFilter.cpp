#include "host/DebugOutputFilter.h"

#include "abi/MervakProtocol.h"

#include <cctype>
#include <cstring>

namespace {

// A log line begins with the level name padded to five characters, a space,
// the timestamp "yyyy-MM-ddThh:mm:ss.zzz" and a space (abi/MervakProtocol.h).
namespace Layout = MervakProtocol::LogLine;
constexpr std::size_t LevelNameLength = Layout::LevelNameLength;
constexpr std::size_t TimestampLength = Layout::TimestampLength;
// 5 + 1 + 23 + 1 = 30 characters.
constexpr std::size_t HeaderLength = LevelNameLength + 1 + TimestampLength + 1;

// The format's letters are digits in the line; its other characters stand as they are.
bool fitsTimestamp(unsigned char c, char format)
{
    const bool digit = (format >= 'a' && format <= 'z') || (format >= 'A' && format <= 'Z');
    return digit && format != 'T' ? std::isdigit(c) != 0 : c == static_cast<unsigned char>(format);
}

bool isLogLineHeader(const std::string& text, std::size_t at)
{
    if (text.size() - at < HeaderLength)
        return false;
    bool level = false;
    for (const char* name : Layout::LevelNames)
        level = level || text.compare(at, LevelNameLength, name) == 0;
    if (!level || text[at + LevelNameLength] != Layout::Separator ||
        text[at + HeaderLength - 1] != Layout::Separator)
        return false;
    const std::size_t timestamp = at + LevelNameLength + 1;
    for (std::size_t i = 0; i < TimestampLength; ++i) {
        if (!fitsTimestamp(static_cast<unsigned char>(text[timestamp + i]),
                           Layout::TimestampFormat[i]))
            return false;
    }
    return true;
}

} // namespace

// A log line runs to the line end: from its header on, the line is dropped.
std::string DebugOutputFilter::passedPartOf(const std::string& line) const
{
    for (std::size_t at = 0; at < line.size(); ++at) {
        // A header at the start drops the line with its newline. Further in, the cut removes the
        // newline too, so it is put back: "abc" before a header gives "abc\n".
        if (isLogLineHeader(line, at))
            return at == 0 ? std::string() : line.substr(0, at) + '\n';
    }
    return line;
}

std::string DebugOutputFilter::take(const char* data, std::size_t size)
{
    std::string passed;
    const char* const end = data + size;
    while (data != end) {
        const char* lineEnd = static_cast<const char*>(std::memchr(data, '\n', end - data));
        if (!lineEnd) {
            // Holding the fragment lets a header split across two calls still be recognized.
            pending.append(data, end);
            break;
        }
        pending.append(data, lineEnd + 1);
        passed += passedPartOf(pending);
        pending.clear();
        data = lineEnd + 1;
    }
    return passed;
}

std::string DebugOutputFilter::finish()
{
    std::string passed = passedPartOf(pending);
    pending.clear();
    return passed;
}
