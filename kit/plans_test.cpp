#include "kit/plans.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

// Elements without an image still get a line, under a default PNG name: Break.png.bak does not
// count for Break, so the line says Break.png. Text files are passed over without a note, while
// .recyclerfull.png gets one.
TEST(PlanInitTest, MatchesImagesByNameInAnyCaseAndNamesTheMissingOnes) {
  const InitPlan plan =
      PlanInit({"leftborder.png", "Recycler.PNG", "MIDDLEBORDER.gif", "notes.txt", "skin.txt",
                "stackon.png", "StackOn.bmp", "Break.png.bak", "rightborder", "Check", "check.jpeg",
                "close.png", "openfolder.png", "indicator.png", "stackoff.png", "folder.png",
                "controlpanel.png", "mycomputer.png", ".recyclerfull.png"},
               "my skin");
  EXPECT_EQ(plan.ConfigText,
            "Description=my skin\n"
            "LeftBorder=leftborder.png\n"
            "MiddleBorder=MIDDLEBORDER.gif\n"
            "RightBorder=rightborder\n"
            "Break=Break.png\n"
            "Check=Check\n"
            "Close=close.png\n"
            "OpenFolder=openfolder.png\n"
            "Indicator=indicator.png\n"
            "StackOff=stackoff.png\n"
            "StackOn=stackon.png\n"
            "Folder=folder.png\n"
            "ControlPanel=controlpanel.png\n"
            "MyComputer=mycomputer.png\n"
            "Recycler=Recycler.PNG\n"
            "RecyclerFull=RecyclerFull.png\n");
  // A PNG goes before other files; images that name no element are noted.
  EXPECT_EQ(plan.Notes, (std::vector<std::string>{
                            "no image for Break; the configuration names Break.png for it",
                            "both Check and check.jpeg are images for Check; using Check",
                            "both stackon.png and StackOn.bmp are images for StackOn; using "
                            "stackon.png",
                            "no image for RecyclerFull; the configuration names "
                            "RecyclerFull.png for it",
                            "did not use .recyclerfull.png: its name is no element's",
                        }));
}

// The rule for `images`, or "" with the name make cannot read.
std::string DepsRule(std::string_view skin, std::string_view config,
                     const std::vector<std::string>& images, bool phony, std::string* unwritable) {
  DepsRuleBuilder builder{std::string(skin), std::string(config), phony};
  for (const std::string& image : images) {
    builder.AddImage(image);
  }
  // Asked before Write, so no part of a rule comes out when a name is unwritable. `unwritable` is
  // set on this path alone and otherwise keeps its old value.
  if (const std::optional<std::string> name = builder.Unwritable()) {
    *unwritable = *name;
    return "";
  }
  std::string rule;
  // The rule may arrive in several pieces, so they are appended.
  builder.Write([&rule](std::string_view piece) { rule.append(piece); });
  return rule;
}

TEST(DepsRuleTest, ListsEachImageOnceAndAddsPhonyRules) {
  std::string unwritable;
  const std::vector<std::string> images = {"a b.png", "left.png", "a b.png", "k%.png"};
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", images, false, &unwritable),
            "blue.qbsk: blue.txt a\\ b.png left.png k%.png\n");
  // A percent sign stays plain among the prerequisites but is escaped in a target, where make
  // would read it as a pattern. The rules without prerequisites let make carry on after an image
  // is deleted.
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", images, true, &unwritable),
            "blue.qbsk: blue.txt a\\ b.png left.png k%.png\n"
            "\n"
            "a\\ b.png:\n"
            "left.png:\n"
            "k\\%.png:\n");
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", {"x;y.png"}, false, &unwritable), "");
  EXPECT_EQ(unwritable, "x;y.png");
  // The skin comes before the configuration, and both before any image.
  EXPECT_EQ(DepsRule("a;b.qbsk", "c;d.txt", {"x;y.png"}, false, &unwritable), "");
  EXPECT_EQ(unwritable, "a;b.qbsk");
  EXPECT_EQ(DepsRule("s.qbsk", "c;d.txt", {"x;y.png"}, false, &unwritable), "");
  EXPECT_EQ(unwritable, "c;d.txt");
}

// The same rule for ninja's depfile parser, and as a build statement with
// the images implicit inputs; the name at fault is said in the format's words.
TEST(DepsRuleTest, WritesForNinjaAsItsDepfilesAndBuildStatementsRead) {
  const auto rule = [](RuleFormat format, const std::vector<std::string>& images, bool phony) {
    DepsRuleBuilder builder{"a b.qbsk", "c:d.txt", phony, format, "skin"};
    for (const std::string& image : images) {
      builder.AddImage(image);
    }
    if (const std::optional<std::string> name = builder.Unwritable()) {
      return "unwritable: " + UnwritableNameText(*name, format);
    }
    std::string written;
    builder.Write([&written](std::string_view piece) { written.append(piece); });
    return written;
  };
  const std::vector<std::string> images = {"e#f$.png", "a b.png", "k%l.png", "e#f$.png"};
  EXPECT_EQ(rule(RuleFormat::NinjaDepfile, images, false),
            "a\\ b.qbsk: c:d.txt e\\#f$$.png a\\ b.png k%l.png\n");
  EXPECT_EQ(rule(RuleFormat::NinjaDepfile, images, true),
            "a\\ b.qbsk: c:d.txt e\\#f$$.png a\\ b.png k%l.png\n\ne\\#f$$.png:\na\\ b.png:\n"
            "k%l.png:\n");
  EXPECT_EQ(rule(RuleFormat::NinjaBuild, images, false),
            "build a$ b.qbsk: skin c$:d.txt | e#f$$.png a$ b.png k%l.png\n");
  EXPECT_EQ(rule(RuleFormat::NinjaBuild, {}, false), "build a$ b.qbsk: skin c$:d.txt\n");
  EXPECT_EQ(rule(RuleFormat::NinjaBuild, {"x;y&z.png"}, false),
            "build a$ b.qbsk: skin c$:d.txt | x;y&z.png\n");
  EXPECT_EQ(rule(RuleFormat::NinjaDepfile, {"ok.png", "x;y.png"}, false),
            "unwritable: cannot write the file name \"x;y.png\" in a ninja depfile: ninja ends a "
            "name at \";\"; rename the file, or list the images in build.ninja ('Liverykit deps "
            "--ninja-build RULE')");
  EXPECT_EQ(rule(RuleFormat::NinjaDepfile, {"x|y"}, false),
            "unwritable: cannot write the file name \"x|y\" in a ninja depfile: ninja ends a name "
            "at \"|\"; rename the file");
  EXPECT_EQ(rule(RuleFormat::NinjaBuild, {"x|y"}, false),
            "unwritable: cannot write the file name \"x|y\" in a ninja build statement: ninja "
            "ends a path at \"|\"; rename the file");
  // make's words stay as they were.
  EXPECT_EQ(rule(RuleFormat::Make, {"x;y.png"}, false),
            "unwritable: cannot write the file name \"x;y.png\" in a make rule");
}

// Names come back once each in the order first added, also across the
// table's growth and the blocks they are kept in, one far larger than a block.
TEST(UniqueNamesTest, KeepsTheFirstOfEachNameInOrder) {
  UniqueNames names;
  std::vector<std::string> expected;
  const std::string huge(3 << 20, 'h');
  // The last 50000 rounds repeat images/0.png to images/49999.png, so Add must return false for
  // them.
  for (int i = 0; i < 200000; ++i) {
    const std::string name = "images/" + std::to_string(i % 150000) + ".png";
    if (i < 150000) {
      expected.push_back(name);
    }
    EXPECT_EQ(names.Add(name), i < 150000) << name;
    // Puts the 3 MiB name right after images/1000.png, with many more names to follow it.
    if (i == 1000) {
      EXPECT_TRUE(names.Add(huge));
      expected.push_back(huge);
    }
  }
  EXPECT_FALSE(names.Add(huge));
  // The empty name counts as a name like any other: new once, then a duplicate. That makes 150002
  // names in all.
  EXPECT_TRUE(names.Add(""));
  expected.push_back("");
  EXPECT_FALSE(names.Add(""));
  EXPECT_EQ(names.size(), expected.size());
  std::vector<std::string> got;
  names.ForEach([&got](std::string_view name) { got.emplace_back(name); });
  EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace kit
