/*
 * Turns one status event into text for a person or a program, and tests text against '*' patterns.
 * Both line builders take milliseconds and share the fixed-point helper; the JSON one also passes
 * code and level through the string escaper. The functions keep no state, and the lines they
 * return have no line end, so the caller adds it.
 */
#include "host/EventText.h"

#include <cmath>
#include <cstdio>

namespace EventText {

namespace {

// Fixed-point text with three decimals, the same in every locale (the extension's
// Qt application object switches the C library to the user's locale).
std::string fixed3(double value, int width)
{
    // Rounding to whole thousandths first lets a carry reach the whole part: 1.9996 becomes 2000
    // and prints as 2.000.
    const long long thousandths = std::llround(value * 1000.0);
    const long long whole = thousandths / 1000;
    const long long fraction = std::llabs(thousandths % 1000);
    char text[48];
    // Integer division loses the sign when the whole part is 0, so -0.25 gets its minus here; -1.5
    // already has it from the -1.
    std::snprintf(text, sizeof text, "%s%lld.%03lld", thousandths < 0 && whole == 0 ? "-" : "",
                  whole, fraction);
    std::string out = text;
    if (static_cast<int>(out.size()) < width)
        out.insert(0, static_cast<size_t>(width) - out.size(), ' ');
    return out;
}

} // namespace

std::string humanLine(double milliseconds, const std::string& code, const std::string& level)
{
    std::string line = fixed3(milliseconds / 1000.0, 8) + " s  " + code;
    // A code longer than the column is not cut; it only pushes the level to the right.
    if (code.size() < 14)
        line.append(14 - code.size(), ' ');
    line += " " + level;
    // A level may carry line breaks; keep the event on one line.
    for (char& c : line) {
        if (c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

std::string jsonString(const std::string& utf8)
{
    std::string out = "\"";
    // Unsigned, so that bytes from 0x80 up do not count as control characters; they pass
    // unchanged, which keeps UTF-8 sequences whole.
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                out += escaped;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
    return out;
}

std::string jsonLine(double milliseconds, const std::string& code, const std::string& level)
{
    return "{\"time\":" + fixed3(milliseconds, 0) + ",\"code\":" + jsonString(code) +
           ",\"level\":" + jsonString(level) + "}";
}

bool matches(const std::string& pattern, const std::string& text)
{
    if (pattern.empty())
        return true;
    // Greedy match with backtracking to the last '*'.
    size_t p = 0, t = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            // The last star takes in one more character and matching restarts behind it: with *ab
            // against aab, the second a is no b, so the retry from that a succeeds.
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace EventText
