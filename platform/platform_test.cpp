// The platform layer, the same tests on every platform: what the programs
// rely on must hold on Windows as it does on POSIX systems.
#include "platform/platform.h"

#include "platform/folder_test.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

using PlatformTest = FolderTest;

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

// Only a failed run alone in a console with a keyboard waits for a key: a
// terminal's shell, a pipe or a file for input, or success, never wait.
TEST_F(PlatformTest, KeepsTheConsoleOpenOnlyForAFailureAloneInIt) {
  struct Case {
    int Status;
    unsigned Processes;
    bool InputIsConsole;
    bool Keeps;
  };
  const Case cases[] = {
      {1, 1, true, true},  {2, 1, true, true},   {-1, 1, true, true},
      {0, 1, true, false}, {1, 2, true, false},  {1, 3, true, false},
      {1, 0, true, false}, {1, 1, false, false}, {0, 2, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeepsConsoleOpen(c.Status, c.Processes, c.InputIsConsole), c.Keeps)
        << c.Status << " " << c.Processes << " " << c.InputIsConsole;
  }
}

TEST_F(PlatformTest, TemporaryFolderIsAFolder) {
  const std::string folder = TemporaryFolder();
  ASSERT_FALSE(folder.empty());
  const Result<FileInfo> info = InspectPath(folder);
  ASSERT_TRUE(info) << folder;
  EXPECT_TRUE(info->IsDirectory);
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

// Names that lead to a stream the process has open, whatever it is.
TEST_F(PlatformTest, NamesOfOpenStreams) {
  const bool posix = !IsFolderSeparator('\\');
  const std::pair<std::string_view, bool> cases[] = {
      {"/dev/stdin", posix},
      {"/dev/fd/0", posix},
      {"/proc/self/fd/3", posix},
      {"/proc/123/fd/0", posix},
      {"/dev/stdin.txt", false},
      {"/dev/shm/blue.txt", false},
      {"/proc/fd/0", false},
      {"/proc/12x/fd/0", false},
      {"skins/blue.txt", false},
      {"dev/fd/0", false},
      {"", false},
  };
  for (const auto& [name, stream] : cases) {
    EXPECT_EQ(NamesOpenStream(name), stream) << name;
  }
}

// The bytes of `text`, for the calls that read into a buffer.
std::span<unsigned char> Bytes(char* text, std::size_t size) {
  return std::span(reinterpret_cast<unsigned char*>(text), size);
}

TEST_F(PlatformTest, CreatesWritesReadsAndInspectsAFile) {
  Result<File> file = Open(Path("new"), OpenMode::CreateNew);
  ASSERT_TRUE(file) << file.error().Text;
  const Result<File> again = Open(Path("new"), OpenMode::CreateNew);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().Code, ErrorCode::Exists);
  EXPECT_EQ(again.error().Text, "File exists");

  // A write behind the end leaves zero bytes in the gap.
  ASSERT_TRUE(WriteAt(*file, "abc", 3, 5));
  ASSERT_TRUE(WriteAll(*file, "xy"));  // at the position, which WriteAt left at 0
  char bytes[3] = {};
  const Result<std::size_t> got = ReadAt(*file, Bytes(bytes, sizeof bytes), 5);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 3u);
  EXPECT_EQ(std::string(bytes, 3), "abc");
  const Result<FileInfo> info = Inspect(*file);
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->IsRegular);
  EXPECT_FALSE(info->IsDirectory);
  EXPECT_EQ(info->Size, 8);
  EXPECT_TRUE(Close(*file));
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(Contents("new"), std::string("xy\0\0\0abc", 8));

  // Binary everywhere: CR LF and Ctrl-Z bytes are read back as they are.
  Write("binary", std::string("a\r\nb\x1a\nc", 7));
  const Result<File> reading = Open(Path("binary"), OpenMode::Read);
  ASSERT_TRUE(reading);
  char all[16] = {};
  const Result<std::size_t> whole = Read(*reading, Bytes(all, sizeof all));
  ASSERT_TRUE(whole);
  EXPECT_EQ(*whole, 7u);
  EXPECT_EQ(std::string(all, 7), std::string("a\r\nb\x1a\nc", 7));
  const Result<std::size_t> end = Read(*reading, Bytes(all, sizeof all));
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, 0u);

  Result<File> truncated = Open(Path("binary"), OpenMode::CreateOrTruncate);
  ASSERT_TRUE(truncated);
  EXPECT_TRUE(Close(*truncated));
  EXPECT_EQ(Contents("binary"), "");
}

TEST_F(PlatformTest, FailuresGiveTheSameWordsEverywhere) {
  for (const std::string name : {"missing", "missing/folder/file"}) {
    const Result<File> file = Open(Path(name), OpenMode::Read);
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error().Code, ErrorCode::NotFound) << name;
    EXPECT_EQ(file.error().Text, "No such file or directory") << name;
  }
  const Result<FileInfo> info = InspectPath(Path("missing"));
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error().Code, ErrorCode::NotFound);
  EXPECT_FALSE(NameExists(Path("missing")));
}

TEST_F(PlatformTest, IdentityIsTheFileNotTheName) {
  Write("a", "same");
  Write("c", "same");
  std::filesystem::create_hard_link(folder_ / "a", folder_ / "b");
  const Result<FileInfo> a = InspectPath(Path("a"));
  const Result<FileInfo> b = InspectPath(Path("b"));
  const Result<FileInfo> c = InspectPath(Path("c"));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->Identity, b->Identity);
  EXPECT_FALSE(a->Identity == c->Identity);
  const Result<File> file = Open(Path("b"), OpenMode::Read);
  ASSERT_TRUE(file);
  const Result<FileInfo> open = Inspect(*file);
  ASSERT_TRUE(open);
  EXPECT_EQ(open->Identity, a->Identity);
  const Result<FileInfo> folder = InspectPath(folder_.string());
  ASSERT_TRUE(folder);
  EXPECT_TRUE(folder->IsDirectory);
  EXPECT_FALSE(folder->IsRegular);
}

TEST_F(PlatformTest, RenamesOverANameAndDeletesNames) {
  Write("new", "new skin");
  Write("old", "old skin");
  const Status renamed = RenameOver(Path("new"), Path("old"));
  ASSERT_TRUE(renamed) << renamed.error().Text;
  EXPECT_EQ(Contents("old"), "new skin");
  EXPECT_FALSE(NameExists(Path("new")));
  EXPECT_TRUE(DeleteName(Path("old")));
  EXPECT_FALSE(NameExists(Path("old")));
  const Status deleted = DeleteName(Path("old"));
  ASSERT_FALSE(deleted);
  EXPECT_EQ(deleted.error().Code, ErrorCode::NotFound);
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

// A file made for an interruption to remove is held from the moment it
// exists, and is made with no more permission bits than asked for; with
// every slot taken it is not made at all.
TEST_F(PlatformTest, CreatesAFileHeldForAnInterruption) {
  const std::string held = Path("held");
  Result<File> file = CreateRemovedOnInterrupt(held, 0600);
  ASSERT_TRUE(file) << file.error().Text;
  EXPECT_EQ(CreateRemovedOnInterrupt(held).error().Code, ErrorCode::Exists);
#ifndef _WIN32
  EXPECT_EQ(std::filesystem::status(held).permissions(), std::filesystem::perms(0600));
#endif
#if GTEST_HAS_DEATH_TEST && !defined(_WIN32)
  EXPECT_EXIT(std::raise(SIGTERM), testing::KilledBySignal(SIGTERM), "");
  EXPECT_FALSE(NameExists(held));
#endif
  std::vector<std::string> others;
  for (int i = 1; i < InterruptFilesMax; ++i) {
    others.push_back(Path("other" + std::to_string(i)));
    ASSERT_TRUE(RemoveOnInterrupt(others.back()));
  }
  const Result<File> extra = CreateRemovedOnInterrupt(Path("extra"));
  EXPECT_FALSE(extra);
  EXPECT_FALSE(NameExists(Path("extra")));
  ASSERT_TRUE(Close(*file));
  KeepOnInterrupt(held);
  for (const std::string& name : others) {
    KeepOnInterrupt(name);
  }
}

TEST_F(PlatformTest, MakesFoldersAndListsTheirRegularFiles) {
  EXPECT_TRUE(MakeFolder(Path("sub")));
  EXPECT_TRUE(MakeFolder(Path("sub")));
  Write("file", "x");
  const Status notFolder = MakeFolder(Path("file"));
  ASSERT_FALSE(notFolder);
  EXPECT_EQ(notFolder.error().Text, "Not a directory");
  Write("sub/b.png", "b");
  Write("sub/a.png", "a");
  EXPECT_TRUE(MakeFolder(Path("sub/inner")));
  Result<std::vector<std::string>> names = ListRegularFiles(Path("sub"));
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"a.png", "b.png"}));
  const Result<std::vector<std::string>> missing = ListRegularFiles(Path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code, ErrorCode::NotFound);
}

TEST_F(PlatformTest, NonAsciiNamesAreUtf8) {
  const std::string name = "bl\xC3\xA5 \xE2\x82\xAC.png";  // "blå €.png"
  Result<File> file = Open(Path(name), OpenMode::CreateNew);
  ASSERT_TRUE(file) << file.error().Text;
  ASSERT_TRUE(WriteAll(*file, "image"));
  ASSERT_TRUE(Close(*file));
  const Result<File> reading = Open(Path(name), OpenMode::Read);
  ASSERT_TRUE(reading);
  char bytes[8] = {};
  const Result<std::size_t> got = Read(*reading, Bytes(bytes, sizeof bytes));
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 5u);
  EXPECT_EQ(std::string(bytes, 5), "image");
  const Result<std::vector<std::string>> names = ListRegularFiles(folder_.string());
  ASSERT_TRUE(names);
  EXPECT_EQ(*names, std::vector<std::string>{name});
}

// Bytes that differ from one page to the next, so that a misplaced page shows.
std::string PatternOfSize(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xFF);
  }
  return bytes;
}

// Copies `source` into a new file behind "head" and checks the bytes, and
// that a copy of one byte more than the file holds is a failed read.
void ExpectCopiedAtAnOffset(const std::string& sourcePath, const std::string& targetPath,
                            const std::string& source) {
  const Result<File> from = Open(sourcePath, OpenMode::Read);
  Result<File> to = Open(targetPath, OpenMode::CreateNew);
  ASSERT_TRUE(from && to);
  ASSERT_TRUE(WriteAll(*to, "head"));
  const CopyResult copied = CopyInto(*from, static_cast<std::int64_t>(source.size()), *to, 4);
  EXPECT_EQ(copied.Outcome, CopyOutcome::Copied) << copied.Cause.Text;
  const CopyResult tooLong = CopyInto(*from, static_cast<std::int64_t>(source.size()) + 1, *to, 4);
  EXPECT_EQ(tooLong.Outcome, CopyOutcome::SourceFailed);
  EXPECT_EQ(tooLong.Cause.Text, "Input/output error");
  ASSERT_TRUE(Close(*to));
  std::ifstream in(targetPath, std::ios::binary);
  std::string target(4 + source.size(), '\0');
  in.read(target.data(), static_cast<std::streamsize>(target.size()));
  EXPECT_TRUE(target == "head" + source);  // no diff of megabytes
}

// A small image is copied in one call, a large one through more than one
// buffer or pipe's worth.
TEST_F(PlatformTest, CopiesSmallAndLargeFilesAtAnOffset) {
  for (const std::size_t size : {std::size_t{1}, std::size_t{40000}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::string name = std::to_string(size);
    Write("source" + name, PatternOfSize(size));
    ExpectCopiedAtAnOffset(Path("source" + name), Path("target" + name), PatternOfSize(size));
  }
}

// A copy between two file systems takes another way in the kernel, or none.
TEST_F(PlatformTest, CopiesFromAnotherFileSystem) {
  const std::filesystem::path other = "/dev/shm";
  std::error_code error;
  if (!std::filesystem::is_directory(other, error)) {
    GTEST_SKIP() << "no second file system at " << other;
  }
  const Result<FileInfo> here = InspectPath(folder_.string());
  const Result<FileInfo> there = InspectPath(other.string());
  if (!here || !there || here->Identity.Device == there->Identity.Device) {
    GTEST_SKIP() << other << " is on the test folder's file system";
  }
  for (const std::size_t size : {std::size_t{40000}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const std::filesystem::path source = other / ("liverypress-copy-test-" + std::to_string(size) +
                                                  "-" + folder_.filename().string());
    std::ofstream(source, std::ios::binary) << PatternOfSize(size);
    ExpectCopiedAtAnOffset(source.string(), Path("target" + std::to_string(size)),
                           PatternOfSize(size));
    std::filesystem::remove(source, error);
  }
}

// The file and what Inspect would say of it, in one call.
TEST_F(PlatformTest, OpensAndInspectsInOneCall) {
  Write("image", "image bytes");
  Result<OpenedFile> opened = OpenAndInspect(Path("image"));
  ASSERT_TRUE(opened) << opened.error().Text;
  const Result<FileInfo> inspected = Inspect(opened->File);
  ASSERT_TRUE(inspected);
  EXPECT_TRUE(opened->Info.IsRegular);
  EXPECT_EQ(opened->Info.Size, 11);
  EXPECT_EQ(opened->Info.Identity, inspected->Identity);
  char bytes[16] = {};
  const Result<std::size_t> got = Read(opened->File, Bytes(bytes, sizeof bytes));
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(bytes, *got), "image bytes");

  const Result<OpenedFile> folder = OpenAndInspect(folder_.string());
  if (folder) {  // POSIX opens a folder; Windows refuses to
    EXPECT_TRUE(folder->Info.IsDirectory);
  }
  const Result<OpenedFile> missing = OpenAndInspect(Path("missing"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Code, ErrorCode::NotFound);
}

TEST_F(PlatformTest, AbsoluteNameOfTheCurrentFolder) {
  const Result<std::string> absolute = AbsoluteName(".");
  ASSERT_TRUE(absolute) << absolute.error().Text;
  EXPECT_TRUE(std::filesystem::path(*absolute).is_absolute()) << *absolute;
  const Result<FileInfo> here = InspectPath(".");
  const Result<FileInfo> there = InspectPath(*absolute);
  ASSERT_TRUE(here && there);
  EXPECT_EQ(here->Identity, there->Identity);
}

}  // namespace
}  // namespace platform
