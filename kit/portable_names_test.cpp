/*
 * Runs a table of paths through PortabilityProblems against one small listing and compares the
 * findings in number, order and content. The table pairs paths that have a problem with near
 * misses that have none, such as com1.png with com0.png and com10.png. A last check covers the
 * empty listing.
 */
#include "kit/portable_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kit {
namespace {

TEST(PortabilityProblemsTest, FindsWhatWindowsReadsOtherwise) {
  // Folder.png is the one name with a capital, so that a lower-case path can differ from it by
  // case alone.
  const std::vector<std::string> listing = {"check.png", "close.png", "con.png", "Folder.png"};
  using P = NameProblem;
  // Found is in the order the function reports: backslash, then name by name, then case. "C:" is
  // accepted as a whole first name, while "x:check.png" is no drive and so has a forbidden colon.
  // "none.png" matches nothing in the listing even with case folded, which is not a problem of
  // case.
  const struct {
    std::string Path;
    std::vector<PortabilityFinding> Found;
  } cases[] = {
      {"check.png", {}},
      {"images/check.png", {}},
      {"./check.png", {}},
      {"../skins/check.png", {}},
      {"C:/skins/check.png", {}},
      {"none.png", {}},
      {"images\\close.png", {{P::Backslash, "images\\close.png", ""}}},
      {"close.png.", {{P::TrailingDotOrSpace, "close.png.", ""}}},
      {"close.png ", {{P::TrailingDotOrSpace, "close.png ", ""}}},
      {"images /close.png", {{P::TrailingDotOrSpace, "images ", ""}}},
      {"CHECK.PNG", {{P::CaseOnly, "CHECK.PNG", "check.png"}}},
      {"images/folder.png", {{P::CaseOnly, "folder.png", "Folder.png"}}},
      {"CLOSE.PNG.",
       {{P::TrailingDotOrSpace, "CLOSE.PNG.", ""}, {P::CaseOnly, "CLOSE.PNG.", "close.png"}}},
      {"con.png", {{P::ReservedName, "con.png", "CON"}}},
      {"nul", {{P::ReservedName, "nul", "NUL"}}},
      {"Aux.tar.gz", {{P::ReservedName, "Aux.tar.gz", "AUX"}}},
      {"prn .png", {{P::ReservedName, "prn .png", "PRN"}}},
      {"com1.png", {{P::ReservedName, "com1.png", "COM1"}}},
      {"LPT9", {{P::ReservedName, "LPT9", "LPT9"}}},
      {"com0.png", {}},
      {"com10.png", {}},
      {"console.png", {}},
      {"lpt/check.png", {}},
      {"nul/check.png", {{P::ReservedName, "nul", "NUL"}}},
      {"a?b.png", {{P::ForbiddenCharacter, "a?b.png", "?"}}},
      {"a<b>.png", {{P::ForbiddenCharacter, "a<b>.png", "<"}}},
      {"say \"hi\".png", {{P::ForbiddenCharacter, "say \"hi\".png", "\""}}},
      {"a|b*.png", {{P::ForbiddenCharacter, "a|b*.png", "|"}}},
      {"x:check.png", {{P::ForbiddenCharacter, "x:check.png", ":"}}},
      {"tab\t.png", {{P::ForbiddenCharacter, "tab\t.png", "\t"}}},
      {"images\\con.png ",
       {{P::Backslash, "images\\con.png ", ""},
        {P::TrailingDotOrSpace, "con.png ", ""},
        {P::ReservedName, "con.png ", "CON"}}},
  };
  for (const auto& test : cases) {
    // Names the path in a failure message, as the loop index alone would not tell which row
    // failed.
    SCOPED_TRACE(test.Path);
    const std::vector<PortabilityFinding> found = PortabilityProblems(test.Path, listing);
    // ASSERT rather than EXPECT, because the loop below indexes both lists by the size of one. A
    // mismatch ends the whole test, so later rows do not run.
    ASSERT_EQ(found.size(), test.Found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      EXPECT_EQ(found[i].Problem, test.Found[i].Problem) << i;
      EXPECT_EQ(found[i].Part, test.Found[i].Part) << i;
      EXPECT_EQ(found[i].Detail, test.Found[i].Detail) << i;
    }
  }
  // Without a listing, case is not judged.
  EXPECT_TRUE(PortabilityProblems("CHECK.PNG", {}).empty());
}

}  // namespace
}  // namespace kit
