// Changes to watched files, found through notification and by polling alike.
#include "platform/watch.h"

#include "platform/folder_test.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(FolderAndNameTest, SplitsAtTheLastSeparator) {
  // Backslashes and drive letters divide a path only on Windows; elsewhere they are ordinary bytes
  // of a name.
  const bool windows = IsFolderSeparator('\\');
  struct Case {
    std::string path;
    std::string folder;
    std::string name;
  };
  std::vector<Case> cases = {
      {"a.png", ".", "a.png"},
      {"skins/a.png", "skins", "a.png"},
      {"../up/a b.png", "../up", "a b.png"},
      {"/a.png", "/", "a.png"},
  };
  if (windows) {
    cases.push_back({"C:\\a.png", "C:\\", "a.png"});
    cases.push_back({"C:a.png", "C:", "a.png"});
    cases.push_back({"skins\\blue\\a.png", "skins\\blue", "a.png"});
  }
  for (const Case& test : cases) {
    EXPECT_EQ(FolderAndName(test.path), std::pair(test.folder, test.name)) << test.path;
  }
}

// Long enough for any change to be seen; a test that passes never waits it out.
constexpr int SeenWithin = 5000;
// What a test waits to see that nothing comes.
constexpr int Quiet = 300;

// Each test runs once per method, starting with a.png written and watched and later.png watched
// but not yet made.
class ChangeWatcherTest : public FolderTest,
                          public testing::WithParamInterface<ChangeWatcher::Method> {
 protected:
  ChangeWatcherTest() : watcher(GetParam()), files({Path("a.png"), Path("later.png")}) {
    Write("a.png", "first");
    watcher.Watch(files);
    // An empty reason proves that notification really started; otherwise these tests could pass by
    // polling unnoticed.
    if (GetParam() == ChangeWatcher::Method::Notification) {
      EXPECT_EQ(watcher.PollingReason(), "");
    } else {
      EXPECT_EQ(watcher.PollingReason(), "polling was asked for");
    }
  }

  // Waits for a change, then for the burst of notices it made to end, and
  // watches the files afresh, as watch does before it rebuilds.
  WaitOutcome Change() {
    const WaitOutcome outcome = watcher.Wait(SeenWithin);
    // One write can give several notices, so this goes on until 100 ms pass without one. The first
    // outcome is what the caller gets, so a change that was never seen still shows as TimedOut.
    while (watcher.Wait(100) == WaitOutcome::Changes) {
    }
    watcher.Watch(files);
    return outcome;
  }

  ChangeWatcher watcher;
  std::vector<std::string> files;
};

TEST_P(ChangeWatcherTest, SeesAFileReplacedByARename) {
  // The new file lies in the watched folder, so notification does wake for it, and the name alone
  // must rule it out.
  Write(".a.png.new", "second, longer");
  EXPECT_EQ(watcher.Wait(Quiet), WaitOutcome::TimedOut);  // another name
  std::filesystem::rename(Path(".a.png.new"), Path("a.png"));
  EXPECT_EQ(Change(), WaitOutcome::Changes);
}

TEST_P(ChangeWatcherTest, SeesAFileWrittenMadeAndRemoved) {
  Write("a.png", "written again");
  EXPECT_EQ(Change(), WaitOutcome::Changes);
  Write("later.png", "made");
  EXPECT_EQ(Change(), WaitOutcome::Changes);
  std::filesystem::remove(Path("a.png"));
  EXPECT_EQ(Change(), WaitOutcome::Changes);
  // Change() watched the files again after the removal, so a missing a.png is now the state to
  // compare with and is not reported twice.
  EXPECT_EQ(watcher.Wait(Quiet), WaitOutcome::TimedOut);
}

TEST_P(ChangeWatcherTest, FilesNoLongerWatchedAreLeftAlone) {
  Write("b.png", "other");
  // The folder stays the same, so a running notification is kept and only the names it is matched
  // against change. The making of b.png came before Watch and is forgotten.
  files = {Path("b.png")};
  watcher.Watch(files);
  Write("a.png", "written again");
  EXPECT_EQ(watcher.Wait(Quiet), WaitOutcome::TimedOut);
  Write("b.png", "written again");
  EXPECT_EQ(Change(), WaitOutcome::Changes);
}

TEST_P(ChangeWatcherTest, AFolderMadeAfterwardsIsWatchedOnceItIsThere) {
  files = {Path("sub/a.png")};
  // The folder is missing, so notification cannot start and the files are polled for now. The
  // second Watch tries again, and must come before the write, or the new file would count as
  // already known.
  watcher.Watch(files);
  std::filesystem::create_directory(folder_ / "sub");
  watcher.Watch(files);
  Write("sub/a.png", "made");
  EXPECT_EQ(Change(), WaitOutcome::Changes);
}

INSTANTIATE_TEST_SUITE_P(Methods, ChangeWatcherTest,
                         testing::Values(ChangeWatcher::Method::Notification,
                                         ChangeWatcher::Method::Polling),
                         [](const testing::TestParamInfo<ChangeWatcher::Method>& method) {
                           // The returned word ends each test's name, so a failure tells which
                           // method it was, where the default would be an index.
                           return method.param == ChangeWatcher::Method::Notification
                                      ? "Notification"
                                      : "Polling";
                         });

}  // namespace
}  // namespace platform
