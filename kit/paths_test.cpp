#include "kit/paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace kit {
namespace {

TEST(FolderPrefixTest, KeepsTheFolderWithItsSeparator) {
  const bool windows = platform::IsFolderSeparator('\\');
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"blue.txt", ""},
      {"skins/blue.txt", "skins/"},
      {"/blue.txt", "/"},
      {"../blue.txt", "../"},
      {"a/b/blue.txt", "a/b/"},
      {"skins\\blue.txt", windows ? "skins\\" : ""},
      {"C:blue.txt", windows ? "C:" : ""},
      {"C:\\skins\\blue.txt", windows ? "C:\\skins\\" : ""},
  };
  for (const auto& [path, prefix] : cases) {
    EXPECT_EQ(FolderPrefix(path), prefix) << path;
  }
}

// The one rule: images beside the configuration unless -C says otherwise,
// the skin its stem beside it unless named; a stream has no folder.
TEST(ExtractFolderForTest, IsTheSkinsNameWithoutItsExtension) {
  const bool windows = platform::IsFolderSeparator('\\');
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"blue.qbsk", "blue"},
      {"skins/blue.QBSK", "skins/blue"},
      {"my skin.v2.qbsk", "my skin.v2"},
      {"blue", std::nullopt},
      {"blue.txt", std::nullopt},
      {".qbsk", std::nullopt},
      {"skins/.qbsk", std::nullopt},
      {"C:.qbsk", windows ? std::nullopt : std::optional<std::string>("C:")},
      {"skins\\.qbsk", windows ? std::nullopt : std::optional<std::string>("skins\\")},
  };
  for (const auto& [skin, folder] : cases) {
    EXPECT_EQ(ExtractFolderFor(skin), folder) << skin;
  }
}

TEST(PathsOfTest, ImagesAndSkinGoBesideTheConfiguration) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::optional<std::string> imageFolder;
    bool fromStream;
    std::string folder;
    std::string skin;
  };
  const Case cases[] = {
      {{"blue.txt"}, std::nullopt, false, "", "blue.qbsk"},
      {{"skins/blue.txt"}, std::nullopt, false, "skins/", "skins/blue.qbsk"},
      {{"skins/blue"}, std::nullopt, false, "skins/", "skins/blue.qbsk"},
      {{"skins/blue.txt", "out/red"}, std::nullopt, false, "skins/", "out/red.qbsk"},
      {{"skins/blue.txt", "red.qbsk"}, std::nullopt, false, "skins/", "red.qbsk"},
      {{"skins/blue.txt"}, "art", false, "art", "skins/blue.qbsk"},
      {{"skins/blue.txt"}, ".", false, "", "skins/blue.qbsk"},
      {{"/dev/stdin"}, std::nullopt, true, "", "Skin.qbsk"},
      {{"/dev/stdin", "blue"}, std::nullopt, true, "", "blue.qbsk"},
      {{"/dev/fd/63"}, "skins", true, "skins", "Skin.qbsk"},
  };
  for (const Case& c : cases) {
    const ConfigurationPaths paths = PathsOf(c.arguments, c.imageFolder, c.fromStream);
    EXPECT_EQ(paths.ImageFolder, c.folder) << c.arguments[0];
    EXPECT_EQ(paths.Skin, c.skin) << c.arguments[0];
  }
}

}  // namespace
}  // namespace kit
