#include "installer/path_list.h"

#include <gtest/gtest.h>

#include <string>

namespace installer {
namespace {

constexpr std::string_view Folder = "C:\\Program Files\\Liverypress";

TEST(PathListTest, AddingThenRemovingGivesTheValueBack) {
  const std::string longValue(4000, 'x');
  // Each value is a user's PATH before the install.
  for (const std::string& before :
       {std::string(), std::string("C:\\A"), std::string("C:\\A;C:\\B"),
        std::string("C:\\A;C:\\B;"), std::string(";"), std::string("C:\\A;;C:\\B"),
        std::string("C:\\A; C:\\B ;"), std::string(1049, 'p'), std::string(1023, 'p') + ";",
        longValue, std::string("%SystemRoot%\\system32;C:\\Tools dir\\L\xC3\xAFvery")}) {
    SCOPED_TRACE(before.substr(0, 40));
    const PathEdit added = AddPathEntry(before, Folder);
    ASSERT_EQ(added.Outcome, PathEditOutcome::Changed);
    EXPECT_EQ(added.Value.find(before.substr(0, before.size() - (before.ends_with(';') ? 1 : 0))),
              0u);
    const PathEdit removed = RemovePathEntry(added.Value, Folder);
    ASSERT_EQ(removed.Outcome, PathEditOutcome::Changed);
    EXPECT_EQ(removed.Value, before);
  }
}

TEST(PathListTest, AddsBehindTheLastEntryKeepingATrailingSeparator) {
  EXPECT_EQ(AddPathEntry("", "C:\\L").Value, "C:\\L");
  EXPECT_EQ(AddPathEntry("C:\\A", "C:\\L").Value, "C:\\A;C:\\L");
  EXPECT_EQ(AddPathEntry("C:\\A;", "C:\\L").Value, "C:\\A;C:\\L;");
}

TEST(PathListTest, AnEntryForTheFolderAlreadyThereIsLeftAlone) {
  for (const char* value : {"C:\\L", "c:\\l;C:\\A", "C:\\A;C:\\L\\", "C:\\A;C:/L/;"}) {
    SCOPED_TRACE(value);
    const PathEdit added = AddPathEntry(value, "C:\\L");
    EXPECT_EQ(added.Outcome, PathEditOutcome::Unchanged);
    EXPECT_EQ(added.Value, value);
  }
}

TEST(PathListTest, RemovesOnlyTheFolderItsLastEntryNames) {
  struct Case {
    const char* Before;
    const char* After;
  };
  for (const Case& c : {
           Case{"C:\\L;C:\\A", "C:\\A"},
           Case{"C:\\A;C:\\L;C:\\B", "C:\\A;C:\\B"},
           Case{"C:\\A;c:\\l\\", "C:\\A"},
           // A copy the user put first stays; the one added last goes.
           Case{"C:\\L;C:\\A;C:\\L", "C:\\L;C:\\A"},
           // Entries that only begin or end like the folder are others'.
           Case{"C:\\L2;C:\\Tools\\C:\\L", "C:\\L2;C:\\Tools\\C:\\L"},
       }) {
    SCOPED_TRACE(c.Before);
    EXPECT_EQ(RemovePathEntry(c.Before, "C:\\L").Value, c.After);
  }
  EXPECT_EQ(RemovePathEntry("C:\\A;C:\\B", "C:\\L").Outcome, PathEditOutcome::Unchanged);
}

TEST(PathListTest, AValuePastWhatWindowsPassesOnIsRefusedUnchanged) {
  const std::string fits(MaxPathUnits - Folder.size() - 1, 'p');
  EXPECT_EQ(AddPathEntry(fits, Folder).Outcome, PathEditOutcome::Changed);
  const std::string over = fits + "p";
  const PathEdit refused = AddPathEntry(over, Folder);
  EXPECT_EQ(refused.Outcome, PathEditOutcome::TooLong);
  EXPECT_EQ(refused.Value, over);
}

TEST(PathListTest, CountsUtf16Units) {
  EXPECT_EQ(Utf16Units("abc"), 3u);
  EXPECT_EQ(Utf16Units("L\xC3\xAFvery"), 6u);     // one two-byte letter
  EXPECT_EQ(Utf16Units("\xE2\x82\xAC"), 1u);      // a three-byte character
  EXPECT_EQ(Utf16Units("\xF0\x9F\x8E\xA8"), 2u);  // beyond the basic plane
}

}  // namespace
}  // namespace installer
