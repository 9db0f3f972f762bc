// End-to-end tests of `Liverykit watch` with real processes: a copy of the
// example skin is edited as an editor saves (a temporary file renamed into
// place) while watch runs, and the skin and its page are read from disk
// until they show the change or a deadline passes.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"

namespace {

using testing_support::HiddenFiles;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::Signal;
using testing_support::WriteFile;

const std::string KitPath = LIVERYKIT_PATH;
const std::string PressPath = LIVERYPRESS_PATH;

// How long a change may take to show: far beyond what it needs, so that a
// loaded machine or Wine does not fail the test. A test that passes waits
// only as long as the change takes.
constexpr auto Deadline = std::chrono::seconds(20);

// Waits until `done` holds or the deadline passes; whether it holds.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + Deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The signal that asks watch to stop: Wine gives a Windows program SIGINT
// as a Ctrl-C event, and nothing for SIGTERM.
Signal StopSignal() {
  return testing_support::TestingWindowsPrograms() ? Signal::Interrupt : Signal::Terminate;
}

// Asks watch to stop with `signal`; a watch that does not end is killed,
// and the test fails rather than hangs.
void Stop(int pid, Signal signal = StopSignal()) {
  testing_support::SendSignal(pid, signal);
  if (!Eventually([pid] { return testing_support::HasEnded(pid); })) {
    ADD_FAILURE() << "watch did not stop when asked";
    testing_support::SendSignal(pid, Signal::Kill);
  }
}

class WatchTest : public testing::Test {
 protected:
  WatchTest() {
    for (const auto& entry : std::filesystem::directory_iterator(EXAMPLES_DIR "/blue")) {
      std::filesystem::copy(entry.path(), dir / entry.path().filename().string());
    }
  }

  // Writes `bytes` to `name` as an editor saves: into a temporary file,
  // renamed over the name.
  void Save(const std::string& name, const std::string& bytes) {
    WriteFile(dir / (".#" + name), bytes);
    std::filesystem::rename(dir / (".#" + name), dir / name);
  }

  // What Liverypress writes for the folder's configuration as it is now.
  std::string Compiled() {
    const RunResult run = RunProgram(PressPath, {"blue.txt", "expected"}, InFolder());
    EXPECT_EQ(run.out, "");
    std::optional<std::string> skin = ReadFile(dir / "expected.qbsk");
    std::filesystem::remove(dir / "expected.qbsk");
    return skin.value_or("");
  }

  // Runs watch in the folder with `arguments` while `scenario` runs, then
  // asks it to stop.
  RunResult Watch(const std::vector<std::string>& arguments, const std::function<void()>& scenario,
                  const std::string& folder = "") {
    RunOptions options = InFolder();
    if (!folder.empty()) {
      options.workingDirectory = folder;
    }
    options.environment = environment;
    options.whileRunning = [&](int pid) {
      scenario();
      Stop(pid);
    };
    std::vector<std::string> command = {"watch"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(KitPath, command, options);
  }

  RunOptions InFolder() {
    RunOptions options;
    options.workingDirectory = dir.path();
    return options;
  }
  // What a watch run that refuses to start prints, and how it ends: a watch
  // that starts after all is stopped at once.
  RunResult Refused(const std::vector<std::string>& arguments) {
    RunOptions options = InFolder();
    options.whileRunning = [](int pid) {
      if (!Eventually([pid] { return testing_support::HasEnded(pid); })) {
        Stop(pid);
      }
    };
    std::vector<std::string> command = {"watch"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProgram(KitPath, command, options);
  }

  std::string Skin() { return ReadFile(dir / "blue.qbsk").value_or(""); }
  std::string Page() { return ReadFile(dir / "blue.html").value_or(""); }

  ScratchDirectory dir;
  std::vector<std::string> environment;  // added to watch's
};

// What each line of watch says, less the time and the milliseconds; the
// same result twice in a row counted once.
std::vector<std::string> Results(const std::string& err) {
  static const std::regex rebuild(
      R"(\d\d:\d\d:\d\d (built \S*blue\.qbsk and \S*blue\.html|failed, \S*blue\.qbsk kept: .*) \(\d+ ms\))");
  static const std::regex waiting(R"(\d\d:\d\d:\d\d waiting for blue\.txt to exist)");
  std::vector<std::string> results;
  std::size_t start = 0;
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    std::smatch match;
    std::string result;
    if (std::regex_match(line, match, rebuild)) {
      result = match[1].str().starts_with("built") ? "built" : "failed";
    } else if (std::regex_match(line, waiting)) {
      result = "waiting";
    } else if (line.starts_with("Liverykit: looking for changes every 500 ms: ")) {
      std::cout << "Checked by polling: " << line << "\n";
      continue;
    } else {
      result = "unexpected: " + line;
    }
    if (results.empty() || results.back() != result) {
      results.push_back(result);
    }
  }
  return results;
}

// The author's loop: an image saved, the configuration broken and mended,
// removed and made again; every change shows, a failure keeps the old
// skin and puts lint's finding on the page, and a stop leaves no
// temporary file behind.
TEST_F(WatchTest, EverySaveRebuildsTheSkinAndItsPage) {
  const std::string config = ReadFile(dir / "blue.txt").value();
  const RunResult run = Watch({"blue.txt", "blue"}, [&] {
    ASSERT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); }));
    EXPECT_EQ(Skin(), Compiled());
    EXPECT_NE(Page().find("<meta http-equiv=\"refresh\" content=\"1\">"), std::string::npos);

    // An image replaced by a rename.
    const std::string before = Skin();
    Save("mycomputer.png", ReadFile(dir / "recycler.png").value());
    const std::string expected = Compiled();
    ASSERT_NE(expected, before);
    ASSERT_TRUE(Eventually([&] { return Skin() == expected; }));

    // A broken configuration: the skin is kept, the page shows the finding.
    Save("blue.txt", config + "Chek=check.png\n");
    ASSERT_TRUE(Eventually([&] { return Page().find("class=\"failed\"") != std::string::npos; }));
    EXPECT_NE(Page().find("blue.txt:19: error: &#39;Chek&#39; is not a setting"),
              std::string::npos);
    EXPECT_EQ(Page().find("class=\"dock\""), std::string::npos);
    EXPECT_EQ(Skin(), expected);

    // Mended: the dock again.
    Save("blue.txt", config);
    ASSERT_TRUE(Eventually([&] { return Page().find("class=\"dock\"") != std::string::npos; }));

    // Gone for a while, then back with another description.
    std::filesystem::remove(dir / "blue.txt");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Save("blue.txt", config + "Description=Blue again\n");
    const std::string again = Compiled();
    ASSERT_NE(again, expected);
    ASSERT_TRUE(Eventually([&] { return Skin() == again; }));
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Results(run.err),
            (std::vector<std::string>{"built", "failed", "built", "waiting", "built"}))
      << run.err;
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// A build shows what lint finds: its line counts the errors and warnings,
// the lines under it give them as lint prints them, and the page lists them
// beside the dock, which marks the broken element. A skin that ships broken
// is written all the same, as with compile --allow-errors.
TEST_F(WatchTest, ABuildShowsEverythingTheCompileFound) {
  const std::string config = ReadFile(dir / "blue.txt").value();
  WriteFile(dir / "close.gif", "GIF89a");
  std::string broken = config;
  broken.replace(broken.find("close.png"), 9, "close.gif");
  // Without its Description line: no description, a warning.
  Save("blue.txt", broken.substr(broken.find('\n') + 1));
  const std::string lint = RunProgram(KitPath, {"lint", "blue.txt"}, InFolder()).out;
  ASSERT_NE(lint.find(": error: the image 'close.gif' is not a PNG"), std::string::npos) << lint;
  const RunResult run = Watch({"blue.txt", "blue"}, [&] {
    ASSERT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); }));
    EXPECT_EQ(Skin(), Compiled());
    EXPECT_NE(Page().find("class=\"dock\""), std::string::npos);
    EXPECT_NE(Page().find("<h2 id=\"configuration-findings\">What lint finds in blue.txt: "),
              std::string::npos);
    EXPECT_NE(Page().find("<li class=\"error\">blue.txt:"), std::string::npos);
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const auto count = [&lint](const std::string& level) {
    std::size_t found = 0;
    for (std::size_t at = lint.find(level); at != std::string::npos;
         at = lint.find(level, at + 1)) {
      ++found;
    }
    return found;
  };
  const std::size_t errors = count(": error: ");
  const std::size_t warnings = count(": warning: ");
  ASSERT_EQ(errors, 1u) << lint;
  const std::string counts =
      "1 error, " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings");
  const std::size_t built = run.err.find(" built blue.qbsk and blue.html: " + counts + " (");
  ASSERT_NE(built, std::string::npos) << run.err;
  const std::size_t under = run.err.find('\n', built) + 1;
  EXPECT_EQ(run.err.substr(under, lint.size()), lint) << run.err;
}

// A configuration that is not there is waited for, with the name near it.
TEST_F(WatchTest, AMistypedConfigurationGetsTheNameNearIt) {
  const RunResult run = Watch({"bleu.txt", "blue"},
                              [&] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(run.err.find(" waiting for bleu.txt to exist; did you mean 'blue.txt'?\n") !=
              std::string::npos)
      << run.err;
  // lint and compile name it alike.
  EXPECT_NE(RunProgram(KitPath, {"lint", "bleu.txt"}, InFolder())
                .out.find("bleu.txt: error: cannot open bleu.txt: No such file or directory; did "
                          "you mean 'blue.txt'?\n"),
            std::string::npos);
  EXPECT_NE(RunProgram(KitPath, {"compile", "bleu.txt"}, InFolder())
                .err.find("No such file or directory; did you mean 'blue.txt'?; Liverypress says"),
            std::string::npos);
}

// A stop request that comes while the skin is written ends the run once
// the step is done: exit 0, no temporary file, the skin whole.
TEST_F(WatchTest, AStopWhileWritingLeavesNoTemporaryFile) {
  std::filesystem::resize_file(dir / "middle.png", 32 << 20);  // sparse
  const std::string expected = Compiled();
  const std::vector<Signal> signals =
      testing_support::TestingWindowsPrograms()
          ? std::vector<Signal>{Signal::Interrupt}
          : std::vector<Signal>{Signal::Terminate, Signal::Interrupt, Signal::HangUp};
  for (const Signal signal : signals) {
    SCOPED_TRACE(testing_support::SignalNumber(signal));
    std::filesystem::remove(dir / "blue.qbsk");
    RunOptions options = InFolder();
    options.whileRunning = [&](int pid) {
      testing_support::WaitForTemporaryFile(dir.path(), 1 << 20);
      testing_support::SendSignal(pid, signal);
    };
    const RunResult run = RunProgram(KitPath, {"watch", "blue.txt", "blue"}, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(Skin() == expected);
  }
}

// A watch killed outright (SIGKILL) while it writes the skin leaves its
// temporary file; the next watch removes it once it is a minute old, and
// says so once.
TEST_F(WatchTest, TheNextWatchRemovesWhatAKilledOneLeft) {
  if (testing_support::TestingWindowsPrograms()) {
    GTEST_SKIP() << "Wine gives a Windows program no SIGKILL of its own";
  }
  std::filesystem::resize_file(dir / "middle.png", 32 << 20);  // sparse
  RunOptions options = InFolder();
  options.whileRunning = [&](int pid) {
    testing_support::WaitForTemporaryFile(dir.path(), 1 << 20);
    testing_support::SendSignal(pid, Signal::Kill);
  };
  RunProgram(KitPath, {"watch", "blue.txt", "blue"}, options);
  const std::vector<std::string> left = HiddenFiles(dir.path());
  ASSERT_EQ(left.size(), 1u);
  ASSERT_TRUE(left[0].starts_with(".blue.qbsk.")) << left[0];
  testing_support::SetModificationTime(dir / left[0],
                                       testing_support::ModificationTime(dir / left[0]) - 61);
  const RunResult run = Watch({"blue.txt", "blue"}, [&] {
    for (int tries = 0; tries < 3000 && Page().empty(); ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(
      run.err.starts_with("Liverykit: removed " + left[0] + ", left by a run that was killed\n"))
      << run.err;
  EXPECT_EQ(run.err.find("removed", run.err.find("removed") + 1), std::string::npos) << run.err;
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// The images are taken from beside the configuration, where an author
// keeps them, unless -C names another folder; without SKIN the skin and
// its page go beside it too, as compile writes them.
TEST_F(WatchTest, ImagesAreTakenFromBesideTheConfiguration) {
  const std::string expected = Compiled();
  std::filesystem::create_directory(dir / "elsewhere");
  RunResult run = Watch(
      {"../blue.txt", "../blue"},
      [&] { EXPECT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); })); },
      dir / "elsewhere");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Results(run.err), std::vector<std::string>{"built"}) << run.err;
  EXPECT_EQ(Skin(), expected);

  std::filesystem::remove(dir / "blue.qbsk");
  std::filesystem::remove(dir / "blue.html");
  run = Watch(
      {"../blue.txt"},
      [&] { EXPECT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); })); },
      dir / "elsewhere");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Results(run.err), std::vector<std::string>{"built"}) << run.err;
  EXPECT_NE(run.err.find(" built ../blue.qbsk and ../blue.html ("), std::string::npos) << run.err;
  EXPECT_EQ(Skin(), expected);
  EXPECT_EQ(testing_support::ListDirectory(dir / "elsewhere"), std::vector<std::string>{});

  run = Watch(
      {"-C", ".", "../blue.txt", "../blue"},
      [&] {
        EXPECT_TRUE(
            Eventually([&] { return Page().find("class=\"failed\"") != std::string::npos; }));
      },
      dir / "elsewhere");
  EXPECT_EQ(Results(run.err), std::vector<std::string>{"failed"}) << run.err;
  EXPECT_NE(Page().find("cannot open the image &#39;left.png&#39;"), std::string::npos);
  EXPECT_EQ(Skin(), expected);
}

// What watch refuses before it compiles anything.
TEST_F(WatchTest, APageThatIsNoPreviewPageIsRefused) {
  WriteFile(dir / "notes.html", "my notes");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"watch", "-o", "notes.html", "blue.txt", "blue"},
       1,
       "Liverykit: notes.html exists and is no page of Liverykit preview; remove it or name "
       "another with -o; nothing was watched\n"},
      {{"watch", "-o", "blue.txt", "blue.txt", "blue"},
       1,
       "Liverykit: the page blue.txt is the configuration; nothing was watched\n"},
      {{"watch", "-o", "blue.qbsk", "blue.txt", "blue"},
       1,
       "Liverykit: the page blue.qbsk is the skin; nothing was watched\n"},
      {{"watch"}, 2, "Liverykit: wrong number of arguments for watch\n"},
      {{"watch", "--force", "blue.txt"}, 2, "Liverykit: unknown option '--force' for watch\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = RunProgram(KitPath, c.arguments, InFolder());
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(run.err.substr(0, run.err.find("Try '")), c.err);
  }
  EXPECT_EQ(ReadFile(dir / "notes.html"), "my notes");
  EXPECT_FALSE(testing_support::Exists(dir / "blue.qbsk"));
}

// A configuration that becomes a FIFO is read once a writer comes; until
// then every stop request still ends watch at once, without a word.
TEST_F(WatchTest, AStopEndsTheWaitForAFifosWriter) {
  SKIP_UNLESS_POSIX(Signals);
  const std::string config = ReadFile(dir / "blue.txt").value();
  for (const Signal signal : {Signal::Terminate, Signal::Interrupt, Signal::HangUp}) {
    SCOPED_TRACE(testing_support::SignalNumber(signal));
    for (const char* name : {"blue.txt", "blue.qbsk", "blue.html"}) {
      std::filesystem::remove(dir / name);
    }
    WriteFile(dir / "blue.txt", config);
    RunOptions options = InFolder();
    options.whileRunning = [&](int pid) {
      EXPECT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); }));
      ASSERT_TRUE(testing_support::MakeFifo(dir / ".#blue.txt"));
      std::filesystem::rename(dir / ".#blue.txt", dir / "blue.txt");
      EXPECT_TRUE(Eventually([&] { return testing_support::HoldsOpen(pid, dir / "blue.txt"); }))
          << "watch does not wait for the FIFO's writer";
      Stop(pid, signal);
    };
    const RunResult run = RunProgram(KitPath, {"watch", "blue.txt", "blue"}, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(Results(run.err), std::vector<std::string>{"built"}) << run.err;
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
}

// A device is no configuration: /dev/zero would be read without end. Given
// as one, watch refuses it; when the configuration becomes one, the rebuild
// fails and the skin and page are kept.
TEST_F(WatchTest, ADeviceIsRefusedAsTheConfiguration) {
  SKIP_UNLESS_POSIX(DeviceNames);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
  RunResult run = Refused({"zero.txt", "blue"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: zero.txt is a device, not a configuration; nothing was watched\n");
  EXPECT_FALSE(testing_support::Exists(dir / "blue.qbsk"));

  run = Watch({"blue.txt", "blue"}, [&] {
    ASSERT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); }));
    const std::string skin = Skin();
    const std::string page = Page();
    const std::string config = ReadFile(dir / "blue.txt").value();
    std::filesystem::remove(dir / "blue.txt");
    std::filesystem::create_symlink("/dev/zero", dir / "blue.txt");
    // As long as an editor may leave the configuration gone (see above).
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(Skin(), skin);
    EXPECT_EQ(Page(), page);
    std::filesystem::remove(dir / "blue.txt");
    Save("blue.txt", config + "Description=Mended\n");
    EXPECT_TRUE(Eventually([&] { return Skin() != skin; }));
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Results(run.err), (std::vector<std::string>{"built", "failed", "built"})) << run.err;
  EXPECT_NE(run.err.find(" failed, blue.qbsk kept: blue.txt: error: blue.txt is a device, not a "
                         "configuration ("),
            std::string::npos)
      << run.err;
}

// An output named as an input would make every rebuild start the next one:
// watch refuses a configuration that names its skin or its page as an
// image, as compile refuses a depfile that is an image.
TEST_F(WatchTest, AnOutputNamedAsAnImageIsRefused) {
  const std::string config = ReadFile(dir / "blue.txt").value();
  const std::size_t close = config.find("Close=");
  ASSERT_NE(close, std::string::npos);
  const auto namingAsClose = [&](const std::string& image) {
    return config.substr(0, close) + "Close=" + image + config.substr(config.find('\n', close));
  };
  WriteFile(dir / "page.txt", namingAsClose("p.html"));
  WriteFile(dir / "skin.txt", namingAsClose("blue.qbsk"));
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"-o", "p.html", "page.txt", "blue"},
       "Liverykit: the page p.html is the image p.html; nothing was watched\n"},
      {{"-o", "./p.html", "page.txt", "blue"},
       "Liverykit: the page ./p.html is the image p.html; nothing was watched\n"},
      {{"skin.txt", "blue"},
       "Liverykit: the skin blue.qbsk is the image blue.qbsk; nothing was watched\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = Refused(c.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(testing_support::Exists(dir / "p.html"));
    EXPECT_FALSE(testing_support::Exists(dir / "blue.qbsk"));
  }
}

// A skin that cannot be written is said with the system's reason, as
// compile says it.
TEST_F(WatchTest, ASkinThatCannotBeWrittenIsSaidWithWhy) {
  SKIP_UNLESS_POSIX(FileSizeLimitError);
  RunOptions options = InFolder();
  // Room for the page of the failure, not for the skin.
  options.fileSizeLimit = 4096;
  options.whileRunning = [&](int pid) {
    EXPECT_TRUE(Eventually([&] { return Page().find("class=\"failed\"") != std::string::npos; }));
    Stop(pid);
  };
  const RunResult run = RunProgram(KitPath, {"watch", "blue.txt", "blue"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find(" failed, blue.qbsk kept: blue.txt: error: cannot write the skin "
                         "'blue.qbsk': File too large; Liverypress says \"Error write of "
                         "blue.qbsk\" ("),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(testing_support::Exists(dir / "blue.qbsk"));
}

// Notification that fails once it serves (every read of it fails) is said,
// and the files are polled: a save is still seen.
TEST_F(WatchTest, ChangesArePolledWhenNotificationCannotBeRead) {
  if (testing_support::TestingWindowsPrograms()) {
    GTEST_SKIP() << "the failure is preloaded into the Linux program";
  }
  environment = {"LD_PRELOAD=" + std::string(NOTIFICATION_FAILURE_PATH)};
  const RunResult run = Watch({"blue.txt", "blue"}, [&] {
    ASSERT_TRUE(Eventually([&] { return Page().ends_with("</html>\n"); }));
    Save("mycomputer.png", ReadFile(dir / "recycler.png").value());
    const std::string expected = Compiled();
    EXPECT_TRUE(Eventually([&] { return Skin() == expected; }));
  });
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.err.find("Liverykit: looking for changes every 500 ms: cannot read the changes of "
                         "the folders: Input/output error\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(Results(run.err), (std::vector<std::string>{"built"})) << run.err;
}

}  // namespace
