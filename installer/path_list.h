// How the installer edits a PATH value: a list of folders separated by ';',
// held as UTF-8. The user's other entries, their order, empty entries and a
// trailing ';' stay exactly as they are, so that removing what was added
// gives back the value as it was before.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace installer {

// The longest value, in UTF-16 units, that Windows passes on as an
// environment variable: a PATH beyond it is cut off for every program.
inline constexpr std::size_t MaxPathUnits = 32767;

enum class PathEditOutcome {
  Changed,
  Unchanged,  // the entry was there already (adding) or was not there (removing)
  TooLong,    // adding would pass MaxPathUnits; the value is left as it was
};

struct PathEdit {
  PathEditOutcome Outcome = PathEditOutcome::Unchanged;
  std::string Value;  // the new value; the old one unless Changed
};

// Whether two entries name the same folder as Windows compares them: ASCII
// letters in any case, '/' for '\', and a trailing separator makes no
// difference.
bool SamePathEntry(std::string_view a, std::string_view b);

// The number of UTF-16 units that `utf8` takes.
std::size_t Utf16Units(std::string_view utf8);

// `value` with `entry` at its end, unless an entry names that folder already:
// "A;B" gives "A;B;E", "A;B;" gives "A;B;E;", "" gives "E".
PathEdit AddPathEntry(std::string_view value, std::string_view entry);

// `value` without its last entry that names `entry`'s folder, and the one ';'
// that adding put beside it: the inverse of AddPathEntry.
PathEdit RemovePathEntry(std::string_view value, std::string_view entry);

}  // namespace installer
