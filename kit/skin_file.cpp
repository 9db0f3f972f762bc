#include "kit/skin_file.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "format/ByteOrder.h"
#include "kit/report.h"

namespace kit {
namespace {

// How much of the start of a file tells what it is.
constexpr std::size_t HeadSize = 512;

std::string_view AsText(std::span<const unsigned char> bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// One control byte other than those listed below, or a 0x7F, rules text out. Bytes from 0x80 up
// pass, so UTF-8 letters and byte order marks count as text, with no check that the encoding is
// valid.
bool LooksLikeText(std::span<const unsigned char> head) {
  if (head.empty()) {
    return false;
  }
  std::size_t textBytes = 0;
  for (const unsigned char byte : head) {
    if (byte == 0) {
      continue;  // UTF-16 and UTF-32 text hold zero bytes between the letters
    }
    const bool text = byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r' || byte == 0x1A;
    if (!text || byte == 0x7F) {
      return false;
    }
    ++textBytes;
  }
  // A quarter of the bytes must be non-zero, as ASCII letters in UTF-32 give: 1 * 4 >= 4. A head
  // of 22 zeros fails, since 0 * 4 < 22.
  return textBytes * 4 >= head.size();
}

// Where a BMP's bitmap header, after the 14-byte file header, gives its size.
constexpr std::size_t BmpHeaderSizeOffset = 14;

// A BMP file header ("BM") followed by one of the sizes a bitmap header has.
bool IsBmp(std::span<const unsigned char> head) {
  // The load below takes bytes 14 to 17, so 18 must be there. Text can get past this line: "BMW is
  // not a bitmap" has "itma" at that place, a number far above the sizes accepted.
  if (!AsText(head).starts_with("BM") || head.size() < BmpHeaderSizeOffset + 4) {
    return false;
  }
  const std::uint32_t headerSize = skin::LoadU32LE(head.data() + BmpHeaderSizeOffset);
  return headerSize == 12 || headerSize == 40 || headerSize == 52 || headerSize == 56 ||
         headerSize == 108 || headerSize == 124;
}

struct Magic {
  std::string_view Bytes;
  FileKind Kind;
};

// The count must match the rows: a row left over would have empty Bytes, which every head starts
// with, and KindOfFile would stop there with Unknown. A pattern cannot hold a zero byte, because
// the view made from the literal ends at it.
constexpr std::array<Magic, 16> Magics = {{
    {"\x89PNG\r\n\x1A\n", FileKind::Png},
    {"\xFF\xD8\xFF", FileKind::Jpeg},
    {"GIF87a", FileKind::Gif},
    {"GIF89a", FileKind::Gif},
    {"PK\x03\x04", FileKind::Zip},
    {"PK\x05\x06", FileKind::Zip},  // an empty archive
    {"PK\x07\x08", FileKind::Zip},  // a spanned one
    {"\x1F\x8B", FileKind::Gzip},
    {"%PDF-", FileKind::Pdf},
    {"\x7F"
     "ELF",
     FileKind::Executable},
    {"MZ", FileKind::Executable},                // DOS and Windows (PE) programs
    {"\xFE\xED\xFA\xCE", FileKind::Executable},  // Mach-O, 32 and 64 bits, either byte order
    {"\xFE\xED\xFA\xCF", FileKind::Executable},
    {"\xCE\xFA\xED\xFE", FileKind::Executable},
    {"\xCF\xFA\xED\xFE", FileKind::Executable},
    {"\xCA\xFE\xBA\xBE", FileKind::Executable},  // a universal Mach-O
}};

}  // namespace

FileKind KindOfFile(std::span<const unsigned char> head) {
  const std::string_view bytes = AsText(head);
  for (const Magic& magic : Magics) {
    if (bytes.starts_with(magic.Bytes)) {
      return magic.Kind;
    }
  }
  if (IsBmp(head)) {
    return FileKind::Bmp;
  }
  // Text comes last because some magic bytes, such as "GIF89a", are printable themselves.
  return LooksLikeText(head) ? FileKind::Text : FileKind::Unknown;
}

// The names carry their article because NotASkinFinding puts them straight after "it looks like".
std::string_view FileKindName(FileKind kind) {
  switch (kind) {
    case FileKind::Png:
      return "a PNG image";
    case FileKind::Jpeg:
      return "a JPEG image";
    case FileKind::Gif:
      return "a GIF image";
    case FileKind::Bmp:
      return "a BMP image";
    case FileKind::Zip:
      return "a ZIP archive";
    case FileKind::Gzip:
      return "a gzip file";
    case FileKind::Pdf:
      return "a PDF document";
    case FileKind::Executable:
      return "an executable";
    case FileKind::Text:
      return "text";
    case FileKind::Unknown:
      break;
  }
  return "";
}

std::optional<FileKind> NotASkin(std::span<const unsigned char> head) {
  const std::string_view bytes = AsText(head);
  // A file that is the signature's start, and no more, is a skin cut short.
  if (bytes.starts_with(skin::SkinSignature) ||
      (bytes.size() < skin::SignatureSize && skin::SkinSignature.starts_with(bytes))) {
    return std::nullopt;
  }
  if (LooksLikeText(head)) {
    return FileKind::Text;
  }
  if (bytes.size() < skin::SignatureSize) {
    return std::nullopt;
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < skin::SignatureSize; ++i) {
    differing += bytes[i] != skin::SkinSignature[i];
  }
  if (differing * 2 <= skin::SignatureSize) {
    return std::nullopt;  // a damaged signature: the rules say what else is wrong
  }
  return KindOfFile(head);
}

skin::Finding NotASkinFinding(FileKind kind) {
  std::string text(NotASkinText);
  switch (kind) {
    case FileKind::Text:
      text += "; for a configuration use 'Liverykit lint'";
      break;
    case FileKind::Unknown:
      text += ": it does not begin with \"" + std::string(skin::SkinSignature) + "\"";
      break;
    case FileKind::Png:
    case FileKind::Jpeg:
    case FileKind::Gif:
    case FileKind::Bmp:
    case FileKind::Zip:
    case FileKind::Gzip:
    case FileKind::Pdf:
    case FileKind::Executable:
      text.append(": it looks like ").append(FileKindName(kind));
      break;
  }
  return skin::Finding{skin::Severity::Error, -1, "file", std::move(text)};
}

namespace {

// Reads the skin at `path` into `opened`; `notASkin` says when it is none
// at all.
platform::Status ReadAndJudge(const std::string& path, OpenedSkin& opened,
                              std::optional<FileKind>& notASkin) {
  FileSource& source = opened.Source;
  skin::SkinReport& report = opened.Report;
  if (platform::Status status = source.Open(path); !status) {
    return status;
  }
  report = skin::ReadSkin(source);
  if (report.ReadFailed) {
    return Failure(source.ErrorText());
  }
  std::array<unsigned char, HeadSize> head;
  const std::span<unsigned char> sample = std::span(head).first(static_cast<std::size_t>(
      std::min<std::int64_t>(source.Size(), static_cast<std::int64_t>(head.size()))));
  if (!sample.empty() && !source.ReadAt(0, sample)) {
    return Failure(source.ErrorText());
  }
  notASkin = NotASkin(sample);
  // A file larger than any skin is judged by its size, unless it is text;
  // one whose header, directory and entries all read as a skin's is a skin
  // with a damaged signature (a zeroed first sector, say).
  if (notASkin && *notASkin != FileKind::Text &&
      (report.FileSize > skin::MaxSkinSize || report.LayoutHolds)) {
    notASkin.reset();
  }
  if (notASkin) {
    skin::SkinReport judged;
    judged.FileSize = report.FileSize;
    judged.Findings.push_back(NotASkinFinding(*notASkin));
    report = std::move(judged);
  }
  return {};
}

}  // namespace

platform::Result<OpenedSkin> ReadFileAsSkin(const std::string& path) {
  OpenedSkin opened;
  std::optional<FileKind> notASkin;
  if (platform::Status read = ReadAndJudge(path, opened, notASkin); !read) {
    return std::move(read).error();
  }
  return opened;
}

platform::Result<OpenedSkin> ReadSkinFile(const std::string& path) {
  OpenedSkin opened;
  std::optional<FileKind> notASkin;
  if (platform::Status read = ReadAndJudge(path, opened, notASkin); !read) {
    return std::move(read).error();
  }
  if (notASkin) {
    return Failure(FindingLine(path, opened.Report.Findings.front()));
  }
  return opened;
}

std::vector<std::string> ErrorLines(const std::string& path, const skin::SkinReport& report) {
  std::vector<std::string> lines;
  for (const skin::Finding& finding : report.Findings) {
    if (finding.Level == skin::Severity::Error) {
      lines.push_back(FindingLine(path, finding));
    }
  }
  return lines;
}

}  // namespace kit
