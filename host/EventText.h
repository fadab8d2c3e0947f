// How the host shows and matches status events: one line for a person, one JSON
// object per line for a program, and the '*' patterns of the expect step.
#pragma once

#include <string>

namespace EventText {

// "  1.234 s  StatusEvent    Status=XK_CONNECTED_80"
std::string humanLine(double milliseconds, const std::string& code, const std::string& level);
// {"time":1234.5,"code":"StatusEvent","level":"Status=XK_CONNECTED_80"}; time in ms.
std::string jsonLine(double milliseconds, const std::string& code, const std::string& level);
// A JSON string literal, quotes included.
std::string jsonString(const std::string& utf8);
// '*' matches any run of characters (none included); everything else matches itself.
// An empty pattern matches every text.
bool matches(const std::string& pattern, const std::string& text);

} // namespace EventText
