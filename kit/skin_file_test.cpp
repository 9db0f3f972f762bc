#include "kit/skin_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "format/ByteOrder.h"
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

// Fifteen images of 20 bytes each (not PNGs) and a description.
std::string SmallSkin() {
  std::string skin(skin::FirstDataOffset, '\0');
  skin::SkinHeader header = skin::NewSkinHeader();
  skin::SkinDirectory directory{};
  for (std::size_t i = 0; i < skin::SkinElementCount; ++i) {
    directory[i] = skin::FilledEntry(static_cast<skin::SkinElement>(i), 20,
                                     static_cast<std::int32_t>(skin.size()));
    skin += std::string(20, static_cast<char>('a' + i));
  }
  header.DescriptionOffset = static_cast<std::int32_t>(skin.size());
  header.DescriptionLength = 4;
  skin += "blue";
  header.TotalSize = static_cast<std::int32_t>(skin.size());
  auto* bytes = reinterpret_cast<unsigned char*>(skin.data());
  skin::EncodeHeader(header, std::span(bytes, skin::HeaderSize).first<skin::HeaderSize>());
  skin::EncodeDirectory(
      directory,
      std::span(bytes + skin::DirectoryOffset, skin::DirectorySize).first<skin::DirectorySize>());
  return skin;
}

// A file far from the signature is a skin whose signature is damaged when
// all the rest of it reads as a skin's, and no skin at all otherwise.
TEST(ReadFileAsSkinTest, ADamagedSignatureIsASkinOnlyWhenAllElseHolds) {
  const std::filesystem::path folder =
      std::filesystem::path(testing::TempDir()) / "read_file_as_skin";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string good = SmallSkin();
  const auto changed = [&good](const std::function<void(std::string&)>& change) {
    std::string bytes = good;
    change(bytes);
    return bytes;
  };
  const auto zeroSignature = [](std::string& bytes) {
    std::fill_n(bytes.begin(), skin::SignatureSize, '\0');
  };
  std::string random(good.size(), '\0');
  std::uint32_t state = 12345;
  for (char& byte : random) {
    state = state * 1103515245u + 12345u;
    byte = static_cast<char>(state >> 24);
  }
  const struct {
    std::string Name;
    std::string Bytes;
    bool IsSkin;
    std::string FirstFinding;
  } cases[] = {
      {"zeroed signature", changed(zeroSignature), true,
       "damaged signature: its 22 bytes are zero"},
      {"one byte changed", changed([](std::string& bytes) { bytes[3] = 'X'; }), true,
       "damaged signature: 1 of its 22 bytes differs"},
      {"signature overwritten", changed([](std::string& bytes) { bytes.replace(0, 22, 22, 'Q'); }),
       true, "damaged signature: 22 of its 22 bytes differ"},
      {"and the header broken", changed([&](std::string& bytes) {
         zeroSignature(bytes);
         skin::StoreI32LE(reinterpret_cast<unsigned char*>(&bytes[skin::TotalSizeOffset]), 9999);
       }),
       false, "this is not a skin: it does not begin with"},
      {"text", "Description=Blue glass\n" + std::string(300, 'x') + "\n", false,
       "this is not a skin; for a configuration use 'Liverykit lint'"},
      {"random", random, false, "this is not a skin: it does not begin with"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    const std::string path = (folder / "s.qbsk").string();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << test.Bytes;
    platform::Result<OpenedSkin> opened = ReadFileAsSkin(path);
    ASSERT_TRUE(opened);
    const skin::SkinReport& report = opened->Report;
    EXPECT_EQ(report.HasHeader, test.IsSkin);
    if (test.IsSkin) {
      EXPECT_EQ(std::count_if(report.Images.begin(), report.Images.end(),
                              [](const skin::ElementImage& image) { return image.Present; }),
                15);
      EXPECT_TRUE(report.HasDescription);
    }
    ASSERT_FALSE(report.Findings.empty());
    EXPECT_TRUE(report.Findings[0].Text.starts_with(test.FirstFinding)) << report.Findings[0].Text;
    // One error of the layout; the images' own (these are no whole PNGs)
    // are of what the skin holds.
    EXPECT_EQ(std::count_if(report.Findings.begin(), report.Findings.end(),
                            [](const skin::Finding& finding) {
                              return finding.Level == skin::Severity::Error &&
                                     !finding.AboutContent;
                            }),
              1);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kit
