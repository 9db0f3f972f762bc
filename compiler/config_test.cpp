/*
 * Pins down how configuration text is cut into lines, how each line is classified and how the skin
 * file's name is derived. Line cutting runs over bytes in memory and over real files, where the
 * buffer has to be refilled. Classification and naming depend only on their arguments, so tables
 * of inputs and expected results cover them. Strings with a zero byte inside are built with an
 * explicit length, since a plain literal would end at that byte.
 */
#include "compiler/config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skin {
namespace {

std::vector<std::string> Lines(std::string bytes) {
  ConfigText text(std::move(bytes));
  std::vector<std::string> lines;
  std::string line;
  // AtEnd() has to come before each NextLine(): at the end of the text NextLine() only clears
  // `line`, which would pass for a blank line.
  while (!text.AtEnd()) {
    text.NextLine(&line);
    lines.push_back(line);
  }
  return lines;
}

using L = std::vector<std::string>;

TEST(NextLineTest, CutsLinesByTheConfigurationRules) {
  struct Case {
    std::string bytes;
    L expected;
  };
  // The literals are split after \x1a because a following b would be read as a further hex digit.
  // In "a\r\x1a" the CR is dropped and the scan goes on to 0x1A, which stays unread, so one line
  // results.
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\nb", {"a", "b"}},
      {"\n\n", {"", ""}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\r\nb", {"a", "b"}},
      {"a\rb\n", {"ab"}},
      {"a\n\r", {"a", ""}},  // a lone CR after the last LF is one more line
      {"\r", {""}},
      {"a\x1a"
       "b\nc\n",
       {"a"}},
      {"a\n\x1a"
       "b\n",
       {"a"}},
      {"\x1a", {}},
      {"a\r\x1a", {"a"}},
      {std::string("a\0=b\n", 5), {std::string("a\0=b", 4)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(c.bytes), c.expected) << testing::PrintToString(c.bytes);
  }
}

TEST(NextLineTest, ReadsAFileWithLongLinesAcrossReadChunks) {
  const std::string path = testing::TempDir() + "/config_long.txt";
  // Far longer than the 4096-byte read chunk: with its 12-byte key the line has 200012 bytes, so
  // NextLine() must join the pieces of at least 49 reads.
  const std::string longValue(200000, 'x');
  // Binary mode keeps the CR LF below exactly as written on platforms that translate line ends.
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  const std::string content = "Description=" + longValue + "\r\nLeftBorder=a.png";
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);

  ConfigText text;
  ASSERT_TRUE(text.Open(path));
  std::string line;
  ASSERT_FALSE(text.AtEnd());
  text.NextLine(&line);
  EXPECT_EQ(line, "Description=" + longValue);
  ASSERT_FALSE(text.AtEnd());
  text.NextLine(&line);
  EXPECT_EQ(line, "LeftBorder=a.png");
  EXPECT_TRUE(text.AtEnd());
  std::remove(path.c_str());
}

TEST(NextLineTest, MissingFileAndDirectoryReadAsNoLines) {
  ConfigText missing;
  EXPECT_FALSE(missing.Open(testing::TempDir() + "/no such config"));
  EXPECT_TRUE(missing.AtEnd());
  EXPECT_EQ(missing.OpenError(), "No such file or directory");
  ConfigText directory;
  EXPECT_FALSE(directory.Open("/"));
  EXPECT_TRUE(directory.AtEnd());
  // A folder is turned away in Open(), before any read, so it counts as an open failure and not as
  // a read error.
  EXPECT_FALSE(directory.ReadFailed());
  EXPECT_EQ(directory.OpenError(), "Is a directory");
}

TEST(ParseConfigLineTest, ClassifiesLines) {
  using K = ConfigLine::LineKind;
  struct Case {
    std::string line;
    K kind;
    std::string value;
    SkinElement element = SkinElement::LeftBorder;
  };
  // A zero byte before the '=' makes the line Ignored; after it, the zero byte cuts an Image value
  // but stays in a Description.
  const Case cases[] = {
      {"", K::Ignored, ""},
      {"; my skin", K::Ignored, ""},
      {"LeftBorder", K::Ignored, ""},
      {std::string("LeftBorder\0=a.png", 17), K::Ignored, ""},
      {"LeftBorder=left.png", K::Image, "left.png"},
      {"LEFTBORDER=a.png", K::Image, "a.png"},
      {"recyclerfull=full.png", K::Image, "full.png", SkinElement::RecyclerFull},
      {"LeftBorder=a=b.png", K::Image, "a=b.png"},
      {"LeftBorder= a.png ", K::Image, " a.png "},
      {"LeftBorder=", K::Image, ""},
      {std::string("Break=a.png\0tail", 16), K::Image, "a.png", SkinElement::Break},
      {"Description=Blue glass", K::Description, "Blue glass"},
      {"DESCRIPTION=", K::Description, ""},
      {"description= x=y \t", K::Description, " x=y \t"},
      {std::string("Description=a\0b", 15), K::Description, std::string("a\0b", 3)},
      {"LeftBorder =a.png", K::Invalid, ""},
      {" LeftBorder=a.png", K::Invalid, ""},
      {"=a.png", K::Invalid, ""},
      {"Colour=red", K::Invalid, ""},
      {"Descriptions=x", K::Invalid, ""},
  };
  for (const Case& c : cases) {
    // The parsed value is a view into c.line, so the string must outlive it; a temporary here
    // would leave it dangling.
    const ConfigLine parsed = ParseConfigLine(c.line);
    SCOPED_TRACE(testing::PrintToString(c.line));
    EXPECT_EQ(parsed.Kind, c.kind);
    EXPECT_EQ(std::string(parsed.Value), c.value);
    // Other kinds carry LeftBorder merely as a filler, so the element is compared for images
    // alone.
    if (c.kind == K::Image) {
      EXPECT_EQ(parsed.Element, c.element);
    }
  }
}

TEST(ReplaceExtensionTest, CutsOnlyAnExtensionOfTheLastPathComponent) {
  // Only the last of '.', '/', '\' and ':' decides: in "skins.d/blue" it is the '/', so the
  // earlier dot cuts nothing.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"blue", "blue.qbsk"},
      {"blue.cfg", "blue.qbsk"},
      {"blue.qbsk", "blue.qbsk"},
      {"x.tar.gz", "x.tar.qbsk"},
      {"blue.", "blue.qbsk"},
      {".cfg", ".qbsk"},
      {"skins.old\\blue", "skins.old\\blue.qbsk"},
      {"skins.d/blue", "skins.d/blue.qbsk"},
      {"c:blue", "c:blue.qbsk"},
      {"a.b:c", "a.b:c.qbsk"},
      {"", ".qbsk"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(ReplaceExtension(name, ".qbsk"), expected) << name;
  }
}

TEST(OutputFileNameTest, DefaultsToSkinQbskAndIgnoresExtraArguments) {
  // The first argument is the configuration and never shapes the skin's name.
  const std::vector<std::string_view> one = {"cfg.txt"};
  const std::vector<std::string_view> two = {"cfg.txt", "blue.cfg"};
  const std::vector<std::string_view> three = {"cfg.txt", "blue", "ignored"};
  EXPECT_EQ(OutputFileName(one), "Skin.qbsk");
  EXPECT_EQ(OutputFileName(two), "blue.qbsk");
  EXPECT_EQ(OutputFileName(three), "blue.qbsk");
}

}  // namespace
}  // namespace skin
