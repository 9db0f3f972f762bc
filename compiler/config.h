// The configuration text of a skin and the name of the skin file it compiles
// to. Lines, keys, values and paths are byte strings: nothing here converts
// between character sets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "format/SkinFormat.h"
#include "platform/platform.h"

namespace skin {

// Reads a configuration line by line. A file that cannot be opened, and the
// rest of a file after a read error, read as no further lines.
class ConfigText {
 public:
  // A text with no lines.
  ConfigText() = default;
  // A text over bytes held in memory.
  explicit ConfigText(std::string bytes);
  ~ConfigText();
  ConfigText(const ConfigText&) = delete;
  ConfigText& operator=(const ConfigText&) = delete;

  // Opens `path` for reading; false (and no lines) when it cannot be opened
  // or is a folder. With a `byteLimit` above 0, a text that holds more bytes
  // than that ends there, as after a read error (see TooLarge).
  bool Open(const std::string& path, std::int64_t byteLimit = 0);
  // Why the last Open failed: the platform's reason, or "Is a directory".
  const std::string& OpenError() const { return openError_; }
  void Close();

  // True when no byte is left, when the next byte is 0x1A (end of text), when
  // the file failed to open, or after a read error.
  bool AtEnd();

  // Stores the next line in `line`, without its terminator. LF ends a line and
  // every CR is dropped, so LF, CR LF and CR CR LF endings read alike.
  // Call only when AtEnd() is false.
  void NextLine(std::string* line);

  // True when the text ended because a read failed, not at its end, and
  // the system's reason for it.
  bool ReadFailed() const { return readFailed_; }
  const std::string& ReadError() const { return readError_; }
  // True when the text ended because it holds more bytes than the limit
  // given to Open; ReadFailed() is then true as well.
  bool TooLarge() const { return tooLarge_; }

 private:
  // Makes at least one unread byte available; false at end of file or error.
  bool Fill();

  platform::File file_;
  std::string buffer_;
  std::size_t position_ = 0;
  bool exhausted_ = true;
  bool readFailed_ = false;
  bool tooLarge_ = false;
  std::int64_t byteLimit_ = 0;  // 0: none
  std::int64_t bytesRead_ = 0;
  std::string readError_;
  std::string openError_;
};

struct ConfigLine {
  enum class LineKind { Ignored, Description, Image, Invalid };
  LineKind Kind = LineKind::Ignored;
  SkinElement Element = SkinElement::LeftBorder;  // only for Image
  std::string_view Value;                         // only for Description and Image
};

// Classifies one line: "key=value" split at the first '=' before any zero
// byte; nothing is trimmed. An Image value ends before a zero byte.
ConfigLine ParseConfigLine(std::string_view line);

// A configuration read as the compile run reads it: line by line, each line
// numbered and classified. Every reader of configurations walks them so.
class ConfigReader {
 public:
  // False (and no lines) when `path` cannot be opened or is a folder. A
  // `byteLimit` above 0 bounds the text as ConfigText::Open says.
  bool Open(const std::string& path, std::int64_t byteLimit = 0);
  // Why Open failed: the platform's reason, or "Is a directory".
  const std::string& OpenError() const { return text_.OpenError(); }
  // Moves to the next line; false at the end of the text or after a read
  // error.
  bool Next();
  // The line's number, from 1; its bytes without the terminator; what it is.
  long long Number() const { return number_; }
  const std::string& Text() const { return line_; }
  const ConfigLine& Line() const { return parsed_; }
  // True when the text ended because a read failed, and the system's reason.
  bool ReadFailed() const { return text_.ReadFailed(); }
  const std::string& ReadError() const { return text_.ReadError(); }
  // True when the text ended at the byte limit given to Open.
  bool TooLarge() const { return text_.TooLarge(); }
  void Close() { text_.Close(); }

 private:
  ConfigText text_;
  std::string line_;
  ConfigLine parsed_;
  long long number_ = 0;
};

// Replaces the extension of `name`: when the last '.', '/', '\' or ':' in it is
// a '.', the name is cut just before it; then `extension` is appended.
std::string ReplaceExtension(std::string_view name, std::string_view extension);

inline constexpr std::string_view SkinExtension = ".qbsk";
inline constexpr std::string_view DefaultSkinFileName = "Skin.qbsk";

// The skin file that a run with these (non-empty) arguments writes: the second
// argument with its extension replaced, or "Skin.qbsk" when there is none.
std::string OutputFileName(std::span<const std::string_view> arguments);

}  // namespace skin
