#include "compiler/compile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "format/SkinFormat.h"
#include "platform/folder_test.h"
#include "platform/platform.h"

namespace skin {
namespace {

// Relative image paths go into the folder, joined by one separator.
TEST(ImagePathTest, JoinsRelativeNamesToTheFolder) {
  const bool windows = platform::IsFolderSeparator('\\');
  struct Case {
    std::string folder;
    std::string path;
    std::string opened;
  };
  const Case cases[] = {
      {"", "left.png", "left.png"},
      {"skins", "left.png", "skins/left.png"},
      {"skins/", "left.png", "skins/left.png"},
      {"/", "left.png", "/left.png"},
      {"skins", "/abs/left.png", "/abs/left.png"},
      {"skins", "../left.png", "skins/../left.png"},
      {"skins\\", "left.png", windows ? "skins\\left.png" : "skins\\/left.png"},
      {"C:", "left.png", windows ? "C:left.png" : "C:/left.png"},
      {"skins", "C:left.png", windows ? "C:left.png" : "skins/C:left.png"},
  };
  for (const Case& c : cases) {
    CompileOptions options;
    options.ImageFolder = c.folder;
    EXPECT_EQ(ImagePath(c.path, options), c.opened) << c.folder << " " << c.path;
  }
}

class SkinBuildTest : public platform::FolderTest {
 protected:
  void SetUp() override {
    std::string config = "Description=staged\n";
    for (const std::string_view name : SkinElementNames) {
      config.append(name).append("=").append(Path("image.png")).append("\n");
    }
    Write("skin.txt", config);
    Write("image.png", "not a PNG, but bytes");
  }
};

// The skin and what is staged beside it go into place together, the skin
// first, or not at all: a build dropped before its commit, or one whose
// compile failed, leaves every name as it was and no temporary file.
TEST_F(SkinBuildTest, PutsTheSkinAndItsStagedOutputsInPlaceTogetherOrNotAtAll) {
  enum class End { Commit, DropBuild, FailCompile, DropStaged };
  for (const End end : {End::Commit, End::DropBuild, End::FailCompile, End::DropStaged}) {
    SCOPED_TRACE(static_cast<int>(end));
    Write("skin.qbsk", "old skin");
    Write("skin.d", "old rule");
    {
      SkinBuild build;
      // Staged before the compile, as compile's depfile is.
      platform::Output& rule = build.Stage(Path("skin.d"));
      ASSERT_TRUE(rule.Write("new rule"));
      const std::string config = end == End::FailCompile ? Path("missing.txt") : Path("skin.txt");
      const CompileResult<> compiled = build.Compile(config, Path("skin.qbsk"));
      EXPECT_EQ(static_cast<bool>(compiled), end != End::FailCompile);
      if (!compiled) {
        EXPECT_EQ(compiled.error().Kind, CompileFailureKind::WrongImageCount);
        EXPECT_TRUE(build.SkinFile().empty());
      } else {
        EXPECT_TRUE(std::filesystem::exists(build.SkinFile()));
        EXPECT_EQ(build.ImagesEnd(), static_cast<std::int64_t>(FirstDataOffset) + 15 * 20);
      }
      if (end == End::DropStaged) {
        build.Drop(rule);
      }
      if (end == End::Commit || end == End::DropStaged) {
        EXPECT_TRUE(build.Commit());
      }
    }
    const bool placed = end == End::Commit || end == End::DropStaged;
    EXPECT_EQ(Contents("skin.qbsk").size(), placed ? FirstDataOffset + 15 * 20 + 6 : 8U);
    EXPECT_EQ(Contents("skin.d"), end == End::Commit ? "new rule" : "old rule");
    EXPECT_EQ(Names(), (std::vector<std::string>{"image.png", "skin.d", "skin.qbsk", "skin.txt"}));
  }
}

// A commit says which output failed: the skin's own, worded as the compile
// words a skin it cannot write, with nothing in place; or a staged one's,
// the skin in place before it.
TEST_F(SkinBuildTest, ACommitSaysWhichOutputFailedAndWhetherTheSkinIsInPlace) {
  for (const bool skinFails : {true, false}) {
    SCOPED_TRACE(skinFails);
    std::filesystem::remove_all(folder_ / "skin.qbsk");
    std::filesystem::remove_all(folder_ / "skin.d");
    SkinBuild build;
    ASSERT_TRUE(build.Compile(Path("skin.txt"), Path("skin.qbsk")));
    platform::Output& rule = build.Stage(Path("skin.d"));
    ASSERT_TRUE(rule.Write("rule") && rule.Close());
    // A folder that takes a name meanwhile cannot be renamed over.
    std::filesystem::create_directories(folder_ / (skinFails ? "skin.qbsk" : "skin.d") / "inside");
    const platform::Result<void, CommitFailure> committed = build.Commit();
    ASSERT_FALSE(committed);
    EXPECT_EQ(committed.error().SkinPlaced, !skinFails);
    EXPECT_EQ(committed.error().Skin.has_value(), skinFails);
    if (skinFails) {
      EXPECT_EQ(committed.error().Skin->Kind, CompileFailureKind::CannotWrite);
      EXPECT_EQ(committed.error().Skin->Message, "Error write of " + Path("skin.qbsk"));
      EXPECT_FALSE(committed.error().Skin->WriteError.empty());
    } else {
      EXPECT_EQ(committed.error().Failed, &rule);
      EXPECT_TRUE(std::filesystem::is_regular_file(folder_ / "skin.qbsk"));
    }
  }
}

}  // namespace
}  // namespace skin
