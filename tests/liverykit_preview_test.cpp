// End-to-end tests of `Liverykit preview`: where the page goes, what it
// refuses to replace, and that a failed or interrupted write leaves nothing.
// What the page shows is tested in kit/preview_test.cpp and, in a browser,
// by tests/browser.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"
#include "tests/skin_builder.h"

namespace {

using testing_support::BuildSkin;
using testing_support::Exists;
using testing_support::FileSize;
using testing_support::ListDirectory;
using testing_support::PngHeaderBytes;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::StoredImage;
using testing_support::WriteFile;
using testing_support::WriteLargeSkin;

// Element i gets an image of i+1 by i+1 pixels: 33 bytes of PNG header and 1000 of padding, so
// 1033 bytes. Fifteen make 15495 bytes, and AFailedWriteLeavesNoPageAndTheOldOneAlone counts on
// that being more than its limit of 10000. The vector index equals the element number, which lets
// tests replace stored[14] directly.
std::vector<StoredImage> Images() {
  std::vector<StoredImage> stored;
  for (int i = 0; i < 15; ++i) {
    stored.push_back({i, PngHeaderBytes(i + 1, i + 1, std::string(1000, 'p'))});
  }
  return stored;
}

class PreviewCommandTest : public testing::Test {
 protected:
  // The test framework builds a new fixture for each test, so the folder starts with s.qbsk alone
  // and the exact directory listings below hold.
  PreviewCommandTest() { WriteFile(dir / "s.qbsk", BuildSkin(Images(), "Blue")); }

  // Takes options by value, because workingDirectory is overwritten here; the caller can pass the
  // same options to several runs. Relative names in the arguments, and in the expected messages,
  // are therefore relative to dir.
  RunResult Kit(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.workingDirectory = dir.path();
    return RunProgram(LIVERYKIT_PATH, arguments, options);
  }
  // Checks both ends of the file, so a page cut short does not pass. A file that cannot be read
  // gives false.
  bool IsPage(const std::string& path) {
    const std::optional<std::string> page = ReadFile(path);
    return page && page->starts_with("<!DOCTYPE html>\n") && page->ends_with("</html>\n");
  }

  ScratchDirectory dir;
};

TEST_F(PreviewCommandTest, WritesThePageBesideTheSkinOrWhereToldOnly) {
  RunResult run = Kit({"preview", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // Joining the streams checks in one step that a successful run prints nothing on either.
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(IsPage(dir / "s.html"));
  std::filesystem::create_directory(dir / "pages");
  // When -o is repeated the last one counts; the listing below would show unused.html if the first
  // had been used too.
  run = Kit({"preview", "-o", "unused.html", "-o", "pages/blue page.html", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(IsPage(dir / "pages/blue page.html"));
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"pages", "s.html", "s.qbsk"}));
  EXPECT_EQ(ListDirectory(dir / "pages"), std::vector<std::string>{"blue page.html"});
}

TEST_F(PreviewCommandTest, ReplacesAnExistingFileOnlyWithForce) {
  // This text is not a page that preview wrote, so the run without --force must refuse it.
  WriteFile(dir / "s.html", "old page");
  WriteFile(dir / "elsewhere", "not to be touched");
  std::filesystem::create_symlink("elsewhere", dir / "link.html");
  for (const std::string page : {"s.html", "link.html"}) {
    SCOPED_TRACE(page);
    RunResult run = Kit({"preview", "-o", page, "s.qbsk"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Liverykit: " + page + " exists; use --force to replace it\n");
    run = Kit({"preview", "--force", "-o", page, "s.qbsk"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(IsPage(dir / page));
  }
  EXPECT_EQ(ReadFile(dir / "elsewhere"), "not to be touched");  // the link was replaced
  EXPECT_EQ(ListDirectory(dir.path()),
            (std::vector<std::string>{"elsewhere", "link.html", "s.html", "s.qbsk"}));
}

// The page is never written over the skin, whatever name leads to it; a
// page that replaces another keeps its permission bits.
// A page that preview wrote is replaced without --force; another file
// holding its mark, but not where the page has it, is not.
TEST_F(PreviewCommandTest, ReplacesItsOwnPageWithoutForce) {
  // The first run creates s.html, the second meets the page the first one wrote.
  for (int run = 0; run < 2; ++run) {
    const RunResult again = Kit({"preview", "s.qbsk"});
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_TRUE(IsPage(dir / "s.html"));
  }
  WriteFile(dir / "s.html",
            "<p>My notes</p>\n<meta name=\"generator\" content=\"Liverykit preview\">\n");
  const RunResult run = Kit({"preview", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: s.html exists; use --force to replace it\n");
  EXPECT_TRUE(ReadFile(dir / "s.html")->starts_with("<p>My notes</p>"));
}

// A page holds each image once: one of 36 MB makes a page of at most 1.4
// times its size.
TEST_F(PreviewCommandTest, APageHoldsEachImageOnce) {
  std::vector<StoredImage> stored = Images();
  const std::int64_t bigImage = 36LL << 20;
  // Sound, so that the page draws it.
  const testing_support::LargePng png = testing_support::LargePngBytes(3000, 3000, bigImage);
  stored[14].bytes = png.Start;
  ASSERT_TRUE(WriteLargeSkin(dir / "large.qbsk", stored, bigImage, "", png.End));
  const RunResult run = Kit({"preview", "large.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_GT(FileSize(dir / "large.html"), bigImage / 3 * 4);
  EXPECT_LE(FileSize(dir / "large.html"), bigImage * 14 / 10);
}

TEST_F(PreviewCommandTest, ThePageIsNeverTheSkinAndAReplacedPageKeepsItsPermissions) {
  const std::optional<std::string> skin = ReadFile(dir / "s.qbsk");
  // Different spellings of one file: comparing the names as text would catch the first but miss
  // "./s.qbsk" and the link.
  std::vector<std::string> pages = {"s.qbsk", "./s.qbsk"};
  if (testing_support::CanCheck(testing_support::PosixOnly::SymbolicLinks)) {
    std::filesystem::create_symlink("s.qbsk", dir / "link.qbsk");
    pages.push_back("link.qbsk");
  }
  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    // Even --force does not allow this, since the run would destroy its own input.
    const RunResult run = Kit({"preview", "--force", "-o", page, "s.qbsk"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Liverykit: the page " + page + " is the skin; no preview was written\n");
  }
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), skin);
  WriteFile(dir / "s.html", "old page");
  // 0600 differs from the 0644 that a new file gets under the common umask of 022, so finding it
  // afterwards shows that the bits were carried over.
  std::filesystem::permissions(dir / "s.html", std::filesystem::perms(0600));
  const RunResult run = Kit({"preview", "--force", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(IsPage(dir / "s.html"));
  if (!testing_support::TestingWindowsPrograms()) {  // no permission bits there
    EXPECT_EQ(testing_support::PermissionsOf(dir / "s.html"), 0600);
  }
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), skin);
}

TEST_F(PreviewCommandTest, AFailedWriteLeavesNoPageAndTheOldOneAlone) {
  RunOptions options;
  // The images alone take 20700 bytes as base64, so the write hits the limit before the page is
  // whole.
  options.fileSizeLimit = 10000;
  RunResult run = Kit({"preview", "s.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  if (testing_support::CanCheck(testing_support::PosixOnly::FileSizeLimitError)) {
    EXPECT_EQ(run.err, "Liverykit: cannot write s.html: File too large\n");
  }
  EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"s.qbsk"});
  WriteFile(dir / "s.html", "old page");
  // --force is needed to get past the check for an existing file and reach the write that fails.
  run = Kit({"preview", "--force", "s.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(ReadFile(dir / "s.html"), "old page");
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"s.html", "s.qbsk"}));

  // No size limit this time: the missing folder makes creating the page fail, and preview does not
  // make the folder itself.
  run = Kit({"preview", "-o", "no/such/folder.html", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: cannot create no/such/folder.html: No such file or directory\n");
}

TEST_F(PreviewCommandTest, WhatIsNoSkinGetsNoPage) {
  WriteFile(dir / "junk.qbsk", "not a skin");
  struct Case {
    std::vector<std::string> arguments;
    // 1 when a file cannot be used, 2 when the command line is wrong.
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"preview", "junk.qbsk"},
       1,
       "Liverykit: junk.qbsk: error: this is not a skin; for a configuration use 'Liverykit "
       "lint'\n"},
      {{"preview", "none.qbsk"},
       1,
       "Liverykit: cannot open none.qbsk: No such file or directory\n"},
      {{"preview"}, 2, "Liverykit: wrong number of arguments for preview\n"},
      {{"preview", "s.qbsk", "-o"}, 2, "Liverykit: option '-o' needs a value\n"},
      {{"preview", "-o", "", "s.qbsk"}, 2, "Liverykit: option '-o' needs a value\n"},
      {{"preview", "--json", "s.qbsk"}, 2, "Liverykit: unknown option '--json' for preview\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, c.status);
    // Usage errors end with a "Try '...'" hint, which is cut off before comparing. Without a hint,
    // find gives npos and substr keeps the whole message.
    EXPECT_EQ(run.err.substr(0, run.err.find("Try '")), c.err);
  }
  // Two cases name the sound s.qbsk with faulty options, so a missing s.html shows that they
  // stopped before writing.
  EXPECT_EQ(ListDirectory(dir.path()), (std::vector<std::string>{"junk.qbsk", "s.qbsk"}));
}

// Explorer's "Preview": the page goes to the temporary folder and is handed
// to the browser by its whole name. A stub xdg-open on PATH records what it
// was given (the Windows build's opener is tried by .ci/windows-installer).
TEST_F(PreviewCommandTest, WritesToTheTemporaryFolderAndOpensThePage) {
  if (testing_support::TestingWindowsPrograms()) {
    GTEST_SKIP() << "the shell opens the page on Windows, not xdg-open";
  }
  std::filesystem::create_directory(dir / "bin");
  std::filesystem::create_directory(dir / "tmp");
  std::filesystem::create_directory(dir / "skins");
  WriteFile(dir / "skins/blue.qbsk", BuildSkin(Images(), "Blue"));
  WriteFile(dir / "bin/xdg-open",
            "#!/bin/sh\nprintf '%s' \"$1\" >\"$0.tmp\" && mv \"$0.tmp\" \"$0.given\"\n");
  std::filesystem::permissions(dir / "bin/xdg-open", std::filesystem::perms::owner_all);
  RunOptions options;
  options.environment = {"PATH=" + (dir / "bin") + ":/usr/bin:/bin",
                         "TMPDIR=" + (dir / "tmp") + "/"};

  RunResult run = Kit({"preview", "--temp", "skins/blue.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_TRUE(IsPage(dir / "tmp/Liverypress/blue.html"));
  EXPECT_FALSE(Exists(dir / "skins/blue.html"));
  EXPECT_FALSE(Exists(dir / "bin/xdg-open.given"));

  // Again, the page replaced as preview's own, and opened.
  run = Kit({"preview", "--temp", "--open", "skins/blue.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // xdg-open is not waited for: its record comes when it has run.
  for (int i = 0; i < 1000 && !Exists(dir / "bin/xdg-open.given"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ReadFile(dir / "bin/xdg-open.given"),
            std::filesystem::canonical(dir / "tmp/Liverypress/blue.html").string());

  // No opener: the page stays, and the line says where it is.
  options.environment = {"PATH=" + (dir / "none"), "TMPDIR=" + (dir / "tmp")};
  run = Kit({"preview", "--open", "-o", "page.html", "skins/blue.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Liverykit: cannot open the browser: xdg-open: No such file or directory; "
            "the page is " +
                std::filesystem::canonical(dir / "page.html").string() + "\n");
  EXPECT_TRUE(IsPage(dir / "page.html"));

  run = Kit({"preview", "--temp", "-o", "page.html", "skins/blue.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err,
            "Liverykit: -o and --temp cannot go together\nTry 'Liverykit preview --help'.\n");
}

// A skin far larger than the address space the command may use: each image
// is base64-encoded as it is read, the description escaped piece by piece.
TEST_F(PreviewCommandTest, MemoryExhaustionNeverComesOnLargeSkins) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  const std::string description(8 << 20, '<');
  std::vector<StoredImage> stored = Images();
  // RecyclerFull, the last image, a sound PNG of 64 MiB, sparse.
  const std::int64_t bigImage = 64LL << 20;
  const testing_support::LargePng png = testing_support::LargePngBytes(48, 48, bigImage);
  stored[14].bytes = png.Start;
  ASSERT_TRUE(WriteLargeSkin(dir / "large.qbsk", stored, bigImage, description, png.End));

  RunOptions options;
  options.addressSpaceLimit = 48LL << 20;
  const RunResult run = Kit({"preview", "large.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The image once as base64, the description as "&lt;" for each byte,
  // and the page's own few KiB.
  const std::int64_t payload = bigImage / 3 * 4 + 4 * static_cast<std::int64_t>(description.size());
  EXPECT_GT(FileSize(dir / "large.html"), payload);
  EXPECT_LT(FileSize(dir / "large.html"), payload + (64 << 10));
  std::ifstream page(dir / "large.html", std::ios::binary);
  char end[8] = {};
  ASSERT_TRUE(page.seekg(-8, std::ios::end).read(end, sizeof end));
  EXPECT_EQ(std::string(end, 8), "</html>\n");
}

}  // namespace
