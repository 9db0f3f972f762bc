// Names for the wide-character (W) calls of Windows beyond the classic
// limit. Without the system's long-path policy those calls take a longer
// name only in its "\\?\" form, which they pass on as it is: no current
// folder is applied, no '/' becomes '\', no "." or ".." is resolved. So the
// long form here is the full name as the system itself would have made it,
// and a long name reaches the file that the same name would reach if it
// were short. A pure function: the current folder is given, nothing is
// asked of the system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The longest name that every W call takes in its plain form: MAX_PATH
// (260) less the 12 characters that CreateDirectoryW keeps for an 8.3 name
// and less the terminator.
inline constexpr std::size_t ClassicPathLimit = 247;

// `name` as the W calls are to get it. A name that is longer than
// ClassicPathLimit, or whose full name is, becomes its full name behind
// "\\?\" ("\\?\UNC\server\share\..." for a share): relative to
// `currentFolder`, with '/' as '\', without "." and ".." or repeated
// separators, and with the dots and spaces that the system drops dropped.
// Every other name is given back unchanged: a short one, one that has a
// "\\?\", "\\.\" or "\??\" prefix already, and one relative to the current
// folder of another drive ("D:name"), which only the system knows.
std::wstring LongPathForm(std::wstring_view name, std::wstring_view currentFolder);

}  // namespace platform
