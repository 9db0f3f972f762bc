// The platform layer, the same tests on every platform: what the programs
// rely on must hold on Windows as it does on POSIX systems.
#include "platform/platform.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

class PlatformTest : public testing::Test {
 protected:
  PlatformTest() {
    folder_ =
        std::filesystem::path(testing::TempDir()) /
        (std::string("platform-") + testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~PlatformTest() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // Joined as bytes: a name goes to the layer exactly as given.
  std::string Path(const std::string& name) const { return folder_.string() + "/" + name; }

  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }

  std::string Contents(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }

  std::filesystem::path folder_;
};

TEST_F(PlatformTest, AnswersAreThePlatforms) {
#ifdef _WIN32
  EXPECT_EQ(LineBreak, "\r\n");
  EXPECT_FALSE(NewlineIsLineBreak);
  EXPECT_TRUE(IsFolderSeparator('\\'));
  EXPECT_TRUE(FoldsNameCase);
#else
  EXPECT_EQ(LineBreak, "\n");
  EXPECT_TRUE(NewlineIsLineBreak);
  EXPECT_FALSE(IsFolderSeparator('\\'));
  EXPECT_FALSE(FoldsNameCase);
#endif
  EXPECT_TRUE(IsFolderSeparator('/'));
}

// A name that a folder given on the command line goes in front of.
TEST_F(PlatformTest, RelativeToAFolder) {
  const bool windows = IsFolderSeparator('\\');
  const std::pair<std::string_view, bool> cases[] = {
      {"a.png", true},       {"sub/a.png", true},     {"../a.png", true},
      {"", false},           {"/abs/a.png", false},   {"\\root\\a.png", !windows},
      {"C:a.png", !windows}, {"C:\\a.png", !windows},
  };
  for (const auto& [name, relative] : cases) {
    EXPECT_EQ(IsRelativeToFolder(name), relative) << name;
  }
}

TEST_F(PlatformTest, CreatesWritesReadsAndInspectsAFile) {
  File file = CreateExclusive(Path("new"));
  ASSERT_TRUE(file.IsOpen()) << LastErrorText();
  EXPECT_FALSE(CreateExclusive(Path("new")).IsOpen());
  EXPECT_TRUE(LastErrorWasExists());
  EXPECT_EQ(LastErrorText(), "File exists");

  // A write behind the end leaves zero bytes in the gap.
  ASSERT_TRUE(WriteAt(file, "abc", 3, 5));
  ASSERT_TRUE(WriteAll(file, "xy"));  // at the position, which WriteAt left at 0
  char bytes[3] = {};
  EXPECT_EQ(ReadAt(file, bytes, sizeof bytes, 5), 3);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  FileInfo info;
  ASSERT_TRUE(Inspect(file, &info));
  EXPECT_TRUE(info.IsRegular);
  EXPECT_FALSE(info.IsDirectory);
  EXPECT_EQ(info.Size, 8);
  EXPECT_TRUE(Close(file));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Contents("new"), std::string("xy\0\0\0abc", 8));

  // Binary everywhere: CR LF and Ctrl-Z bytes are read back as they are.
  Write("binary", std::string("a\r\nb\x1a\nc", 7));
  const File reading = OpenForReading(Path("binary"));
  ASSERT_TRUE(reading.IsOpen());
  char all[16] = {};
  EXPECT_EQ(Read(reading, all, sizeof all), 7);
  EXPECT_EQ(std::string(all, 7), std::string("a\r\nb\x1a\nc", 7));
  EXPECT_EQ(Read(reading, all, sizeof all), 0);

  File truncated = CreateOrTruncate(Path("binary"));
  ASSERT_TRUE(truncated.IsOpen());
  EXPECT_TRUE(Close(truncated));
  EXPECT_EQ(Contents("binary"), "");
}

TEST_F(PlatformTest, FailuresGiveTheSameWordsEverywhere) {
  EXPECT_FALSE(OpenForReading(Path("missing")).IsOpen());
  EXPECT_TRUE(LastErrorWasNotFound());
  EXPECT_EQ(LastErrorText(), "No such file or directory");
  EXPECT_FALSE(OpenForReading(Path("missing/folder/file")).IsOpen());
  EXPECT_EQ(LastErrorText(), "No such file or directory");
  FileInfo info;
  EXPECT_FALSE(InspectPath(Path("missing"), &info));
  EXPECT_TRUE(LastErrorWasNotFound());
  EXPECT_FALSE(NameExists(Path("missing")));
}

TEST_F(PlatformTest, IdentityIsTheFileNotTheName) {
  Write("a", "same");
  Write("c", "same");
  std::filesystem::create_hard_link(folder_ / "a", folder_ / "b");
  FileInfo a, b, c, open;
  ASSERT_TRUE(InspectPath(Path("a"), &a));
  ASSERT_TRUE(InspectPath(Path("b"), &b));
  ASSERT_TRUE(InspectPath(Path("c"), &c));
  EXPECT_EQ(a.Identity, b.Identity);
  EXPECT_FALSE(a.Identity == c.Identity);
  const File file = OpenForReading(Path("b"));
  ASSERT_TRUE(Inspect(file, &open));
  EXPECT_EQ(open.Identity, a.Identity);
  FileInfo folder;
  ASSERT_TRUE(InspectPath(folder_.string(), &folder));
  EXPECT_TRUE(folder.IsDirectory);
  EXPECT_FALSE(folder.IsRegular);
}

TEST_F(PlatformTest, RenamesOverANameAndDeletesNames) {
  Write("new", "new skin");
  Write("old", "old skin");
  ASSERT_TRUE(RenameOver(Path("new"), Path("old"))) << LastErrorText();
  EXPECT_EQ(Contents("old"), "new skin");
  EXPECT_FALSE(NameExists(Path("new")));
  EXPECT_TRUE(DeleteName(Path("old")));
  EXPECT_FALSE(NameExists(Path("old")));
  EXPECT_FALSE(DeleteName(Path("old")));
  EXPECT_TRUE(LastErrorWasNotFound());
}

// An interruption removes every file held for it (an extract holds sixteen
// at once) and none that was let go.
TEST_F(PlatformTest, HoldsSeveralFilesForAnInterruption) {
  std::vector<std::string> names;
  for (int i = 0; i < InterruptFilesMax; ++i) {
    Write("held" + std::to_string(i), "x");
    names.push_back(Path("held" + std::to_string(i)));
    EXPECT_TRUE(RemoveOnInterrupt(names.back()));
  }
  const std::string extra = Path("one more");
  EXPECT_FALSE(RemoveOnInterrupt(extra));
  KeepOnInterrupt(names[0]);
  EXPECT_TRUE(RemoveOnInterrupt(extra));
  KeepOnInterrupt(extra);
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  EXPECT_EXIT(std::raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
  EXPECT_TRUE(NameExists(names[0]));
  for (std::size_t i = 1; i < names.size(); ++i) {
    EXPECT_FALSE(NameExists(names[i])) << names[i];
  }
#endif
  for (const std::string& name : names) {
    KeepOnInterrupt(name);
  }
}

TEST_F(PlatformTest, MakesFoldersAndListsTheirRegularFiles) {
  EXPECT_TRUE(MakeFolder(Path("sub")));
  EXPECT_TRUE(MakeFolder(Path("sub")));
  Write("file", "x");
  EXPECT_FALSE(MakeFolder(Path("file")));
  Write("sub/b.png", "b");
  Write("sub/a.png", "a");
  EXPECT_TRUE(MakeFolder(Path("sub/inner")));
  std::vector<std::string> names;
  ASSERT_TRUE(ListRegularFiles(Path("sub"), &names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png"}));
  names.clear();
  EXPECT_FALSE(ListRegularFiles(Path("missing"), &names));
}

TEST_F(PlatformTest, NonAsciiNamesAreUtf8) {
  const std::string name = "bl\xC3\xA5 \xE2\x82\xAC.png";  // "blå €.png"
  File file = CreateExclusive(Path(name));
  ASSERT_TRUE(file.IsOpen()) << LastErrorText();
  ASSERT_TRUE(WriteAll(file, "image"));
  ASSERT_TRUE(Close(file));
  const File reading = OpenForReading(Path(name));
  char bytes[8] = {};
  EXPECT_EQ(Read(reading, bytes, sizeof bytes), 5);
  EXPECT_EQ(std::string(bytes, 5), "image");
  std::vector<std::string> names;
  ASSERT_TRUE(ListRegularFiles(folder_.string(), &names));
  EXPECT_EQ(names, std::vector<std::string>{name});
}

TEST_F(PlatformTest, CopiesMoreThanOneBufferAtAnOffset) {
  std::string source(3 << 20, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) {
    source[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  }
  Write("source", source);
  const File from = OpenForReading(Path("source"));
  File to = CreateExclusive(Path("target"));
  ASSERT_TRUE(from.IsOpen() && to.IsOpen());
  ASSERT_TRUE(WriteAll(to, "head"));
  EXPECT_EQ(CopyInto(from, static_cast<std::int64_t>(source.size()), to, 4), CopyResult::Copied);
  EXPECT_EQ(CopyInto(from, static_cast<std::int64_t>(source.size()) + 1, to, 4),
            CopyResult::SourceFailed);
  ASSERT_TRUE(Close(to));
  EXPECT_EQ(Contents("target").substr(0, 4 + source.size()), "head" + source);
}

TEST_F(PlatformTest, AbsolutePathOfTheCurrentFolder) {
  const std::optional<std::string> absolute = AbsolutePath(".");
  ASSERT_TRUE(absolute.has_value()) << LastErrorText();
  EXPECT_TRUE(std::filesystem::path(*absolute).is_absolute()) << *absolute;
  FileInfo here, there;
  ASSERT_TRUE(InspectPath(".", &here));
  ASSERT_TRUE(InspectPath(*absolute, &there));
  EXPECT_EQ(here.Identity, there.Identity);
}

}  // namespace
}  // namespace platform
