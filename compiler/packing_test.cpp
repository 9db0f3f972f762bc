#include "compiler/packing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, MaxSkinSize);
  EXPECT_EQ(writer.Header.TotalSize, INT32_MAX);
  DiscardOutput(writer);
  EXPECT_NE(::stat(path.c_str(), &status), 0);
}

}  // namespace
}  // namespace skin
