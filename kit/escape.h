// Byte strings made safe for where Liverykit shows or writes them: a
// terminal, JSON, and make rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kit {

// For a terminal: printable ASCII and well-formed UTF-8 stay as they are
// (C1 controls excepted); '\' and '"' are escaped; every other byte becomes
// \n, \r, \t or \xHH.
std::string DisplayBytes(std::string_view bytes);

// A JSON string literal, quotes included. Well-formed UTF-8 is kept; any
// other byte b is written as \u00XX, the code point b.
std::string JsonString(std::string_view bytes);

// A file name as make reads it: '$' doubled, and spaces, tabs, '#', ':',
// '*', '?', '[' (and in a target '%') behind a backslash; a name that begins
// with '~' gets "./" in front. None for a name that make cannot be given:
// empty, or holding a line break, ';' or a zero byte, or ending in '\'.
std::optional<std::string> MakeEscape(std::string_view name, bool isTarget);

}  // namespace kit
