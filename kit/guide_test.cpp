#include "kit/guide.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "kit/rules.h"
#include "kit/studio/folder.h"

namespace kit {
namespace {

bool IsIdentifier(std::string_view id) {
  return !id.empty() && id.front() != '-' && id.back() != '-' &&
         id.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string_view::npos;
}

// A rule without its guide entry, or with one the guide cannot use, fails
// here, naming the rule.
TEST(RuleGuideTest, EveryRuleHasAnIdentifierATitleAndAdvice) {
  const std::vector<RuleGuideEntry> entries = RuleGuideEntries();
  ASSERT_GT(entries.size(), 30U);
  std::set<std::string_view> ids;
  std::set<std::string_view> titles;
  for (const RuleGuideEntry& entry : entries) {
    SCOPED_TRACE("rule '" + std::string(entry.Id) + "' (" + std::string(entry.Title) + ")");
    EXPECT_TRUE(IsIdentifier(entry.Id));
    EXPECT_TRUE(ids.insert(entry.Id).second) << "the identifier is another rule's too";
    // Titles are the guide's headings: each is found by its own.
    EXPECT_TRUE(titles.insert(entry.Title).second) << "the title is another rule's too";
    ASSERT_FALSE(entry.Title.empty());
    EXPECT_NE(entry.Title.back(), '.');
    ASSERT_GE(entry.Advice.size(), 20U) << "no advice for the designer";
    EXPECT_EQ(entry.Advice.back(), '.');
    EXPECT_NE(entry.Audiences & static_cast<unsigned>(Audience::Lint), 0U)
        << "the guide lists what lint finds";
  }
}

TEST(RuleGuideTest, TheFindingsSectionGivesEveryRuleBetweenItsMarkers) {
  const std::string section = GuideFindingsSection();
  EXPECT_TRUE(section.starts_with(std::string(GuideFindingsBegin) + "\n"));
  EXPECT_TRUE(section.ends_with(std::string(GuideFindingsEnd) + "\n"));
  for (const RuleGuideEntry& entry : RuleGuideEntries()) {
    SCOPED_TRACE(std::string(entry.Id));
    EXPECT_NE(section.find("### " + std::string(entry.Title) + "\n\n`" + std::string(entry.Id) +
                           "` · " + LevelName(entry.Kind) + " · shown by lint"),
              std::string::npos);
    EXPECT_NE(section.find("**What to do:** " + std::string(entry.Advice) + "\n"),
              std::string::npos);
  }
  // What compile shows too, and what explains a failed compile, is said.
  EXPECT_NE(section.find("`image-not-png` · error · shown by lint, the studio and watch's page; "
                         "compile too, for a skin it builds all the same\n"),
            std::string::npos);
  EXPECT_NE(section.find("`not-fifteen-image-lines` · error · shown by lint, the studio and "
                         "watch's page; it can be the reason compile gives for a failure\n"),
            std::string::npos);
}

TEST(GuideElementsTest, EachElementHasAHeadingItsPictureItsRoleAndTheExamplesSize) {
  std::array<ExampleImage, skin::SkinElementCount> example;
  for (std::size_t i = 0; i < example.size(); ++i) {
    example[i] = ExampleImage{"image" + std::to_string(i) + ".png", static_cast<std::uint32_t>(i),
                              static_cast<std::uint32_t>(100 + i)};
  }
  const std::string section = GuideElementsSection(example, "../pictures");
  EXPECT_TRUE(section.starts_with(std::string(GuideElementsBegin) + "\n"));
  EXPECT_TRUE(section.ends_with(std::string(GuideElementsEnd) + "\n"));
  std::size_t previous = 0;
  for (std::size_t i = 0; i < example.size(); ++i) {
    const std::string name(skin::SkinElementNames[i]);
    SCOPED_TRACE(name);
    const std::size_t heading = section.find("### " + name + "\n");
    ASSERT_NE(heading, std::string::npos);
    EXPECT_GT(heading, previous) << "in the order of the elements";
    previous = heading;
    const std::string part = section.substr(heading, section.find("\n### ", heading + 1) - heading);
    EXPECT_NE(
        part.find("![" + name + " in the example](../pictures/image" + std::to_string(i) + ".png)"),
        std::string::npos);
    EXPECT_NE(part.find("**What it is:** " + std::string(ElementRole(i)) + ".\n"),
              std::string::npos);
    EXPECT_NE(part.find(std::string(ElementAdvice(i))), std::string::npos);
    EXPECT_NE(
        part.find("**In the example:** " + std::to_string(i) + " × " + std::to_string(100 + i) +
                  " pixels (`image" + std::to_string(i) + ".png`)."),
        std::string::npos);
  }
}

}  // namespace
}  // namespace kit
