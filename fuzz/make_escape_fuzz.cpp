// Fuzz target: every name that deps writes comes back out of a model of how
// GNU make reads a name in a rule, unchanged, as a target and as a
// prerequisite; what it cannot write it refuses. The same holds for the
// name written for ninja's depfile parser and for a build statement of a
// build.ninja, through models of how ninja reads them (see NinjaReads).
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

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The bytes ninja's depfile parser reads as plain text.
bool NinjaPlain(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80 ||
         std::string_view("+,/_:.~(){}%=@[]!-").find(c) != std::string_view::npos;
}

// The names ninja 1.11's depfile parser reads from `text` (before it drops a
// target's ':'), following its lexer rule by rule; the longest match wins,
// the first rule on a tie:
//  - n backslashes before a space: for an odd n, n/2 and the space; for an
//    even n, the n backslashes, and the name ends;
//  - n backslashes before '#', or before ':' not followed by a blank or the
//    end: n-1 and the character; before ':' and a blank: all n and ':', and
//    the name ends;
//  - "$$" is '$'; other backslashes are kept, with the byte after them
//    (itself a backslash before a line break or the end);
//  - one backslash before a line break, and every other byte, ends the name.
std::vector<std::string> NinjaReads(std::string_view text) {
  std::vector<std::string> names;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  while (i < text.size()) {
    std::string name;
    for (bool more = true; more && i < text.size();) {
      const char c = text[i];
      if (c == '\\') {
        std::size_t n = 0;
        while (at(i + n) == '\\' && i + n < text.size()) {
          ++n;
        }
        const char next = at(i + n);
        const bool end = i + n >= text.size();
        if (next == ' ' && !end) {
          name.append(n % 2 == 1 ? n / 2 : n, '\\');
          if (n % 2 == 1) {
            name.push_back(' ');
          } else {
            more = false;
          }
          i += n + 1;
        } else if (next == '#' && !end) {
          name.append(n - 1, '\\').push_back('#');
          i += n + 1;
        } else if (next == ':' && !end) {
          const char after = at(i + n + 1);
          if (i + n + 1 >= text.size() || after == ' ' || after == '\t' || after == '\r' ||
              after == '\n') {
            name.append(n, '\\').push_back(':');
            i += n + 2;
            more = false;
          } else {
            name.append(n - 1, '\\').push_back(':');
            i += n + 1;
          }
        } else if (end || next == '\r' || next == '\n' || next == '\0') {
          if (n >= 2) {
            name.append(n, '\\');
            i += n;
          } else {
            const bool lineBreak = next == '\n' || (next == '\r' && at(i + 2) == '\n');
            i += lineBreak ? (next == '\r' ? 3 : 2) : 1;
            more = false;
          }
        } else {
          name.append(n, '\\').push_back(next);
          i += n + 1;
        }
      } else if (c == '$' && at(i + 1) == '$' && i + 1 < text.size()) {
        name.push_back('$');
        i += 2;
      } else if (NinjaPlain(c)) {
        name.push_back(c);
        ++i;
      } else {
        i += c == '\r' && at(i + 1) == '\n' ? 2 : 1;
        more = false;
      }
    }
    if (!name.empty()) {
      names.push_back(name);
    }
  }
  return names;
}

// The path a build statement reads from `text`, up to the first ' ', ':',
// '|' or line break outside an escape; none for another '$' escape.
std::optional<std::string> NinjaPathReads(std::string_view text) {
  std::string path;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == ':' || c == '|' || c == '\n' || c == '\r' || c == '\0') {
      return std::nullopt;
    }
    if (c == '$') {
      if (i + 1 == text.size() || std::string_view("$ :").find(text[i + 1]) == std::string::npos) {
        return std::nullopt;
      }
      path.push_back(text[++i]);
    } else {
      path.push_back(c);
    }
  }
  return path;
}

void CheckNinja(const std::string& name) {
  const kit::NinjaDepfileName written = kit::NinjaDepfileEscape(name);
  if (written.Problem == kit::NinjaDepfileName::Fault::None) {
    // A prerequisite before another and at the end of a line, and a target.
    const std::vector<std::string> alone = {name};
    const std::vector<std::string> beforeAnother = {name, "next"};
    const std::vector<std::string> target = {name + ":"};
    if (NinjaReads(written.Text + " next\n") != beforeAnother ||
        NinjaReads(written.Text + "\n") != alone || NinjaReads(written.Text + ":\n") != target) {
      std::abort();
    }
  } else if (written.Problem == kit::NinjaDepfileName::Fault::EndsName &&
             name.find(written.Byte) == std::string::npos) {
    std::abort();
  }
  const std::optional<std::string> path = kit::NinjaPathEscape(name);
  if (path && NinjaPathReads(*path) != name) {
    std::abort();
  }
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
  CheckNinja(name);
  return 0;
}
