#include "kit/escape.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/platform.h"

namespace kit {
namespace {

// PrintableUtf8Length of bytes that end inside a sequence which more bytes
// may still make well-formed.
constexpr std::size_t Incomplete = SIZE_MAX;

// The length of the well-formed UTF-8 sequence at the start of `bytes` that
// encodes a code point at or above U+00A0, or 0, or Incomplete.
std::size_t PrintableUtf8Length(std::string_view bytes) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  const unsigned char lead = byte(0);
  std::size_t length;
  std::uint32_t codePoint;
  std::uint32_t minimum;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, codePoint = lead & 0x1F, minimum = 0xA0;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == bytes.size()) {
      return Incomplete;
    }
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    codePoint = codePoint << 6 | (byte(i) & 0x3F);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  if (codePoint < minimum || codePoint > 0x10FFFF || surrogate) {
    return 0;
  }
  return length;
}

constexpr char HexDigits[] = "0123456789ABCDEF";

// A byte and the text that stands for it.
using Replacement = std::pair<char, std::string_view>;

// What stands for `c` in `replacements`, if anything does.
std::optional<std::string_view> ReplacementOf(std::span<const Replacement> replacements, char c) {
  for (const auto& [byte, text] : replacements) {
    if (c == byte) {
      return text;
    }
  }
  return std::nullopt;
}

// The bytes with a C-style short escape.
constexpr Replacement ShortEscapes[] = {
    {'\\', "\\\\"}, {'"', "\\\""}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"},
};

// The character references of what means something in HTML markup.
constexpr Replacement CharacterReferences[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&#39;"},
};

// The escape of one byte: its short escape, else \u00HH (Json) or \xHH.
void AppendEscaped(std::string* out, unsigned char c, ByteEscaper::Style style) {
  if (const std::optional<std::string_view> escape =
          ReplacementOf(ShortEscapes, static_cast<char>(c))) {
    out->append(*escape);
    return;
  }
  out->append(style == ByteEscaper::Style::Json ? "\\u00" : "\\x");
  out->push_back(HexDigits[c >> 4]);
  out->push_back(HexDigits[c & 0xF]);
}

// True for the printable ASCII that `style` escapes: '\' unless the text is
// shown as printed, '"' where quotes surround it.
bool EscapesCharacter(unsigned char c, ByteEscaper::Style style) {
  using Style = ByteEscaper::Style;
  return (c == '\\' && style != Style::Printed) ||
         (c == '"' && (style == Style::Quoted || style == Style::Json));
}

// Passes printable ASCII and printable UTF-8 through and escapes every other
// byte. Unless `final`, stops before a UTF-8 sequence that `bytes` ends
// inside of and gives where it starts; else gives bytes.size().
std::size_t Escape(std::string_view bytes, ByteEscaper::Style style, bool final, std::string* out) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && !EscapesCharacter(c, style)) {
      out->push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    std::size_t length = c >= 0x80 ? PrintableUtf8Length(bytes.substr(i)) : 0;
    if (length == Incomplete) {
      if (!final) {
        return i;
      }
      length = 0;
    }
    if (length > 0) {
      out->append(bytes.substr(i, length));
      i += length;
    } else {
      AppendEscaped(out, c, style);
      ++i;
    }
  }
  return bytes.size();
}

constexpr char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void AppendBase64Group(const unsigned char* in, std::size_t count, std::string* out) {
  const std::uint32_t group = static_cast<std::uint32_t>(in[0]) << 16 |
                              (count > 1 ? static_cast<std::uint32_t>(in[1]) << 8 : 0) |
                              (count > 2 ? static_cast<std::uint32_t>(in[2]) : 0);
  out->push_back(Base64Digits[group >> 18 & 0x3F]);
  out->push_back(Base64Digits[group >> 12 & 0x3F]);
  out->push_back(count > 1 ? Base64Digits[group >> 6 & 0x3F] : '=');
  out->push_back(count > 2 ? Base64Digits[group & 0x3F] : '=');
}

}  // namespace

void ByteEscaper::Add(std::string_view piece, std::string* out) {
  if (!held_.empty()) {
    // Complete the held sequence with the few bytes it can still take.
    const std::size_t borrowed = std::min<std::size_t>(piece.size(), 4 - held_.size());
    std::string joined = held_ + std::string(piece.substr(0, borrowed));
    const std::size_t stop = Escape(joined, style_, false, out);
    if (stop < held_.size()) {  // the held bytes are still the start of a sequence
      held_ = joined.substr(stop);
      return;
    }
    piece.remove_prefix(stop - held_.size());
    held_.clear();
  }
  const std::size_t stop = Escape(piece, style_, false, out);
  held_.assign(piece.substr(stop));
}

void ByteEscaper::Finish(std::string* out) {
  Escape(held_, style_, true, out);
  held_.clear();
}

void Base64Encoder::Add(std::span<const unsigned char> piece, std::string* out) {
  while (heldCount_ > 0 && heldCount_ < 3 && !piece.empty()) {
    if (heldCount_ == 2) {
      const unsigned char group[3] = {held_[0], held_[1], piece[0]};
      AppendBase64Group(group, 3, out);
      heldCount_ = 0;
    } else {
      held_[heldCount_++] = piece[0];
    }
    piece = piece.subspan(1);
  }
  std::size_t i = 0;
  for (; i + 3 <= piece.size(); i += 3) {
    AppendBase64Group(piece.data() + i, 3, out);
  }
  for (; i < piece.size(); ++i) {
    held_[heldCount_++] = piece[i];
  }
}

void Base64Encoder::Finish(std::string* out) {
  if (heldCount_ > 0) {
    AppendBase64Group(held_, heldCount_, out);
  }
  heldCount_ = 0;
}

std::string Base64(std::string_view bytes) {
  std::string out;
  Base64Encoder encoder;
  encoder.Add(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), &out);
  encoder.Finish(&out);
  return out;
}

namespace {

std::string Shown(std::string_view bytes, ByteEscaper::Style style) {
  std::string out;
  if (!platform::IsFolderSeparator('\\')) {
    Escape(bytes, style, true, &out);
    return out;
  }
  // On Windows '\' separates folders in names, which hold no control byte
  // or '"' there: it is shown as it is, so that a path reads as typed.
  for (std::size_t start = 0;;) {
    const std::size_t slash = std::min(bytes.find('\\', start), bytes.size());
    Escape(bytes.substr(start, slash - start), style, true, &out);
    if (slash == bytes.size()) {
      return out;
    }
    out.push_back('\\');
    start = slash + 1;
  }
}

}  // namespace

std::string DisplayBytes(std::string_view bytes) {
  return Shown(bytes, ByteEscaper::Style::Display);
}

std::string DisplayQuoted(std::string_view bytes) {
  return Shown(bytes, ByteEscaper::Style::Quoted);
}

std::string PrintedBytes(std::string_view bytes) {
  std::string out;
  Escape(bytes, ByteEscaper::Style::Printed, true, &out);
  return out;
}

std::string JsonString(std::string_view bytes) {
  std::string out = "\"";
  Escape(bytes, ByteEscaper::Style::Json, true, &out);
  return out + "\"";
}

std::optional<std::string> MakeEscape(std::string_view name, bool isTarget) {
  // make drops a leading "./" (and the slashes after it) from a name longer
  // than two bytes before it looks at it: what is left must hold up alone.
  while (name.size() > 2 && name.starts_with("./")) {
    const std::size_t rest = name.find_first_not_of('/', 2);
    name.remove_prefix(rest == std::string_view::npos ? name.size() : rest);
  }
  // make reads "a(b)" as member b of archive a, however it is spelled.
  const std::size_t paren = name.find('(');
  const bool archiveMember = paren != std::string_view::npos && paren > 0 && name.back() == ')';
  if (name.empty() || name.back() == '\\' || archiveMember ||
      name.find_first_of(std::string_view("\n\r;\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  // make hands a name holding a wildcard to glob(), and a name that begins
  // with '~' to tilde expansion first. Such a name is written as a pattern
  // that matches only itself: wildcards and backslashes behind a backslash,
  // the '~' as "[~]" (which also makes make glob it).
  const bool globbed = name.front() == '~' || name.find_first_of("*?[") != std::string_view::npos;
  std::string pattern;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (globbed && i == 0 && c == '~') {
      pattern.append("[~]");
      continue;
    }
    if (globbed && (c == '\\' || c == '*' || c == '?' || c == '[')) {
      pattern.push_back('\\');
    }
    pattern.push_back(c);
  }
  // Then the make text for that pattern. A backslash before a character
  // make splits or stops at escapes it, and make halves a run of
  // backslashes before one; a run before any other character stays as it is.
  std::string out;
  std::size_t backslashes = 0;  // the run of backslashes just written
  for (const char c : pattern) {
    const bool special =
        c == ' ' || c == '\t' || c == '#' || c == ':' || (isTarget ? c == '%' : c == '|');
    if (special) {
      out.append(backslashes + 1, '\\');
    }
    if (c == '\t') {
      // A tab behind a backslash is a space to make in a target; one that
      // comes out of an expansion is not.
      out.append("$(subst x,\t,x)");
    } else if (c == '$') {
      out.append("$$");
    } else if (c == '=') {
      // A bare '=' makes the line a variable assignment.
      out.append("$(strip =)");
    } else {
      out.push_back(c);
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

namespace {

// The bytes that ninja's depfile parser reads as plain text in a name.
bool NinjaPlain(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         byte >= 0x80 || std::string_view("+,/_:.~(){}%=@[]!-").find(c) != std::string_view::npos;
}

}  // namespace

NinjaDepfileName NinjaDepfileEscape(std::string_view name) {
  using Fault = NinjaDepfileName::Fault;
  NinjaDepfileName result;
  const std::size_t lastOther = name.find_last_not_of('\\');
  const std::size_t trailing =
      name.size() - (lastOther == std::string_view::npos ? 0 : lastOther + 1);
  if (name.empty()) {
    result.Problem = Fault::Empty;
    return result;
  }
  // ninja ends the targets at a name ending in ':', and takes an odd run of
  // backslashes at the end of a name for the escape of what follows it.
  if (name.back() == ':') {
    result.Problem = Fault::EndsInColon;
    return result;
  }
  if (trailing % 2 == 1) {
    result.Problem = Fault::EndsInBackslash;
    return result;
  }
  // A run of backslashes is written with the byte after it: ninja reads a
  // run before a space, '#' or ':' as an escape, and any other run together
  // with the byte after it as plain text.
  std::string& out = result.Text;
  std::size_t backslashes = 0;
  for (const char c : name) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    const bool lineBreak = c == '\n' || c == '\r' || c == '\0';
    if (lineBreak || (backslashes == 0 && c != '$' && c != ' ' && c != '#' && !NinjaPlain(c))) {
      result.Text.clear();
      result.Problem = Fault::EndsName;
      result.Byte = c;
      return result;
    }
    if (c == ' ') {
      out.append(2 * backslashes + 1, '\\');
    } else if (c == '#' || (c == ':' && backslashes > 0)) {
      out.append(backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    // After a backslash, ninja keeps a '$' as it is.
    out.append(c == '$' && backslashes == 0 ? "$$" : std::string_view(&c, 1));
    backslashes = 0;
  }
  // An even run at the end: ninja keeps it, before a space, a line break or ':'.
  out.append(backslashes, '\\');
  return result;
}

std::optional<std::string> NinjaPathEscape(std::string_view path) {
  if (path.empty() ||
      path.find_first_of(std::string_view("\n\r|\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '$' || c == ' ' || c == ':') {
      out.push_back('$');
    }
    out.push_back(c);
  }
  return out;
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (const std::optional<std::string_view> reference = ReplacementOf(CharacterReferences, c)) {
      out.append(*reference);
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace kit
