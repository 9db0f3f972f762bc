#include "compiler/packing.h"

#include <gtest/gtest.h>

#include <string>

namespace skin {
namespace {

// The description is the last thing that can push a skin past 2 GiB: one
// byte that still fits is written, two are refused.
TEST(CompleteSkinTest, RefusesADescriptionThatPassesTheSizeLimit) {
  const std::string path = testing::TempDir() + "/packing_limit.qbsk";
  platform::Output output(path, platform::Links::Follow, platform::Writes::AtOffsets);
  SkinWriter writer;
  ASSERT_TRUE(StartSkin(output, &writer));
  writer.NextDataOffset = static_cast<std::int32_t>(MaxSkinSize - 1);
  writer.DescriptionText = "ab";
  EXPECT_EQ(CompleteSkin(writer), FinishResult::DescriptionTooLong);
  writer.DescriptionText = "a";
  EXPECT_EQ(CompleteSkin(writer), FinishResult::Finished);
  EXPECT_TRUE(output.Commit());
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, MaxSkinSize);
  EXPECT_EQ(writer.Header.TotalSize, INT32_MAX);
  EXPECT_TRUE(platform::DeleteName(path));
}

// Until its output's commit renames it into place, the skin's name is
// untouched, and discarding removes only the temporary file.
TEST(DiscardSkinTest, LeavesTheSkinsNameAsItWas) {
  const std::string path = testing::TempDir() + "/packing_discard.qbsk";
  platform::Result<platform::File> old = platform::Open(path, platform::OpenMode::CreateOrTruncate);
  ASSERT_TRUE(old && platform::WriteAll(*old, "old skin") && platform::Close(*old));
  platform::Output output(path, platform::Links::Follow, platform::Writes::AtOffsets);
  SkinWriter writer;
  ASSERT_TRUE(StartSkin(output, &writer));
  ASSERT_FALSE(output.temporaryName().empty());
  EXPECT_TRUE(platform::NameExists(output.temporaryName()));
  const std::string temporary = output.temporaryName();
  output.Discard();
  EXPECT_FALSE(platform::NameExists(temporary));
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, 8);
  EXPECT_TRUE(platform::DeleteName(path));
}

// Every reason to keep a file out of a skin, found before a byte is read.
TEST(OpenImageTest, NamesWhyAnImageIsRefused) {
  const std::string folder = testing::TempDir() + "/open_image";
  ASSERT_TRUE(platform::MakeFolder(folder));
  // Writes a file into the folder and returns its identity, which the limits below use to mark it
  // as the skin or the configuration.
  const auto make = [&](const std::string& name, std::string_view bytes) {
    platform::Result<platform::File> file =
        platform::Open(folder + "/" + name, platform::OpenMode::CreateOrTruncate);
    EXPECT_TRUE(file && platform::WriteAll(*file, bytes) && platform::Close(*file));
    const platform::Result<platform::FileInfo> info = platform::InspectPath(folder + "/" + name);
    EXPECT_TRUE(info);
    return info ? info->Identity : platform::FileIdentity{};
  };
  make("image.png", "0123456789");
  make("empty.png", "");
  const platform::FileIdentity skin = make("old.qbsk", "old");
  const platform::FileIdentity config = make("skin.txt", "LeftBorder=x");

  ImageLimits limits;
  limits.ReplacedSkin = skin;
  limits.Configuration = config;
  // Exactly the size of image.png, so it is accepted here and refused with the 9 bytes of `small`:
  // the bound is inclusive.
  limits.Room = 10;
  ImageLimits small = limits;
  small.Room = 9;
  const struct {
    std::string Name;
    // A reference, so the rows share the two limits above, which must outlive the table.
    const ImageLimits& Limits;
    ImageFault Fault;
  } cases[] = {
      {"", limits, ImageFault::NoPath},           {"image.png", limits, ImageFault::None},
      {"image.png", small, ImageFault::TooLarge}, {"missing.png", limits, ImageFault::Missing},
      {".", limits, ImageFault::Folder},          {"empty.png", limits, ImageFault::Empty},
      {"old.qbsk", limits, ImageFault::IsSkin},   {"skin.txt", limits, ImageFault::IsConfiguration},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.Name);
    // The empty name is passed on bare; with the folder in front it would name the folder and give
    // Folder, not NoPath.
    const OpenedImage image =
        OpenImage(test.Name.empty() ? std::string() : folder + "/" + test.Name, test.Limits);
    EXPECT_EQ(image.Problem.Fault, test.Fault);
    EXPECT_EQ(image.File.IsOpen(), test.Fault == ImageFault::None);
    EXPECT_EQ(image.Size, test.Fault == ImageFault::None ? 10 : 0);
    // Among these cases only a missing file carries the system's reason; the others are decided
    // from the path or the file's information, where the fault says it all.
    EXPECT_EQ(image.Problem.Reason.empty(), test.Fault != ImageFault::Missing);
  }
}

}  // namespace
}  // namespace skin
