// Writing to a file descriptor in full, for the programs' output.
#pragma once

#include <string_view>

namespace skin {

// Writes all of `text`, looping over short writes and interruptions; false
// (with errno set) when a write fails.
bool WriteAll(int fd, std::string_view text);

}  // namespace skin
