// printf-style formatting into a std::string, for messages and reports.
#pragma once

#include <cstdio>
#include <string>

namespace skin {

template <typename... Values>
std::string StringPrintf(const char* pattern, Values... values) {
  const int length = std::snprintf(nullptr, 0, pattern, values...);
  if (length <= 0) {
    return {};
  }
  std::string text(static_cast<std::size_t>(length), '\0');
  std::snprintf(text.data(), text.size() + 1, pattern, values...);
  return text;
}

// "1 byte", "2 bytes": a count and its noun, in the plural unless it is 1.
inline std::string CountOf(long long count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

}  // namespace skin
