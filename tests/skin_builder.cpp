#include "tests/skin_builder.h"

#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace testing_support {
namespace {

std::string Be32(std::uint32_t value) {
  return {static_cast<char>((value >> 24) & 0xFF), static_cast<char>((value >> 16) & 0xFF),
          static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Bit by bit, unlike the table-driven CRC under test.
std::uint32_t SlowCrc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    // Without the unsigned cast, bytes from 0x80 up could sign-extend and disturb the upper 24
    // bits.
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
  }
  return ~crc;
}

// The CRC of `type` followed by `zeros` zero bytes: byte by byte from a
// table that the bitwise rule makes, as a run of many MiB needs.
std::uint32_t CrcWithZeros(const std::string& type, std::int64_t zeros) {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    table[byte] = crc;
  }
  std::uint32_t crc = 0xFFFFFFFF;
  for (const char c : type) {
    crc = table[(crc ^ static_cast<unsigned char>(c)) & 0xFF] ^ (crc >> 8);
  }
  for (std::int64_t i = 0; i < zeros; ++i) {
    crc = table[crc & 0xFF] ^ (crc >> 8);
  }
  return ~crc;
}

}  // namespace

bool WriteLargeSkin(const std::string& path, const std::vector<StoredImage>& stored,
                    std::int64_t lastImageSize, const std::string& description,
                    const std::string& lastImageEnd) {
  if (stored.empty()) {
    return false;
  }
  const std::string skin = BuildSkin(stored, "");
  const std::int64_t imagesEnd = static_cast<std::int64_t>(skin.size()) -
                                 static_cast<std::int64_t>(stored.back().bytes.size()) +
                                 lastImageSize;
  const std::int64_t total = imagesEnd + static_cast<std::int64_t>(description.size());
  std::string header = skin.substr(0, 188);
  header.replace(22, 4, Le32(static_cast<std::uint32_t>(total)));
  header.replace(30, 4, Le32(static_cast<std::uint32_t>(description.size())));
  header.replace(34, 4, Le32(static_cast<std::uint32_t>(imagesEnd)));
  // The entry's size field, after its two bytes of flag and element.
  header.replace(38 + 10 * static_cast<std::size_t>(stored.back().element) + 2, 4,
                 Le32(static_cast<std::uint32_t>(lastImageSize)));
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string start = header + skin.substr(188);
    out.write(start.data(), static_cast<std::streamsize>(start.size()));
    out.close();
    if (!out) {
      return false;
    }
  }
  std::error_code error;
  std::filesystem::resize_file(
      path, static_cast<std::uintmax_t>(imagesEnd - static_cast<std::int64_t>(lastImageEnd.size())),
      error);
  if (error) {
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  const std::string end = lastImageEnd + description;
  out.write(end.data(), static_cast<std::streamsize>(end.size()));
  out.close();
  return static_cast<bool>(out);
}

std::string PngHeaderBytes(std::uint32_t width, std::uint32_t height, const std::string& tail) {
  // The explicit length 5 keeps the zero bytes, which would otherwise end the literal early. With
  // two 4-byte dimensions this gives the 13 data bytes declared below.
  const std::string chunk = "IHDR" + Be32(width) + Be32(height) + std::string("\x08\x06\0\0\0", 5);
  return "\x89PNG\r\n\x1a\n" + Be32(13) + chunk + Be32(SlowCrc32(chunk)) + tail;
}

std::string PngChunk(const std::string& type, const std::string& data) {
  return Be32(static_cast<std::uint32_t>(data.size())) + type + data + Be32(SlowCrc32(type + data));
}

std::string PngBytes(std::uint32_t width, std::uint32_t height, const std::string& text,
                     int colourType) {
  const auto chunk = PngChunk;
  const std::size_t channels = colourType == 6 ? 4 : colourType == 2 ? 3 : 1;
  const std::string raw(static_cast<std::size_t>(height) * (1 + channels * width), '\0');
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string compressed(size, '\0');
  compress(reinterpret_cast<Bytef*>(compressed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  compressed.resize(size);
  const std::string header =
      Be32(width) + Be32(height) + '\x08' + static_cast<char>(colourType) + std::string(3, '\0');
  return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) +
         (text.empty() ? "" : chunk("tEXt", std::string("Comment\0", 8) + text)) +
         chunk("IDAT", compressed) + chunk("IEND", "");
}

LargePng LargePngBytes(std::uint32_t width, std::uint32_t height, std::int64_t size) {
  const std::string sound = PngBytes(width, height);
  LargePng png;
  png.Start = sound.substr(0, 33);  // the signature and IHDR
  png.End = sound.substr(33);       // IDAT and IEND
  // The private chunk's length, type and CRC come between them.
  const std::int64_t zeros = size - static_cast<std::int64_t>(sound.size()) - 12;
  png.Start += Be32(static_cast<std::uint32_t>(zeros)) + "blOb";
  png.End = Be32(CrcWithZeros("blOb", zeros)) + png.End;
  return png;
}

}  // namespace testing_support
