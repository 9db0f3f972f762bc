/*
 * Checks the text helpers against tables of inputs and expected results, one test for each helper
 * or closely related pair. The tests share no state and run in any order. Each loop adds the input
 * to the failure message, so a failing row can be found without a debugger, and EXPECT_EQ lets the
 * remaining rows run.
 */
#include "kit/text.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <utility>

#include "platform/platform.h"

namespace kit {
namespace {

TEST(QuotedTest, ShowsTheBytesBetweenQuotesAndEdgeSpacesOnRequest) {
  struct Case {
    std::string bytes;
    std::string quoted;
    std::string showingEdgeSpaces;
  };
  // "\\x20" stands for four visible characters, while "\xC3\xA9" is a real UTF-8 letter that is
  // shown unchanged. In the row of three spaces the leading scan takes them all, so the trailing
  // scan must add nothing: three escapes, not six.
  const Case cases[] = {
      {"", "''", "''"},
      {"a b.png", "'a b.png'", "'a b.png'"},
      {" left.png  ", "' left.png  '", "'\\x20left.png\\x20\\x20'"},
      {"   ", "'   '", "'\\x20\\x20\\x20'"},
      // Only spaces count as edge spaces; other bytes are escaped as always.
      {"\tx\n", "'\\tx\\n'", "'\\tx\\n'"},
      {" caf\xC3\xA9\x01 ", "' caf\xC3\xA9\\x01 '", "'\\x20caf\xC3\xA9\\x01\\x20'"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Quoted(c.bytes), c.quoted) << testing::PrintToString(c.bytes);
    EXPECT_EQ(QuotedShowingEdgeSpaces(c.bytes), c.showingEdgeSpaces)
        << testing::PrintToString(c.bytes);
  }
}

TEST(PathPartsTest, SplitsAtTheLastFolderSeparator) {
  // A backslash separates folders on some platforms only, so the last row takes its expectation
  // from the platform the test runs on.
  const bool windows = platform::IsFolderSeparator('\\');
  struct Case {
    std::string path;
    std::string folder;
    std::string base;
  };
  // The root is the special case: in "/left.png" the separator is at position 0, and cutting
  // before it would leave an empty folder instead of "/".
  const Case cases[] = {
      {"", ".", ""},
      {"left.png", ".", "left.png"},
      {"/left.png", "/", "left.png"},
      {"/", "/", ""},
      {"skins/blue/left.png", "skins/blue", "left.png"},
      {"skins/", "skins", ""},
      {"./left.png", ".", "left.png"},
      {"a\\b.png", windows ? "a" : ".", windows ? "b.png" : "a\\b.png"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(BaseName(c.path), c.base) << c.path;
  }
}

TEST(TrimmedTest, DropsSpacesAndTabsAtEitherEnd) {
  // Line breaks are not trimmed, as the last row shows. A text of blanks alone has no first
  // character to keep and gives an empty view.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""},           {" \t ", ""},
      {"Check", "Check"}, {" Check\t", "Check"},
      {"a b", "a b"},     {"\nCheck\r", "\nCheck\r"},
  };
  for (const auto& [text, trimmed] : cases) {
    EXPECT_EQ(Trimmed(text), trimmed) << testing::PrintToString(text);
  }
}

TEST(StemTest, EndsBeforeTheLastDot) {
  // A leading dot counts like any other, so ".png" has an empty stem.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", ""}, {"left.png", "left"}, {"left.png.bak", "left.png"}, {"left", "left"}, {".png", ""},
  };
  for (const auto& [name, stem] : cases) {
    EXPECT_EQ(Stem(name), stem) << name;
  }
}

TEST(EditDistanceTest, CountsSingleByteEdits) {
  struct Case {
    std::string_view a;
    std::string_view b;
    std::size_t distance;
  };
  // "kitten" becomes "sitting" by replacing k and e and adding g; "flaw" becomes "lawn" by
  // dropping f and adding n.
  const Case cases[] = {
      {"", "", 0},           {"abc", "", 3},           {"", "ab", 2},
      {"Check", "Check", 0}, {"kitten", "sitting", 3}, {"flaw", "lawn", 2},
      {"ab", "ba", 2},  // a swap is two edits
      {"A", "a", 1},    // bytes compare as they are
      {"Brek", "Break", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    // The distance is symmetric, but the code walks one word by rows and the other by columns, so
    // both orders are tried.
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

TEST(ClosestNameTest, TakesTheFirstNearestWithinFewEdits) {
  const std::string_view keys[] = {"Description", "LeftBorder", "Break",  "Check",
                                   "Close",       "Folder",     "StackOn"};
  // "Stuck" is one edit from either name. Once the first has set the best distance to 1, the
  // second would need 0 to replace it, so the order decides.
  const std::string_view stacks[] = {"Stack", "Stick"};
  const std::string_view stacksReversed[] = {"Stick", "Stack"};
  struct Case {
    std::string_view word;
    std::span<const std::string_view> candidates;
    std::optional<std::string_view> closest;
  };
  // A match has to pass two limits: under 3 edits, and edits * 3 no more than the candidate's
  // length. "Fldr" just passes for "Folder" (6 <= 6), while "Clsoe" fails for "Close" (6 > 5).
  // "LeftBrd" is 3 bytes shorter than "LeftBorder", so that pair is dropped on length alone.
  const Case cases[] = {
      {"LEFTBORDER", keys, "LeftBorder"},  // ASCII case is folded
      {"leftbordr", keys, "LeftBorder"},
      {"Descripton", keys, "Description"},
      {"Brak", keys, "Break"},
      {"Chek", keys, "Check"},
      {"StakOf", keys, "StackOn"},      // 2 edits, within a third of 7 bytes
      {"Fldr", keys, "Folder"},         // 2 edits, a third of 6 bytes
      {"Clsoe", keys, std::nullopt},    // 2 edits, more than a third of 5 bytes
      {"LeftBrd", keys, std::nullopt},  // 3 edits are too many, even for 10 bytes
      {"Colour", keys, std::nullopt},
      {"", keys, std::nullopt},
      {"Stuck", stacks, "Stack"},  // equally near: the first wins
      {"Stuck", stacksReversed, "Stick"},
      {"Stick", stacks, "Stick"},  // a nearer later one wins
      {"Stack", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClosestName(c.word, c.candidates), c.closest) << c.word;
  }
}

}  // namespace
}  // namespace kit
