// Outputs: the name holds the old file or the whole new one, never a part,
// and nothing is left beside it.
#include "platform/output.h"

#include "platform/folder_test.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {
namespace {

using OutputTest = FolderTest;

TEST_F(OutputTest, CommitPutsTheBytesInPlace) {
  Write("skin", "old");
  Output output(Path("skin"));
  ASSERT_FALSE(output.error());
  EXPECT_EQ(output.finalName(), Path("skin"));
  ASSERT_FALSE(output.temporaryName().empty());
  EXPECT_TRUE(NameExists(output.temporaryName()));
  ASSERT_TRUE(output.Write("new "));
  ASSERT_TRUE(output.WriteAt("bytes", 5, 4));
  EXPECT_EQ(Contents("skin"), "old");
  ASSERT_TRUE(output.Commit());
  EXPECT_FALSE(output.error());
  EXPECT_TRUE(output.temporaryName().empty());
  EXPECT_EQ(Contents("skin"), "new bytes");
  EXPECT_EQ(Names(), std::vector<std::string>{"skin"});
}

// Until its commit, the output leaves the name as it was, however it ends.
TEST_F(OutputTest, DiscardedOrDestroyedLeavesTheOldFile) {
  for (const bool discard : {true, false}) {
    Write("skin", "old");
    {
      Output output(Path("skin"));
      ASSERT_TRUE(output.Write("new"));
      ASSERT_TRUE(output.Close());
      if (discard) {
        output.Discard();
        EXPECT_TRUE(output.temporaryName().empty());
      }
    }
    EXPECT_EQ(Contents("skin"), "old") << discard;
    EXPECT_EQ(Names(), std::vector<std::string>{"skin"}) << discard;
  }
}

// A moved output is the one that commits or discards; the one moved from
// has nothing left to remove.
TEST_F(OutputTest, MovesItsTemporaryFileAlong) {
  Output moved;
  {
    Output opened(Path("skin"));
    ASSERT_TRUE(opened.Write("new"));
    moved = std::move(opened);
  }
  ASSERT_EQ(Names().size(), 1u);
  ASSERT_TRUE(moved.Commit());
  EXPECT_EQ(Contents("skin"), "new");
}

#ifndef _WIN32
TEST_F(OutputTest, KeepsTheReplacedFilesPermissionBits) {
  Write("skin", "old");
  std::filesystem::permissions(folder_ / "skin", std::filesystem::perms(0640));
  Output output(Path("skin"));
  ASSERT_TRUE(output.Write("new") && output.Commit());
  EXPECT_EQ(std::filesystem::status(folder_ / "skin").permissions(), std::filesystem::perms(0640));
}

#if GTEST_HAS_DEATH_TEST
// From its creation on, the temporary file goes with an interrupted run.
TEST_F(OutputTest, AnInterruptionRemovesTheTemporaryFile) {
  Write("skin", "old");
  const auto interrupted = [this] {
    Output output(Path("skin"));
    if (output.Write("new")) {
      std::raise(SIGTERM);
    }
  };
  EXPECT_EXIT(interrupted(), testing::KilledBySignal(SIGTERM), "");
  EXPECT_EQ(Contents("skin"), "old");
  EXPECT_EQ(Names(), std::vector<std::string>{"skin"});
}
#endif

// A device is written in place; its failed write is the output's error.
TEST_F(OutputTest, ADeviceIsWrittenInPlace) {
  Output output("/dev/full");
  ASSERT_FALSE(output.error());
  EXPECT_TRUE(output.temporaryName().empty());
  EXPECT_FALSE(output.Write(std::string(1 << 16, 'x')) && output.Close());
  ASSERT_TRUE(output.error());
  EXPECT_EQ(output.error()->Step, OutputStep::Write);
  EXPECT_EQ(output.error()->Cause.Text, "No space left on device");
  EXPECT_FALSE(output.Commit());
}
#endif

TEST_F(OutputTest, KeepsTheStepThatFailedAndWhy) {
  std::filesystem::create_directory(folder_ / "folder");
  const Output folder(Path("folder"));
  ASSERT_TRUE(folder.error());
  EXPECT_EQ(folder.error()->Step, OutputStep::IsFolder);

  Output missing(Path("missing/skin"));
  ASSERT_TRUE(missing.error());
  EXPECT_EQ(missing.error()->Step, OutputStep::Create);
  EXPECT_EQ(missing.error()->Cause.Code, ErrorCode::NotFound);
  EXPECT_EQ(missing.error()->Cause.Text, "No such file or directory");
  EXPECT_FALSE(missing.Write("x"));
  EXPECT_FALSE(missing.Commit());
  EXPECT_EQ(missing.error()->Step, OutputStep::Create);  // the first failure stays
  EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// Windows's devices keep their names in every folder and with any
// extension; an output named so is refused there before anything is opened,
// but NUL, which takes it in place. Elsewhere they are names like any other.
TEST_F(OutputTest, WindowsDeviceNamesAreRefusedThere) {
  const std::pair<std::string_view, std::optional<std::string_view>> names[] = {
      {"AUX", "AUX"},
      {"aux.qbsk", "AUX"},
      {"sub/Con.tar.gz", "CON"},
      {"C:prn", "PRN"},
      {"dir\\com1.d", "COM1"},
      {"LPT9 .html", "LPT9"},
      {"nul.qbsk", "NUL"},
      {"COM0", std::nullopt},
      {"COM10", std::nullopt},
      {"auxiliary", std::nullopt},
      {"my aux.png", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [name, device] : names) {
    EXPECT_EQ(WindowsDeviceName(name), device) << name;
  }
  EXPECT_FALSE(RefusedOutputName("nul.qbsk"));
  const std::optional<Error> refused = RefusedOutputName("com1.qbsk");
  EXPECT_EQ(refused.has_value(), ReservesDeviceNames);
  Output output(Path("aux.html"));
  EXPECT_EQ(static_cast<bool>(output.error()), ReservesDeviceNames);
  if (ReservesDeviceNames) {
    EXPECT_EQ(refused->Text, "COM1 is the name of a device");
    EXPECT_EQ(output.error()->Step, OutputStep::Create);
    EXPECT_EQ(output.error()->Cause.Text, "AUX is the name of a device");
    EXPECT_EQ(Names(), std::vector<std::string>{});
  }
}

// A set renames one by one: when the second cannot be put in place (a
// folder took its name meanwhile), the first is in place already and the
// second's temporary file goes.
TEST_F(OutputTest, ASetSaysWhichFailedAndHowManyAreInPlace) {
  Write("a.png", "old a");
  {
    OutputSet set;
    Output& a = set.Open(Path("a.png"), Links::Replace);
    Output& b = set.Open(Path("b.png"), Links::Replace);
    ASSERT_TRUE(a.Write("new a") && b.Write("new b"));
    std::filesystem::create_directories(folder_ / "b.png" / "inside");
    EXPECT_FALSE(set.Commit());
    ASSERT_EQ(set.failed(), &b);
    EXPECT_EQ(set.committed(), 1u);
    ASSERT_TRUE(b.error());
    EXPECT_EQ(b.error()->Step, OutputStep::Rename);
    EXPECT_FALSE(b.error()->Cause.Text.empty());
  }
  EXPECT_EQ(Contents("a.png"), "new a");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png"}));
}

// A set whose write failed renames none of its outputs.
TEST_F(OutputTest, ASetWithAFailedOutputPutsNoneInPlace) {
  Write("a.png", "old a");
  OutputSet set;
  ASSERT_TRUE(set.Open(Path("a.png")).Write("new a"));
  const Output& missing = set.Open(Path("missing/b.png"));
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(set.failed(), &missing);
  EXPECT_EQ(set.committed(), 0u);
  set.Discard();
  EXPECT_EQ(Contents("a.png"), "old a");
  EXPECT_EQ(Names(), std::vector<std::string>{"a.png"});
}

// An output opened first goes into place first, whenever it was opened; a
// dropped one leaves its name as it was, and the others still go in place.
TEST_F(OutputTest, ASetPlacesTheOutputOpenedFirstFirstAndPassesOverADroppedOne) {
  Write("b.png", "old b");
  OutputSet set;
  Output& b = set.Open(Path("b.png"), Links::Replace);
  Output& c = set.Open(Path("c.png"), Links::Replace);
  Output& a = set.OpenFirst(Path("a.png"), Links::Replace);
  ASSERT_TRUE(a.Write("new a") && b.Write("new b") && c.Write("new c"));
  std::filesystem::create_directories(folder_ / "c.png" / "inside");
  set.Drop(b);
  EXPECT_FALSE(set.Commit());
  EXPECT_EQ(set.failed(), &c);
  EXPECT_EQ(set.committed(), 1u);  // a, before c; b passed over
  set.Discard();
  EXPECT_EQ(Contents("a.png"), "new a");
  EXPECT_EQ(Contents("b.png"), "old b");
  EXPECT_EQ(Names(), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

// What a killed run left beside an output goes: a temporary name of that
// output, untouched for a minute, that no process holds. A file still held
// by its writer, one written lately, and names that only look alike stay.
TEST_F(OutputTest, AbandonedTemporaryFilesOfTheOutputAreRemoved) {
  Write("w.html", "old page");
  const auto age = [this](const std::string& name, std::chrono::seconds by) {
    std::filesystem::last_write_time(folder_ / name,
                                     std::filesystem::file_time_type::clock::now() - by);
  };
  const std::vector<std::string> stale = {".w.html.0123456789az", ".w.html.zzzzzzzzzzzz"};
  const std::vector<std::string> kept = {
      ".w.html.0123456789a",     // a digit short
      ".w.html.0123456789_z",    // not Output's digits
      ".x.html.0123456789az",    // another output's
      "w.html.0123456789az",     // no leading dot
      ".w.html.0123456789az.d",  // longer
  };
  for (const std::string& name : stale) {
    Write(name, "left by a killed run");
    age(name, std::chrono::minutes(2));
  }
  for (const std::string& name : kept) {
    Write(name, "someone else's");
    age(name, std::chrono::minutes(2));
  }
  Write(".w.html.recentrecent", "written a moment ago");
  Output held(Path("w.html"));
  ASSERT_FALSE(held.error());
  ASSERT_TRUE(held.Write("new page"));
  const std::string heldName = held.temporaryName().substr(folder_.string().size() + 1);
  age(heldName, std::chrono::minutes(2));

  const std::vector<std::string> outputs = {Path("w.html"), Path("x.qbsk")};
  std::vector<std::string> removed = RemoveAbandonedTemporaries(outputs);
  std::sort(removed.begin(), removed.end());
  EXPECT_EQ(removed, (std::vector<std::string>{Path(stale[0]), Path(stale[1])}));
  std::vector<std::string> left = kept;
  left.push_back(".w.html.recentrecent");
  left.push_back(heldName);
  left.push_back("w.html");
  std::sort(left.begin(), left.end());
  EXPECT_EQ(Names(), left);

  // Once its writer has let it go (a killed run's has), it goes too.
  File file = std::move(held.file());
  EXPECT_EQ(RemoveAbandonedTemporaries(outputs), std::vector<std::string>{});
  ASSERT_TRUE(Close(file));
  EXPECT_EQ(RemoveAbandonedTemporaries(outputs), std::vector<std::string>{held.temporaryName()});
  EXPECT_EQ(Contents("w.html"), "old page");
}

}  // namespace
}  // namespace platform
