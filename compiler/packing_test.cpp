#include "compiler/packing.h"

#include <gtest/gtest.h>

#include <string>

namespace skin {
namespace {

// The description is the last thing that can push a skin past 2 GiB: one
// byte that still fits is written, two are refused.
TEST(FinishSkinTest, RefusesADescriptionThatPassesTheSizeLimit) {
  const std::string path = testing::TempDir() + "/packing_limit.qbsk";
  SkinWriter writer;
  ASSERT_TRUE(CreateSkin(path, &writer));
  writer.NextDataOffset = static_cast<std::int32_t>(MaxSkinSize - 1);
  writer.DescriptionText = "ab";
  EXPECT_EQ(FinishSkin(writer), FinishResult::DescriptionTooLong);
  writer.DescriptionText = "a";
  EXPECT_EQ(FinishSkin(writer), FinishResult::Finished);
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, MaxSkinSize);
  EXPECT_EQ(writer.Header.TotalSize, INT32_MAX);
  EXPECT_TRUE(platform::DeleteName(path));
}

// Until FinishSkin renames it into place, the skin's name is untouched, and
// discarding removes only the temporary file.
TEST(DiscardOutputTest, LeavesTheSkinsNameAsItWas) {
  const std::string path = testing::TempDir() + "/packing_discard.qbsk";
  platform::Result<platform::File> old = platform::Open(path, platform::OpenMode::CreateOrTruncate);
  ASSERT_TRUE(old && platform::WriteAll(*old, "old skin") && platform::Close(*old));
  SkinWriter writer;
  ASSERT_TRUE(CreateSkin(path, &writer));
  ASSERT_FALSE(writer.Output.temporaryName().empty());
  EXPECT_TRUE(platform::NameExists(writer.Output.temporaryName()));
  const std::string temporary = writer.Output.temporaryName();
  DiscardOutput(writer);
  EXPECT_FALSE(platform::NameExists(temporary));
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Size, 8);
  EXPECT_TRUE(platform::DeleteName(path));
}

}  // namespace
}  // namespace skin
