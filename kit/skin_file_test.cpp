#include "kit/skin_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "format/SkinFormat.h"

namespace kit {
namespace {

std::span<const unsigned char> Bytes(const std::string& text) {
  return std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// 40 bytes that are no format's and no text: a skin's directory, say.
const std::string Binary = std::string("\x01\x02\x03\xFF\x00\x10", 6) + std::string(34, '\x05');

TEST(KindOfFileTest, NamesWhatTheFirstBytesShow) {
  const struct {
    std::string Head;
    FileKind Kind;
  } cases[] = {
      {"\x89PNG\r\n\x1A\n" + Binary, FileKind::Png},
      {"\xFF\xD8\xFF\xE0" + Binary, FileKind::Jpeg},
      {"GIF89a" + Binary, FileKind::Gif},
      {"GIF87a" + Binary, FileKind::Gif},
      {"BM" + std::string("\x36\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00", 16),
       FileKind::Bmp},
      {"PK\x03\x04" + Binary, FileKind::Zip},
      {"PK\x05\x06" + Binary, FileKind::Zip},
      {"\x1F\x8B\x08" + Binary, FileKind::Gzip},
      {"%PDF-1.7\n" + Binary, FileKind::Pdf},
      {"\x7F"
       "ELF\x02\x01\x01" +
           Binary,
       FileKind::Executable},
      {"MZ\x90" + Binary, FileKind::Executable},
      {"\xCF\xFA\xED\xFE" + Binary, FileKind::Executable},
      {"Description=Blue glass\r\nLeftBorder=left.png\r\n", FileKind::Text},
      {"\xEF\xBB\xBF"
       "Description=Blau\xC3\xA4\n",
       FileKind::Text},
      {std::string("D\0e\0s\0c\0=\0x\0\n\0", 14), FileKind::Text},  // UTF-16
      {"#!/bin/sh\necho hi\n", FileKind::Text},
      {"BMW is not a bitmap\n", FileKind::Text},
      {Binary, FileKind::Unknown},
      {"", FileKind::Unknown},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Head.substr(0, 8));
    EXPECT_EQ(KindOfFile(Bytes(test.Head)), test.Kind);
  }
}

TEST(NotASkinTest, OnlyWhatIsFarFromTheSignature) {
  const std::string signature(skin::SkinSignature);
  const std::string skin = signature + Binary;
  // One to four bytes of the signature flipped: a damaged skin, not another file.
  for (int flipped = 1; flipped <= 4; ++flipped) {
    std::string damaged = skin;
    for (int i = 0; i < flipped; ++i) {
      damaged[static_cast<std::size_t>(5 * i)] ^= 0x20;
    }
    SCOPED_TRACE(damaged.substr(0, 22));
    EXPECT_EQ(NotASkin(Bytes(damaged)), std::nullopt);
  }
  // Half of it changed is still a skin's; more is not.
  std::string half = skin;
  for (std::size_t i = 0; i < 11; ++i) {
    half[i] = '\x01';
  }
  EXPECT_EQ(NotASkin(Bytes(half)), std::nullopt);
  half[11] = '\x01';
  EXPECT_EQ(NotASkin(Bytes(half)), FileKind::Unknown);

  EXPECT_EQ(NotASkin(Bytes(skin)), std::nullopt);
  EXPECT_EQ(NotASkin(Bytes(signature)), std::nullopt);  // too short, but a skin's start
  // A skin cut inside its signature is a skin's start too, not text.
  for (std::size_t length = 1; length < signature.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_EQ(NotASkin(Bytes(signature.substr(0, length))), std::nullopt);
  }
  EXPECT_EQ(NotASkin(Bytes("Skin fox\n")), FileKind::Text);       // not the signature's start
  EXPECT_EQ(NotASkin(Bytes("")), std::nullopt);                   // too short to tell
  EXPECT_EQ(NotASkin(Bytes("\x01\x02\x03")), std::nullopt);       // too short to tell
  EXPECT_EQ(NotASkin(Bytes("Description=d\n")), FileKind::Text);  // text whatever its size
  EXPECT_EQ(NotASkin(Bytes("\xFF\xD8\xFF\xE0" + Binary)), FileKind::Jpeg);
  EXPECT_EQ(NotASkin(Bytes(std::string(22, '\0'))), FileKind::Unknown);
}

}  // namespace
}  // namespace kit
