// End-to-end tests of Liverykit's commands for skin authors: lint against a
// table of broken configurations, compile against Liverypress on the same
// inputs, init on a mixed folder, and the README's Makefile under real make.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"
#include "tests/skin_builder.h"

namespace {

using testing_support::ElementNames;
using testing_support::Exists;
using testing_support::ModificationTime;
using testing_support::PngBytes;
using testing_support::PngChunk;
using testing_support::PosixOnly;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::SetModificationTime;
using testing_support::WriteFile;

// Both programs are run as child processes at the paths the build passes in as macros, and judged
// by exit status, standard output, standard error and the files they leave. Most tests write a
// configuration into the fixture's folder, run Liverypress on it as the reference, run Liverykit
// on the same text and compare messages or bytes. Much of the expected text is spelled out in
// full, so rewording a message in either program means changing the tables here as well.
const std::string KitPath = LIVERYKIT_PATH;
const std::string PressPath = LIVERYPRESS_PATH;

// The cast to unsigned char is needed because std::tolower is undefined for negative values other
// than EOF, and a plain char can be negative for bytes above 0x7F.
std::string Lower(std::string text) {
  for (char& c : text) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return text;
}

// The file of element i in the fixture's folder: its name in lower case.
std::string ImageName(int element) {
  // Element 4, Check, gives "check.png". The lower-case file name differs in case from the key,
  // and the cases about upper and lower case rely on that.
  return Lower(ElementNames[element]) + ".png";
}

// A configuration naming every element's file in element order, behind a
// description: element i stands on line i + 2.
std::string GoodConfig() {
  std::string config = "Description=d\n";
  for (int i = 0; i < 15; ++i) {
    config += ElementNames[i] + "=" + ImageName(i) + "\n";
  }
  return config;
}

// `config` with the line of element i replaced by `line` (no line break).
std::string WithLine(int element, const std::string& line) {
  // An empty `line` removes the element's line altogether, leaving 14 images and moving the later
  // elements up by one line. Otherwise the line count stays the same, so the replacement is
  // reported on line element + 2.
  std::string config = GoodConfig();
  // The search text must be exactly what GoodConfig writes for the element: if it were not found,
  // find would give npos and replace would throw std::out_of_range.
  const std::string old = ElementNames[element] + "=" + ImageName(element) + "\n";
  return config.replace(config.find(old), old.size(), line.empty() ? "" : line + "\n");
}

// The Liverypress messages that lint's notes name ("Liverypress stops here
// with "..."" or "Liverypress says "...""), one a line, as Liverypress prints
// them: lint shows them as printed, but a tab as \t.
std::string NamedMessages(const std::string& lintOut) {
  // The result is built to equal Liverypress's whole standard output, so a test can compare the
  // two strings directly: no note gives an empty string, and each note gives one message with its
  // line break.
  std::string named;
  std::size_t start = 0;
  // Only text that ends in a line break is looked at, since the loop stops when no further '\n' is
  // found.
  for (std::size_t end; (end = lintOut.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = lintOut.substr(start, end - start);
    for (const std::string marker :
         {": note: Liverypress stops here with \"", ": note: Liverypress says \""}) {
      // A line counts when it holds a marker and closes with a quotation mark. From 'c.txt:6:
      // note: Liverypress stops here with "Error parse in 6 line"' the part kept is 'Error parse
      // in 6 line'.
      const std::size_t at = line.find(marker);
      if (at == std::string::npos || !line.ends_with("\"")) {
        continue;
      }
      // The length leaves out what stands before the marker, the marker itself and the closing
      // quotation mark. Quotation marks inside the message are kept, as the end of the line
      // decides and not the next quotation mark.
      const std::string shown =
          line.substr(at + marker.size(), line.size() - at - marker.size() - 1);
      for (std::size_t i = 0; i < shown.size(); ++i) {
        // The two characters \t are turned back into one tab, and the extra step of i skips the
        // 't'. Other backslashes pass through unchanged, as in img\leftborder.png, so an image
        // path in these tests must not hold a real backslash followed by a 't'.
        if (shown.compare(i, 2, "\\t") == 0) {
          named += '\t';
          ++i;
        } else {
          named += shown[i];
        }
      }
      named += '\n';
    }
  }
  return named;
}

class AuthoringTest : public testing::Test {
 protected:
  void SetUp() override { WriteImagesIn(dir.path()); }

  // The fixture's fifteen images in `folder`.
  static void WriteImagesIn(const std::string& folder) {
    for (int i = 0; i < 15; ++i) {
      WriteFile(folder + "/" + ImageName(i), PngBytes(8, 8, ElementNames[i]));
    }
  }
  // The fixture's fifteen images moved into the new folder `folder`.
  void MoveImagesInto(const std::string& folder) {
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 15; ++i) {
      std::filesystem::rename(dir / ImageName(i), folder + "/" + ImageName(i));
    }
  }

  // Configurations name their images relative to the working directory, so the folder decides
  // which images are found. An empty `folder` means the fixture's own; tests of -C pass the folder
  // above it.
  RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                const std::string& folder = "") {
    RunOptions options;
    options.workingDirectory = folder.empty() ? dir.path() : folder;
    return RunProgram(program, arguments, options);
  }
  RunResult Kit(const std::vector<std::string>& arguments, const std::string& folder = "") {
    return Run(KitPath, arguments, folder);
  }

  // With blue.qbsk built by `build` (make or ninja) in `folder`, beside its
  // configuration and images: a build has nothing to do, printing
  // `upToDate`, and a changed image rebuilds the skin, printing `rebuilt`.
  void ExpectAChangedImageRebuilds(const std::function<RunResult()>& build,
                                   const std::string& upToDate, const std::string& rebuilt,
                                   const std::string& folder = "") {
    const std::string in = folder.empty() ? dir.path() : dir / folder;
    // Everything in the past, so that a change is newer whatever the clock's grain.
    const std::int64_t past = ModificationTime(in + "/blue.qbsk") - 100;
    for (const std::string& name : {std::string("blue.txt"), std::string("blue.qbsk")}) {
      SetModificationTime(in + "/" + name, past);
    }
    for (int i = 0; i < 15; ++i) {
      SetModificationTime(in + "/" + ImageName(i), past - 10);
    }
    RunResult run = build();
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, upToDate);

    SetModificationTime(in + "/check.png", past + 10);
    run = build();
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(run.out, rebuilt);
    EXPECT_GT(ModificationTime(in + "/blue.qbsk"), past);
  }

  // gtest constructs the fixture anew for each test, so what one test writes here is not seen by
  // the next. Within a test the files stay from step to step, and a table's rows can see what
  // earlier rows left.
  ScratchDirectory dir;
};

TEST_F(AuthoringTest, HelpAndUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outStart;
    std::string err;
  };
  const Case cases[] = {
      {{"compile", "--help"},
       0,
       "Usage: Liverykit compile [-C DIR] [--allow-errors] [--depfile FILE]\n"
       "                         [--depfile-format FORMAT] [--phony] [--strict]\n"
       "                         CONFIG [SKIN]\n",
       ""},
      {{"help", "lint"}, 0, "Usage: Liverykit lint [-C DIR] [--json] [--strict] CONFIG...\n", ""},
      {{"--help"}, 0, "Usage: Liverykit COMMAND", ""},
      {{"compile"},
       2,
       "",
       "Liverykit: wrong number of arguments for compile\nTry 'Liverykit compile --help'.\n"},
      {{"compile", "c.txt", "--depfile"},
       2,
       "",
       "Liverykit: option '--depfile' needs a value\nTry 'Liverykit compile --help'.\n"},
      {{"compile", "--depfile", "", "c.txt"},
       2,
       "",
       "Liverykit: option '--depfile' needs a value\nTry 'Liverykit compile --help'.\n"},
      {{"compile", "--depfile", "c.d", "--depfile-format", "gcc", "c.txt"},
       2,
       "",
       "Liverykit: --depfile-format takes make or ninja, not 'gcc'\nTry 'Liverykit compile "
       "--help'.\n"},
      {{"compile", "--depfile-format", "ninja", "c.txt"},
       2,
       "",
       "Liverykit: --depfile-format goes with --depfile\nTry 'Liverykit compile --help'.\n"},
      {{"deps", "--depfile-format", "Ninja", "c.txt"},
       2,
       "",
       "Liverykit: --depfile-format takes make or ninja, not 'Ninja'\nTry 'Liverykit deps "
       "--help'.\n"},
      {{"deps", "--ninja-build", "skin", "--phony", "c.txt"},
       2,
       "",
       "Liverykit: --phony does not go with --ninja-build\nTry 'Liverykit deps --help'.\n"},
      {{"deps", "--ninja-build", "skin", "--depfile-format", "make", "c.txt"},
       2,
       "",
       "Liverykit: --depfile-format does not go with --ninja-build\nTry 'Liverykit deps "
       "--help'.\n"},
      {{"deps", "--ninja-build", "sk in", "c.txt"},
       2,
       "",
       "Liverykit: 'sk in' is not a ninja rule name (letters, digits, '_', '.', '-')\nTry "
       "'Liverykit deps --help'.\n"},
      {{"lint", "-C", "", "c.txt"},
       2,
       "",
       "Liverykit: option '-C' needs a value\nTry 'Liverykit lint --help'.\n"},
      {{"lint", "--phony", "c.txt"},
       2,
       "",
       "Liverykit: unknown option '--phony' for lint\nTry 'Liverykit lint --help'.\n"},
      {{"lint", "--strct", "c.txt"},
       2,
       "",
       "Liverykit: unknown option '--strct' for lint; did you mean '--strict'?\nTry 'Liverykit "
       "lint --help'.\n"},
      {{"lnt", "c.txt"},
       2,
       "",
       "Liverykit: unknown command 'lnt'; did you mean 'lint'?\nTry 'Liverykit --help'.\n"},
      {{"--verison"},
       2,
       "",
       "Liverykit: unknown option '--verison'; did you mean '--version'?\nTry 'Liverykit "
       "--help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out;
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_NE(Kit({"--help"}).out.find("  lint CONFIG...  "), std::string::npos);
}

// Each mistake is one row, run through lint, compile, Liverypress, check
// and the preview page: compile words a failure as lint's first error does;
// what Liverypress packs but ships broken is an error everywhere (compile
// fails on it unless --allow-errors, check exits 1, the page counts it), and
// what the dock may show badly a warning (compile fails on it with
// --strict); a skin written has Liverypress's bytes.
TEST_F(AuthoringTest, LintExplainsEveryBrokenConfiguration) {
  std::string damaged = PngBytes(8, 8);
  damaged[damaged.size() - 12 - 1] ^= 0x01;  // the IDAT chunk's CRC
  WriteFile(dir / "damaged.png", damaged);
  WriteFile(dir / "rgb.png", PngBytes(8, 8, "", 2));
  WriteFile(dir / "tall.png", PngBytes(8, 9));
  WriteFile(dir / "empty.png", "");
  WriteFile(dir / "picture.gif", "GIF89a");
  std::filesystem::create_directory(dir / "folder.d");
  WriteFile(dir / "huge.png", "");
  std::filesystem::resize_file(dir / "huge.png", 0x7FFFFFFFLL - 1000);  // sparse: no disk space
  if (testing_support::CanCheck(PosixOnly::ReservedNameCharacters)) {
    WriteFile(dir / "aux.png", PngBytes(8, 8));
    WriteFile(dir / "close?.png", PngBytes(8, 8));
  }

  std::string utf16;
  for (const char c : GoodConfig()) {
    utf16 += c;
    utf16 += '\0';
  }
  const std::string count = "c.txt: error: 14 image lines, not 15; missing: Check\n";
  const std::string amount =
      "c.txt: note: Liverypress says \"Amount of files including in config is incorrect\"\n";
  struct Case {
    std::string name;
    std::string config;
    std::string out;  // lint's output; its start when it does not end in a line break
    int status;       // lint's exit status
    // What compile prints on standard error: for a skin Liverypress refuses,
    // what stands before "; Liverypress says ...", lint's first error line
    // when empty; for one it packs, its warnings (their start when the text
    // does not end in a line break).
    std::string compile = "";
  };
  const Case cases[] = {
      {"sound", GoodConfig(), "c.txt: ok\n", 0},
      {"misspelt key", WithLine(4, "Chek=check.png"),
       "c.txt:6: error: 'Chek' is not a setting; did you mean 'Check'?\n"
       "c.txt:6: note: Liverypress stops here with \"Error parse in 6 line\"\n" +
           count,
       1},
      {"unknown key", WithLine(4, "Colour=red"),
       "c.txt:6: error: 'Colour' is not a setting; the keys are Description, LeftBorder, "
       "MiddleBorder, RightBorder, Break, Check, Close, OpenFolder, Indicator, StackOff, StackOn, "
       "Folder, ControlPanel, MyComputer, Recycler, RecyclerFull\n"
       "c.txt:6: note: Liverypress stops here with \"Error parse in 6 line\"\n" +
           count,
       1},
      {"space after the key", WithLine(4, "Check =check.png"),
       "c.txt:6: error: a space after the key 'Check'; keys are taken as they stand: write "
       "'Check=' at the start of the line\n"
       "c.txt:6: note: Liverypress stops here with \"Error parse in 6 line\"\n" +
           count,
       1},
      {"space before the key", WithLine(4, " Check=check.png"),
       "c.txt:6: error: a space before the key 'Check'; keys are taken as they stand: write "
       "'Check=' at the start of the line\n"
       "c.txt:6: note: Liverypress stops here with \"Error parse in 6 line\"\n" +
           count,
       1},
      {"'=' after '#'", "# Check=old.png\n" + GoodConfig(),
       "c.txt:1: error: a line holding '=' is a setting, even after '#'; a comment is a line "
       "without '='\n"
       "c.txt:1: note: Liverypress stops here with \"Error parse in 1 line\"\n",
       1},
      {"no key", "=x\n" + GoodConfig(),
       "c.txt:1: error: a line that begins with '=' has no key\n"
       "c.txt:1: note: Liverypress stops here with \"Error parse in 1 line\"\n",
       1},
      {"byte order mark", "\xEF\xBB\xBF" + GoodConfig(),
       "c.txt:1: error: the file starts with a UTF-8 byte order mark, which Liverypress takes as "
       "part of the first key; save the file without a byte order mark\n"
       "c.txt:1: note: Liverypress stops here with \"Error parse in 1 line\"\n",
       1},
      {"UTF-16 without a byte order mark", utf16,
       "c.txt:1: error: the file looks like UTF-16 or UTF-32 text (zero bytes between the "
       "letters), which Liverypress cannot read; save it as UTF-8 or ASCII\n" +
           amount,
       1},
      {"UTF-16 with a byte order mark", "\xFF\xFE" + utf16,
       "c.txt:1: error: the file is UTF-16 text (it starts with that byte order mark), which "
       "Liverypress cannot read; save it as UTF-8 or ASCII\n" +
           amount,
       1},
      {"UTF-32 with a byte order mark", std::string("\xFF\xFE\0\0", 4) + "D\0\0\0",
       "c.txt:1: error: the file is UTF-32 text (it starts with that byte order mark), which "
       "Liverypress cannot read; save it as UTF-8 or ASCII\n" +
           amount,
       1},
      {"other case", WithLine(10, "Folder=Folder.PNG"),
       "c.txt:12: error: cannot open the image 'Folder.PNG': No such file or directory; did you "
       "mean 'folder.png'?\n"
       "c.txt:12: note: Liverypress stops here with \"Error file size of Folder.PNG\"\n",
       1},
      {"case folded by Windows", WithLine(10, "Folder=Folder.PNG"),
       "c.txt:12: warning: the name 'Folder.PNG' is the file 'folder.png' only where case is "
       "folded, as on Windows: write 'folder.png'\n",
       0},
      {"other extension", WithLine(10, "Folder=folder.bmp"),
       "c.txt:12: error: cannot open the image 'folder.bmp': No such file or directory; did you "
       "mean 'folder.png'?\n"
       "c.txt:12: note: Liverypress stops here with \"Error file size of folder.bmp\"\n",
       1},
      {"a slip in a letter", WithLine(10, "Folder=foldr.png"),
       "c.txt:12: error: cannot open the image 'foldr.png': No such file or directory; did you "
       "mean 'folder.png'?\n"
       "c.txt:12: note: Liverypress stops here with \"Error file size of foldr.png\"\n",
       1},
      {"trailing spaces and a tab", WithLine(10, "Folder=folder.png \t "),
       "c.txt:12: error: cannot open the image 'folder.png \\t\\x20': No such file or directory "
       "(the path holds invisible bytes, shown escaped); did you mean 'folder.png'?\n"
       "c.txt:12: note: Liverypress stops here with \"Error file size of folder.png \\t \"\n",
       1},
      {"trailing dot", WithLine(5, "Close=close.png."),
       "c.txt:7: error: cannot open the image 'close.png.': No such file or directory; did you "
       "mean 'close.png'?\n"
       "c.txt:7: note: Liverypress stops here with \"Error file size of close.png.\"\n",
       1},
      {"trailing dot dropped by Windows", WithLine(5, "Close=close.png."),
       "c.txt:7: warning: the name 'close.png.' ends in a dot, which Windows drops and other "
       "systems keep: remove it\n",
       0},
      {"device name", WithLine(5, "Close=aux.png"),
       "c.txt:7: warning: the name 'aux.png' is the device AUX on Windows, whatever its "
       "extension: rename it\n",
       0},
      {"character Windows forbids", WithLine(5, "Close=close?.png"),
       "c.txt:7: warning: the name 'close?.png' holds '?', which Windows does not allow in "
       "names: rename it\n",
       0},
      {"backslash", WithLine(0, "LeftBorder=img\\leftborder.png"),
       "c.txt:2: error: cannot open the image 'img\\\\leftborder.png': No such file or directory; "
       "'\\' is no folder separator here: write '/'\n"
       "c.txt:2: note: Liverypress stops here with \"Error file size of img\\leftborder.png\"\n",
       1},
      {"zero byte", WithLine(0, std::string("LeftBorder=leftborder.png\0.bak", 30)),
       "c.txt:2: warning: the path 'leftborder.png\\x00.bak' holds a zero byte, which ends it: "
       "Liverypress drops the rest and opens 'leftborder.png'\n",
       0},
      {"no file named", WithLine(0, "LeftBorder="),
       "c.txt:2: error: LeftBorder= names no file\n"
       "c.txt:2: note: Liverypress stops here with \"Error file size of \"\n",
       1},
      {"empty image", WithLine(0, "LeftBorder=empty.png"),
       "c.txt:2: error: the image 'empty.png' is empty\n"
       "c.txt:2: note: Liverypress stops here with \"Error file size of empty.png\"\n",
       1},
      {"folder as image", WithLine(0, "LeftBorder=folder.d"),
       "c.txt:2: error: the image 'folder.d' is a folder\n"
       "c.txt:2: note: Liverypress stops here with \"Error file size of folder.d\"\n",
       1},
      {"image is the configuration", WithLine(0, "LeftBorder=c.txt"),
       "c.txt:2: error: the image 'c.txt' is the configuration itself\n", 1,
       "c.txt:2: error: the image 'c.txt' is the configuration itself\n"},
      {"missing elements and one twice", WithLine(4, "Break=break.png") + "Break=break.png\n",
       "c.txt:17: warning: Break is named again (lines 5, 6 and 17): the later line wins, and both "
       "files' bytes are stored in the skin\n"
       "c.txt: error: 16 image lines, not 15; missing: Check; named twice: Break (lines 5, 6 and "
       "17)\n" +
           amount,
       1},
      {"named twice", WithLine(4, "Break=break.png") + "Check=check.png\n",
       "c.txt:6: warning: Break is named again (lines 5 and 6): the later line wins, and both "
       "files' bytes are stored in the skin\n"
       "c.txt: error: 16 image lines, not 15; named twice: Break (lines 5 and 6)\n" +
           amount,
       1},
      {"element left out", WithLine(9, "StackOff=stackoff.png"),
       "c.txt:11: error: StackOn has no line: the skin will have no StackOn image; line 11 names "
       "StackOff again, after line 10\n",
       1,
       "c.txt:11: error: StackOn has no line: the skin will have no StackOn image; line 11 "
       "names StackOff again, after line 10\n"},
      {"two elements left out",
       WithLine(5, "Break=break.png").replace(GoodConfig().find("Check="), 16, "Break=break.png\n"),
       "c.txt:6: error: Check has no line: the skin will have no Check image; line 6 names Break "
       "again, after line 5\n"
       "c.txt:7: error: Close has no line: the skin will have no Close image; line 7 names Break "
       "again, after line 6\n",
       1,
       "c.txt:6: error: Check has no line: the skin will have no Check image; line 6 names "
       "Break again, after line 5\n"
       "c.txt:7: error: Close has no line: the skin will have no Close image; line 7 names "
       "Break again, after line 6\n"},
      {"not a PNG", WithLine(5, "Close=picture.gif"),
       "c.txt:7: error: the image 'picture.gif' is not a PNG; the dock draws with alpha, so use "
       "PNG images\n",
       1,
       "c.txt:7: error: the image 'picture.gif' is not a PNG; the dock draws with alpha, so use "
       "PNG images\n"},
      {"damaged PNG", WithLine(5, "Close=damaged.png"),
       "c.txt:7: error: the image 'damaged.png' is a damaged PNG: chunk 2 (IDAT) at byte 33: "
       "the CRC is 0x",
       1,
       "c.txt:7: error: the image 'damaged.png' is a damaged PNG: chunk 2 (IDAT) at byte 33: "
       "the CRC is 0x"},
      {"no alpha channel", WithLine(5, "Close=rgb.png"),
       "c.txt:7: warning: the image 'rgb.png' has no alpha channel (RGB without tRNS); the dock "
       "draws with alpha\n",
       0},
      {"borders of other heights", WithLine(1, "MiddleBorder=tall.png"),
       "c.txt: warning: the borders are not the same height: LeftBorder 8, MiddleBorder 9, "
       "RightBorder 8 pixels\n",
       0},
      {"a pair of two sizes", WithLine(9, "StackOn=tall.png"),
       "c.txt: warning: the two images of a pair differ in size: StackOff is 8x8 pixels, StackOn "
       "8x9\n",
       0,
       "c.txt: warning: the two images of a pair differ in size: StackOff is 8x8 pixels, StackOn "
       "8x9\n"},
      {"no description", GoodConfig().substr(14),
       "c.txt: warning: no description; add a line such as Description=Blue glass\n", 0},
      {"text after Ctrl-Z", GoodConfig() + "\x1a" + "Colour=red\n",
       "c.txt:17: warning: 11 bytes after a 0x1A (Ctrl-Z) byte, which ends the configuration: "
       "they are ignored\n",
       0},
      {"larger than 2 GiB", WithLine(5, "Close=huge.png"),
       "c.txt:7: error: the image 'huge.png' is not a PNG; the dock draws with alpha, so use "
       "PNG images\n"
       "c.txt:11: note: Liverypress stops here with \"Error file size of stackon.png\"\n"
       "c.txt: error: the skin would be 2147484221 bytes, larger than the 2 GiB a skin can hold\n",
       1, "c.txt:11: error: with the image 'stackon.png' the skin would be larger than 2 GiB"},
  };
  // The cases that need names as POSIX systems have them, and those that
  // show how Windows reads names.
  const std::map<std::string, PosixOnly> posixOnly = {
      {"other case", PosixOnly::CaseSensitiveNames},
      {"trailing spaces and a tab", PosixOnly::ReservedNameCharacters},
      {"trailing dot", PosixOnly::ReservedNameCharacters},
      {"device name", PosixOnly::ReservedNameCharacters},
      {"character Windows forbids", PosixOnly::ReservedNameCharacters},
      {"backslash", PosixOnly::BackslashInNames},
  };
  const std::vector<std::string> windowsOnly = {"case folded by Windows",
                                                "trailing dot dropped by Windows"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (const auto need = posixOnly.find(c.name);
        need != posixOnly.end() && !testing_support::CanCheck(need->second)) {
      continue;
    }
    if (std::find(windowsOnly.begin(), windowsOnly.end(), c.name) != windowsOnly.end() &&
        !testing_support::TestingWindowsPrograms()) {
      continue;
    }
    WriteFile(dir / "c.txt", c.config);
    const RunResult run = Kit({"lint", "c.txt"});
    EXPECT_EQ(run.exitStatus, c.status);
    if (c.out.ends_with("\n")) {
      EXPECT_EQ(run.out, c.out);
    } else {
      EXPECT_TRUE(run.out.starts_with(c.out)) << run.out;
    }
    EXPECT_EQ(run.err, "");
    // Liverypress agrees: it refuses nothing that lint passes, and lint
    // names the one message that it prints.
    const RunResult press = Run(PressPath, {"c.txt", "c"});
    EXPECT_EQ(NamedMessages(run.out), press.out) << run.out;
    if (c.status == 0) {
      EXPECT_EQ(press.out, "");
    }

    WriteFile(dir / "k.qbsk", "an old skin");
    const RunResult compile = Kit({"compile", "c.txt", "k"});
    EXPECT_EQ(compile.out, "");
    if (!press.out.empty()) {
      // The diagnosis, then Liverypress's message as lint's note shows it.
      const std::size_t error = run.out.find(": error: ");
      ASSERT_NE(error, std::string::npos) << run.out;
      const std::size_t start = run.out.rfind('\n', error) + 1;  // npos + 1 is 0
      const std::string diagnosis =
          c.compile.empty() ? run.out.substr(start, run.out.find('\n', error) - start) : c.compile;
      const std::string marker = "Liverypress s";
      const std::size_t note = run.out.find("\"", run.out.find(": note: " + marker));
      const std::string shown = run.out.substr(note, run.out.find('\n', note) - note);
      EXPECT_EQ(compile.exitStatus, 1);
      EXPECT_EQ(compile.err, diagnosis + "; Liverypress says " + shown + "\n");
      EXPECT_EQ(ReadFile(dir / "k.qbsk"), "an old skin");
      continue;
    }
    // Every finding of compile's is one of lint's, at the same level.
    const bool shipsBroken = c.compile.find(": error: ") != std::string::npos;
    for (std::size_t at = 0, end; (end = compile.err.find('\n', at)) != std::string::npos;
         at = end + 1) {
      const std::string line = compile.err.substr(at, end - at + 1);
      if (!line.starts_with("Liverykit: ")) {
        EXPECT_NE(run.out.find(line), std::string::npos) << line;
      }
    }
    const RunResult allowed = Kit({"compile", "--allow-errors", "c.txt", "k"});
    EXPECT_EQ(allowed.exitStatus, 0) << allowed.err;
    if (c.compile.empty() || c.compile.ends_with("\n")) {
      EXPECT_EQ(allowed.err, c.compile);
    } else {
      EXPECT_TRUE(allowed.err.starts_with(c.compile)) << allowed.err;
    }
    EXPECT_EQ(ReadFile(dir / "k.qbsk"), ReadFile(dir / "c.qbsk"));
    // check and the page of the skin Liverypress wrote agree on the level.
    const RunResult check = Kit({"check", "c.qbsk"});
    EXPECT_EQ(check.exitStatus, shipsBroken ? 1 : 0) << check.out;
    EXPECT_EQ(check.out.find(": error: ") != std::string::npos, shipsBroken) << check.out;
    ASSERT_EQ(Kit({"preview", "--force", "c.qbsk"}).exitStatus, 0);
    const std::string page = ReadFile(dir / "c.html").value_or("");
    EXPECT_EQ(page.find("<h2>Findings: 0 errors") == std::string::npos, shipsBroken);
    EXPECT_EQ(page.find("<li class=\"error\">") != std::string::npos, shipsBroken);
    WriteFile(dir / "k.qbsk", "an old skin");
    if (shipsBroken) {
      // An error fails compile, the skin left alone, with or without --strict.
      const auto errors = std::count(compile.err.begin(), compile.err.end(), '\n') - 1;
      EXPECT_EQ(compile.exitStatus, 1);
      EXPECT_EQ(compile.err, allowed.err + "Liverykit: " + std::to_string(errors) +
                                 (errors == 1 ? " error" : " errors") +
                                 ", so the skin would ship broken; nothing was compiled "
                                 "(--allow-errors writes it anyway)\n");
      EXPECT_EQ(Kit({"compile", "--strict", "c.txt", "k"}).err, compile.err);
      EXPECT_EQ(ReadFile(dir / "k.qbsk"), "an old skin");
      continue;
    }
    EXPECT_EQ(compile.exitStatus, 0) << compile.err;
    EXPECT_EQ(compile.err, allowed.err);
    // --strict fails on the warnings before the skin is touched.
    const RunResult strict = Kit({"compile", "--strict", "c.txt", "k"});
    if (c.compile.empty()) {
      EXPECT_EQ(strict.exitStatus, 0);
      EXPECT_EQ(ReadFile(dir / "k.qbsk"), ReadFile(dir / "c.qbsk"));
      continue;
    }
    const auto warnings = std::count(compile.err.begin(), compile.err.end(), '\n');
    EXPECT_EQ(strict.exitStatus, 1);
    EXPECT_EQ(strict.err, compile.err + "Liverykit: " + std::to_string(warnings) +
                              (warnings == 1 ? " warning" : " warnings") +
                              ", and --strict fails on warnings; nothing was compiled\n");
    EXPECT_EQ(ReadFile(dir / "k.qbsk"), "an old skin");
  }
}

// Configurations put together at random from lines Liverypress refuses in
// different ways: lint names just the message Liverypress prints, where it
// prints it.
TEST_F(AuthoringTest, LintNamesWhereLiverypressStops) {
  // These two, together with names that do not exist, give images that fail for different reasons
  // while Liverypress words them alike.
  WriteFile(dir / "empty.png", "");
  std::filesystem::create_directory(dir / "folder.d");
  // The lines mix unknown keys, bad images, harmless comments, empty lines and a second
  // description, so a bad line can stand before or after the point where Liverypress stops. The
  // byte order mark is a separate literal because the D of Description would otherwise be read as
  // part of the hexadecimal escape.
  const std::vector<std::string> odd = {"Colour=red",
                                        " Check=check.png",
                                        "=x",
                                        "Close=",
                                        "Break=empty.png",
                                        "Folder=none.png",
                                        "Check=folder.d",
                                        "# a comment",
                                        "",
                                        "Description=d",
                                        "Close=c.txt",
                                        "\xEF\xBB\xBF"
                                        "Description=d"};
  // The fixed seed makes the 60 configurations the same in every run, so a failing round can be
  // repeated. Adding an odd line or another draw changes the configurations that follow.
  std::mt19937 random(20261222);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> lines;
    for (int i = 0; i < 15; ++i) {
      // Each element is left out with a chance of one in four, so most rounds have the wrong
      // number of images and end in the message about the amount, unless an odd line stops
      // Liverypress earlier.
      if (random() % 4 != 0) {
        lines.push_back(ElementNames[i] + "=" + ImageName(i));
      }
    }
    // Between none and three odd lines go in. The position runs from 0 to lines.size() inclusive,
    // so a line can also become the first or the last, and the same odd line may be drawn twice.
    for (unsigned extra = random() % 4; extra > 0; --extra) {
      const std::string& line = odd[random() % odd.size()];
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(random() % (lines.size() + 1)),
                   line);
    }
    std::string config;
    for (const std::string& line : lines) {
      // About one line in five ends in CR LF, so both kinds of line break occur within one file
      // and neither may change the line numbers or the names of the images.
      config += line + (random() % 5 == 0 ? "\r\n" : "\n");
    }
    // The trace holds the whole configuration, which is enough to repeat a failing round by hand.
    SCOPED_TRACE(config);
    WriteFile(dir / "c.txt", config);
    const RunResult lint = Kit({"lint", "c.txt"});
    const RunResult press = Run(PressPath, {"c.txt", "c"});
    EXPECT_EQ(NamedMessages(lint.out), press.out)
        << lint.out << "Liverypress: exit " << press.exitStatus << ", " << press.err;
    // Only this direction is checked. Where Liverypress prints nothing, lint may still end with 1,
    // for instance when an element has no line but the count is 15.
    if (!press.out.empty()) {
      EXPECT_EQ(lint.exitStatus, 1);
    }
  }
}

// What only reading an image finds, lint foretells as Liverypress says it:
// a file that reads shorter than its size (one of the kernel's), and one
// that grows while it is read.
TEST_F(AuthoringTest, LintForetellsWhatOnlyReadingAnImageFinds) {
  const auto stopsAt = [this](const std::string& image) {
    WriteFile(dir / "c.txt", WithLine(4, "Break=" + image));
    const RunResult lint = Kit({"lint", "c.txt"});
    EXPECT_NE(lint.out.find("c.txt:6: note: Liverypress stops here with \"Error file size of " +
                            image + "\"\n"),
              std::string::npos)
        << lint.out;
  };
  for (const std::string shortFile :
       {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/uevent_seqnum"}) {
    const std::optional<std::string> content = ReadFile(shortFile);
    // The kernel reports a size for such a file that need not be the number of bytes read from it.
    // A file that does not exist, or whose size is no larger than its content on this system, is
    // passed over without failing the test.
    if (content && testing_support::FileSize(shortFile) > static_cast<long long>(content->size())) {
      SCOPED_TRACE(shortFile);
      stopsAt(shortFile);
      EXPECT_EQ(Kit({"lint", "c.txt"}).exitStatus, 1);  // the image is refused
      // The real program is run on the same configuration to confirm that the foretold message is
      // the one it prints.
      EXPECT_EQ(Run(PressPath, {"c.txt", "c"}).out, "Error file size of " + shortFile + "\n");
    }
  }
  WriteFile(dir / "big.png", "");
  // The size is 67108864 bytes, so that the file has time to grow between the moment its size is
  // taken and the end of the read.
  std::filesystem::resize_file(dir / "big.png", 64LL << 20);  // sparse: a long read
  const testing_support::GrowingFile growing(dir / "big.png");
  // Waiting until the size has moved makes sure that the file is already growing when lint opens
  // it. Without this, lint could finish on a file that still stood at 64 MiB.
  while (testing_support::FileSize(dir / "big.png") == 64LL << 20) {
    std::this_thread::yield();
  }
  stopsAt("big.png");
}

TEST_F(AuthoringTest, LintStrictJsonAndTheFolderOfTheImages) {
  WriteFile(dir / "rgb.png", PngBytes(8, 8, "", 2));
  WriteFile(dir / "c.txt", WithLine(5, "Close=rgb.png"));
  EXPECT_EQ(Kit({"lint", "c.txt"}).exitStatus, 0);
  EXPECT_EQ(Kit({"lint", "--strict", "c.txt"}).exitStatus, 1);
  RunResult run = Kit({"lint", "--json", "c.txt", "missing.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"configurations\": [\n"
      "    {\n"
      "      \"file\": \"c.txt\",\n"
      "      \"findings\": [\n"
      "        {\"line\": 7, \"level\": \"warning\", \"text\": \"the image 'rgb.png' has no "
      "alpha channel (RGB without tRNS); the dock draws with alpha\"}\n"
      "      ],\n"
      "      \"errors\": 0,\n"
      "      \"warnings\": 1\n"
      "    },\n"
      "    {\n"
      "      \"file\": \"missing.txt\",\n"
      "      \"findings\": [\n"
      "        {\"line\": null, \"level\": \"error\", \"text\": \"cannot open missing.txt: No "
      "such file or directory\"},\n"
      "        {\"line\": null, \"level\": \"note\", \"text\": \"Liverypress says \\\"Amount of "
      "files including in config is incorrect\\\"\"}\n"
      "      ],\n"
      "      \"errors\": 1,\n"
      "      \"warnings\": 0\n"
      "    }\n"
      "  ],\n"
      "  \"errors\": 1,\n"
      "  \"warnings\": 1\n"
      "}\n");

  // Liverypress's message is quoted as it prints it, and escaped once for JSON.
  WriteFile(dir / "c.txt", WithLine(0, "LeftBorder=sub\\left.png"));
  run = Kit({"lint", "--json", "c.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.out.find("{\"line\": 2, \"level\": \"note\", \"text\": \"Liverypress stops here "
                         "with \\\"Error file size of sub\\\\left.png\\\"\"}"),
            std::string::npos)
      << run.out;

  // Run from the folder above the skin's: the images are found beside the
  // configuration, each configuration's in its own folder; -C . takes them
  // from the current folder, where they are not.
  WriteFile(dir / "c.txt", GoodConfig());
  const std::string parent = dir.path().substr(0, dir.path().find_last_of('/'));
  const std::string name = dir.path().substr(parent.size() + 1);
  std::filesystem::create_directory(dir / "other");
  WriteFile(dir / "other/d.txt", "LeftBorder=left.png\n");
  WriteFile(dir / "other/left.png", PngBytes(1, 1));
  run = Kit({"lint", name + "/c.txt", name + "/other/d.txt"}, parent);
  EXPECT_EQ(run.out.find("cannot open"), std::string::npos) << run.out;
  EXPECT_TRUE(run.out.starts_with(name + "/c.txt: ok\n")) << run.out;
  run = Kit({"lint", "-C", name, name + "/c.txt"}, parent);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, name + "/c.txt: ok\n");
  run = Kit({"lint", "-C", ".", name + "/c.txt"}, parent);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_NE(run.out.find(name + "/c.txt:2: error: cannot open the image 'leftborder.png'"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(Kit({"lint", "-C"}).exitStatus, 2);
}

TEST_F(AuthoringTest, CompileAgreesWithLiverypress) {
  WriteFile(dir / "empty.png", "");
  WriteFile(dir / "skin.qbsk", "an old skin");
  struct Case {
    std::string name;
    std::string config;
    std::vector<std::string> arguments;  // after the configuration, for both programs
    std::string where;                   // how the diagnostic begins
    std::string what;                    // what it says before Liverypress's message
  };
  const Case cases[] = {
      {"success", GoodConfig(), {"blue"}, "", ""},
      {"success with CR LF and no skin name",
       "Description=d\r\n" + GoodConfig().substr(14),
       {},
       "",
       ""},
      {"parse error",
       WithLine(4, "Chek=check.png"),
       {"blue"},
       "c.txt:6: error: ",
       "'Chek' is not a setting; did you mean 'Check'?"},
      {"byte order mark",
       "\xEF\xBB\xBF" + GoodConfig(),
       {"blue"},
       "c.txt:1: error: ",
       "the file starts with a UTF-8 byte order mark, which Liverypress takes as part of the first "
       "key; save the file without a byte order mark"},
      {"missing image",
       WithLine(4, "Check=nothere.png"),
       {"blue"},
       "c.txt:6: error: ",
       "cannot open the image 'nothere.png': No such file or directory"},
      {"empty image",
       WithLine(4, "Check=empty.png"),
       {"blue"},
       "c.txt:6: error: ",
       "the image 'empty.png' is empty"},
      {"fourteen images",
       WithLine(4, ""),
       {"blue"},
       "c.txt: error: ",
       "14 image lines, not 15; missing: Check"},
      {"no configuration",
       "",
       {"blue"},
       "nothing.txt: error: ",
       "cannot open the configuration: No such file or directory"},
      {"the configuration is the skin",
       GoodConfig(),
       {"c.txt.qbsk"},
       "c.txt.qbsk: error: ",
       "the configuration is the skin file"},
      {"backslash",
       WithLine(4, "Check=sub\\check.png"),
       {"blue"},
       "c.txt:6: error: ",
       "cannot open the image 'sub\\\\check.png': No such file or directory; '\\' is no folder "
       "separator here: write '/'"},
      {"skin in a missing folder",
       GoodConfig(),
       {"nofolder/blue"},
       "c.txt: error: ",
       "cannot write the skin 'nofolder/blue.qbsk': No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "c.txt", c.config);
    WriteFile(dir / "c.txt.qbsk", c.config);
    const std::string config = c.name == "no configuration"                ? "nothing.txt"
                               : c.name == "the configuration is the skin" ? "c.txt.qbsk"
                                                                           : "c.txt";
    // Without a skin name the skin is Skin.qbsk, the old skin.qbsk on Windows.
    if (c.arguments.empty() && !testing_support::CanCheck(PosixOnly::CaseSensitiveNames)) {
      continue;
    }
    if (c.name == "backslash" && !testing_support::CanCheck(PosixOnly::BackslashInNames)) {
      continue;
    }
    std::vector<std::string> arguments = {config};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const std::string skin = c.arguments.empty()              ? "Skin.qbsk"
                             : c.arguments[0] == "c.txt.qbsk" ? "c.txt.qbsk"
                                                              : c.arguments[0] + ".qbsk";
    // Without a skin name, compile writes the configuration's stem beside it.
    const std::string kitSkin = c.arguments.empty() ? "c.qbsk" : skin;
    const RunResult press = Run(PressPath, arguments);
    const std::optional<std::string> pressed = ReadFile(dir / skin);
    ASSERT_EQ(press.exitStatus, 0);
    if (!c.where.empty() && skin != "c.txt.qbsk") {
      std::filesystem::remove(dir / skin);
    }
    WriteFile(dir / "blue.d", "old rule\n");
    std::vector<std::string> compile = {"compile", "--depfile", "blue.d", "--phony"};
    compile.insert(compile.end(), arguments.begin(), arguments.end());
    const RunResult run = Kit(compile);
    EXPECT_EQ(run.out, "");
    if (c.where.empty()) {
      EXPECT_EQ(press.out, "");
      EXPECT_EQ(run.exitStatus, 0);
      EXPECT_EQ(run.err, "");
      ASSERT_TRUE(pressed.has_value());
      EXPECT_EQ(ReadFile(dir / kitSkin), pressed);
      std::string rule = kitSkin + ": c.txt";
      std::string phony;
      for (int i = 0; i < 15; ++i) {
        rule += " " + ImageName(i);
        phony += ImageName(i) + ":\n";
      }
      EXPECT_EQ(ReadFile(dir / "blue.d"), rule + "\n\n" + phony);
      continue;
    }
    ASSERT_TRUE(press.out.ends_with("\n")) << press.out;
    const std::string message = press.out.substr(0, press.out.size() - 1);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, c.where + c.what + "; Liverypress says \"" + message + "\"\n");
    EXPECT_EQ(ReadFile(dir / "blue.d"), "old rule\n");
    if (skin != "c.txt.qbsk") {
      EXPECT_FALSE(Exists(dir / skin));
    }
    EXPECT_EQ(ReadFile(dir / "skin.qbsk"), "an old skin");
  }

  // A skin name that is a folder is named as one.
  std::filesystem::create_directory(dir / "folder.qbsk");
  WriteFile(dir / "c.txt", GoodConfig());
  EXPECT_EQ(Run(PressPath, {"c.txt", "folder"}).out, "Error write of folder.qbsk\n");
  EXPECT_EQ(Kit({"compile", "c.txt", "folder"}).err,
            "c.txt: error: cannot write the skin 'folder.qbsk': it is a folder; Liverypress says "
            "\"Error write of folder.qbsk\"\n");

  // Images that Liverypress refuses for what they are, not for their size 0.
  WriteFile(dir / "huge.png", "");
  std::filesystem::resize_file(dir / "huge.png", 0x7FFFFFFFLL - 100);  // sparse: no disk space
  struct Refused {
    std::string image;
    std::string what;
  };
  const Refused refused[] = {
      {"skin.qbsk", "the image 'skin.qbsk' is the skin file"},
      {"huge.png", "with the image 'huge.png' the skin would be larger than 2 GiB"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.image);
    WriteFile(dir / "c.txt", WithLine(4, "Check=" + r.image));
    const RunResult press = Run(PressPath, {"c.txt", "skin"});
    EXPECT_EQ(press.out, "Error file size of " + r.image + "\n");
    const RunResult run = Kit({"compile", "c.txt", "skin"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "c.txt:6: error: " + r.what + "; Liverypress says \"Error file size of " +
                           r.image + "\"\n");
    EXPECT_EQ(ReadFile(dir / "skin.qbsk"), "an old skin");
  }

  // A read error part-way through the configuration, injected by strace.
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteFile(dir / "long.txt", "; " + std::string(100000, 'c') + "\n" + GoodConfig());
  const auto traced = [&](const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-o",   "/dev/null",
                                    "-P",   "long.txt",
                                    "-E",   "ASAN_OPTIONS=detect_leaks=0",
                                    "-e",   "trace=read",
                                    "-e",   "inject=read:error=EIO:when=2",
                                    program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return Run("/usr/bin/strace", all);
  };
  const RunResult press = traced(PressPath, {"long.txt", "long"});
  EXPECT_TRUE(press.out.ends_with("Error read of long.txt\n")) << press.out << press.err;
  RunResult run = traced(KitPath, {"compile", "long.txt", "long"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(
      run.err.ends_with("long.txt: error: reading the configuration failed part-way; "
                        "Liverypress says \"Error read of long.txt\"\n"))
      << run.err;
  // With a depfile the configuration is read once, by the compile: its read
  // error is the compile's failure, and neither file is written.
  run = traced(KitPath, {"compile", "--depfile", "long.d", "long.txt", "long"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(
      run.err.ends_with("long.txt: error: reading the configuration failed part-way; "
                        "Liverypress says \"Error read of long.txt\"\n"))
      << run.err;
  EXPECT_FALSE(Exists(dir / "long.d"));
  EXPECT_FALSE(Exists(dir / "long.qbsk"));
}

// The depfile's images come from the compile's own reading of the
// configuration: a configuration that can be read once only (a pipe) gives
// the same rule, and one that cannot be opened (an injected EACCES, then
// EMFILE, on its open) fails the compile instead of giving a rule without
// images.
TEST_F(AuthoringTest, CompileReadsTheConfigurationOnceForTheDepfile) {
  SKIP_UNLESS_POSIX(DeviceNames);
  WriteFile(dir / "c.txt", GoodConfig());
  ASSERT_EQ(Run(PressPath, {"c.txt", "pressed"}).out, "");
  std::string rule = "s.qbsk: /dev/stdin";
  for (int i = 0; i < 15; ++i) {
    rule += " " + ImageName(i);
  }
  RunResult run =
      Run("/bin/sh", {"-c", "cat c.txt | \"$0\" compile --depfile s.d /dev/stdin s", KitPath});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "s.d"), rule + "\n");
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), ReadFile(dir / "pressed.qbsk"));
  // The findings come from the same reading, and from the skin's bytes.
  WriteFile(dir / "close.png", "GIF89a");
  WriteFile(dir / "c.txt", WithLine(5, "Break=break.png"));
  run = Run("/bin/sh", {"-c", "cat c.txt | \"$0\" compile --allow-errors /dev/stdin s", KitPath});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err,
            "/dev/stdin:7: error: Close has no line: the skin will have no Close image; line 7 "
            "names Break again, after line 5\n");
  WriteFile(dir / "c.txt", GoodConfig());
  run = Run("/bin/sh", {"-c", "cat c.txt | \"$0\" compile --allow-errors /dev/stdin s", KitPath});
  const std::string notPng =
      "/dev/stdin:7: error: the image 'close.png' is not a PNG; the dock draws with alpha, so "
      "use PNG images\n";
  EXPECT_EQ(run.err, notPng);
  // Without --allow-errors they fail the run from that one reading, leaving
  // the skin as it was.
  WriteFile(dir / "s.qbsk", "an old skin");
  run = Run("/bin/sh", {"-c", "cat c.txt | \"$0\" compile /dev/stdin s", KitPath});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, notPng +
                         "Liverykit: 1 error, so the skin would ship broken; nothing was compiled "
                         "(--allow-errors writes it anyway)\n");
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), "an old skin");
  WriteFile(dir / "close.png", PngBytes(8, 8, ElementNames[5]));

  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteFile(dir / "s.d", "old rule\n");
  WriteFile(dir / "s.qbsk", "an old skin");
  for (const std::string error : {"EACCES", "EMFILE"}) {
    SCOPED_TRACE(error);
    run = Run("/usr/bin/strace",
              {"-o", "/dev/null", "-P", "c.txt", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
               "trace=openat", "-e", "inject=openat:error=" + error + ":when=1", KitPath, "compile",
               "--depfile", "s.d", "--phony", "c.txt", "s"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.ends_with(
        "c.txt: error: cannot open the configuration: " +
        std::string(error == "EACCES" ? "Permission denied" : "Too many open files") +
        "; Liverypress says \"Amount of files including in config is "
        "incorrect\"\n"))
        << run.err;
    EXPECT_EQ(ReadFile(dir / "s.d"), "old rule\n");
    EXPECT_EQ(ReadFile(dir / "s.qbsk"), "an old skin");
  }
}

// A depfile that holds the rule already is left as it is (make reads the
// same rule either way), its temporary file removed; one that differs in a
// byte, or is a byte longer or shorter, is replaced by the rule.
TEST_F(AuthoringTest, CompileLeavesADepfileThatHoldsTheRuleAlone) {
  WriteFile(dir / "c.txt", GoodConfig());
  ASSERT_EQ(Kit({"compile", "--depfile", "s.d", "--phony", "c.txt", "s"}).exitStatus, 0);
  const std::string rule = ReadFile(dir / "s.d").value_or("");
  const std::string depfile = dir / "s.d";
  // A time far in the past serves as a marker: if the depfile were written or replaced, its time
  // would be the present one.
  SetModificationTime(depfile, 1000000000);
  RunResult run = Kit({"compile", "--depfile", "s.d", "--phony", "c.txt", "s"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ModificationTime(depfile), 1000000000);
  EXPECT_EQ(ReadFile(dir / "s.d"), rule);
  // Temporary files have names that begin with a dot, so a name of that kind in the folder would
  // be one left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  }
  // The byte to be changed must exist. In "s.qbsk: c.txt ..." the colon is at index 6, so index 8
  // is the 'c' of the configuration's name.
  ASSERT_GT(rule.size(), rule.find(':') + 2);
  std::string changed = rule;
  // Flipping the lowest bit turns 'c' (0x63) into 'b' (0x62) and keeps the length, so a comparison
  // of sizes alone would not notice the change.
  changed[rule.find(':') + 2] ^= 1;
  // The three old files are one byte longer, one byte shorter without its final line break, and
  // equally long with another byte.
  for (const std::string& old : {rule + " ", rule.substr(0, rule.size() - 1), changed}) {
    WriteFile(dir / "s.d", old);
    // The time is set again for each round, since writing the file has just moved it to the
    // present.
    SetModificationTime(depfile, 1000000000);
    run = Kit({"compile", "--depfile", "s.d", "--phony", "c.txt", "s"});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(dir / "s.d"), rule);
    EXPECT_NE(ModificationTime(depfile), 1000000000);
  }
}

// The new skin keeps the permission bits of the one it replaces; when they
// do not let its owner read it, the findings are found in the images.
TEST_F(AuthoringTest, CompileWarnsAboutASkinItCannotReadBack) {
  if (testing_support::TestingWindowsPrograms()) {
    GTEST_SKIP() << "the permission bits are POSIX's";
  }
  WriteFile(dir / "close.png", "GIF89a");
  WriteFile(dir / "c.txt", GoodConfig());
  WriteFile(dir / "k.qbsk", "an old skin");
  std::filesystem::permissions(dir / "k.qbsk", std::filesystem::perms::owner_write);
  RunOptions options;
  options.workingDirectory = dir.path();
  std::string program = KitPath;
  if (testing_support::RunningAsRoot()) {
    SKIP_UNLESS_POSIX(Setuid);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    options.userId = 65534;
    program = dir / "Liverykit";
    std::filesystem::copy_file(KitPath, program);
  }
  const RunResult run = RunProgram(program, {"compile", "--allow-errors", "c.txt", "k"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err,
            "c.txt:7: error: the image 'close.png' is not a PNG; the dock draws with alpha, so "
            "use PNG images\n");
  EXPECT_EQ(std::filesystem::status(dir / "k.qbsk").permissions(),
            std::filesystem::perms::owner_write);
}

// A depfile that cannot be read (its permission bits, which the new rule
// would keep) is an error: make's -include would drop it without a word.
// The skin and the depfile stay as they were.
TEST_F(AuthoringTest, CompileRefusesADepfileItCannotRead) {
  if (testing_support::TestingWindowsPrograms()) {
    GTEST_SKIP() << "the permission bits are POSIX's";
  }
  WriteFile(dir / "c.txt", GoodConfig());
  WriteFile(dir / "s.qbsk", "an old skin");
  WriteFile(dir / "s.d", "old rule\n");
  std::filesystem::permissions(dir / "s.d", std::filesystem::perms::owner_write);
  RunOptions options;
  options.workingDirectory = dir.path();
  std::string program = KitPath;
  if (testing_support::RunningAsRoot()) {
    SKIP_UNLESS_POSIX(Setuid);
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    std::filesystem::permissions(dir / "s.qbsk", std::filesystem::perms::all);
    options.userId = 65534;
    program = dir / "Liverykit";
    std::filesystem::copy_file(KitPath, program);
  }
  const RunResult run = RunProgram(program, {"compile", "--depfile", "s.d", "c.txt", "s"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: cannot open s.d: Permission denied; nothing was compiled\n");
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), "an old skin");
  EXPECT_EQ(std::filesystem::status(dir / "s.d").permissions(),
            std::filesystem::perms::owner_write);
  std::filesystem::permissions(dir / "s.d", std::filesystem::perms::owner_all);
  EXPECT_EQ(ReadFile(dir / "s.d"), "old rule\n");
  for (const std::string& name : testing_support::ListDirectory(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

// The findings, and the verdict on them, are those of the bytes the skin
// holds: an image whose copy brings none of its bytes (a copy_file_range
// that says it copied them, injected by strace: an image changed between
// its check and its copy reads the same) is an error, which fails the run
// unless --allow-errors.
TEST_F(AuthoringTest, CompileStrictJudgesTheBytesItWrote) {
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  WriteFile(dir / "c.txt", GoodConfig());
  const std::string copied = std::to_string(testing_support::FileSize(dir / ImageName(0)));
  const auto compile = [&](const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {
        "-o",    "/dev/null",
        "-E",    "ASAN_OPTIONS=detect_leaks=0",
        "-e",    "trace=copy_file_range",
        "-e",    "inject=copy_file_range:retval=" + copied + ":when=1",
        KitPath, "compile"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"c.txt", "s"});
    return Run("/usr/bin/strace", arguments);
  };
  const std::string error =
      "c.txt:2: error: the image 'leftborder.png' is not a PNG; the dock draws with alpha, so "
      "use PNG images\n";
  RunResult run = compile({"--allow-errors"});
  if (run.err.empty()) {
    GTEST_SKIP() << "the images are not copied with copy_file_range here";
  }
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, error);
  WriteFile(dir / "s.qbsk", "an old skin");
  WriteFile(dir / "s.d", "old rule\n");
  run = compile({"--depfile", "s.d"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, error +
                         "Liverykit: 1 error, so the skin would ship broken; nothing was compiled "
                         "(--allow-errors writes it anyway)\n");
  EXPECT_EQ(ReadFile(dir / "s.qbsk"), "an old skin");
  EXPECT_EQ(ReadFile(dir / "s.d"), "old rule\n");
  for (const std::string& name : testing_support::ListDirectory(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

TEST_F(AuthoringTest, AFolderAsTheConfigurationIsNamedAsOne) {
  std::filesystem::create_directory(dir / "cfg.d");
  // The three commands report the same trouble in their own ways: deps and compile on standard
  // error, lint on standard output among its findings. All of them exit with 1.
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {{"deps", "cfg.d"}, "", "Liverykit: cannot open cfg.d: Is a directory\n"},
      {{"compile", "cfg.d", "o"},
       "",
       "cfg.d: error: cannot open the configuration: Is a directory; Liverypress says \"Amount "
       "of files including in config is incorrect\"\n"},
      {{"lint", "cfg.d"},
       "cfg.d: error: cannot read cfg.d: Is a directory\ncfg.d: note: Liverypress says \"Amount "
       "of files including in config is incorrect\"\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const RunResult run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, c.err);
  }
  // Liverypress finds no image lines in a folder and so complains about their number. That is the
  // message compile and lint quote.
  EXPECT_EQ(Run(PressPath, {"cfg.d", "o"}).out,
            "Amount of files including in config is incorrect\n");
}

// A depfile that would replace the configuration or the skin, or that
// cannot be written at all, stops the run before anything is touched; an
// old skin stays as it was.
TEST_F(AuthoringTest, CompileRefusesADepfileItCannotWriteBeforeTheSkin) {
  WriteFile(dir / "c.txt", GoodConfig());
  // Some rows use this skin and some the name "new", which has no file yet. A depfile named
  // new.qbsk can be recognized only by its path, as there is no file to compare it with.
  WriteFile(dir / "old.qbsk", "an old skin");
  std::filesystem::create_directory(dir / "folder.d");
  struct Case {
    std::string depfile;
    std::string skin;
    std::string err;
  };
  // The depfile is given under other spellings too, such as ./c.txt for c.txt, so comparing the
  // arguments as text would not be enough. An image counts as well, since the rule would overwrite
  // one of the skin's own sources.
  std::vector<Case> cases = {
      {"c.txt", "new", "the depfile c.txt is the configuration; nothing was compiled"},
      {"./c.txt", "new", "the depfile ./c.txt is the configuration; nothing was compiled"},
      {"new.qbsk", "new", "the depfile new.qbsk is the skin; nothing was compiled"},
      {"old.qbsk", "old", "the depfile old.qbsk is the skin; nothing was compiled"},
      {"./break.png", "old",
       "the depfile ./break.png is the image break.png; nothing was compiled"},
      {"folder.d", "old", "cannot write folder.d: it is a folder; nothing was compiled"},
      {"no/such/x.d", "old",
       "cannot create no/such/x.d: No such file or directory; nothing was compiled"},
  };
  // A symbolic link leads to the configuration by another name, and a hard link is the old skin
  // itself under a second name. Resolving links would catch the first but not the second, which
  // needs the files' identity compared.
  if (testing_support::CanCheck(PosixOnly::SymbolicLinks)) {
    std::filesystem::create_symlink("c.txt", dir / "link.d");
    std::filesystem::create_hard_link(dir / "old.qbsk", dir / "hard.d");
    cases.push_back(
        {"link.d", "new", "the depfile link.d is the configuration; nothing was compiled"});
    cases.push_back({"hard.d", "old", "the depfile hard.d is the skin; nothing was compiled"});
  }
  // The list is taken after the links and folders exist. If it is the same after each run, no new
  // skin, depfile or temporary file has appeared.
  const std::vector<std::string> before = testing_support::ListDirectory(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.depfile);
    const RunResult run = Kit({"compile", "--depfile", c.depfile, "c.txt", c.skin});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Liverykit: " + c.err + "\n");
    EXPECT_EQ(ReadFile(dir / "c.txt"), GoodConfig());
    EXPECT_EQ(ReadFile(dir / "old.qbsk"), "an old skin");
    // PngBytes gives the same bytes for the same arguments, so the call from SetUp is repeated
    // here to show that the image is unharmed.
    EXPECT_EQ(ReadFile(dir / "break.png"), PngBytes(8, 8, ElementNames[3]));
    EXPECT_EQ(testing_support::ListDirectory(dir.path()), before);
  }
}

// The rule replaces the final target of a link and keeps the permission
// bits of the file it replaces; a FIFO is written in place.
TEST_F(AuthoringTest, CompileWritesTheDepfileThroughLinksAndIntoFifos) {
  SKIP_UNLESS_POSIX(SymbolicLinks);
  WriteFile(dir / "c.txt", GoodConfig());
  std::string rule = "s.qbsk: c.txt";
  for (int i = 0; i < 15; ++i) {
    rule += " " + ImageName(i);
  }
  rule += "\n";
  WriteFile(dir / "target.d", "old rule\n");
  // 0640 is set explicitly so that the check below does not depend on the umask under which the
  // test runs.
  std::filesystem::permissions(dir / "target.d", std::filesystem::perms(0640));
  std::filesystem::create_symlink("target.d", dir / "link.d");
  RunResult run = Kit({"compile", "--depfile", "link.d", "c.txt", "s"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  // The new content must be under target.d and link.d must still be a link; replacing the link
  // itself would leave the old rule in the target.
  EXPECT_EQ(ReadFile(dir / "target.d"), rule);
  EXPECT_EQ(testing_support::PermissionsOf(dir / "target.d"), 0640);
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.d"));

  ASSERT_TRUE(testing_support::MakeFifo(dir / "pipe.d"));
  // The reading end is open before the run, so the rule waits in the pipe.
  testing_support::FifoReader reader(dir / "pipe.d");
  ASSERT_TRUE(reader.IsOpen());
  // Opening a FIFO for writing waits until there is a reader, so the reader opened above also
  // keeps this run from hanging.
  run = Kit({"compile", "--depfile", "pipe.d", "c.txt", "s"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(reader.ReadAvailable(), rule);
  // Replacing the FIFO by a regular file, as is done for other depfiles, would cut off the reader,
  // so its type is checked after the run.
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "pipe.d"));

  // Only the rename of the depfile fails, injected by strace (the first
  // rename is the skin's): the new skin stays, for make to delete.
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  // The skin of the earlier runs is removed, so that its existence at the end proves this run
  // wrote it.
  std::filesystem::remove(dir / "s.qbsk");
  WriteFile(dir / "s.d", "old rule\n");
  // The skin is put in place first and the depfile second, so when=2 hits the depfile. If compile
  // renamed in another order or more often, this number would have to change.
  run = Run("/usr/bin/strace", {"-o", "/dev/null", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                                "trace=rename", "-e", "inject=rename:error=EIO:when=2", KitPath,
                                "compile", "--depfile", "s.d", "c.txt", "s"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Liverykit: cannot put the new s.d in place: Input/output error; the skin s.qbsk was "
            "compiled without it\n");
  // The failed rename leaves the old depfile whole, and the temporary file with the new rule has
  // to be gone as well.
  EXPECT_EQ(ReadFile(dir / "s.d"), "old rule\n");
  EXPECT_TRUE(Exists(dir / "s.qbsk"));
  for (const std::string& name : testing_support::ListDirectory(dir.path())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

// Relative image paths are taken from the configuration's folder, and the
// depfile names them from where the build runs; -C overrides the folder.
TEST_F(AuthoringTest, CompileTakesImagesFromTheConfigurationsFolder) {
  WriteFile(dir / "c.txt", GoodConfig());
  ASSERT_EQ(Run(PressPath, {"c.txt", "pressed"}).out, "");
  const std::string parent = dir.path().substr(0, dir.path().find_last_of('/'));
  const std::string name = dir.path().substr(parent.size() + 1);
  RunResult run =
      Kit({"compile", "--depfile", name + "/kit.d", name + "/c.txt", name + "/kit"}, parent);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "kit.qbsk"), ReadFile(dir / "pressed.qbsk"));
  EXPECT_TRUE(ReadFile(dir / "kit.d")
                  ->starts_with(name + "/kit.qbsk: " + name + "/c.txt " + name +
                                "/leftborder.png " + name + "/middleborder.png "));
  // deps names the images that compile opens, with -C too.
  run = Kit({"deps", name + "/c.txt", name + "/kit"}, parent);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, ReadFile(dir / "kit.d"));
  run = Kit({"deps", "-C", name, name + "/c.txt", name + "/kit"}, parent);
  EXPECT_EQ(run.out, ReadFile(dir / "kit.d"));
  run = Kit({"compile", "-C", name, name + "/c.txt", name + "/again"}, parent);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "again.qbsk"), ReadFile(dir / "pressed.qbsk"));

  // -C . takes them from the current folder, named as written.
  run = Kit({"compile", "-C", ".", name + "/c.txt", name + "/kit"}, parent);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, name +
                         "/c.txt:2: error: cannot open the image 'leftborder.png': No such file "
                         "or directory; Liverypress says \"Error file size of leftborder.png\"\n");

  // Images left in the current folder, as a build that ran there may
  // have meant, are pointed to.
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub/c.txt", GoodConfig());
  run = Kit({"compile", "sub/c.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "sub/c.txt:2: error: cannot open the image 'sub/leftborder.png': No such file or "
            "directory; it is in the current folder: use -C .; Liverypress says \"Error file "
            "size of leftborder.png\"\n");
  EXPECT_FALSE(Exists(dir / "sub/c.qbsk"));
  run = Kit({"lint", "sub/c.txt"});
  EXPECT_TRUE(run.out.ends_with(
      "sub/c.txt: note: images are missing in sub/ but exist in the current folder: use -C .\n"))
      << run.out;
  run = Kit({"compile", "-C", ".", "sub/c.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "sub/c.qbsk"), ReadFile(dir / "pressed.qbsk"));
}

// One rule for paths in every command: run from the root of a tree whose
// skins/ holds blue.txt and its images, each command reads skins/'s images
// and, without SKIN, writes skins/blue.qbsk, as Liverypress does inside
// skins/. What init and extract write resolves the same way.
TEST_F(AuthoringTest, EveryCommandTakesPathsFromTheConfigurationsFolder) {
  const std::string skins = dir / "skins";
  std::filesystem::create_directory(skins);
  WriteFile(skins + "/blue.txt", GoodConfig());
  for (int i = 0; i < 15; ++i) {
    WriteFile(skins + "/" + ImageName(i), PngBytes(16, 16, std::to_string(i)));
  }
  ASSERT_EQ(Run(PressPath, {"blue.txt", "pressed"}, skins).out, "");
  const std::optional<std::string> pressed = ReadFile(skins + "/pressed.qbsk");
  std::string images;
  for (int i = 0; i < 15; ++i) {
    images += " skins/" + ImageName(i);
  }

  RunResult run = Kit({"compile", "skins/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(skins + "/blue.qbsk"), pressed);
  EXPECT_FALSE(Exists(dir / "Skin.qbsk"));
  EXPECT_FALSE(Exists(dir / "blue.qbsk"));
  EXPECT_FALSE(Exists(skins + "/Skin.qbsk"));

  run = Kit({"lint", "skins/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "skins/blue.txt: ok\n");
  // The depfile names the skin and images from where the build runs.
  run = Kit({"deps", "skins/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "skins/blue.qbsk: skins/blue.txt" + images + "\n");
  std::filesystem::remove(skins + "/blue.qbsk");
  run = Kit({"compile", "--depfile", "skins/blue.d", "skins/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(skins + "/blue.d"), "skins/blue.qbsk: skins/blue.txt" + images + "\n");
  EXPECT_EQ(ReadFile(skins + "/blue.qbsk"), pressed);
  run = Kit({"deps", "--ninja-build", "skin", "skins/blue.txt"});
  EXPECT_EQ(run.out, "build skins/blue.qbsk: skin skins/blue.txt |" + images + "\n");
  // A SKIN given is named from the current folder, as ever.
  run = Kit({"compile", "skins/blue.txt", "out"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "out.qbsk"), pressed);

  // init's configuration names its images from its own folder.
  std::filesystem::create_directory(dir / "fresh");
  for (int i = 0; i < 15; ++i) {
    WriteFile(dir / "fresh/" + ImageName(i), PngBytes(16, 16, std::to_string(i)));
  }
  run = Kit({"init", "fresh"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  run = Kit({"compile", "fresh/skin.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Kit({"lint", "fresh/skin.txt"}).out, "fresh/skin.txt: ok\n");
  EXPECT_TRUE(Exists(dir / "fresh/skin.qbsk"));
  // So does extract's, which rebuilds the skin byte for byte.
  run = Kit({"extract", "skins/blue.qbsk", "parts"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  run = Kit({"compile", "parts/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "parts/blue.qbsk"), pressed);

  // A configuration from a pipe has no folder: the current one serves, and
  // the skin is Skin.qbsk there, as for Liverypress.
  if (testing_support::CanCheck(PosixOnly::DeviceNames)) {
    run = Run("/bin/sh", {"-c", "cat blue.txt | \"$0\" compile /dev/stdin", KitPath}, skins);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(ReadFile(skins + "/Skin.qbsk"), pressed);
    // /dev/stdin leads to the file itself here, and is no folder still.
    run = Run("/bin/sh", {"-c", "exec \"$0\" deps /dev/stdin < skins/blue.txt", KitPath});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(run.out.starts_with("Skin.qbsk: /dev/stdin leftborder.png ")) << run.out;
  }
}

TEST_F(AuthoringTest, InitOnAMixedFolder) {
  const std::string images = dir / "mixed";
  std::filesystem::create_directory(images);
  const std::string png = PngBytes(8, 8);
  // The names test how loosely init matches: short forms such as left.png, other case, and '-',
  // '_' or a space between the words. Two files fit RecyclerFull, none fits Check, and logo.png
  // fits no element.
  for (const char* name :
       {"left.png", "Middle_Border.png", "right.PNG", "close.png", "Recycler-Full.png",
        "recycler_full.jpg", "open folder.png", "logo.png"}) {
    // The same PNG content is used for each name, the .jpg included, as init is tested here on its
    // choice by name.
    WriteFile(images + "/" + std::string(name), png);
  }
  WriteFile(images + "/close.jpg", "xx");
  WriteFile(images + "/notes.txt", "not an image");
  RunResult run = Kit({"init", "mixed"});
  EXPECT_EQ(run.exitStatus, 0);
  // value() throws if init wrote no skin.txt, which ends the test at this point with a failure.
  const std::string config = ReadFile(images + "/skin.txt").value();
  // Files keep the spelling they have on disk. Check, which has no image, still gets a line with a
  // name made from the key, so the author can add the file without editing the configuration.
  for (const std::string line :
       {"LeftBorder=left.png\n", "MiddleBorder=Middle_Border.png\n", "RightBorder=right.PNG\n",
        "Close=close.png\n", "OpenFolder=open folder.png\n", "RecyclerFull=Recycler-Full.png\n",
        "Check=Check.png\n"}) {
    // The expected line is converted first because the configuration is written with the line
    // breaks of the system the program runs on.
    EXPECT_NE(config.find(testing_support::WithProgramLineBreaks(line)), std::string::npos)
        << line << config;
  }
  EXPECT_NE(run.err.find("Liverykit: note: both close.png and close.jpg are images for Close; "
                         "using close.png\n"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("Liverykit: note: both Recycler-Full.png and recycler_full.jpg are images "
                         "for RecyclerFull; using Recycler-Full.png\n"),
            std::string::npos);
  EXPECT_NE(run.err.find("Liverykit: note: no image for Check; the configuration names Check.png "
                         "for it\n"),
            std::string::npos);
  // The unused file is the last thing mentioned; notes.txt is not an image and must not come after
  // it.
  EXPECT_TRUE(
      run.err.ends_with("Liverykit: note: did not use logo.png: its name is no "
                        "element's\n"))
      << run.err;

  const std::string empty = dir / "empty";
  std::filesystem::create_directory(empty);
  // The folder holds an image, but none whose name fits an element. init must fail here and not
  // write a configuration made up of invented names alone.
  WriteFile(empty + "/logo.png", png);
  run = Kit({"init", "empty"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Liverykit: no file in empty is named after an element (LeftBorder.png, left.png, "
            "Recycler-Full.png); nothing was written\n");
  EXPECT_FALSE(Exists(empty + "/skin.txt"));
}

// check and preview show the whole-PNG findings of a skin's images.
TEST_F(AuthoringTest, CheckAndPreviewShowDamagedImages) {
  std::string damaged = PngBytes(8, 8);
  damaged[damaged.size() - 12 - 1] ^= 0x01;  // the IDAT chunk's CRC
  WriteFile(dir / "damaged.png", damaged);
  WriteFile(dir / "c.txt", WithLine(4, "Check=damaged.png"));
  ASSERT_EQ(Run(PressPath, {"c.txt", "c"}).out, "");
  const std::string finding =
      "entry 4 (Check): damaged PNG: chunk 2 (IDAT) at byte 33: the CRC is 0x";
  RunResult run = Kit({"check", "c.qbsk"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(run.out.starts_with("c.qbsk: error: " + finding)) << run.out;
  run = Kit({"preview", "c.qbsk"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(ReadFile(dir / "c.html").value_or("").find("damaged PNG: chunk 2 (IDAT) at byte 33"),
            std::string::npos);
}

// Each kind of damage to a PNG is one row, its words the same in lint,
// compile's warnings, check, list (for a damaged head) and the page: named
// by its cause, with what the author can do.
TEST_F(AuthoringTest, EveryCommandNamesAPngsDamageAlike) {
  const std::string good = PngBytes(8, 8);
  const std::string signature = good.substr(0, 8);
  const std::string afterSignature = good.substr(8);
  // The whole file as a transfer leaves it, byte by byte.
  const auto transferred = [&](const std::function<std::string(char)>& change) {
    std::string bytes;
    for (const char c : good) {
      bytes += change(c);
    }
    return bytes;
  };
  const auto replaced = [](std::string bytes, const std::string& from, const std::string& to) {
    for (std::size_t at = bytes.find(from); at != std::string::npos;
         at = bytes.find(from, at + to.size())) {
      bytes.replace(at, from.size(), to);
    }
    return bytes;
  };
  const auto sevenBit = [](char c) { return std::string(1, static_cast<char>(c & 0x7F)); };
  const std::string tail = good.substr(33);  // IDAT and IEND
  std::string fourProblems =
      good.substr(0, 33) + PngChunk("tEXt", "a") + PngChunk("tEXt", "b") + tail + "xy";
  fourProblems[33 + 8 + 1] ^= 0x01;               // the first tEXt chunk's CRC
  fourProblems[33 + 13 + 8 + 1] ^= 0x01;          // the second's
  fourProblems[fourProblems.size() - 3] ^= 0x01;  // IEND's
  const std::string binary = ": copy or export the file again in binary";
  const std::string exportAgain = "; export it again from your image editor";
  struct Case {
    std::string name;
    std::string bytes;
    std::string damage;  // as DamagedPngText words it
    bool head;           // in the first 33 bytes, which list reads
  };
  const Case cases[] = {
      {"CR LF to LF", replaced(good, "\r\n", "\n"),
       "the PNG signature was changed as by a text-mode transfer (CR LF to LF)" + binary, true},
      {"LF to CR LF", replaced(good, "\n", "\r\n"),
       "the PNG signature was changed as by a text-mode transfer (LF to CR LF)" + binary, true},
      {"LF to CR LF, a CR LF kept",
       replaced(replaced(good, "\r\n", "\x01"), "\n", "\r\n").replace(4, 1, "\r\n"),
       "the PNG signature was changed as by a text-mode transfer (LF to CR LF)" + binary, true},
      {"CR to LF", replaced(good, "\r", "\n"),
       "the PNG signature was changed as by a text-mode transfer (CR to LF)" + binary, true},
      {"LF to CR", replaced(good, "\n", "\r"),
       "the PNG signature was changed as by a text-mode transfer (LF to CR)" + binary, true},
      {"CR LF to CR", replaced(good, "\r\n", "\r"),
       "the PNG signature was changed as by a text-mode transfer (CR LF to CR)" + binary, true},
      {"7-bit", transferred(sevenBit),
       "the PNG signature was changed as by a 7-bit transfer" + binary, true},
      {"7-bit and CR LF to LF", replaced(transferred(sevenBit), "\r\n", "\n"),
       "the PNG signature was changed as by a 7-bit, text-mode transfer (CR LF to LF)" + binary,
       true},
      {"cut at Ctrl-Z", signature.substr(0, 6),
       "the file ends at the PNG signature's 0x1A (Ctrl-Z) byte, as a text-mode copy ends it" +
           binary,
       true},
      {"a chunk longer than the file",
       good.substr(0, 33) + std::string("\x3F\xFF\xFF\xFF", 4) + "bKGD" + std::string(16, '\0'),
       "chunk bKGD at byte 33 claims 1,073,741,823 bytes; the file has 57" + exportAgain, false},
      {"damaged IHDR",
       signature + PngChunk("IHDR", good.substr(16, 8) + std::string("\x63\x02\0\0\0", 5)) + tail,
       "IHDR: bit depth 99 with colour type 2 is not allowed" + exportAgain, true},
      {"four problems", fourProblems, "chunk 2 (tEXt) at byte 33: the CRC is 0x", false},
  };
  WriteFile(dir / "c.txt", WithLine(4, "Check=x.png"));
  const std::string damaged = "the image 'x.png' is a damaged PNG: ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / "x.png", c.bytes);
    RunResult run = Kit({"lint", "c.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    ASSERT_TRUE(run.out.starts_with("c.txt:6: error: " + damaged + c.damage)) << run.out;
    ASSERT_TRUE(run.out.ends_with("\n"));
    const std::string words =
        run.out.substr(16 + damaged.size(), run.out.size() - 16 - damaged.size() - 1);
    ASSERT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    // compile's error, check's, the list and the page say the same words at
    // the same level.
    std::filesystem::remove(dir / "c.qbsk");
    run = Kit({"compile", "c.txt", "c"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_FALSE(Exists(dir / "c.qbsk"));
    run = Kit({"compile", "--allow-errors", "c.txt", "c"});
    EXPECT_EQ(run.err, "c.txt:6: error: " + damaged + words + "\n");
    ASSERT_TRUE(Exists(dir / "c.qbsk")) << run.err;
    const std::string finding = "entry 4 (Check): damaged PNG: " + words;
    run = Kit({"check", "c.qbsk"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.out.starts_with("c.qbsk: error: ")) << run.out;
    EXPECT_TRUE(run.out.ends_with(finding + "\n")) << run.out;
    EXPECT_EQ(run.out.find('\n'), run.out.size() - 1) << run.out;
    run = Kit({"list", "c.qbsk"});
    EXPECT_EQ(run.out.find("  damaged PNG: " + words + "\n") != std::string::npos, c.head)
        << run.out;
    run = Kit({"list", "--json", "c.qbsk"});
    EXPECT_EQ(run.out.find("\"damage\": \"" + words + "\"") != std::string::npos, c.head)
        << run.out;
    run = Kit({"preview", "--force", "c.qbsk"});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(ReadFile(dir / "c.html").value_or("").find(replaced(finding, "'", "&#39;")),
              std::string::npos);
  }
  // Four problems: three are said, and how many more there are.
  WriteFile(dir / "x.png", fourProblems);
  EXPECT_TRUE(Kit({"lint", "c.txt"}).out.ends_with("(and 1 more problem)" + exportAgain + "\n"));

  // An ancillary chunk of a length its type cannot have is ignored by
  // viewers: a warning, the image being sound.
  WriteFile(dir / "x.png", good.substr(0, 33) + PngChunk("gAMA", "12345") + tail);
  const std::string ignored =
      "holds a chunk that viewers ignore: chunk 2 (gAMA) at byte 33: length 5, not 4" + exportAgain;
  RunResult run = Kit({"lint", "c.txt"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "c.txt:6: warning: the image 'x.png' " + ignored + "\n");
  std::filesystem::remove(dir / "c.qbsk");
  run = Kit({"compile", "c.txt", "c"});
  EXPECT_EQ(run.exitStatus, 0);
  run = Kit({"check", "c.qbsk"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "c.qbsk: warning: entry 4 (Check): the PNG " + ignored + "\n");
  run = Kit({"list", "c.qbsk"});
  EXPECT_NE(run.out.find("  PNG 8x8\n"), std::string::npos) << run.out;
}

// The README's first block in `language` ("make", "ninja"), as a reader copies it.
std::string ReadmeBlock(const std::string& language) {
  const std::string readme = ReadFile(README_PATH).value();
  // The line break belongs to the fence, so "make" does not match a block in a language whose name
  // merely begins with it.
  const std::string fence = "```" + language + "\n";
  const std::size_t start = readme.find(fence);
  if (start == std::string::npos) {
    // A language without a block gives an empty text, and the callers' first assertion on the
    // content then fails with a clear place.
    return {};
  }
  const std::size_t begin = start + fence.size();
  return readme.substr(begin, readme.find("```\n", begin) - begin);
}

// The README's Makefile under real make, run in the folder above the
// skin's: the depfile names the images as make sees them from there.
TEST_F(AuthoringTest, TheReadmeMakefileFailsOnAFailedSkinAndRebuildsOnAChange) {
  SKIP_UNLESS_POSIX(MakeRunsThePrograms);
  if (!Exists("/usr/bin/make")) {
    GTEST_SKIP() << "make is not installed";
  }
  const std::string makefile = ReadmeBlock("make");
  ASSERT_NE(makefile.find("Liverykit compile --depfile $*.d --phony $< $@"), std::string::npos)
      << makefile;
  ASSERT_NE(makefile.find("SKINS := blue/blue.qbsk\n"), std::string::npos) << makefile;
  WriteFile(dir / "Makefile", makefile);
  const std::string blue = dir / "blue";
  MoveImagesInto(blue);
  WriteFile(blue + "/blue.txt", GoodConfig());
  const std::string kitFolder = KitPath.substr(0, KitPath.find_last_of('/'));
  const auto make = [&] {
    return Run("/usr/bin/env", {"PATH=" + kitFolder + ":/usr/bin:/bin", "make"});
  };
  const std::string compiled =
      "Liverykit compile --depfile blue/blue.d --phony blue/blue.txt blue/blue.qbsk\n";
  RunResult run = make();
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, compiled);
  ASSERT_EQ(Run(PressPath, {"blue.txt", "pressed"}, blue).out, "");
  EXPECT_EQ(ReadFile(blue + "/blue.qbsk"), ReadFile(blue + "/pressed.qbsk"));
  EXPECT_TRUE(
      ReadFile(blue + "/blue.d")->starts_with("blue/blue.qbsk: blue/blue.txt blue/leftborder.png "))
      << *ReadFile(blue + "/blue.d");
  ExpectAChangedImageRebuilds(make, "make: Nothing to be done for 'all'.\n", compiled, "blue");

  // A deleted image fails make with the compile's message, not make's own.
  std::filesystem::rename(blue + "/check.png", blue + "/check.png.away");
  run = make();
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_EQ(run.err.find("No rule"), std::string::npos) << run.err;
  EXPECT_TRUE(
      run.err.starts_with("blue/blue.txt:6: error: cannot open the image 'blue/check.png': No "
                          "such file or directory; Liverypress says \"Error file size of "
                          "check.png\"\n"))
      << run.err;
  EXPECT_NE(make().exitStatus, 0);  // and again: the failure is not forgotten

  // An empty image fails as well, and a configuration that no longer holds
  // the image needs no rule for it.
  WriteFile(blue + "/check.png", "");
  EXPECT_NE(make().exitStatus, 0);
  WriteFile(blue + "/blue.txt", WithLine(4, "Check=check.png.away"));
  run = make();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// The ninja block of the README under real ninja: the same command, its
// depfile read into ninja's log.
TEST_F(AuthoringTest, TheReadmeNinjaFileFailsOnAFailedSkinAndRebuildsOnAChange) {
  SKIP_UNLESS_POSIX(MakeRunsThePrograms);
  if (!Exists("/usr/bin/ninja")) {
    GTEST_SKIP() << "ninja is not installed (Debian: ninja-build)";
  }
  const std::string ninjaFile = ReadmeBlock("ninja");
  ASSERT_NE(
      ninjaFile.find(
          "  command = exec Liverykit compile --depfile $out.d --depfile-format ninja $in $out\n"),
      std::string::npos)
      << ninjaFile;
  ASSERT_NE(ninjaFile.find("  deps = gcc\n"), std::string::npos) << ninjaFile;
  ASSERT_NE(ninjaFile.find("\nbuild blue/blue.qbsk: skin blue/blue.txt\n"), std::string::npos)
      << ninjaFile;
  WriteFile(dir / "build.ninja", ninjaFile);
  const std::string blue = dir / "blue";
  MoveImagesInto(blue);
  WriteFile(blue + "/blue.txt", GoodConfig());
  const std::string kitFolder = KitPath.substr(0, KitPath.find_last_of('/'));
  const auto ninja = [&](const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> command = {"PATH=" + kitFolder + ":/usr/bin:/bin",
                                        "NINJA_STATUS=[%f/%t] ", "ninja"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run("/usr/bin/env", command);
  };
  const std::string compiled =
      "[1/1] exec Liverykit compile --depfile blue/blue.qbsk.d --depfile-format ninja "
      "blue/blue.txt blue/blue.qbsk\n";
  const std::string missing =
      "blue/blue.txt:6: error: cannot open the image 'blue/check.png': No such file or "
      "directory; Liverypress says \"Error file size of check.png\"\n";
  const std::string empty =
      "blue/blue.txt:6: error: the image 'blue/check.png' is empty; Liverypress says \"Error "
      "file size of check.png\"\n";

  // A skin that fails leaves no skin, no depfile and no temporary file.
  WriteFile(blue + "/check.png", "");
  RunResult run = ninja();
  EXPECT_NE(run.exitStatus, 0);
  EXPECT_NE(run.out.find(empty), std::string::npos) << run.out;
  EXPECT_FALSE(Exists(blue + "/blue.qbsk"));
  EXPECT_FALSE(Exists(blue + "/blue.qbsk.d"));
  EXPECT_EQ(testing_support::HiddenFiles(blue), std::vector<std::string>{});

  WriteFile(blue + "/check.png", PngBytes(8, 8, ElementNames[4]));
  run = ninja();
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, compiled);
  ASSERT_EQ(Run(PressPath, {"blue.txt", "pressed"}, blue).out, "");
  EXPECT_EQ(ReadFile(blue + "/blue.qbsk"), ReadFile(blue + "/pressed.qbsk"));
  // ninja took the depfile into its log: the configuration and the 15
  // images, named from where ninja runs.
  EXPECT_FALSE(Exists(blue + "/blue.qbsk.d"));
  run = ninja({"-t", "deps"});
  EXPECT_NE(run.out.find("blue/blue.qbsk: #deps 16,"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("    blue/blue.txt\n    blue/leftborder.png\n"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("    blue/check.png\n"), std::string::npos) << run.out;

  ExpectAChangedImageRebuilds([&] { return ninja(); }, "ninja: no work to do.\n", compiled, "blue");

  // A deleted image fails the build with the compile's message, not ninja's
  // own, and again on the next run; the skin stays as it was.
  const std::optional<std::string> built = ReadFile(blue + "/blue.qbsk");
  std::filesystem::rename(blue + "/check.png", blue + "/check.png.away");
  for (int attempt = 0; attempt < 2; ++attempt) {
    run = ninja();
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.err.find("missing and no known rule"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find(missing), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(blue + "/blue.qbsk"), built);
  }

  // A configuration that no longer holds the image builds again.
  WriteFile(blue + "/blue.txt", WithLine(4, "Check=check.png.away"));
  run = ninja();
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, compiled);
  EXPECT_EQ(run.err, "");
}

// Runs ninja in the fixture's folder with the programs on PATH.
RunResult RunNinja(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
  const std::string kitFolder = KitPath.substr(0, KitPath.find_last_of('/'));
  std::vector<std::string> command = {"PATH=" + kitFolder + ":/usr/bin:/bin",
                                      "NINJA_STATUS=[%f/%t] ", "ninja"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunOptions options;
  options.workingDirectory = folder;
  return RunProgram("/usr/bin/env", command, options);
}

// How often `text` holds `part`.
std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// With `folder` built: every image in turn made newer than the skins
// rebuilds each of the `skins` once, and then ninja has nothing to do.
void ExpectEachImageRebuildsOnce(const std::filesystem::path& folder,
                                 const std::vector<std::string>& images,
                                 const std::vector<std::string>& skins,
                                 const std::vector<std::string>& configs) {
  for (const std::string& image : images) {
    SCOPED_TRACE(testing::PrintToString(image));
    const std::int64_t past = ModificationTime(folder / skins[0]) - 100;
    for (const std::vector<std::string>* names : {&skins, &configs, &images}) {
      for (const std::string& name : *names) {
        SetModificationTime(folder / name, past - (names == &images ? 10 : 0));
      }
    }
    SetModificationTime(folder / image, past + 10);
    RunResult run = RunNinja(folder, {});
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(Occurrences(run.out, "exec Liverykit compile"), skins.size()) << run.out;
    for (const std::string& skin : skins) {
      EXPECT_GT(ModificationTime(folder / skin), past + 10);
    }
    run = RunNinja(folder, {"-n"});
    EXPECT_EQ(run.out, "ninja: no work to do.\n");
  }
}

// The README's build.ninja on images whose names hold what make and ninja
// read specially: ninja takes each by its own name from the depfile, a
// second run does nothing, each image's change rebuilds the skins once, and
// a deleted image fails with the compile's message and keeps the old skin.
TEST_F(AuthoringTest, TheReadmeNinjaFileKnowsEveryImageByItsOwnName) {
  SKIP_UNLESS_POSIX(ReservedNameCharacters);
  if (!Exists("/usr/bin/ninja")) {
    GTEST_SKIP() << "ninja is not installed (Debian: ninja-build)";
  }
  const std::vector<std::string> names = {
      "ind[i]cator.png", "rec full=.png",    "a  b.png",
      "c#d.png",         "e$f$$.png",        "g:h.png",
      "k%l.png",         "o\\p.png",         "q\\ r\\\\ .png",
      "~s\\\\",          "tab\\\there.png",  " lead.png",
      "s\\#\\$t.png",    "u\\:v\\'w\\*.png", "caf\xC3\xA9 {1}@!.png",
  };
  // The skins in blue/, beside their images, ninja run in the folder above.
  std::filesystem::create_directory(dir / "blue");
  std::string config = "Description=d\n";
  std::vector<std::string> images;
  for (int i = 0; i < 15; ++i) {
    images.push_back("blue/" + names[i]);
    WriteFile(dir / images[i], PngBytes(8, 8, ElementNames[i]));
    config += ElementNames[i] + "=" + names[i] + "\n";
  }
  // A second skin, whose own name and configuration's hold a space, '#' and '$'.
  const std::vector<std::string> configs = {"blue/blue.txt", "blue/c d#1$.txt"};
  const std::vector<std::string> skins = {"blue/blue.qbsk", "blue/c d#1$.qbsk"};
  for (const std::string& name : configs) {
    WriteFile(dir / name, config);
  }
  WriteFile(dir / "build.ninja",
            ReadmeBlock("ninja") + "build blue/c$ d#1$$.qbsk: skin blue/c$ d#1$$.txt\n");

  RunResult run = RunNinja(dir.path(), {});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(Occurrences(run.out, "exec Liverykit compile"), 2u) << run.out;
  ASSERT_EQ(Run(PressPath, {"blue.txt", "pressed"}, dir / "blue").out, "");
  EXPECT_EQ(ReadFile(dir / "blue/blue.qbsk"), ReadFile(dir / "blue/pressed.qbsk"));
  EXPECT_EQ(ReadFile(dir / "blue/c d#1$.qbsk"), ReadFile(dir / "blue/pressed.qbsk"));
  run = RunNinja(dir.path(), {"-n"});
  EXPECT_EQ(run.out, "ninja: no work to do.\n");

  // ninja's log holds each skin's configuration and images, by their names.
  run = RunNinja(dir.path(), {"-t", "deps"});
  for (std::size_t i = 0; i < skins.size(); ++i) {
    std::string listed = "    " + configs[i] + "\n";
    for (const std::string& name : images) {
      listed += "    " + name + "\n";
    }
    const std::size_t at = run.out.find(skins[i] + ": #deps 16, ");
    ASSERT_NE(at, std::string::npos) << run.out;
    const std::size_t start = run.out.find('\n', at) + 1;
    EXPECT_EQ(run.out.substr(start, listed.size()), listed);
  }

  ExpectEachImageRebuildsOnce(dir.path(), images, skins, configs);

  // A deleted image fails with the compile's message, the skins kept.
  const std::optional<std::string> built = ReadFile(dir / "blue/blue.qbsk");
  std::filesystem::rename(dir / "blue/rec full=.png", dir / "blue/away.png");
  for (int attempt = 0; attempt < 2; ++attempt) {
    run = RunNinja(dir.path(), {});
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(run.err.find("missing and no known rule"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("blue/blue.txt:3: error: cannot open the image 'blue/rec full=.png': "
                           "No such file or directory; Liverypress says \"Error file size of "
                           "rec full=.png\"\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFile(dir / "blue/blue.qbsk"), built);
    EXPECT_EQ(ReadFile(dir / "blue/c d#1$.qbsk"), built);
  }
}

// Names that ninja's depfile parser splits: compile --depfile-format ninja
// refuses them, saying the byte, and compiles nothing; the build statement
// of `deps --ninja-build` holds them, and ninja builds with it as with a
// depfile.
TEST_F(AuthoringTest, NinjaBuildStatementsHoldWhatNinjaDepfilesCannot) {
  SKIP_UNLESS_POSIX(ReservedNameCharacters);
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"stack*off.png", "\"*\""},
      {"fol'der.png", "\"'\""},
      {"con\"trol.png", "\"\\\"\""},
      {"my&comp.png", "\"&\""},
      {"i;j.png", "\";\""},
      {"v?w.png", "\"?\""},
      {"tab\there.png", "\"\\t\""},
      {"<lt>.png", "\"<\""},
      {"x^y`z.png", "\"^\""},
      {"end:", ""},
      {"end\\", ""},
  };
  for (const auto& [name, byte] : refused) {
    SCOPED_TRACE(testing::PrintToString(name));
    WriteFile(dir / "c.txt", "LeftBorder=" + name + "\n");
    const RunResult run =
        Kit({"compile", "--depfile", "s.d", "--depfile-format", "ninja", "c.txt", "s"});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string why = name == "end:" ? "ninja takes a name ending in ':' for a target"
                            : name == "end\\"
                                ? "ninja takes a '\\' at the end of a name for an escape"
                                : "ninja ends a name at " + byte;
    const std::string shown = name == "con\"trol.png"   ? "con\\\"trol.png"
                              : name == "tab\there.png" ? "tab\\there.png"
                              : name == "end\\"         ? "end\\\\"
                                                        : name;
    EXPECT_EQ(run.err, "Liverykit: cannot write the file name \"" + shown +
                           "\" in a ninja depfile: " + why +
                           "; rename the file, or list the images in build.ninja ('Liverykit "
                           "deps --ninja-build RULE'); nothing was compiled\n");
    EXPECT_FALSE(Exists(dir / "s.qbsk"));
    EXPECT_FALSE(Exists(dir / "s.d"));
  }
  if (!Exists("/usr/bin/ninja")) {
    GTEST_SKIP() << "ninja is not installed (Debian: ninja-build)";
  }
  std::vector<std::string> names;
  for (std::size_t i = 0; i < 9; ++i) {
    names.push_back(refused[i].first);
  }
  for (const std::string name :
       {"rec full=.png", "a:b$c.png", "d#e.png", "f\\g.png", "end\\", " lead.png"}) {
    names.push_back(name);
  }
  std::string config = "Description=d\n";
  for (int i = 0; i < 15; ++i) {
    WriteFile(dir / names[i], PngBytes(8, 8, ElementNames[i]));
    config += ElementNames[i] + "=" + names[i] + "\n";
  }
  WriteFile(dir / "c d$.txt", config);
  RunResult run = Kit({"deps", "--ninja-build", "skin", "c d$.txt", "c:d"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with(
      "build c$:d.qbsk: skin c$ d$$.txt | stack*off.png fol'der.png con\"trol.png my&comp.png "
      "i;j.png v?w.png tab\there.png <lt>.png x^y`z.png rec$ full=.png a$:b$$c.png d#e.png "
      "f\\g.png end\\ $ lead.png\n"))
      << run.out;
  WriteFile(dir / "build.ninja",
            "rule skin\n  command = exec Liverykit compile $in $out\n\n" + run.out);
  run = RunNinja(dir.path(), {});
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  ASSERT_EQ(Run(PressPath, {"c d$.txt", "pressed"}).out, "");
  EXPECT_EQ(ReadFile(dir / "c:d.qbsk"), ReadFile(dir / "pressed.qbsk"));
  EXPECT_EQ(RunNinja(dir.path(), {"-n"}).out, "ninja: no work to do.\n");
  ExpectEachImageRebuildsOnce(dir.path(), names, {"c:d.qbsk"}, {"c d$.txt"});
  // A name a build statement cannot hold is refused.
  WriteFile(dir / "bar.txt", "LeftBorder=a|b.png\n");
  run = Kit({"deps", "--ninja-build", "skin", "bar.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(
      run.err.ends_with("Liverykit: cannot write the file name \"a|b.png\" in a ninja "
                        "build statement: ninja ends a path at \"|\"; rename the "
                        "file\n"))
      << run.err;
}

}  // namespace
