// Fuzz target: every name that deps writes comes back out of a model of how
// GNU make reads a name in a rule, unchanged, as a target and as a
// prerequisite; what it cannot write it refuses.
//
// The model follows make 4.3 for the text MakeEscape writes (the end-to-end
// tests check the same cases with make itself):
//  1. On the raw line, a run of n backslashes before '#' becomes n/2; for an
//     even n the '#' starts a comment.
//  2. '$$' expands to '$', and the two expansions MakeEscape uses to '=' and
//     a tab; any other '$' is outside the model. A raw '=' or ';' changes
//     what the line is, and a line break or zero byte ends it.
//  3. In the expanded text a run of n backslashes before a character make
//     stops at (blanks and ':', and '|' in a prerequisite, '%' in a target)
//     becomes n/2; for an even n the name ends there. Other backslashes stay.
//  4. A leading "./" is dropped, as make does for every name (the same file).
//  5. A name beginning with '~' is tilde-expanded; a name holding '*', '?' or
//     '[' is a glob pattern, which must match exactly one name: '\c' is c, and
//     '[c]' of one character is c.
//  6. "a(b)" is an archive member.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/escape.h"

namespace {

std::string StripDotSlash(std::string name) {
  while (name.size() > 2 && name.starts_with("./")) {
    const std::size_t rest = name.find_first_not_of('/', 2);
    name.erase(0, rest == std::string::npos ? name.size() : rest);
  }
  return name;
}

// The name make reads from `text`, or none when it reads something else.
std::optional<std::string> MakeReads(std::string_view text, bool isTarget) {
  // 1: comments.
  std::string uncommented;
  std::size_t run = 0;
  for (const char c : text) {
    if (c == '#') {
      if (run % 2 == 0) {
        return std::nullopt;
      }
      uncommented.erase(uncommented.size() - (run + 1) / 2);
    }
    uncommented.push_back(c);
    run = c == '\\' ? run + 1 : 0;
  }
  // 2: expansion.
  std::string expanded;
  for (std::size_t i = 0; i < uncommented.size();) {
    const std::string_view rest = std::string_view(uncommented).substr(i);
    const char c = rest[0];
    if (c == '=' || c == ';' || c == '\n' || c == '\r' || c == '\0') {
      return std::nullopt;
    }
    if (c != '$') {
      expanded.push_back(c);
      ++i;
    } else if (rest.starts_with("$$")) {
      expanded.push_back('$');
      i += 2;
    } else if (rest.starts_with("$(strip =)")) {
      expanded.push_back('=');
      i += 10;
    } else if (rest.starts_with("$(subst x,\t,x)")) {
      expanded.push_back('\t');
      i += 14;
    } else {
      return std::nullopt;
    }
  }
  if (!expanded.empty() && expanded.back() == '\\') {
    return std::nullopt;  // it would escape what follows the name
  }
  // 3: splitting into names.
  std::string name;
  run = 0;
  for (const char c : expanded) {
    const bool stop = c == ' ' || c == '\t' || c == ':' || (isTarget ? c == '%' : c == '|');
    if (stop) {
      if (run % 2 == 0) {
        return std::nullopt;
      }
      name.erase(name.size() - (run + 1) / 2);
    }
    name.push_back(c);
    run = c == '\\' ? run + 1 : 0;
  }
  // 4, 5, 6.
  name = StripDotSlash(name);
  if (name.empty() || name[0] == '~') {
    return std::nullopt;
  }
  if (name.find_first_of("*?[") != std::string::npos) {
    std::string literal;
    for (std::size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '\\' && i + 1 < name.size()) {
        literal.push_back(name[++i]);
      } else if (name[i] == '[' && i + 2 < name.size() && name[i + 2] == ']' &&
                 name[i + 1] != '!' && name[i + 1] != '^' && name[i + 1] != '\\' &&
                 name[i + 1] != '.') {
        literal.push_back(name[i + 1]);
        i += 2;
      } else if (name[i] == '*' || name[i] == '?' || name[i] == '[' || name[i] == '\\') {
        return std::nullopt;
      } else {
        literal.push_back(name[i]);
      }
    }
    name = literal;
  }
  const std::size_t paren = name.find('(');
  if (paren != std::string::npos && paren > 0 && name.back() == ')') {
    return std::nullopt;
  }
  return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  for (const bool isTarget : {false, true}) {
    const std::optional<std::string> escaped = kit::MakeEscape(name, isTarget);
    if (escaped && MakeReads(*escaped, isTarget) != StripDotSlash(name)) {
      std::abort();
    }
  }
  return 0;
}
