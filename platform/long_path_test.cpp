// The long form of Windows names, as a pure function: Wine does not enforce
// the classic limit, so no run of the programs could show it.
#include "platform/long_path.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

// A folder name that alone takes a name past the classic limit.
const std::wstring Long(ClassicPathLimit, L'n');

// One row for both tests below. `what` is streamed into the failure message to tell which row
// broke. `expected` is read only by the first test; the rows of the second leave it empty, since
// there the name itself is the expected result.
struct LongPathCase {
  const char* what;
  std::wstring name;
  std::wstring currentFolder;
  std::wstring expected;
};

// Either length is enough for the long form. "./images/a.png" has 14 characters, but below "C:\"
// and 247 n's its full name has 263. The share row with "/../b.png" is the reverse: ".." drops the
// long folder, and the 20 characters left still get the prefix because the name as given was too
// long.
TEST(LongPathFormTest, GivesLongNamesTheirFullPrefixedForm) {
  // In the row for one final dot, the folder of n's and "a.." are middle names and lose one dot
  // each, so "a.." becomes "a."; "..." is nothing but dots and stays whole. The last name "a.png.
  // . " loses its whole tail instead.
  const std::vector<LongPathCase> cases = {
      {"drive path", L"C:\\" + Long + L"\\a.png", L"C:\\work", L"\\\\?\\C:\\" + Long + L"\\a.png"},
      {"forward slashes", L"C:/" + Long + L"/a.png", L"C:\\work",
       L"\\\\?\\C:\\" + Long + L"\\a.png"},
      {". .. and repeated separators", L"C:\\" + Long + L"\\.\\x\\..\\\\a.png", L"C:\\work",
       L"\\\\?\\C:\\" + Long + L"\\a.png"},
      {".. above the root", L"C:\\..\\..\\" + Long, L"D:\\work", L"\\\\?\\C:\\" + Long},
      {"relative", Long + L"\\a.png", L"C:\\work", L"\\\\?\\C:\\work\\" + Long + L"\\a.png"},
      {"relative with ..", L"..\\.\\" + Long, L"C:\\work\\sub", L"\\\\?\\C:\\work\\" + Long},
      {"relative with / in a long current folder", L"./images/a.png", L"C:\\" + Long,
       L"\\\\?\\C:\\" + Long + L"\\images\\a.png"},
      {"rooted in the current drive", L"\\" + Long, L"D:\\work", L"\\\\?\\D:\\" + Long},
      {"relative to the current drive", L"c:" + Long, L"C:\\work", L"\\\\?\\C:\\work\\" + Long},
      {"share", L"\\\\server\\share\\" + Long, L"C:\\work", L"\\\\?\\UNC\\server\\share\\" + Long},
      {"share with / and .. that do not leave it", L"//server/share/../" + Long + L"/../b.png",
       L"C:\\work", L"\\\\?\\UNC\\server\\share\\b.png"},
      {"relative in a shared current folder", Long, L"\\\\server\\share\\work",
       L"\\\\?\\UNC\\server\\share\\work\\" + Long},
      {"rooted in a shared current folder", L"\\" + Long, L"\\\\server\\share\\work",
       L"\\\\?\\UNC\\server\\share\\" + Long},
      {"current folder in its long form", L"a.png", L"\\\\?\\C:\\" + Long,
       L"\\\\?\\C:\\" + Long + L"\\a.png"},
      {"shared current folder in its long form", L"a.png", L"\\\\?\\UNC\\server\\share\\" + Long,
       L"\\\\?\\UNC\\server\\share\\" + Long + L"\\a.png"},
      {"final dots and spaces", L"C:\\" + Long + L"\\a.png. . ", L"C:\\work",
       L"\\\\?\\C:\\" + Long + L"\\a.png"},
      {"one final dot of a folder", L"C:\\" + Long + L".\\a..\\...\\b", L"C:\\work",
       L"\\\\?\\C:\\" + Long + L"\\a.\\...\\b"},
      {"a final separator", L"C:\\" + Long + L"\\", L"C:\\work", L"\\\\?\\C:\\" + Long + L"\\"},
  };
  for (const LongPathCase& c : cases) {
    EXPECT_EQ(LongPathForm(c.name, c.currentFolder), c.expected) << c.what;
  }
}

// These names come back by different ways: a prefix or an empty name returns at once, a missing
// root or another drive's letter stops before resolving, and a short name is resolved only to
// measure it, so its ".." or '/' stays.
TEST(LongPathFormTest, LeavesOtherNamesAsTheyAre) {
  const std::vector<LongPathCase> unchanged = {
      {"short drive path", L"C:\\work\\..\\a.png", L"C:\\work", {}},
      {"short relative name", L"images/./a.png", L"C:\\work", {}},
      {"at the limit", L"C:\\" + std::wstring(ClassicPathLimit - 3, L'n'), L"C:\\work", {}},
      {"long prefixed", L"\\\\?\\C:\\" + Long + L"\\.\\a.png", L"C:\\work", {}},
      {"long prefixed share", L"\\\\?\\UNC\\server\\share\\" + Long, L"C:\\work", {}},
      {"long device", L"\\\\.\\pipe\\" + Long, L"C:\\work", {}},
      {"long object manager name", L"\\??\\C:\\" + Long, L"C:\\work", {}},
      {"long, relative to another drive", L"D:" + Long, L"C:\\work", {}},
      {"long, relative, no current folder", Long, L"", {}},
      {"long server without a share", L"\\\\" + Long, L"C:\\work", {}},
      {"empty", L"", L"C:\\work", {}},
  };
  for (const LongPathCase& c : unchanged) {
    // Compared with the name, not with `expected`, which is empty in these rows.
    EXPECT_EQ(LongPathForm(c.name, c.currentFolder), c.name) << c.what;
  }
  // One character more than the limit takes the long form.
  const std::wstring overLimit = L"C:\\" + std::wstring(ClassicPathLimit - 2, L'n');
  // 3 + 245 = 248 characters, against 3 + 244 = 247 in the row at the limit. The name is full
  // already, so only the prefix is added.
  EXPECT_EQ(LongPathForm(overLimit, L"C:\\work"), L"\\\\?\\" + overLimit);
}

}  // namespace
}  // namespace platform
