#include "kit/escape.h"

#include <cstdint>
#include <cstdio>

namespace kit {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `bytes` that
// encodes a code point at or above U+00A0, or 0.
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
  if (bytes.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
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

void AppendHex(std::string* out, const char* pattern, unsigned char byte) {
  char text[8];
  std::snprintf(text, sizeof text, pattern, byte);
  out->append(text);
}

// Escapes `bytes`, passing printable ASCII and printable UTF-8 through;
// `escapeByte` writes everything else.
template <typename EscapeByte>
std::string Escape(std::string_view bytes, EscapeByte escapeByte) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const std::size_t length = c >= 0x80 ? PrintableUtf8Length(bytes.substr(i)) : 0) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      escapeByte(&out, c);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string DisplayBytes(std::string_view bytes) {
  return Escape(bytes, [](std::string* out, unsigned char c) {
    switch (c) {
      case '\\':
        out->append("\\\\");
        break;
      case '"':
        out->append("\\\"");
        break;
      case '\n':
        out->append("\\n");
        break;
      case '\r':
        out->append("\\r");
        break;
      case '\t':
        out->append("\\t");
        break;
      default:
        AppendHex(out, "\\x%02X", c);
    }
  });
}

std::string JsonString(std::string_view bytes) {
  return "\"" +
         Escape(bytes,
                [](std::string* out, unsigned char c) {
                  switch (c) {
                    case '\\':
                      out->append("\\\\");
                      break;
                    case '"':
                      out->append("\\\"");
                      break;
                    case '\n':
                      out->append("\\n");
                      break;
                    case '\r':
                      out->append("\\r");
                      break;
                    case '\t':
                      out->append("\\t");
                      break;
                    default:
                      AppendHex(out, "\\u%04X", c);
                  }
                }) +
         "\"";
}

std::optional<std::string> MakeEscape(std::string_view name, bool isTarget) {
  if (name.empty() || name.back() == '\\' ||
      name.find_first_of(std::string_view("\n\r;\0", 4)) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out = name.front() == '~' ? "./" : "";
  std::size_t backslashes = 0;  // the run of backslashes just written
  for (const char c : name) {
    const bool special = c == ' ' || c == '\t' || c == '#' || c == ':' || c == '*' || c == '?' ||
                         c == '[' || (isTarget && c == '%');
    if (special) {
      out.append(backslashes + 1, '\\');  // a backslash before it must not escape it
      out.push_back(c);
    } else if (c == '$') {
      out.append("$$");
    } else {
      out.push_back(c);
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  return out;
}

}  // namespace kit
