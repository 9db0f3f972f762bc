#include "kit/plans.h"

#include <gtest/gtest.h>

namespace kit {
namespace {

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

TEST(DepsRuleTest, ListsEachImageOnceAndAddsPhonyRules) {
  std::string unwritable;
  const std::vector<std::string> images = {"a b.png", "left.png", "a b.png", "k%.png"};
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", images, false, &unwritable),
            "blue.qbsk: blue.txt a\\ b.png left.png k%.png\n");
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", images, true, &unwritable),
            "blue.qbsk: blue.txt a\\ b.png left.png k%.png\n"
            "\n"
            "a\\ b.png:\n"
            "left.png:\n"
            "k\\%.png:\n");
  EXPECT_EQ(DepsRule("blue.qbsk", "blue.txt", {"x;y.png"}, false, &unwritable), "");
  EXPECT_EQ(unwritable, "x;y.png");
}

}  // namespace
}  // namespace kit
