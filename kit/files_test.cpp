#include "kit/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kit {
namespace {

class FileHoldsTest : public testing::Test {
 protected:
  void SetUp() override {
    // A folder of each test's own: ctest runs the tests side by side.
    folder_ = std::filesystem::path(testing::TempDir()) /
              (std::string("file_holds_") +
               testing::UnitTest::GetInstance()->current_test_info()->name());
    path_ = (folder_ / "rule.d").string();
    RemoveFolder();
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { RemoveFolder(); }

  // Also with a file whose permission bits were taken away (on Windows, a
  // read-only file cannot be removed).
  void RemoveFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(folder_);
  }

  void Write(const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
    std::ofstream(path_, std::ios::binary | std::ios::out | mode) << bytes;
  }

  std::filesystem::path folder_;
  std::string path_;
};

// The bytes given in two pieces, the first a block and a half long, so that
// the comparison crosses a block's end.
TEST_F(FileHoldsTest, ComparesEveryByteAndTheLength) {
  const std::string first(96 * 1024, 'a');
  const std::string second = "b.png c.png\n";
  const std::string whole = first + second;
  std::string changed = whole;
  changed[70000] = 'x';
  const struct {
    const char* name;
    std::string file;
    bool held;
  } cases[] = {
      {"the same bytes", whole, true},
      {"a byte more", whole + " ", false},
      {"a byte fewer", whole.substr(0, whole.size() - 1), false},
      {"a byte changed in the second block", changed, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.file);
    const platform::Result<bool> held =
        FileHolds(path_, [&](const std::function<void(std::string_view)>& piece) {
          piece(first);
          piece(second);
        });
    ASSERT_TRUE(held);
    EXPECT_EQ(*held, c.held);
  }
  std::filesystem::remove(path_);
  const platform::Result<bool> missing =
      FileHolds(path_, [&](const std::function<void(std::string_view)>& piece) { piece(whole); });
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// A file that grows while it is compared, past the size it had when it was
// opened, does not hold the bytes: the bytes after that size count too.
TEST_F(FileHoldsTest, AFileThatGrowsDuringTheComparisonDoesNotHoldTheBytes) {
  for (const std::size_t length : {std::size_t{12}, std::size_t{64 * 1024}}) {
    SCOPED_TRACE(length);
    const std::string rule(length, 'r');
    Write(rule);
    const platform::Result<bool> held =
        FileHolds(path_, [&](const std::function<void(std::string_view)>& piece) {
          piece(rule.substr(0, 1));
          Write("appended", std::ios::app);
          piece(rule.substr(1));
        });
    ASSERT_TRUE(held);
    EXPECT_FALSE(*held);
  }
}

TEST_F(FileHoldsTest, AFileThatCannotBeReadIsAnError) {
  std::filesystem::create_directory(path_);
  const auto unused = [](const std::function<void(std::string_view)>& piece) { piece("x"); };
  const platform::Result<bool> folder = FileHolds(path_, unused);
  ASSERT_TRUE(folder);  // not a file: it holds nothing
  EXPECT_FALSE(*folder);
  std::filesystem::remove(path_);
  Write("x");
  std::filesystem::permissions(path_, std::filesystem::perms::none);
  if (std::ifstream(path_).is_open()) {
    GTEST_SKIP() << "running as a user whom permission bits do not stop";
  }
  const platform::Result<bool> unreadable = FileHolds(path_, unused);
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().Text, "cannot open " + path_ + ": Permission denied");
}

}  // namespace
}  // namespace kit
