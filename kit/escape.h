// Byte strings made safe for where Liverykit shows or writes them: a
// terminal, JSON, make rules and HTML pages.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

// Escapes a byte string handed on in pieces, giving exactly what escaping
// the whole string at once gives: a UTF-8 sequence split between two pieces
// is held back until the next piece completes it (or Finish).
class ByteEscaper {
 public:
  // As DisplayBytes, DisplayQuoted or PrintedBytes show bytes (but without
  // their Windows exception for '\'), or as inside a JsonString.
  enum class Style { Display, Quoted, Printed, Json };
  explicit ByteEscaper(Style style) : style_(style) {}
  // Appends the escaped form of `piece` to `out`.
  void Add(std::string_view piece, std::string* out);
  // Appends the escaped form of what is held back.
  void Finish(std::string* out);

 private:
  Style style_;
  std::string held_;  // at most 3 bytes: the start of a UTF-8 sequence
};

// Base64 (RFC 4648, with padding) of a byte string handed on in pieces.
class Base64Encoder {
 public:
  void Add(std::span<const unsigned char> piece, std::string* out);
  void Finish(std::string* out);

 private:
  unsigned char held_[2] = {};
  std::size_t heldCount_ = 0;
};

// For a terminal: printable ASCII and well-formed UTF-8 stay as they are
// (C1 controls excepted); '\' is escaped (on Windows, where it is a folder
// separator, it is not); every other byte becomes \n, \r, \t or \xHH.
std::string DisplayBytes(std::string_view bytes);

// The same for text shown between double quotes: '"' is escaped too.
std::string DisplayQuoted(std::string_view bytes);

// For text quoted as another program printed it: as DisplayBytes, but '\'
// stays as it is, so that only what cannot be shown is escaped.
std::string PrintedBytes(std::string_view bytes);

// A JSON string literal, quotes included. Well-formed UTF-8 is kept; any
// other byte b is written as \u00XX, the code point b.
std::string JsonString(std::string_view bytes);

std::string Base64(std::string_view bytes);

// A file name written so that GNU make reads exactly that name, in a target
// (isTarget) or a prerequisite: '$' doubled; spaces, tabs, '#', ':' and '%'
// (in a target) or '|' (in a prerequisite) behind a backslash; '=' and tabs
// through an expansion; a name holding a wildcard or beginning with '~' as a
// pattern matching only itself; a leading "./", which make drops, left out.
// None for a name that make cannot read as itself: empty, holding a line break, ';' or a zero byte,
// ending in '\', or of the form "a(b)", an archive member to make.
std::optional<std::string> MakeEscape(std::string_view name, bool isTarget);

// A file name written so that ninja's depfile parser (1.10 and later) reads
// exactly that name, as a target (followed by ':') or a prerequisite: a run
// of n backslashes before a space becomes 2n+1 and the space, before '#' or
// ':' n+1 and the character; '$' is doubled unless a backslash stands before
// it. Every other byte stays as it is. ninja ends a name at a byte outside
// its plain text (a blank, quotes, '&', ';', '*', '?', '|', '<', '>', '^',
// '`', a control byte) unless a backslash stands before it, which ninja
// then keeps too; such a name cannot be written. Nor can a name ending in
// ':' (a target to ninja) or in an odd run of backslashes (an escape).
struct NinjaDepfileName {
  // Why ninja cannot read the name as itself, if so.
  enum class Fault { None, Empty, EndsName, EndsInColon, EndsInBackslash };
  std::string Text;  // the name as written, for Fault::None
  Fault Problem = Fault::None;
  char Byte = 0;  // for Fault::EndsName: the byte at which ninja ends the name
};
NinjaDepfileName NinjaDepfileEscape(std::string_view name);

// A path written for a build statement of a build.ninja: '$', ' ' and ':'
// behind '$'. None for a path holding a line break, a zero byte or '|',
// which a build statement cannot hold, or an empty one.
std::optional<std::string> NinjaPathEscape(std::string_view path);

// Text for an HTML page's text or attribute values: '&', '<', '>', '"' and
// '\'' become character references, all else stays. Give it text that is
// already fit to show (DisplayBytes, ByteEscaper): it makes no bytes safe.
std::string HtmlEscape(std::string_view text);

}  // namespace kit
