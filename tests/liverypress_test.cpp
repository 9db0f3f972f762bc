// End-to-end tests of the Liverypress program: each runs the built binary in
// a scratch directory and checks what it prints, its exit status and the
// exact bytes it leaves on disk.

#include <array>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"
#include "tests/skin_builder.h"

namespace {

using testing_support::Exists;
using testing_support::FileSize;
using testing_support::HiddenFiles;
using testing_support::ListDirectory;
using testing_support::ReadFile;
using testing_support::RunningAsRoot;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::Signal;
using testing_support::StdoutKind;
using testing_support::WriteFile;

const std::string Program = LIVERYPRESS_PATH;

const std::array<std::string, 15>& Names = testing_support::ElementNames;
using Stored = testing_support::StoredImage;

std::string ExpectedSkin(const std::vector<Stored>& stored, const std::string& description) {
  return testing_support::BuildSkin(stored, description);
}

class LiverypressTest : public testing::Test {
 protected:
  // Image i is 100 * (i + 1) bytes of a pattern unique to it.
  std::string ImageBytes(int element) const {
    std::string bytes(100 * (element + 1), '\0');
    for (std::size_t j = 0; j < bytes.size(); ++j) {
      bytes[j] = static_cast<char>((element * 37 + j * 7) & 0xFF);
    }
    return bytes;
  }

  void MakeImages() {
    for (int i = 0; i < 15; ++i) {
      WriteFile(dir / ("img" + std::to_string(i) + ".png"), ImageBytes(i));
    }
  }

  static std::string ImageLine(int element) {
    return Names[element] + "=img" + std::to_string(element) + ".png\n";
  }

  // A configuration naming all fifteen elements in element order.
  static std::string FullConfig(const std::string& prefix = "") {
    std::string config = prefix;
    for (int i = 0; i < 15; ++i) {
      config += ImageLine(i);
    }
    return config;
  }

  std::vector<Stored> InOrder(const std::vector<int>& elements) const {
    std::vector<Stored> stored;
    for (int element : elements) {
      stored.push_back({element, ImageBytes(element)});
    }
    return stored;
  }

  // The program to run where file modes must count. Root reads and writes
  // whatever their mode, so root runs it as nobody, from a copy in the
  // scratch folder that nobody can reach.
  std::string ProgramWithoutPrivileges(RunOptions* options) {
    if (!RunningAsRoot()) {
      return Program;
    }
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    options->userId = 65534;
    const std::string copy = dir / "Liverypress";
    std::filesystem::copy_file(Program, copy);
    return copy;
  }

  RunResult Run(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.workingDirectory = dir.path();
    return RunProgram(Program, arguments, options);
  }

  ScratchDirectory dir;
};

std::vector<int> ElementOrder() {
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
}

TEST_F(LiverypressTest, CompilesASkinByteForByte) {
  MakeImages();
  WriteFile(dir / "blue.txt", FullConfig("Description=Blue glass\n"));
  const RunResult run = Run({"blue.txt", "blue"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir / "blue.qbsk"), ExpectedSkin(InOrder(ElementOrder()), "Blue glass"));
}

// A configuration from a pipe or a named FIFO whose writer is slow: the open
// waits for the writer and the reads for its data.
TEST_F(LiverypressTest, ReadsAConfigurationFromASlowPipe) {
  SKIP_UNLESS_POSIX(DeviceNames);
  MakeImages();
  WriteFile(dir / "blue.txt", FullConfig("Description=Blue glass\n"));
  RunOptions options;
  options.workingDirectory = dir.path();
  for (const char* script :
       {"(sleep 0.3; cat blue.txt) | \"$0\" /dev/stdin blue",
        "mkfifo fifo.txt; (sleep 0.3; exec cat blue.txt >fifo.txt) & sleep 0.1; "
        "\"$0\" fifo.txt blue; status=$?; kill $! 2>/dev/null; exit $status"}) {
    SCOPED_TRACE(script);
    std::filesystem::remove(dir / "blue.qbsk");
    const RunResult run = RunProgram("/bin/sh", {"-c", script, Program}, options);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "blue.qbsk"), ExpectedSkin(InOrder(ElementOrder()), "Blue glass"));
  }
}

TEST_F(LiverypressTest, CompilesTheBundledExampleSkin) {
  const std::string example = std::string(EXAMPLES_DIR) + "/blue";
  const std::vector<std::string> files = {
      "left.png",   "middle.png",       "right.png",      "break.png",    "check.png",
      "close.png",  "openfolder.png",   "indicator.png",  "stackoff.png", "stackon.png",
      "folder.png", "controlpanel.png", "mycomputer.png", "recycler.png", "recyclerfull.png"};
  std::vector<Stored> stored;
  for (int i = 0; i < 15; ++i) {
    stored.push_back({i, ReadFile(example + "/" + files[i]).value()});
    ASSERT_TRUE(stored.back().bytes.starts_with("\x89PNG\r\n\x1a\n"));
  }
  RunOptions options;
  options.workingDirectory = example;
  const RunResult run = RunProgram(Program, {"blue.txt", dir / "blue"}, options);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "blue.qbsk"),
            ExpectedSkin(stored, "Blue glass: the example skin of Liverypress"));
}

#ifdef LINUX_LIVERYPRESS_PATH
// The Windows program writes the example skin byte for byte as the Linux one.
TEST_F(LiverypressTest, WritesTheExampleSkinOfTheLinuxBuild) {
  RunOptions options;
  options.workingDirectory = std::string(EXAMPLES_DIR) + "/blue";
  EXPECT_EQ(RunProgram(Program, {"blue.txt", dir / "windows"}, options).out, "");
  EXPECT_EQ(RunProgram(LINUX_LIVERYPRESS_PATH, {"blue.txt", dir / "linux"}, options).out, "");
  const std::optional<std::string> windows = ReadFile(dir / "windows.qbsk");
  ASSERT_TRUE(windows.has_value());
  EXPECT_EQ(windows, ReadFile(dir / "linux.qbsk"));
}
#endif

// Names are UTF-8 bytes, from the configuration and the command line alike,
// and reach the file system and the messages as they are.
TEST_F(LiverypressTest, NonAsciiNamesFromTheConfigurationAndTheCommandLine) {
  MakeImages();
  const std::string image = "bl\xC3\xA5 \xE2\x82\xAC.png";  // "blå €.png"
  WriteFile(dir / image, "a blue image");
  std::string config = FullConfig("Description=\xC3\xA9t\xC3\xA9\n");
  config.replace(config.find(ImageLine(3)), ImageLine(3).size(), "Break=" + image + "\n");
  WriteFile(dir / "sk\xC3\xAEn.txt", config);
  const RunResult run = Run({"sk\xC3\xAEn.txt", "\xC3\xBC\xC3\xB1\xC3\xAF"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  std::vector<Stored> stored = InOrder(ElementOrder());
  stored[3].bytes = "a blue image";
  EXPECT_EQ(ReadFile(dir / "\xC3\xBC\xC3\xB1\xC3\xAF.qbsk"),
            ExpectedSkin(stored, "\xC3\xA9t\xC3\xA9"));

  WriteFile(dir / "missing.txt", "Break=\xC3\xB1o.png\n");
  EXPECT_EQ(Run({"missing.txt", "m"}).out, "Error file size of \xC3\xB1o.png\n");
}

TEST_F(LiverypressTest, StoresDataInTheOrderOfTheLinesWithCrLfAndNoDescription) {
  MakeImages();
  std::string config;
  for (int i = 14; i >= 0; --i) {
    config += "; comment\r\n" + ImageLine(i).insert(ImageLine(i).size() - 1, "\r");
  }
  WriteFile(dir / "reverse.txt", config);
  const RunResult run = Run({"reverse.txt", "reverse.txt"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "reverse.qbsk"),
            ExpectedSkin(InOrder({14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}), ""));
}

TEST_F(LiverypressTest, DuplicatedElementKeepsEarlierBytesUnreferenced) {
  MakeImages();
  WriteFile(dir / "again.png", "second Break image");
  std::string config = "Description=first\nDescription=last one counts\n";
  for (int i = 0; i < 15; ++i) {
    if (i != 7) {
      config += ImageLine(i);
    }
    if (i == 3) {
      config += "break=again.png\n";
    }
  }
  WriteFile(dir / "dup.txt", config);
  const RunResult run = Run({"dup.txt", "dup"});
  EXPECT_EQ(run.out, "");
  // Entry 3 describes the second file; the first one's bytes stay in place.
  std::vector<Stored> stored = InOrder({0, 1, 2, 3});
  stored.push_back({3, "second Break image"});
  for (int i : {4, 5, 6, 8, 9, 10, 11, 12, 13, 14}) {
    stored.push_back({i, ImageBytes(i)});
  }
  std::string expected = ExpectedSkin(stored, "last one counts");
  // ExpectedSkin filled entry 3 twice, ending with the second file, as a
  // correct writer does; entry 7 stays ten zero bytes.
  EXPECT_EQ(ReadFile(dir / "dup.qbsk"), expected);
}

TEST_F(LiverypressTest, EmptyLastDescriptionLeavesNoDescription) {
  MakeImages();
  WriteFile(dir / "c.txt", FullConfig("Description=gone\n") + "DESCRIPTION=");
  Run({"c.txt", "c"});
  EXPECT_EQ(ReadFile(dir / "c.qbsk"), ExpectedSkin(InOrder(ElementOrder()), ""));
}

TEST_F(LiverypressTest, KeepsLongDescriptionAndOddBytesWhole) {
  MakeImages();
  const std::string description = std::string(5000, 'd') + " \t\xC3\xA9=\x01";
  WriteFile(dir / "c.txt", FullConfig() + "Description=" + description +
                               "\x1a"
                               "Colour=red\n");
  const RunResult run = Run({"c.txt", "c"});
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "c.qbsk"), ExpectedSkin(InOrder(ElementOrder()), description));
}

// Every failed check prints one line, removes the output (also one that
// existed before the run) and exits 0; lines after the failure are not read.
TEST_F(LiverypressTest, ReportsEachFailureAndKeepsTheOldSkin) {
  MakeImages();
  WriteFile(dir / "empty.png", "");
  std::filesystem::create_directory(dir / "folder.png");
  ASSERT_TRUE(testing_support::MakeFifo(dir / "fifo.png"));
  std::filesystem::create_symlink("img0.png", dir / "link.png");
  std::filesystem::create_directory(dir / "config-dir");

  std::string fourteen;
  for (int i = 0; i < 14; ++i) {
    fourteen += ImageLine(i);
  }
  const std::string count = "Amount of files including in config is incorrect\n";
  struct Case {
    std::string name;
    std::string config;  // empty: the configuration file is not created
    std::string expected;
  };
  const Case cases[] = {
      {"missing configuration", "", count},
      {"empty configuration", "\n", count},
      {"only comments", "; skin\n\n# none\r\nLeftBorder\n", count},
      {"fourteen images", fourteen, count},
      {"sixteen images", FullConfig() + ImageLine(3), count},
      {"unknown key", "; c\n\nColour=red\nLeftBorder=missing.png\n", "Error parse in 3 line\n"},
      {"space before equals", "LeftBorder =img0.png\n", "Error parse in 1 line\n"},
      {"empty key", ImageLine(0) + "=img1.png\n", "Error parse in 2 line\n"},
      {"parse error after lone CRs", "\r\r\n\r\nX=1", "Error parse in 3 line\n"},
      {"empty image", ImageLine(0) + "MiddleBorder=empty.png\nColour=red\n",
       "Error file size of empty.png\n"},
      {"missing image", "Break= img0.png\n", "Error file size of  img0.png\n"},
      {"directory image", "Break=folder.png\n", "Error file size of folder.png\n"},
      {"fifo image", "Break=fifo.png\n", "Error file size of fifo.png\n"},
      {"empty image path", "Break=\n", "Error file size of \n"},
      {"image is the skin file", "Break=out.qbsk\n", "Error file size of out.qbsk\n"},
      {"image path cut at zero byte", std::string("Break=empty.png\0x.png\n", 22),
       "Error file size of empty.png\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "out.qbsk", "an earlier skin");
    std::filesystem::remove(dir / "cfg.txt");
    if (!c.config.empty()) {
      WriteFile(dir / "cfg.txt", c.config);
    }
    const RunResult run = Run({"cfg.txt", "out"});
    EXPECT_EQ(run.out, c.expected);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "out.qbsk"), "an earlier skin");
  }
  const RunResult run = Run({"config-dir", "out"});
  EXPECT_EQ(run.out, count);
  EXPECT_EQ(ReadFile(dir / "out.qbsk"), "an earlier skin");
  std::filesystem::remove(dir / "cfg.txt");
  std::filesystem::remove(dir / "out.qbsk");
  // Nothing but the fixtures is left behind.
  EXPECT_EQ(
      ListDirectory(dir.path()),
      (std::vector<std::string>{"config-dir", "empty.png", "fifo.png",  "folder.png", "img0.png",
                                "img1.png",   "img10.png", "img11.png", "img12.png",  "img13.png",
                                "img14.png",  "img2.png",  "img3.png",  "img4.png",   "img5.png",
                                "img6.png",   "img7.png",  "img8.png",  "img9.png",   "link.png"}));
}

TEST_F(LiverypressTest, UnreadableImageIsReportedLikeAnEmptyOne) {
  MakeImages();
  std::filesystem::permissions(dir / "img4.png", std::filesystem::perms::none);
  WriteFile(dir / "cfg.txt", FullConfig());
  RunOptions options;
  options.workingDirectory = dir.path();
  if (RunningAsRoot()) {
    SKIP_UNLESS_POSIX(Setuid);
  }
  const std::string program = ProgramWithoutPrivileges(&options);
  const RunResult run = RunProgram(program, {"cfg.txt", "out"}, options);
  EXPECT_EQ(run.out, "Error file size of img4.png\n") << run.err;
  EXPECT_FALSE(Exists(dir / "out.qbsk"));
}

TEST_F(LiverypressTest, ChoosesTheOutputName) {
  MakeImages();
  WriteFile(dir / "cfg.txt", FullConfig());
  std::filesystem::create_directory(dir / "skins.d");
  struct Case {
    std::vector<std::string> arguments;
    std::string output;
  };
  const Case cases[] = {
      {{"cfg.txt"}, "Skin.qbsk"},
      {{"cfg.txt", "blue.cfg"}, "blue.qbsk"},
      {{"cfg.txt", "blue", "ignored"}, "blue.qbsk"},
      {{"", "cfg.txt", "", "x.tar.gz"}, "x.tar.qbsk"},
      {{"cfg.txt", "skins.d/blue"}, "skins.d/blue.qbsk"},
      {{"cfg.txt", "blue."}, "blue.qbsk"},
      {{"cfg.txt", ".cfg"}, ".qbsk"},
  };
  const std::string expected = ExpectedSkin(InOrder(ElementOrder()), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    const RunResult run = Run(c.arguments);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(dir / c.output), expected);
    std::filesystem::remove(dir / c.output);
  }
}

TEST_F(LiverypressTest, LongNamesGoToTheFileSystemAsTheyAre) {
  MakeImages();
  const std::string longDir(200, 'd');
  const std::string longName(250, 'n');
  std::filesystem::create_directory(dir / longDir);
  WriteFile(dir / (longDir + "/" + longName + ".png"), "long-named image");
  std::string config = FullConfig();
  config += "Break=" + longDir + "/" + longName + ".png\n";
  config.erase(config.find(ImageLine(3)), ImageLine(3).size());
  WriteFile(dir / "cfg.txt", config);
  const RunResult run = Run({"cfg.txt", longDir + "/" + longName});
  EXPECT_EQ(run.out, "");
  const std::optional<std::string> skin = ReadFile(dir / (longDir + "/" + longName + ".qbsk"));
  ASSERT_TRUE(skin.has_value());
  EXPECT_NE(skin->find("long-named image"), std::string::npos);
}

const char* const UsageText =
    "Liverypress ver. 1.0 for Quillbar\n"
    "Use: Liverypress Config [Skin FileName]\n"
    "Config:\n"
    "     Description=?\n"
    "     LeftBorder=?\n"
    "     MiddleBorder=?\n"
    "     RightBorder=?\n"
    "     Break=?\n"
    "     Check=?\n"
    "     Close=?\n"
    "     OpenFolder=?\n"
    "     Indicator=?\n"
    "     StackOff=?\n"
    "     StackOn=?\n"
    "     Folder=?\n"
    "     ControlPanel=?\n"
    "     MyComputer=?\n"
    "     Recycler=?\n"
    "     RecyclerFull=?\n"
    "use only PNG for use alpha channel in Quillbar.\n";

TEST_F(LiverypressTest, PrintsUsageWithoutArgumentsAndTouchesNoFile) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"", ""}}) {
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, UsageText);
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(ListDirectory(dir.path()).empty());
  }
}

TEST_F(LiverypressTest, OptionsAreFileNames) {
  const RunResult run = Run({"-h"});
  EXPECT_EQ(run.out, "Amount of files including in config is incorrect\n");
  EXPECT_TRUE(ListDirectory(dir.path()).empty());
}

TEST_F(LiverypressTest, UsageTextThatCannotBeWrittenExitsOne) {
  for (StdoutKind kind : {StdoutKind::DevFull, StdoutKind::Closed, StdoutKind::BrokenPipe}) {
    RunOptions options;
    options.stdoutKind = kind;
    const RunResult run = Run({}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.starts_with("Liverypress: cannot write the usage text: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
  }
}

// `Liverypress | head -2`: a reader that takes the first lines and leaves
// has had the whole text, and the run ends quietly, however slowly the
// program's writes go; a reader gone before the first write is reported in
// the words Linux uses, on every platform.
TEST_F(LiverypressTest, UsageTextIntoAPipeItsReaderClosesEndsAsOnLinux) {
  RunOptions options;
  options.stdoutKind = StdoutKind::ReadOnce;
  RunResult run = Run({}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, UsageText);
  options.stdoutKind = StdoutKind::BrokenPipe;
  run = Run({}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverypress: cannot write the usage text: Broken pipe\n");
}

// Exit status 0 after a failure says that it was reported: a message that
// cannot be written is said on standard error, with status 1.
TEST_F(LiverypressTest, FailedRunCleansUpWhenItsMessageCannotBeWritten) {
  MakeImages();
  WriteFile(dir / "cfg.txt", ImageLine(0) + "Colour=red\n");
  WriteFile(dir / "old.qbsk", "an earlier skin");
  for (StdoutKind kind : {StdoutKind::DevFull, StdoutKind::Closed, StdoutKind::BrokenPipe}) {
    RunOptions options;
    options.stdoutKind = kind;
    for (const std::string skin : {"out", "old"}) {
      const RunResult run = Run({"cfg.txt", skin}, options);
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_TRUE(
          run.err.starts_with("Liverypress: cannot write the message \"Error parse in 2 line\": "))
          << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1);
    }
    EXPECT_FALSE(Exists(dir / "out.qbsk"));
    EXPECT_EQ(ReadFile(dir / "old.qbsk"), "an earlier skin");
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
  // A successful run prints nothing, so nothing can fail to be written.
  WriteFile(dir / "cfg.txt", FullConfig());
  RunOptions options;
  options.stdoutKind = StdoutKind::DevFull;
  EXPECT_EQ(Run({"cfg.txt", "out"}, options).exitStatus, 0);
  EXPECT_EQ(ReadFile(dir / "out.qbsk"), ExpectedSkin(InOrder(ElementOrder()), ""));
}

TEST_F(LiverypressTest, RefusesAConfigurationThatIsTheSkinFile) {
  const std::string config = FullConfig();
  WriteFile(dir / "Skin.qbsk", config);
  std::filesystem::create_symlink("Skin.qbsk", dir / "alias.qbsk");
  std::filesystem::create_hard_link(dir / "Skin.qbsk", dir / "hard.txt");
  const std::vector<std::vector<std::string>> calls = {
      {"Skin.qbsk"}, {"Skin.qbsk", "alias"}, {"alias.qbsk", "Skin"}, {"hard.txt", "Skin.cfg"}};
  for (const auto& arguments : calls) {
    const RunResult run = Run(arguments);
    EXPECT_EQ(run.out, "Error config file is the skin file\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "Skin.qbsk"), config);
  }
  EXPECT_EQ(ListDirectory(dir.path()),
            (std::vector<std::string>{"Skin.qbsk", "alias.qbsk", "hard.txt"}));
}

TEST_F(LiverypressTest, OutputThatCannotBeWrittenIsReported) {
  MakeImages();
  WriteFile(dir / "cfg.txt", FullConfig("Description=Blue glass\n"));
  struct Case {
    std::string name;
    std::int64_t limit;
    bool ignoreSignal;
  };
  // Limits that strike in the middle of the images, and at the description;
  // the program copes whether or not its caller ignores SIGXFSZ.
  const std::string full = ExpectedSkin(InOrder(ElementOrder()), "Blue glass");
  for (const Case& c : {Case{"inside images", 1000, true},
                        Case{"at description", static_cast<std::int64_t>(full.size()) - 3, true},
                        Case{"signal not ignored", 1000, false}}) {
    SCOPED_TRACE(c.name);
    const auto reason = testing_support::CannotTest(testing_support::PosixOnly::FileSizeSignal);
    if (!c.ignoreSignal && reason) {
      std::cout << "Skipped case \"" << c.name << "\": " << *reason << "\n";
      continue;
    }
    WriteFile(dir / "out.qbsk", "an earlier skin");
    RunOptions options;
    options.fileSizeLimit = c.limit;
    options.ignoreFileSizeSignal = c.ignoreSignal;
    const RunResult run = Run({"cfg.txt", "out"}, options);
    EXPECT_EQ(run.out, "Error write of out.qbsk\n");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(ReadFile(dir / "out.qbsk"), "an earlier skin");
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
  // A device that carries the skin's name is written to, fails, and stays.
  std::filesystem::create_symlink("/dev/full", dir / "full.qbsk");
  EXPECT_EQ(Run({"cfg.txt", "full"}).out, "Error write of full.qbsk\n");
  EXPECT_TRUE(Exists(dir / "full.qbsk"));
  EXPECT_TRUE(Exists("/dev/full"));
  // Nor can a FIFO take a skin: without a reader the run fails at once.
  if (!testing_support::CannotTest(testing_support::PosixOnly::DeviceNames)) {
    ASSERT_TRUE(testing_support::MakeFifo(dir / "pipe.qbsk"));
    EXPECT_EQ(Run({"cfg.txt", "pipe"}).out, "Error write of pipe.qbsk\n");
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.qbsk"));
  }
  // An output that cannot be created at all.
  std::filesystem::create_directory(dir / "taken.qbsk");
  EXPECT_EQ(Run({"cfg.txt", "taken"}).out, "Error write of taken.qbsk\n");
  EXPECT_EQ(Run({"cfg.txt", "no/such/dir/x"}).out, "Error write of no/such/dir/x.qbsk\n");
}

TEST_F(LiverypressTest, RefusesASkinOver2GiBBeforeReadingTheImage) {
  MakeImages();
  // 188 + this image is exactly one byte more than 2^31 - 1.
  std::filesystem::resize_file(dir / "img5.png", 2147483647LL - 188 + 1);
  WriteFile(dir / "cfg.txt", FullConfig());
  const RunResult run = Run({"cfg.txt", "big"});
  EXPECT_EQ(run.out, "Error file size of img5.png\n");
  EXPECT_FALSE(Exists(dir / "big.qbsk"));
}

// An image that another program appends to while it is copied would give
// the skin a size that is no longer the image's: the run refuses it and keeps
// the old skin.
TEST_F(LiverypressTest, ImageThatGrowsWhileCopiedIsRefused) {
  MakeImages();
  std::filesystem::resize_file(dir / "img7.png", 64LL << 20);  // sparse: a long copy
  WriteFile(dir / "cfg.txt", FullConfig());
  WriteFile(dir / "out.qbsk", "an earlier skin");
  RunResult run;
  {
    const testing_support::GrowingFile growing(dir / "img7.png");
    run = Run({"cfg.txt", "out"});
  }
  EXPECT_EQ(run.out, "Error file size of img7.png\n");
  EXPECT_TRUE(ReadFile(dir / "out.qbsk") == "an earlier skin");  // no 64 MiB diff
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// A file of the kernel's that reads shorter than the size it reports: the
// image ends before the bytes its size promised, and nothing is packed.
TEST_F(LiverypressTest, ImageShorterThanItsSizeIsRefused) {
  const std::string shortFile = "/sys/kernel/uevent_seqnum";
  const std::optional<std::string> content = ReadFile(shortFile);
  if (!content || FileSize(shortFile) <= static_cast<long long>(content->size())) {
    GTEST_SKIP() << "no file here reads shorter than its size";
  }
  MakeImages();
  WriteFile(dir / "cfg.txt", "Break=" + shortFile + "\n" + FullConfig());
  WriteFile(dir / "out.qbsk", "an earlier skin");
  const RunResult run = Run({"cfg.txt", "out"});
  EXPECT_EQ(run.out, "Error file size of " + shortFile + "\n");
  EXPECT_EQ(ReadFile(dir / "out.qbsk"), "an earlier skin");
}

// Images are copied through a bounded buffer: one far larger than the
// address-space limit still packs.
TEST_F(LiverypressTest, MemoryExhaustionPacksAnImageLargerThanMemory) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  MakeImages();
  std::filesystem::resize_file(dir / "img2.png", 256LL << 20);  // sparse 256 MiB
  WriteFile(dir / "cfg.txt", FullConfig());
  RunOptions options;
  options.addressSpaceLimit = 64LL << 20;
  const RunResult run = Run({"cfg.txt", "big"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_GT(FileSize(dir / "big.qbsk"), 256LL << 20);
}

// A description line longer than memory is what still runs out.
TEST_F(LiverypressTest, MemoryExhaustionExitsOneAndRemovesTheOutput) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  MakeImages();
  WriteFile(dir / "cfg.txt", FullConfig() + "Description=");
  std::filesystem::resize_file(dir / "cfg.txt", 1LL << 30);  // sparse: 1 GiB line
  RunOptions options;
  options.addressSpaceLimit = 256LL << 20;
  const RunResult run = Run({"cfg.txt", "big"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Liverypress: out of memory\n");
  EXPECT_FALSE(Exists(dir / "big.qbsk"));
}

// valgrind reports every descriptor still open at exit; only the three
// standard ones may be.
TEST_F(LiverypressTest, LeavesNoDescriptorOpen) {
  SKIP_UNLESS_POSIX(Valgrind);
  if (!Exists("/usr/bin/valgrind")) {
    GTEST_SKIP() << "valgrind is not installed";
  }
  MakeImages();
  WriteFile(dir / "good.txt", FullConfig());
  WriteFile(dir / "bad.txt", ImageLine(0) + ImageLine(1) + "X=1\n");
  for (const std::string config : {"good.txt", "bad.txt"}) {
    SCOPED_TRACE(config);
    RunOptions options;
    options.workingDirectory = dir.path();
    const RunResult run = RunProgram(
        "/usr/bin/valgrind", {"--tool=none", "--track-fds=yes", Program, config, "v"}, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::smatch match;
    ASSERT_TRUE(std::regex_search(run.err, match, std::regex("FILE DESCRIPTORS: (\\d+) open")))
        << run.err;
    EXPECT_EQ(match[1], "3") << run.err;
  }
}

}  // namespace

namespace {

// A configuration of fifteen sparse images of `size` bytes each, big enough
// that a run takes a while.
void MakeLargeSkinSource(const ScratchDirectory& dir, long long size) {
  std::string config = "Description=large\n";
  for (int i = 0; i < 15; ++i) {
    const std::string name = "large" + std::to_string(i) + ".png";
    WriteFile(dir / name, "L");
    std::filesystem::resize_file(dir / name, size);
    config += Names[i] + "=" + name + "\n";
  }
  WriteFile(dir / "large.txt", config);
}

}  // namespace

// Two runs on one name at once (make -j, a save hook firing twice): each
// finishes, and the name holds one of the two complete skins, never a mix.
TEST_F(LiverypressTest, ConcurrentRunsOnOneNameLeaveOneCompleteSkin) {
  MakeImages();
  MakeLargeSkinSource(dir, 2 << 20);
  WriteFile(dir / "small.txt", FullConfig("Description=small\n"));
  ASSERT_EQ(Run({"large.txt", "ref-large"}).out, "");
  ASSERT_EQ(Run({"small.txt", "ref-small"}).out, "");
  const std::optional<std::string> large = ReadFile(dir / "ref-large.qbsk");
  const std::optional<std::string> small = ReadFile(dir / "ref-small.qbsk");
  ASSERT_TRUE(large && small);
  for (int attempt = 0; attempt < 8; ++attempt) {
    SCOPED_TRACE(attempt);
    RunResult second;
    RunOptions options;
    options.whileRunning = [&](int) { second = Run({"small.txt", "skin"}); };
    const RunResult first = Run({"large.txt", "skin"}, options);
    EXPECT_EQ(first.exitStatus, 0);
    EXPECT_EQ(first.out + second.out, "");
    EXPECT_EQ(second.exitStatus, 0);
    const std::optional<std::string> skin = ReadFile(dir / "skin.qbsk");
    ASSERT_TRUE(skin.has_value());
    EXPECT_TRUE(*skin == *large || *skin == *small) << "size " << skin->size();
  }
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// Ctrl-C, a stopped make, a closed terminal: the run ends by that signal,
// removes its temporary file, and the old skin (or no skin) stays.
TEST_F(LiverypressTest, InterruptedRunLeavesTheOldSkinAsItWas) {
  SKIP_UNLESS_POSIX(Signals);
  MakeLargeSkinSource(dir, 64 << 20);
  for (const Signal signal : {Signal::Terminate, Signal::Interrupt, Signal::HangUp}) {
    for (const bool oldSkin : {true, false}) {
      SCOPED_TRACE(std::to_string(testing_support::SignalNumber(signal)) +
                   (oldSkin ? " over an old skin" : " new skin"));
      if (oldSkin) {
        WriteFile(dir / "skin.qbsk", "an earlier skin");
      }
      RunOptions options;
      options.whileRunning = [&](int pid) {
        // Wait for the temporary file to take the first image, then stop.
        testing_support::WaitForTemporaryFile(dir.path(), 0);
        testing_support::SendSignal(pid, signal);
      };
      const RunResult run = Run({"large.txt", "skin"}, options);
      EXPECT_EQ(run.signal, testing_support::SignalNumber(signal));
      EXPECT_EQ(run.out, "");
      if (oldSkin) {
        EXPECT_EQ(ReadFile(dir / "skin.qbsk"), "an earlier skin");
      } else {
        EXPECT_FALSE(Exists(dir / "skin.qbsk"));
      }
      EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
      std::filesystem::remove(dir / "skin.qbsk");
    }
  }
}

// Ctrl-C on Windows: the console's handler removes the temporary file and
// ends the run with the status of an interrupted program; the old skin stays.
#ifdef TESTING_WINDOWS_PROGRAMS
TEST_F(LiverypressTest, CtrlCOnWindowsLeavesTheOldSkinAsItWas) {
  MakeLargeSkinSource(dir, 64 << 20);
  WriteFile(dir / "skin.qbsk", "an earlier skin");
  RunOptions options;
  options.whileRunning = [&](int pid) {
    testing_support::WaitForTemporaryFile(dir.path(), 0);
    // Wine gives SIGINT to the program as a Ctrl-C event.
    testing_support::SendSignal(pid, Signal::Interrupt);
  };
  const RunResult run = Run({"large.txt", "skin"}, options);
  EXPECT_EQ(run.exitStatus, 0xC000013A & 0xFF);  // STATUS_CONTROL_C_EXIT
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFile(dir / "skin.qbsk"), "an earlier skin");
  testing_support::WaitForNoTemporaryFile(dir.path());
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}
#endif

// A failing disk part-way through the configuration is an error, not the
// end of the text: the lines after it would be missing from the skin.
TEST_F(LiverypressTest, ReadErrorInTheConfigurationIsReported) {
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  MakeImages();
  // A first line longer than one read, so that the second read fails.
  WriteFile(dir / "cfg.txt", "; " + std::string(100000, 'c') + "\n" + FullConfig());
  WriteFile(dir / "out.qbsk", "an earlier skin");
  RunOptions options;
  options.workingDirectory = dir.path();
  // Only reads of cfg.txt count (-P), not the loader's; LeakSanitizer cannot
  // run under ptrace.
  const RunResult run =
      RunProgram("/usr/bin/strace",
                 {"-o", "/dev/null", "-P", "cfg.txt", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                  "trace=read", "-e", "inject=read:error=EIO:when=2", Program, "cfg.txt", "out"},
                 options);
  EXPECT_EQ(run.out, "Error read of cfg.txt\n");
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir / "out.qbsk"), "an earlier skin");
}

// The new skin takes the old one's place: a link named as the skin still
// points where it did, the permission bits stay, another hard link keeps
// the old skin, and an image that is the old skin is refused and survives.
TEST_F(LiverypressTest, ReplacingASkinKeepsLinksAndPermissions) {
  SKIP_UNLESS_POSIX(SymbolicLinks);
  MakeImages();
  WriteFile(dir / "cfg.txt", FullConfig());
  const std::string expected = ExpectedSkin(InOrder(ElementOrder()), "");
  std::filesystem::create_directory(dir / "real");
  WriteFile(dir / "real/target.qbsk", "old target");
  std::filesystem::create_symlink("real/target.qbsk", dir / "link.qbsk");
  EXPECT_EQ(Run({"cfg.txt", "link"}).out, "");
  EXPECT_EQ(std::filesystem::read_symlink(dir / "link.qbsk").string(), "real/target.qbsk");
  EXPECT_EQ(ReadFile(dir / "real/target.qbsk"), expected);
  EXPECT_EQ(HiddenFiles(dir / "real"), std::vector<std::string>{});

  WriteFile(dir / "private.qbsk", "old");
  std::filesystem::permissions(dir / "private.qbsk", std::filesystem::perms(0640));
  std::filesystem::create_hard_link(dir / "private.qbsk", dir / "other-name.qbsk");
  EXPECT_EQ(Run({"cfg.txt", "private"}).out, "");
  const std::filesystem::perms mode = std::filesystem::status(dir / "private.qbsk").permissions();
  EXPECT_EQ(static_cast<unsigned>(mode & std::filesystem::perms::mask), 0640u);
  EXPECT_EQ(ReadFile(dir / "private.qbsk"), expected);
  EXPECT_EQ(ReadFile(dir / "other-name.qbsk"), "old");

  // img3.png is another name of the skin about to be replaced.
  std::filesystem::remove(dir / "img3.png");
  std::filesystem::create_hard_link(dir / "private.qbsk", dir / "img3.png");
  EXPECT_EQ(Run({"cfg.txt", "private"}).out, "Error file size of img3.png\n");
  EXPECT_EQ(ReadFile(dir / "img3.png"), expected);
  EXPECT_EQ(ReadFile(dir / "private.qbsk"), expected);

  // A device under the skin's name is written in place and stays a device.
  WriteFile(dir / "good.txt", FullConfig());
  std::filesystem::remove(dir / "img3.png");
  MakeImages();
  std::filesystem::create_symlink("/dev/null", dir / "null.qbsk");
  EXPECT_EQ(Run({"good.txt", "null"}).out, "");
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "null.qbsk"));
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// Where no temporary file can be made, nothing is touched.
TEST_F(LiverypressTest, ReadOnlyFolderKeepsTheOldSkin) {
  MakeImages();
  WriteFile(dir / "cfg.txt", FullConfig());
  std::filesystem::create_directory(dir / "locked");
  WriteFile(dir / "locked/skin.qbsk", "an earlier skin");
  std::filesystem::permissions(dir / "locked/skin.qbsk", std::filesystem::perms(0666));
  std::filesystem::permissions(dir / "locked", std::filesystem::perms(0555));
  RunOptions options;
  options.workingDirectory = dir.path();
  if (RunningAsRoot()) {
    SKIP_UNLESS_POSIX(Setuid);
  }
  const std::string program = ProgramWithoutPrivileges(&options);
  const RunResult run = RunProgram(program, {"cfg.txt", "locked/skin"}, options);
  EXPECT_EQ(run.out, "Error write of locked/skin.qbsk\n") << run.err;
  EXPECT_EQ(ReadFile(dir / "locked/skin.qbsk"), "an earlier skin");
  std::filesystem::permissions(dir / "locked", std::filesystem::perms(0755));
}
