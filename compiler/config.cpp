#include "compiler/config.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/output.h"

namespace skin {
namespace {

constexpr char LineFeed = '\n';
constexpr char CarriageReturn = '\r';
constexpr char EndOfText = '\x1a';
// Configurations are a few hundred bytes: a small chunk costs no more reads
// for them, and a large one would be zeroed and faulted in on every run.
constexpr std::size_t ReadChunkSize = 4 * 1024;

}  // namespace

ConfigText::ConfigText(std::string bytes) : buffer_(std::move(bytes)), exhausted_(false) {}

ConfigText::~ConfigText() {
  Close();
}

bool ConfigText::Open(const std::string& path, std::int64_t byteLimit) {
  Close();
  buffer_.clear();
  position_ = 0;
  byteLimit_ = byteLimit;
  bytesRead_ = 0;
  tooLarge_ = false;
  readFailed_ = false;
  readError_.clear();
  openError_.clear();
  // A device (COM1, AUX on Windows) is not opened: that could wait without end.
  if (const std::optional<platform::Error> refused = platform::RefusedInputName(path)) {
    openError_ = refused->Text;
    exhausted_ = true;
    return false;
  }
  platform::Result<platform::File> opened = platform::Open(path, platform::OpenMode::ReadText);
  if (!opened) {
    openError_ = opened.error().Text;
    // Windows refuses to open a folder as a file at all.
    if (const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
        info && info->IsDirectory) {
      openError_ = "Is a directory";
    }
  } else if (const platform::Result<platform::FileInfo> info = platform::Inspect(*opened);
             info && info->IsDirectory) {
    // A folder holds no text; it reads like a file that cannot be opened.
    platform::Close(*opened);
    openError_ = "Is a directory";
  } else {
    file_ = std::move(*opened);
  }
  exhausted_ = !file_.IsOpen();
  return file_.IsOpen();
}

void ConfigText::Close() {
  // Only read from: there is nothing to lose on close.
  platform::Close(file_);
}

bool ConfigText::Fill() {
  if (position_ < buffer_.size()) {
    return true;
  }
  if (exhausted_ || !file_.IsOpen()) {
    exhausted_ = true;
    return false;
  }
  // Within a limit, one byte more than it allows is asked for at most: that
  // byte tells a text of exactly the limit from a longer one.
  std::size_t want = ReadChunkSize;
  if (byteLimit_ > 0) {
    want = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(want), byteLimit_ - bytesRead_ + 1));
  }
  buffer_.resize(want);
  position_ = 0;
  const platform::Result<std::size_t> got = platform::Read(
      file_, std::span(reinterpret_cast<unsigned char*>(buffer_.data()), buffer_.size()));
  if (got && byteLimit_ > 0 && bytesRead_ + static_cast<std::int64_t>(*got) > byteLimit_) {
    // Too long for a configuration (/dev/zero, say): the text ends here, as
    // at a read error, so that no reader takes it for the whole text.
    tooLarge_ = true;
    readFailed_ = true;
    readError_ = "File too large";
    buffer_.clear();
    exhausted_ = true;
    return false;
  }
  if (!got || *got == 0) {
    // End of file, or a read error: the text ends here.
    readFailed_ = !got;
    if (!got) {
      readError_ = got.error().Text;
    }
    buffer_.clear();
    exhausted_ = true;
    return false;
  }
  bytesRead_ += static_cast<std::int64_t>(*got);
  buffer_.resize(*got);
  return true;
}

bool ConfigText::AtEnd() {
  return !Fill() || buffer_[position_] == EndOfText;
}

void ConfigText::NextLine(std::string* line) {
  line->clear();
  while (Fill()) {
    const char* start = buffer_.data() + position_;
    const char* end = buffer_.data() + buffer_.size();
    const char* stop = start;
    while (stop != end && *stop != LineFeed && *stop != EndOfText && *stop != CarriageReturn) {
      ++stop;
    }
    line->append(start, stop);
    position_ += static_cast<std::size_t>(stop - start);
    if (stop == end) {
      continue;
    }
    if (*stop == EndOfText) {
      return;  // Left unread, so AtEnd() reports the end of the text.
    }
    ++position_;
    if (*stop == LineFeed) {
      return;
    }
    // A CR is dropped wherever it stands.
  }
}

bool ConfigReader::Open(const std::string& path, std::int64_t byteLimit) {
  number_ = 0;
  return text_.Open(path, byteLimit);
}

bool ConfigReader::Next() {
  if (text_.AtEnd()) {
    return false;
  }
  text_.NextLine(&line_);
  ++number_;
  parsed_ = ParseConfigLine(line_);
  return true;
}

ConfigLine ParseConfigLine(std::string_view line) {
  const std::size_t equals = line.find_first_of(std::string_view("=\0", 2));
  if (equals == std::string_view::npos || line[equals] != '=') {
    return ConfigLine{};
  }
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (EqualsIgnoringAsciiCase(key, "Description")) {
    return ConfigLine{ConfigLine::LineKind::Description, SkinElement::LeftBorder, value};
  }
  if (const auto element = FindSkinElement(key)) {
    return ConfigLine{ConfigLine::LineKind::Image, *element, value.substr(0, value.find('\0'))};
  }
  return ConfigLine{ConfigLine::LineKind::Invalid, SkinElement::LeftBorder, {}};
}

std::string ReplaceExtension(std::string_view name, std::string_view extension) {
  const std::size_t last = name.find_last_of("./\\:");
  std::string result(last != std::string_view::npos && name[last] == '.' ? name.substr(0, last)
                                                                         : name);
  result.append(extension);
  return result;
}

std::string OutputFileName(std::span<const std::string_view> arguments) {
  if (arguments.size() < 2) {
    return std::string(DefaultSkinFileName);
  }
  return ReplaceExtension(arguments[1], SkinExtension);
}

}  // namespace skin
