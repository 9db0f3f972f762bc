// End-to-end tests of the Liverykit program, run in scratch folders beside
// the Liverypress it must agree with.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/program_runner.h"
#include "tests/skin_builder.h"

namespace {

using testing_support::BuildSkin;
using testing_support::ElementNames;
using testing_support::Exists;
using testing_support::FileSize;
using testing_support::HiddenFiles;
using testing_support::Le32;
using testing_support::ListDirectory;
using testing_support::ModificationTime;
using testing_support::PngBytes;
using testing_support::PngHeaderBytes;
using testing_support::ReadFile;
using testing_support::RunOptions;
using testing_support::RunProgram;
using testing_support::RunResult;
using testing_support::ScratchDirectory;
using testing_support::SetModificationTime;
using testing_support::StdoutKind;
using testing_support::StoredImage;
using testing_support::WithProgramLineBreaks;
using testing_support::WriteFile;
using testing_support::WriteLargeSkin;

const std::string Kit = LIVERYKIT_PATH;
const std::string Press = LIVERYPRESS_PATH;

class LiverykitTest : public testing::Test {
 protected:
  RunResult Kit(const std::vector<std::string>& arguments, RunOptions options = {}) {
    options.workingDirectory = dir.path();
    return RunProgram(::Kit, arguments, options);
  }
  RunResult PressIn(const std::string& folder, const std::vector<std::string>& arguments) {
    RunOptions options;
    options.workingDirectory = folder;
    return RunProgram(Press, arguments, options);
  }

  // Element i gets a PNG of i+1 by 2*(i+1) pixels, except element 5, which
  // is no PNG at all.
  static std::vector<StoredImage> Images(const std::vector<int>& order) {
    std::vector<StoredImage> stored;
    for (int i : order) {
      const std::string tail = "pixels of " + ElementNames[i];
      stored.push_back(
          {i, i == 5 ? "GIF89a, not a PNG" : PngHeaderBytes(i + 1, 2 * (i + 1), tail)});
    }
    return stored;
  }

  // The same with whole, sound PNGs, for what checks images whole.
  static std::vector<StoredImage> SoundImages(const std::vector<int>& order) {
    std::vector<StoredImage> stored = Images(order);
    for (StoredImage& image : stored) {
      if (image.element != 5) {
        image.bytes =
            PngBytes(image.element + 1, 2 * (image.element + 1), ElementNames[image.element]);
      }
    }
    return stored;
  }

  ScratchDirectory dir;
};

// `text` as it stands inside a JSON string: here, only '"' needs escaping.
std::string JsonEscaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    escaped += c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return escaped;
}

std::vector<int> ElementOrder() {
  return {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
}

TEST_F(LiverykitTest, HelpVersionAndUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string outStart;
    std::string err;
  };
  const Case cases[] = {
      {{"--help"}, 0, "Usage: Liverykit COMMAND", ""},
      {{"-h"}, 0, "Usage: Liverykit COMMAND", ""},
      {{"--version"}, 0, "Liverykit 1.0\n", ""},
      {{"--version", "extra"},
       2,
       "",
       "Liverykit: --version takes no arguments\nTry 'Liverykit --help'.\n"},
      {{"list", "--help"}, 0, "Usage: Liverykit list [--json] SKIN\n", ""},
      {{"check", "-h"}, 0, "Usage: Liverykit check SKIN...\n", ""},
      {{"extract", "x", "--help"}, 0, "Usage: Liverykit extract [--force] SKIN DIR\n", ""},
      {{"init", "--help"}, 0, "Usage: Liverykit init [--example] [--force] DIR\n", ""},
      {{"deps", "--help"},
       0,
       "Usage: Liverykit deps [-C DIR] [--depfile-format FORMAT] [--ninja-build RULE]\n"
       "                      [--phony] CONFIG [SKIN]\n",
       ""},
      {{}, 2, "", "Liverykit: no command given\nTry 'Liverykit --help'.\n"},
      {{"frobnicate"}, 2, "", "Liverykit: unknown command 'frobnicate'\nTry 'Liverykit --help'.\n"},
      {{"list"},
       2,
       "",
       "Liverykit: wrong number of arguments for list\nTry 'Liverykit list --help'.\n"},
      {{"list", "a", "b"},
       2,
       "",
       "Liverykit: wrong number of arguments for list\nTry 'Liverykit list --help'.\n"},
      {{"check", "--json", "a"},
       2,
       "",
       "Liverykit: unknown option '--json' for check\nTry 'Liverykit check --help'.\n"},
      {{"-v"}, 2, "", "Liverykit: unknown option '-v'\nTry 'Liverykit --help'.\n"},
      // Empty arguments are skipped by every command, as by Liverypress.
      {{"deps", "", ""},
       2,
       "",
       "Liverykit: wrong number of arguments for deps\nTry 'Liverykit deps --help'.\n"},
      {{"extract", "s.qbsk", ""},
       2,
       "",
       "Liverykit: wrong number of arguments for extract\nTry 'Liverykit extract --help'.\n"},
      {{"init", ""},
       2,
       "",
       "Liverykit: wrong number of arguments for init\nTry 'Liverykit init --help'.\n"},
      {{"", ""}, 2, "", "Liverykit: no command given\nTry 'Liverykit --help'.\n"},
      {{"", "--version", ""}, 0, "Liverykit 1.0\n", ""},
      {{"", "list", "--help"}, 0, "Usage: Liverykit list [--json] SKIN\n", ""},
      {{"", "check", "", "--", "", "--json"},
       1,
       "",
       "Liverykit: cannot open --json: No such file or directory\n"},
      {{"compile", "a", "b", "c"},
       2,
       "",
       "Liverykit: wrong number of arguments for compile\nTry 'Liverykit compile --help'.\n"},
      {{"check", "--", "--json"},
       1,
       "",
       "Liverykit: cannot open --json: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_TRUE(run.out.starts_with(c.outStart)) << run.out;
    if (c.outStart.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(run.err, c.err);
  }
}

// Names reach the terminal escaped in every message, as in every listing:
// no control byte, line break or stray byte of a name is sent as it is.
TEST_F(LiverykitTest, MessagesShowNamesEscaped) {
  SKIP_UNLESS_POSIX(ReservedNameCharacters);
  std::filesystem::create_directory(dir / "images");
  WriteFile(dir / "images/left.png", PngBytes(1, 1));
  WriteFile(dir / "images/\x1b[1mfoo.png", PngBytes(1, 1));
  WriteFile(dir / "c\x1b.txt", "Description=d\n");
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    std::string errEnd;
  };
  const Case cases[] = {
      {{"list", "\x1b[31mx"}, "", "Liverykit: cannot open \\x1B[31mx: No such file or directory\n"},
      {{"check", "a\nb"}, "", "Liverykit: cannot open a\\nb: No such file or directory\n"},
      // A backslash is doubled, so that an escape cannot be mistaken for one;
      // a quote is shown as it is where no quotes surround the name.
      {{"check", "say \"hi\\.qbsk"},
       "",
       "Liverykit: cannot open say \"hi\\\\.qbsk: No such file or directory\n"},
      {{"lint", "a\nb"},
       "a\\nb: error: cannot open a\\nb: No such file or directory\na\\nb: note: Liverypress "
       "says \"Amount of files including in config is incorrect\"\n",
       ""},
      {{"deps", "\xff.txt"}, "", "Liverykit: cannot open \\xFF.txt: No such file or directory\n"},
      {{"deps", "c\x1b.txt"},
       "c\x1b.qbsk: c\x1b.txt\n",  // a make rule holds the name as it is
       "Liverykit: note: c\\x1B.txt names 0 images, not 15; Liverypress will refuse it\n"},
      {{"init", "images"},
       "",
       "Liverykit: note: did not use \\x1B[1mfoo.png: its name is no element's\n"},
      {{"\x1b[2J"}, "", "Liverykit: unknown command '\\x1B[2J'\nTry 'Liverykit --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const RunResult run = Kit(c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_TRUE(run.err.ends_with(c.errEnd)) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
  }
}

// The main help, made from the command registry, as the user reads it.
TEST_F(LiverykitTest, MainHelpListsTheCommandsAndOptions) {
  const RunResult run = Kit({"--help"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Usage: Liverykit COMMAND [OPTIONS] ARGUMENTS...\n"
            "\n"
            "Opens Quillbar skins (.qbsk) up again.\n"
            "\n"
            "Commands:\n"
            "  list SKIN           show a skin's description and elements\n"
            "  check SKIN...       check skins against every rule of the skin format\n"
            "  extract SKIN DIR    write a skin's images and a configuration that rebuilds it\n"
            "  init DIR            start a configuration from a folder of images\n"
            "  deps CONFIG [SKIN]  print a make rule for the skin Liverypress would write\n"
            "  compile CONFIG [SKIN]\n"
            "                      compile as Liverypress does, with exit status 1 on failure\n"
            "  lint CONFIG...      explain what Liverypress would refuse and what looks wrong\n"
            "  preview SKIN        write an HTML page that shows the skin\n"
            "  watch CONFIG [SKIN]\n"
            "                      compile and preview again at every change of its files\n"
            "  studio [DIR]        edit a skin in the browser: drop images on the dock\n"
            "\n"
            "Options:\n"
            "  -h, --help          show this help; after a command, that command's help\n"
            "  help [COMMAND]      the same as --help and COMMAND --help\n"
            "  --version           show the version\n"
            "\n"
            "A configuration (.txt), a skin (.qbsk) or a folder given alone, as a file\n"
            "dropped on the program is, is compiled, previewed in the browser or opened\n"
            "in the studio.\n"
            "\n"
            "Exit status: 0 on success, 1 when a check finds errors or an operation fails,\n"
            "2 on a usage error.\n");
}

TEST_F(LiverykitTest, HelpCommandGivesTheHelpTexts) {
  const std::vector<std::vector<std::string>> same[] = {
      {{"help"}, {"--help"}},
      {{"help", "--help"}, {"help", "help"}},
      {{"help", "list"}, {"list", "--help"}},
      {{"help", "list", "--help"}, {"list", "--help"}},
      {{"help", "-h", "list"}, {"list", "--help"}},
      {{"help", "help", "--help"}, {"help", "--help"}},
      {{"help", "check"}, {"check", "--help"}},
      {{"help", "extract"}, {"extract", "--help"}},
      {{"help", "init"}, {"init", "--help"}},
      {{"help", "deps"}, {"deps", "--help"}},
      {{"help", ""}, {"--help"}},
      {{"", "help", "", "list", ""}, {"list", "--help"}},
  };
  for (const auto& pair : same) {
    SCOPED_TRACE(testing::PrintToString(pair[0]));
    const RunResult help = Kit(pair[0]);
    const RunResult option = Kit(pair[1]);
    EXPECT_EQ(help.exitStatus, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(help.out.starts_with("Usage: Liverykit ")) << help.out;
    EXPECT_EQ(help.out, option.out);
  }
  EXPECT_NE(Kit({"help"}).out.find("\n  help [COMMAND] "), std::string::npos);
  const RunResult helpHelp = Kit({"help", "help"});
  EXPECT_EQ(helpHelp.exitStatus, 0);
  EXPECT_TRUE(helpHelp.out.starts_with("Usage: Liverykit help [COMMAND]\n")) << helpHelp.out;

  struct Failure {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Failure failures[] = {
      {{"help", "frobnicate"},
       "Liverykit: unknown command 'frobnicate'\nTry 'Liverykit --help'.\n"},
      {{"help", "list", "check"},
       "Liverykit: wrong number of arguments for help\nTry 'Liverykit --help'.\n"},
      // Nothing but --help is an option of help's, not even "--".
      {{"help", "--bogus"}, "Liverykit: unknown command '--bogus'\nTry 'Liverykit --help'.\n"},
      {{"help", "--", "list"},
       "Liverykit: wrong number of arguments for help\nTry 'Liverykit --help'.\n"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(testing::PrintToString(f.arguments));
    const RunResult run = Kit(f.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, f.err);
  }
}

TEST_F(LiverykitTest, ListShowsEveryElement) {
  std::vector<StoredImage> stored = Images({14, 13, 12, 11, 10, 9, 8, 6, 5, 4, 3, 2, 1, 0});
  stored[0].bytes = PngHeaderBytes(1, 1).substr(0, 20);  // a PNG cut inside its header
  WriteFile(dir / "s.qbsk", BuildSkin(stored, "Blue \"glass\"\x01\xC3\xA9"));
  const RunResult run = Kit({"list", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "File:         s.qbsk\n"
      "Size:         860 bytes\n"
      "Description:  \"Blue \\\"glass\\\"\\x01\xC3\xA9\"\n"
      "Elements:     14 of 15\n"
      "\n"
      "  #  Element             Size      Offset  Image\n"
      "  0  LeftBorder            53         792  PNG 1x2\n"
      "  1  MiddleBorder          55         737  PNG 2x4\n"
      "  2  RightBorder           54         683  PNG 3x6\n"
      "  3  Break                 48         635  PNG 4x8\n"
      "  4  Check                 48         587  PNG 5x10\n"
      "  5  Close                 17         570  not PNG\n"
      "  6  OpenFolder            53         517  PNG 7x14\n"
      "  7  Indicator              -           -  missing\n"
      "  8  StackOff              51         466  PNG 9x18\n"
      "  9  StackOn               50         416  PNG 10x20\n"
      " 10  Folder                49         367  PNG 11x22\n"
      " 11  ControlPanel          55         312  PNG 12x24\n"
      " 12  MyComputer            53         259  PNG 13x26\n"
      " 13  Recycler              51         208  PNG 14x28\n"
      " 14  RecyclerFull          20         188  damaged PNG: chunk IHDR at byte 8 claims 13 "
      "bytes; the file has 20; export it again from your image editor\n"
      "\n"
      "Findings:     3 errors, 0 warnings\n");
}

TEST_F(LiverykitTest, ListJson) {
  std::vector<StoredImage> stored = Images({0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14});
  std::string skin = BuildSkin(stored, "");
  skin[38 + 10 * 7] = '\x01';  // entry 7: neither empty nor filled
  WriteFile(dir / "s.qbsk", skin);
  const RunResult run = Kit({"list", "--json", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0);
  const std::string& out = run.out;
  EXPECT_TRUE(out.starts_with("{\n  \"file\": \"s.qbsk\",\n  \"size\": " +
                              std::to_string(skin.size()) + ",\n  \"description\": null,\n"))
      << out;
  EXPECT_NE(out.find("{\"number\": 0, \"name\": \"LeftBorder\", \"state\": \"present\", \"size\": "
                     "53, \"offset\": 188, \"image\": \"png\", \"width\": 1, \"height\": 2},\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("{\"number\": 5, \"name\": \"Close\", \"state\": \"present\", \"size\": 17, "
                     "\"offset\": 446, \"image\": \"other\"}"),
            std::string::npos);
  EXPECT_NE(out.find("{\"number\": 7, \"name\": \"Indicator\", \"state\": \"invalid\", \"size\": "
                     "0, \"offset\": 0}"),
            std::string::npos);
  EXPECT_TRUE(out.ends_with("}\n  ],\n  \"errors\": 2,\n  \"warnings\": 0\n}\n")) << out;
}

// What is too short to be a skin is still listed, with its findings, and
// list fails; a damaged skin with a header is listed in full, and a skin
// whose signature is merely damaged is one. A file that is no skin at all
// (text, or most of its first 22 bytes not the signature's) is said to be
// none in one line, naming what it looks like. Every command that opens a
// skin judges and words it the same.
TEST_F(LiverykitTest, ListShowsShortEmptyAndDamagedFilesForWhatTheyAre) {
  struct Case {
    std::string name;
    std::string bytes;
    int status;
    std::string field;    // of the first finding
    std::string finding;  // the first finding's text
  };
  const std::string skin = BuildSkin(Images(ElementOrder()), "d");
  std::string damaged = skin;
  damaged.replace(22, 4, Le32(5));  // TotalSize
  const std::string notASkin = "this is not a skin; for a configuration use 'Liverykit lint'";
  const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01", 16) +
                           std::string(300, '\x80');
  std::string zip = std::string("PK\x03\x04\x14\x00\x00\x00\x00\x00", 10) + std::string(200, '\0');
  std::string gzip =
      std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + std::string(200, '\xEE');
  std::vector<Case> cases = {
      {"empty", "", 1, "file",
       "the file is 0 bytes, shorter than the 188 bytes of header and directory"},
      {"one", "\x01", 1, "file",
       "the file is 1 byte, shorter than the 188 bytes of header and directory"},
      {"cut to a byte", "S", 1, "file",
       "the file is 1 byte, shorter than the 188 bytes of header and directory"},
      {"cut to 21 bytes", "Skin for Lanternix 2.", 1, "file",
       "the file is 21 bytes, shorter than the 188 bytes of header and directory"},
      {"short", "Skin for Lanternix 2.0", 1, "file",
       "the file is 22 bytes, shorter than the 188 bytes of header and directory"},
      {"damaged", damaged, 0, "TotalSize",
       "is 5, but the file is " + std::to_string(damaged.size()) + " bytes"},
      {"text", "Description=Blue glass\n" + std::string(200, '\n'), 1, "file", notASkin},
      {"short text", "Description=Blue glass\r\n", 1, "file", notASkin},
      {"png", ReadFile(EXAMPLES_DIR "/blue/folder.png").value(), 1, "file",
       "this is not a skin: it looks like a PNG image"},
      {"jpeg", jpeg, 1, "file", "this is not a skin: it looks like a JPEG image"},
      {"gif", "GIF89a" + std::string(300, '\x01'), 1, "file",
       "this is not a skin: it looks like a GIF image"},
      {"zip", zip, 1, "file", "this is not a skin: it looks like a ZIP archive"},
      {"gzip", gzip, 1, "file", "this is not a skin: it looks like a gzip file"},
      {"program", ReadFile(::Kit).value(), 1, "file",
       "this is not a skin: it looks like an executable"},
      {"zeros", std::string(400, '\0'), 1, "file",
       "this is not a skin: it does not begin with \"Skin for Lanternix 2.0\""},
  };
  // One to four bytes of the signature flipped, or all of it zeroed: a skin
  // whose signature is damaged, checked rule by rule. Zeroed, with its total
  // size wrong as well, it is no skin at all.
  const std::string theDockWillNot = "\"Skin for Lanternix 2.0\"; the dock will not load the skin";
  for (int flipped = 1; flipped <= 4; ++flipped) {
    std::string bytes = skin;
    for (int i = 0; i < flipped; ++i) {
      bytes[static_cast<std::size_t>(5 * i + 1)] ^= 0x01;
    }
    cases.push_back({"signature " + std::to_string(flipped), bytes, 0, "Signature",
                     "damaged signature: " + std::to_string(flipped) + " of its 22 bytes " +
                         (flipped == 1 ? "differs" : "differ") + " from " + theDockWillNot});
  }
  std::string zeroed = skin;
  zeroed.replace(0, 22, 22, '\0');
  cases.push_back({"zeroed signature", zeroed, 0, "Signature",
                   "damaged signature: its 22 bytes are zero, not " + theDockWillNot});
  zeroed.replace(22, 4, Le32(5));
  cases.push_back({"zeroed signature and total size", zeroed, 1, "file",
                   "this is not a skin: it does not begin with \"Skin for Lanternix 2.0\""});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = c.name + ".qbsk";
    WriteFile(dir / file, c.bytes);
    const std::string size = std::to_string(c.bytes.size());
    const std::string bytesWord = c.bytes.size() == 1 ? " byte" : " bytes";
    const bool none = c.finding.starts_with("this is not a skin");
    const bool signature = c.finding.starts_with("damaged signature");
    // As check prints it: the verdicts on what is no skin and on a damaged
    // signature name no field.
    const std::string line =
        file + ": error: " + (none || signature ? "" : c.field + ": ") + c.finding + "\n";
    RunResult run = Kit({"list", file});
    EXPECT_EQ(run.exitStatus, c.status);
    if (none) {
      EXPECT_EQ(run.out, "");
    } else {
      EXPECT_TRUE(run.out.starts_with("File:         " + file + "\nSize:         " + size +
                                      bytesWord + "\n"))
          << run.out;
      // A skin's Close is not a PNG: an error too.
      EXPECT_TRUE(run.out.ends_with(
          std::string(c.status == 0 ? "Findings:     2 errors, " : "Findings:     1 error, ") +
          "0 warnings\n"))
          << run.out;
      // What can be read of a skin whose signature is damaged is listed in full.
      EXPECT_EQ(run.out.find("Signature:    damaged; the dock will not load the skin\n") !=
                    std::string::npos,
                signature)
          << run.out;
      if (c.status == 0) {
        EXPECT_NE(run.out.find("Elements:     15 of 15\n"), std::string::npos) << run.out;
      }
    }
    EXPECT_EQ(run.err, c.status != 0 ? "Liverykit: " + line : "");
    run = Kit({"list", "--json", file});
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_NE(run.out.find("\n  \"findings\": [\n    {\"level\": \"error\", \"entry\": null, "
                           "\"field\": \"" +
                           c.field + "\", \"text\": \"" + JsonEscaped(c.finding) + "\"}"),
              std::string::npos)
        << run.out;
    if (c.status == 0) {
      std::size_t elements = 0;
      for (std::size_t at = run.out.find("{\"number\": "); at != std::string::npos;
           at = run.out.find("{\"number\": ", at + 1)) {
        ++elements;
      }
      EXPECT_EQ(elements, 15u) << run.out;
    }
    if (c.status != 0) {
      EXPECT_EQ(run.out, "{\n  \"file\": \"" + file + "\",\n  \"size\": " + size +
                             ",\n  \"description\": null,\n  \"description_base64\": null,\n"
                             "  \"elements\": [],\n  \"findings\": [\n    {\"level\": \"error\", "
                             "\"entry\": null, \"field\": \"file\", \"text\": \"" +
                             JsonEscaped(c.finding) +
                             "\"}\n  ],\n  \"errors\": 1,\n  \"warnings\": 0\n}\n");
    }
    run = Kit({"check", file});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.out.starts_with(line)) << run.out;
    if (none) {
      EXPECT_EQ(run.out, line);
    }
    // A preview is written of what is a skin, however damaged, and of
    // nothing else; nothing is extracted of either.
    run = Kit({"preview", "-o", "p.html", file});
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_EQ(Exists(dir / "p.html"), c.status == 0);
    if (signature) {
      EXPECT_NE(ReadFile(dir / "p.html").value().find(file + ": error: damaged signature: "),
                std::string::npos);
    }
    if (none) {
      EXPECT_EQ(run.err, "Liverykit: " + line);
    } else if (c.status != 0) {
      EXPECT_EQ(run.err, "Liverykit: " + line + "Liverykit: " + file +
                             ": not a skin; no preview was written\n");
    }
    std::filesystem::remove(dir / "p.html");
    run = Kit({"extract", file, "out"});
    EXPECT_EQ(run.exitStatus, 1);
    if (none) {
      EXPECT_EQ(run.err, "Liverykit: " + line);
    } else if (c.status != 0) {
      EXPECT_EQ(run.err, "Liverykit: " + line + "Liverykit: " + file +
                             ": not a skin; nothing was extracted\n");
    } else if (signature) {
      EXPECT_EQ(run.err, "Liverykit: " + line + "Liverykit: " + file +
                             ": the skin's signature is damaged; nothing was extracted (--force "
                             "extracts it anyway)\n");
    } else {
      EXPECT_TRUE(run.err.ends_with("Liverykit: " + file +
                                    ": the skin is damaged; nothing was extracted\n"))
          << run.err;
    }
    EXPECT_FALSE(Exists(dir / "out"));
    // --force extracts what only its signature keeps from being a skin, and
    // nothing else that extract refuses.
    run = Kit({"extract", "--force", file, "out"});
    EXPECT_EQ(run.exitStatus, signature ? 0 : 1);
    EXPECT_EQ(Exists(dir / ("out/" + c.name + ".txt")), signature);
    if (signature) {
      EXPECT_TRUE(
          run.err.starts_with("Liverykit: note: the skin's signature is damaged; the rebuilt skin "
                              "will have it whole\n"))
          << run.err;
      // The images are given back whole: the rebuild differs from the file
      // in its signature alone.
      ASSERT_EQ(PressIn(dir / "out", {c.name + ".txt", "rebuilt"}).exitStatus, 0);
      const std::string rebuilt = ReadFile(dir / "out/rebuilt.qbsk").value();
      EXPECT_EQ(rebuilt.substr(22), c.bytes.substr(22));
      EXPECT_EQ(rebuilt.substr(0, 22), "Skin for Lanternix 2.0");
    }
    std::filesystem::remove_all(dir / "out");
  }
}

TEST_F(LiverykitTest, ListReportsAFailedWrite) {
  WriteFile(dir / "s.qbsk", BuildSkin(Images(ElementOrder()), "d"));
  RunOptions options;
  options.stdoutKind = StdoutKind::DevFull;
  for (const char* flag : {"--json", "--"}) {
    const RunResult run = Kit({"list", flag, "s.qbsk"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, "Liverykit: cannot write to standard output: No space left on device\n");
  }
}

// `list | head -1`: a reader that takes the first lines and leaves ends the
// run quietly; one gone before the first write is reported in the words
// Linux uses, on every platform.
TEST_F(LiverykitTest, ListIntoAPipeItsReaderClosesEndsAsOnLinux) {
  WriteFile(dir / "s.qbsk", BuildSkin(Images(ElementOrder()), "d"));
  RunOptions options;
  options.stdoutKind = StdoutKind::ReadOnce;
  RunResult run = Kit({"list", "s.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(run.out.starts_with("File:         s.qbsk\n")) << run.out;
  options.stdoutKind = StdoutKind::BrokenPipe;
  run = Kit({"list", "s.qbsk"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: cannot write to standard output: Broken pipe\n");
}

// The readable string cannot tell 0xFF from a UTF-8 "ÿ"; the base64 can.
TEST_F(LiverykitTest, ListJsonGivesTheDescriptionsExactBytes) {
  struct Case {
    std::string description;
    std::string readable;
    std::string base64;
  };
  const Case cases[] = {
      {"\xFF", "\\u00FF", "/w=="},
      {"\xC3\xBF", "\xC3\xBF", "w78="},
      {std::string("a\0\"\n", 4), "a\\u0000\\\"\\n", "YQAiCg=="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.base64);
    WriteFile(dir / "s.qbsk", BuildSkin(Images(ElementOrder()), c.description));
    const RunResult run = Kit({"list", "--json", "s.qbsk"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.out.find("\n  \"description\": \"" + c.readable +
                           "\",\n  \"description_base64\": \"" + c.base64 + "\",\n"),
              std::string::npos)
        << run.out;
  }
}

TEST_F(LiverykitTest, CheckReportsFindingsAndExitsOneOnErrors) {
  const std::string good = BuildSkin(SoundImages(ElementOrder()), "Blue glass");
  WriteFile(dir / "good.qbsk", good);
  std::vector<StoredImage> duplicated = SoundImages(ElementOrder());
  duplicated.insert(duplicated.begin() + 4, StoredImage{3, PngBytes(1, 1)});
  WriteFile(dir / "dup.qbsk", BuildSkin(duplicated, ""));
  std::string bad = good;
  bad.replace(22, 4, Le32(9));           // TotalSize
  bad.replace(38 + 30 + 2, 4, Le32(0));  // entry 3 Size
  WriteFile(dir / "bad.qbsk", bad);

  // Data the dock cannot load are an error, as lint and compile say.
  RunResult run = Kit({"check", "good.qbsk", "dup.qbsk"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "good.qbsk: error: entry 5 (Close): data are not a PNG image\n"
            "dup.qbsk: error: entry 5 (Close): data are not a PNG image\n"
            "dup.qbsk: warning: image area: 94 bytes at 486 are referred to by no entry\n");
  // Warnings alone leave the exit status 0.
  std::vector<StoredImage> allPng = duplicated;
  for (StoredImage& image : allPng) {
    if (image.element == 5) {
      image.bytes = PngBytes(6, 12, "Close");
    }
  }
  WriteFile(dir / "png.qbsk", BuildSkin(allPng, ""));
  run = Kit({"check", "png.qbsk"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_TRUE(run.out.starts_with("png.qbsk: warning: image area: ")) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1);
  run = Kit({"check", "bad.qbsk", "missing.qbsk", "good.qbsk"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "bad.qbsk: error: TotalSize: is 9, but the file is 1634 bytes\n"
            "bad.qbsk: error: entry 3 (Break): filled entry has Size 0\n"
            "bad.qbsk: error: entry 5 (Close): data are not a PNG image\n"
            "bad.qbsk: warning: image area: 94 bytes at 486 are referred to by no entry\n"
            "good.qbsk: error: entry 5 (Close): data are not a PNG image\n");
  EXPECT_EQ(run.err, "Liverykit: cannot open missing.qbsk: No such file or directory\n");

  // A PNG that fails the whole-file checks is an error; a configuration is
  // no skin at all.
  std::string flipped = good;
  flipped[flipped.size() - 10 - 12 - 1] ^= 0x40;  // the IDAT CRC of the last image
  WriteFile(dir / "flipped.qbsk", flipped);
  WriteFile(dir / "blue.txt", "Description=Blue glass\r\nLeftBorder=left.png\r\n");
  run = Kit({"check", "flipped.qbsk", "blue.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out,
            "flipped.qbsk: error: entry 5 (Close): data are not a PNG image\n"
            "flipped.qbsk: error: entry 14 (RecyclerFull): damaged PNG: chunk 3 (IDAT) at "
            "byte 65: the CRC is 0xE1FEBD64, the chunk's bytes give 0xE1FEBD24; export it again "
            "from your image editor\n"
            "blue.txt: error: this is not a skin; for a configuration use 'Liverykit lint'\n");
}

// Whatever Liverypress accepts, check finds no error in the layout of what
// it writes: only in what it holds (data that are not a PNG, an element
// left out), as lint and compile find them.
TEST_F(LiverykitTest, SkinsWrittenByLiverypressHaveNoErrors) {
  for (int i = 0; i < 15; ++i) {
    WriteFile(dir / ("p" + std::to_string(i)), SoundImages({i})[0].bytes);
  }
  WriteFile(dir / "one-byte", "x");
  struct Case {
    std::string name;
    std::vector<int> order;  // -1: the one-byte image for element 0
    std::string extra;
    std::string expectedCheck;
  };
  const Case cases[] = {
      {"plain", ElementOrder(), "Description=d\n",
       "plain.qbsk: error: entry 5 (Close): data are not a PNG image\n"},
      {"reverse",
       {14, 13, 12, 11, 10, 9, 8, 7, 6, 4, 3, 2, 1, 0, -1},
       "",
       "reverse.qbsk: error: entry 0 (LeftBorder): data are not a PNG image\n"
       "reverse.qbsk: error: entry 5 (Close): element missing\n"
       "reverse.qbsk: warning: image area: 98 bytes at 1509 are referred to by no entry\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string config = c.extra;
    for (int i : c.order) {
      config += i < 0 ? "LeftBorder=one-byte\n" : ElementNames[i] + "=p" + std::to_string(i) + "\n";
    }
    WriteFile(dir / (c.name + ".txt"), config);
    ASSERT_EQ(PressIn(dir.path(), {c.name + ".txt", c.name}).out, "");
    const RunResult run = Kit({"check", c.name + ".qbsk"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, c.expectedCheck);
    // Nothing keeps the skin from being taken apart.
    EXPECT_EQ(Kit({"extract", c.name + ".qbsk", c.name + ".d"}).exitStatus, 0);
  }
}

TEST_F(LiverykitTest, CheckFindsEveryTruncationOfTheExample) {
  ASSERT_EQ(PressIn(std::string(EXAMPLES_DIR) + "/blue", {"blue.txt", dir / "blue"}).out, "");
  const std::string skin = ReadFile(dir / "blue.qbsk").value();
  EXPECT_EQ(Kit({"check", "blue.qbsk"}).out, "blue.qbsk: ok\n");
  for (std::size_t length :
       {std::size_t{0}, std::size_t{187}, std::size_t{188}, skin.size() / 2, skin.size() - 1}) {
    WriteFile(dir / "cut.qbsk", skin.substr(0, length));
    EXPECT_EQ(Kit({"check", "cut.qbsk"}).exitStatus, 1) << length;
  }
}

TEST_F(LiverykitTest, ExtractThenRecompileGivesTheSameBytes) {
  struct Case {
    std::string name;
    std::string skin;
  };
  ASSERT_EQ(PressIn(std::string(EXAMPLES_DIR) + "/blue", {"blue.txt", dir / "blue"}).out, "");
  const Case cases[] = {
      {"blue", ReadFile(dir / "blue.qbsk").value()},
      {"shuffled", BuildSkin(Images({7, 3, 14, 0, 9, 5, 12, 1, 10, 6, 2, 13, 8, 11, 4}), "")},
      {"odd description", BuildSkin(Images(ElementOrder()), std::string(" =x\0\xFF\t ", 8))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir / (c.name + ".qbsk"), c.skin);
    const RunResult run = Kit({"extract", c.name + ".qbsk", "out-" + c.name});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    const std::string out = dir / ("out-" + c.name);
    EXPECT_EQ(ListDirectory(out).size(), 16u);
    EXPECT_EQ(PressIn(out, {c.name + ".txt", c.name}).out, "");
    EXPECT_EQ(ReadFile(out + "/" + c.name + ".qbsk"), c.skin);
  }
  EXPECT_EQ(ReadFile(dir / "out-shuffled/Close.bin"), "GIF89a, not a PNG");
  EXPECT_TRUE(
      ReadFile(dir / "out-shuffled/shuffled.txt")
          ->starts_with(WithProgramLineBreaks("Indicator=Indicator.png\nBreak=Break.png\n")));
}

// Explorer's "Extract here": the folder beside the skin, named as it.
TEST_F(LiverykitTest, ExtractBesideWritesTheFolderNamedAsTheSkin) {
  std::filesystem::create_directory(dir / "skins");
  WriteFile(dir / "skins/My Blue.QBSK", BuildSkin(Images(ElementOrder()), "Blue"));
  RunResult run = Kit({"extract", "--beside", "skins/My Blue.QBSK"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  EXPECT_EQ(ListDirectory(dir / "skins/My Blue").size(), 16u);
  EXPECT_EQ(PressIn(dir / "skins/My Blue", {"My Blue.txt", "again"}).out, "");
  EXPECT_EQ(ReadFile(dir / "skins/My Blue/again.qbsk"), ReadFile(dir / "skins/My Blue.QBSK"));
  // Once there, its files are not replaced without --force.
  run = Kit({"extract", "--beside", "skins/My Blue.QBSK"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(Kit({"extract", "--force", "--beside", "skins/My Blue.QBSK"}).exitStatus, 0);

  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case refused[] = {
      {{"extract", "--beside", "skins/My Blue.QBSK", "out"},
       "Liverykit: --beside and DIR cannot go together\n"},
      {{"extract", "--beside", "skin.bin"},
       "Liverykit: --beside needs a SKIN whose name ends with .qbsk, not 'skin.bin'\n"},
      {{"extract", "skins/My Blue.QBSK"}, "Liverykit: wrong number of arguments for extract\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, c.err + "Try 'Liverykit extract --help'.\n");
  }
  EXPECT_FALSE(Exists(dir / "out"));
}

// What Explorer runs when a file is dropped on Liverykit.exe: the file's
// name alone. A configuration is compiled, a skin previewed in the
// browser; anything else is still an unknown command, and a command's name
// stays the command even when a file of that name exists.
TEST_F(LiverykitTest, AConfigurationOrSkinGivenAloneIsCompiledOrPreviewed) {
  std::filesystem::copy(std::string(EXAMPLES_DIR) + "/blue", dir / "my skin");
  RunResult run = Kit({dir / "my skin/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  ASSERT_EQ(PressIn(dir / "my skin", {"blue.txt", "pressed"}).out, "");
  EXPECT_EQ(ReadFile(dir / "my skin/blue.qbsk"), ReadFile(dir / "my skin/pressed.qbsk"));

  WriteFile(dir / "Broken.TXT", "Description=none\n");
  run = Kit({"Broken.TXT"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, Kit({"compile", "Broken.TXT"}).err);
  EXPECT_NE(run.err, "");

  if (!testing_support::TestingWindowsPrograms()) {
    // No browser to open here: the page is written all the same, and said.
    std::filesystem::create_directory(dir / "tmp");
    RunOptions options;
    options.environment = {"PATH=" + (dir / "none"), "TMPDIR=" + (dir / "tmp")};
    run = Kit({"my skin/blue.qbsk"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err,
              "Liverykit: cannot open the browser: xdg-open: No such file or directory; "
              "the page is " +
                  std::filesystem::canonical(dir / "tmp/Liverypress/blue.html").string() + "\n");
  }

  WriteFile(dir / "check", "a file named as a command");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case refused[] = {
      {{"my skin/left.png"}, "Liverykit: unknown command 'my skin/left.png'\n"},
      {{"absent.txt"}, "Liverykit: unknown command 'absent.txt'\n"},
      {{"my skin/blue.txt", "more.qbsk"}, "Liverykit: unknown command 'my skin/blue.txt'\n"},
      {{"check"},
       "Liverykit: wrong number of arguments for check\nTry 'Liverykit check --help'.\n"},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    run = Kit(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err);
  }
  EXPECT_FALSE(Exists(dir / "my skin/more.qbsk"));
}

// A FIFO in the folder is written in place once its reader opens it.
TEST_F(LiverykitTest, ExtractWritesIntoAFifoForItsReader) {
  SKIP_UNLESS_POSIX(DeviceNames);
  const std::vector<StoredImage> images = Images(ElementOrder());
  WriteFile(dir / "blue.qbsk", BuildSkin(images, ""));
  std::filesystem::create_directory(dir / "out");
  ASSERT_TRUE(testing_support::MakeFifo(dir / "out/Check.png"));
  RunOptions options;
  options.workingDirectory = dir.path();
  // The reader comes long after the other files are written.
  const RunResult run =
      RunProgram("/bin/sh",
                 {"-c",
                  "(sleep 0.5; exec timeout 10 cat out/Check.png >got) & "
                  "\"$0\" extract --force blue.qbsk out; status=$?; wait; exit $status",
                  ::Kit},
                 options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "got"), images[4].bytes);
  EXPECT_TRUE(std::filesystem::is_fifo(dir / "out/Check.png"));
}

TEST_F(LiverykitTest, ExtractSaysWhatARebuildWillNotGiveBack) {
  std::vector<StoredImage> stored = Images({0, 1, 2, 3, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14});
  WriteFile(dir / "odd.qbsk", BuildSkin(stored, "two\nlines"));
  const RunResult run = Kit({"extract", "odd.qbsk", "out"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "Liverykit: note: the description holds a line break or 0x1A byte at byte 3, which a "
            "configuration line cannot hold; odd.txt keeps only the bytes before it\n"
            "Liverykit: note: element Indicator is missing; Liverypress needs all fifteen, so "
            "add a line for it to odd.txt\n"
            "Liverykit: note: 48 bytes at offset 350 belong to no element and are not extracted; "
            "the rebuilt skin will not hold them\n");
  EXPECT_TRUE(ReadFile(dir / "out/odd.txt")
                  ->starts_with(WithProgramLineBreaks("Description=two\nLeftBorder=")));
  EXPECT_EQ(ListDirectory(dir / "out").size(), 15u);
}

TEST_F(LiverykitTest, ExtractRefusesToReplaceFilesOrToFollowLinks) {
  const std::string skin = BuildSkin(Images(ElementOrder()), "");
  WriteFile(dir / "s.qbsk", skin);
  std::filesystem::create_directory(dir / "out");
  WriteFile(dir / "out/Break.png", "mine");
  WriteFile(dir / "outside.png", "keep me");
  std::filesystem::create_symlink("../outside.png", dir / "out/Check.png");
  RunResult run = Kit({"extract", "s.qbsk", "out"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: out/Break.png exists; use --force to replace it\n");
  EXPECT_EQ(ReadFile(dir / "out/Break.png"), "mine");
  SKIP_UNLESS_POSIX(SymbolicLinks);
  run = Kit({"extract", "--force", "s.qbsk", "out"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(ReadFile(dir / "outside.png"), "keep me");
  EXPECT_EQ(ReadFile(dir / "out/Check.png"), Images({4})[0].bytes);
  // A damaged skin is not taken apart at all.
  std::string damaged = skin;
  damaged.replace(38 + 2, 4, Le32(100000));
  WriteFile(dir / "damaged.qbsk", damaged);
  run = Kit({"extract", "damaged.qbsk", "out2"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(
      run.err.ends_with("Liverykit: damaged.qbsk: the skin is damaged; nothing was extracted\n"));
  EXPECT_FALSE(Exists(dir / "out2"));
}

// On Windows '\' separates folders as '/' does: extract names the
// configuration after the skin's own name, init the skin after its folder,
// preview writes the page where it is told, messages show it as typed.
#ifdef TESTING_WINDOWS_PROGRAMS
TEST_F(LiverykitTest, ExtractAndInitSplitNamesAtBackslashesOnWindows) {
  std::filesystem::create_directory(dir / "sub");
  WriteFile(dir / "sub/s.qbsk", BuildSkin(Images(ElementOrder()), ""));
  RunResult run = Kit({"extract", "sub\\s.qbsk", "out"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(ReadFile(dir / "out/s.txt").has_value());
  run = Kit({"init", "--force", "sub\\..\\out\\"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(
      ReadFile(dir / "out/skin.txt")->starts_with(WithProgramLineBreaks("Description=out\n")));
  // The page's temporary file goes beside the page, in the folder named.
  run = Kit({"preview", "-o", "out\\page.html", "sub\\s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(Exists(dir / "out/page.html"));
  // Names are shown as they were typed, and lint takes the images from the
  // configuration's folder at a backslash too, and after a drive.
  EXPECT_TRUE(Kit({"check", "sub\\s.qbsk"}).out.starts_with("sub\\s.qbsk: error: entry "));
  WriteFile(dir / "sub/c.txt", "LeftBorder=left.png\nClose=close.png\n");
  WriteFile(dir / "sub/left.png", PngBytes(1, 1));
  WriteFile(dir / "close.png", PngBytes(1, 1));
  for (const std::string config : {"sub\\c.txt", "Z:sub\\c.txt"}) {
    SCOPED_TRACE(config);
    const std::string folder = config.substr(0, config.size() - 5);
    run = Kit({"lint", config});
    EXPECT_EQ(run.out.find("left.png"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("cannot open the image '" + folder + "close.png'"), std::string::npos)
        << run.out;
    EXPECT_TRUE(run.out.ends_with(config + ": note: images are missing in " + folder +
                                  " but exist in the current folder: use -C .\n"))
        << run.out;
  }
}
#endif

TEST_F(LiverykitTest, InitWritesAConfigurationForAFolderOfImages) {
  const std::string images = dir / "images";
  std::filesystem::create_directory(images);
  for (int i = 0; i < 15; ++i) {
    if (i == 9) {
      continue;
    }
    std::string name = ElementNames[i];
    if (i % 3 == 0) {
      for (char& c : name)
        c = static_cast<char>(std::tolower(c));
    }
    WriteFile(images + "/" + name + (i % 2 ? ".PNG" : ".png"), Images({i})[0].bytes);
  }
  WriteFile(images + "/readme.txt", "not an image");
  RunResult run = Kit({"init", "images"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err,
            "Liverykit: note: no image for StackOn; the configuration names StackOn.png for it\n");
  EXPECT_EQ(ReadFile(images + "/skin.txt"),
            WithProgramLineBreaks("Description=images\n"
                                  "LeftBorder=leftborder.png\n"
                                  "MiddleBorder=MiddleBorder.PNG\n"
                                  "RightBorder=RightBorder.png\n"
                                  "Break=break.PNG\n"
                                  "Check=Check.png\n"
                                  "Close=Close.PNG\n"
                                  "OpenFolder=openfolder.png\n"
                                  "Indicator=Indicator.PNG\n"
                                  "StackOff=StackOff.png\n"
                                  "StackOn=StackOn.png\n"
                                  "Folder=Folder.png\n"
                                  "ControlPanel=ControlPanel.PNG\n"
                                  "MyComputer=mycomputer.png\n"
                                  "Recycler=Recycler.PNG\n"
                                  "RecyclerFull=RecyclerFull.png\n"));
  run = Kit({"init", "images"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: images/skin.txt exists; use --force to replace it\n");
  // With the missing image in place, the configuration compiles.
  WriteFile(images + "/StackOn.png", Images({9})[0].bytes);
  EXPECT_EQ(Kit({"init", "--force", "images"}).err, "");
  EXPECT_EQ(PressIn(images, {"skin.txt", "skin"}).out, "");
  // Its images are PNG heads, not whole PNGs, which check calls errors; its
  // layout is sound, so extract takes it apart.
  EXPECT_EQ(Kit({"extract", "images/skin.qbsk", "parts"}).exitStatus, 0);
  EXPECT_EQ(Kit({"init", "no-such-folder"}).exitStatus, 1);
}

// Every file in `folder` with its bytes, in name order.
std::vector<std::pair<std::string, std::string>> FolderBytes(const std::string& folder) {
  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& name : ListDirectory(folder)) {
    files.emplace_back(name, ReadFile(folder + "/" + name).value_or("(unreadable)"));
  }
  return files;
}

// init --example copies the example whole: the same files with the same
// bytes, a folder that compiles; it replaces nothing without --force and
// writes nothing then; the folder is made, but not its parent.
TEST_F(LiverykitTest, InitCopiesTheExampleIntoAFolderThatCompiles) {
  const std::string example = std::string(EXAMPLES_DIR) + "/blue";
  const std::vector<std::pair<std::string, std::string>> original = [&] {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, bytes] : FolderBytes(example)) {
      if (name == "blue.txt" || name.ends_with(".png")) {
        files.emplace_back(name, bytes);
      }
    }
    return files;
  }();
  ASSERT_EQ(original.size(), 16u);

  RunResult run = Kit({"init", "--example", "mine"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Liverykit: note: copied the example into mine: blue.txt and its 15 images\n");
  EXPECT_EQ(FolderBytes(dir / "mine"), original);
  run = Kit({"compile", "mine/blue.txt"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(Kit({"check", "mine/blue.qbsk"}).out, "mine/blue.qbsk: ok\n");

  // One file changed, one gone, the skin beside them: a second copy
  // refuses at the first file that is there, and leaves every byte.
  WriteFile(dir / "mine/close.png", "drawn by the author");
  std::filesystem::remove(dir / "mine/folder.png");
  const auto before = FolderBytes(dir / "mine");
  run = Kit({"init", "--example", "mine"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Liverykit: mine/blue.txt exists; use --force to replace it\n");
  EXPECT_EQ(FolderBytes(dir / "mine"), before);
  run = Kit({"init", "--example", "--force", "mine"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  auto restored = original;
  restored.emplace_back("blue.qbsk", ReadFile(dir / "mine/blue.qbsk").value());
  std::sort(restored.begin(), restored.end());
  EXPECT_EQ(FolderBytes(dir / "mine"), restored);

  run = Kit({"init", "--example", "no-such/mine"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: cannot make the folder no-such/mine: No such file or directory\n");
  EXPECT_FALSE(Exists(dir / "no-such"));
  // A file where the folder would be.
  WriteFile(dir / "taken", "a file");
  EXPECT_EQ(Kit({"init", "--example", "taken"}).exitStatus, 1);
  EXPECT_EQ(ReadFile(dir / "taken"), "a file");
}

// A program moved with its install finds the example of that install first:
// beside it on Windows, in PREFIX/share/liverypress for PREFIX/bin
// elsewhere.
TEST_F(LiverykitTest, InitFindsTheExampleOfTheInstallItRunsFrom) {
  const bool windows = testing_support::TestingWindowsPrograms();
  const std::string prefix = dir / "moved";
  const std::string programFolder = windows ? prefix : prefix + "/bin";
  const std::string exampleFolder =
      windows ? prefix + "/examples/blue" : prefix + "/share/liverypress/examples/blue";
  std::filesystem::create_directories(programFolder);
  std::filesystem::create_directories(exampleFolder);
  const std::string program =
      programFolder + "/" + std::filesystem::path(::Kit).filename().string();
  std::filesystem::copy_file(::Kit, program);
  const std::string example = std::string(EXAMPLES_DIR) + "/blue";
  std::string config = ReadFile(example + "/blue.txt").value();
  config = "; the moved install's own\n" + config;
  WriteFile(exampleFolder + "/blue.txt", config);
  for (const std::string& name : ListDirectory(example)) {
    if (name.ends_with(".png")) {
      std::filesystem::copy_file(example + "/" + name, exampleFolder + "/" + name);
    }
  }
  RunOptions options;
  options.workingDirectory = dir.path();
  const RunResult run = RunProgram(program, {"init", "--example", "mine"}, options);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "mine/blue.txt"), config);
  EXPECT_EQ(ListDirectory(dir / "mine"), ListDirectory(exampleFolder));
}

TEST_F(LiverykitTest, DepsAgreesWithLiverypressAndWithMake) {
  const std::vector<std::string> names = {"a b.png", "c#d.png",       "e$f.png",  "g:h.png",
                                          "k%l.png", "m*n.png",       "o\\p.png", "q\\ r.png",
                                          "~s.png",  "x=y.png",       "t[u].png", "plain.png",
                                          "v?w.png", "tab\there.png", " lead.png"};
  std::string config = "; made for make\r\nDescription=awkward\r\n";
  for (int i = 0; i < 15; ++i) {
    WriteFile(dir / names[i], "image " + std::to_string(i));
    config += ElementNames[i] + "=" + names[i] + "\r\n";
  }
  WriteFile(dir / "awk ward.txt", config +
                                      "\x1a"
                                      "Colour=ignored after Ctrl-Z\n");
  RunResult run = Kit({"deps", "--phony", "awk ward.txt", "out#1"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");
  // On Windows, where '\' separates folders, the rule has '/' in its place.
  const std::string backslashNames =
      testing_support::TestingWindowsPrograms() ? "o/p.png q/\\ r.png" : "o\\p.png q\\\\\\ r.png";
  EXPECT_TRUE(run.out.starts_with(
      "out\\#1.qbsk: awk\\ ward.txt a\\ b.png c\\#d.png e$$f.png g\\:h.png k%l.png m\\*n.png " +
      backslashNames +
      " [~]s.png x$(strip =)y.png t\\[u].png plain.png v\\?w.png "
      "tab\\$(subst x,\t,x)here.png "
      "\\ lead.png\n\na\\ b.png:\n"))
      << run.out;

  // make agrees: the skin is up to date, and out of date once any image changes.
  SKIP_UNLESS_POSIX(ReservedNameCharacters);
  ASSERT_EQ(PressIn(dir.path(), {"awk ward.txt", "out#1"}).out, "");
  WriteFile(dir / "Makefile", run.out + "\nout\\#1.qbsk:\n\ttouch 'out#1.qbsk'\n");
  const auto makeQuestion = [&] {
    RunOptions options;
    options.workingDirectory = dir.path();
    return RunProgram("/usr/bin/make", {"-q", "out#1.qbsk"}, options);
  };
  if (!Exists("/usr/bin/make")) {
    GTEST_SKIP() << "make is not installed";
  }
  run = makeQuestion();
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  for (const std::string& name : {std::string("q\\ r.png"), std::string("k%l.png")}) {
    SCOPED_TRACE(name);
    const std::int64_t later = ModificationTime(dir / "out#1.qbsk") + 10;
    SetModificationTime(dir / name, later);
    EXPECT_EQ(makeQuestion().exitStatus, 1);
    SetModificationTime(dir / "out#1.qbsk", later);
    EXPECT_EQ(makeQuestion().exitStatus, 0);
  }
  // A deleted image does not break the build with --phony.
  std::filesystem::remove(dir / "plain.png");
  EXPECT_EQ(makeQuestion().exitStatus, 1);
}

// Each name reaches make as itself, as the skin target, as a prerequisite
// (the configuration and the image) and as the --phony target of an image:
// make finds the files up to date, names them in $@ and $^, remakes the skin
// when the image changes, and still runs when the image is deleted.
TEST_F(LiverykitTest, DepsNamesReachMakeAsThemselves) {
  SKIP_UNLESS_POSIX(ReservedNameCharacters);
  if (!Exists("/usr/bin/make")) {
    GTEST_SKIP() << "make is not installed";
  }
  struct Case {
    std::string image;
    std::string config;
    std::string skin;  // Liverypress's second argument
  };
  const Case cases[] = {
      {"a b.png", " c d.txt", "e f"},
      {"a\tb.png", "c\td.txt", "\te f"},
      {"a#b.png", "c#1.txt", "out#1"},
      {"a$b.png", "$(c).txt", "d$e"},
      {"k%l.png", "c%.txt", "s%1"},
      {"g:h.png", "c::d.txt", "s:t"},
      {"a=b.png", "c=1.txt", "c=d"},
      {"k:=v.png", "+=.txt", "x?=y"},
      {"|", "|.txt", "a|b"},
      {"~", "~c.txt", "~s"},
      {"~/in.png", "~root.txt", "~root"},
      {"~root/x.png", "c.txt", "s"},
      {"m*n?[o].png", "w*.txt", "s[1]"},
      {"o\\p.png", "q\\ r.txt", "s\\#\\=t"},
      {"\\*\\?.png", "e\\$(x).txt", "\\\\ \\%"},
      {"(a).png", "a(b.txt", "\"'!&^<>@`{},"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.image) + " " + testing::PrintToString(c.config) + " " +
                 testing::PrintToString(c.skin));
    ScratchDirectory folder;
    if (const std::size_t slash = c.image.find('/'); slash != std::string::npos) {
      std::filesystem::create_directory(folder / c.image.substr(0, slash));
    }
    std::string config;
    for (const std::string& element : ElementNames) {
      config += element + "=" + c.image + "\n";
    }
    WriteFile(folder / c.config, config);
    WriteFile(folder / c.image, "image");
    const std::string skin = c.skin + ".qbsk";
    WriteFile(folder / skin, "skin");
    SetModificationTime(folder / c.image, 1000000000);
    SetModificationTime(folder / c.config, 1000000000);

    RunOptions options;
    options.workingDirectory = folder.path();
    RunResult run = RunProgram(::Kit, {"deps", "--phony", c.config, c.skin}, options);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    WriteFile(folder / "Makefile", run.out + "\n%.qbsk:\n\t$(file >seen,[$@][$^])@:\n");
    // "./" keeps make from expanding a '~' in the goal.
    const auto make = [&](const std::string& flag) {
      return RunProgram("/usr/bin/make", {"-s", flag, "./" + skin}, options);
    };
    run = make("-q");
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    run = make("-B");
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(folder / "seen"), "[" + skin + "][" + c.config + " " + c.image + "]\n");
    SetModificationTime(folder / c.image, 2000000000);
    EXPECT_EQ(make("-q").exitStatus, 1);
    std::filesystem::remove(folder / c.image);
    run = make("-n");
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  }
}

// What make would read as another name, or not at all, is refused, as an
// image and as the skin: by deps, and by compile --depfile before it
// compiles anything.
TEST_F(LiverykitTest, DepsRefusesNamesMakeCannotRead) {
  struct Case {
    std::string image;
    std::string skin;
    std::string shown;       // the refused name as the message gives it
    std::string where = {};  // the line named, when the configuration's line is at fault
    std::string why = {};    // what deps says after the refusal
  };
  const Case cases[] = {
      {"a;b.png", "s", "a;b.png"},
      {"x(y)", "s", "x(y)"},
      // A backslash is shown as it is on Windows, where it separates folders.
      {"trailing\\", "s",
       testing_support::TestingWindowsPrograms() ? "trailing\\" : "trailing\\\\"},
      {"ok.png", "a;b", "a;b.qbsk"},
      {"ok.png", "line\nbreak", "line\\nbreak.qbsk"},
      // The path ends at the zero byte for the system, and Liverypress opens "a".
      {std::string("a\0b.png", 7), "s", "a\\x00b.png", "c.txt:1: ", "; Liverypress opens \"a\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.image) + " " + testing::PrintToString(c.skin));
    WriteFile(dir / "c.txt", "LeftBorder=" + c.image + "\n");
    const std::string refusal =
        "Liverykit: " + c.where + "cannot write the file name \"" + c.shown + "\" in a make rule";
    RunResult run = Kit({"deps", "c.txt", c.skin});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.ends_with(refusal + c.why + "\n")) << run.err;
    run = Kit({"compile", "--depfile", "s.d", "c.txt", c.skin});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, refusal + "; nothing was compiled\n");
    EXPECT_EQ(ListDirectory(dir.path()), std::vector<std::string>{"c.txt"});
  }
}

// On Windows the rules have '/' where the names have '\': both separate
// folders there, and make reads '\' as its escape. deps and compile
// --depfile write the same rule.
#ifdef TESTING_WINDOWS_PROGRAMS
TEST_F(LiverykitTest, RulesOnWindowsSeparateFoldersWithSlashes) {
  // The images below the configuration's folder, named from the current one.
  std::filesystem::create_directories(dir / "skins/images/Stack On");
  std::string config;
  std::string prerequisites;
  std::string phonyRules;
  for (int i = 0; i < 15; ++i) {
    const std::string folder = i == 9 ? "images\\Stack On\\" : "images\\";
    const std::string image = ElementNames[i] + ".png";
    WriteFile(dir / (i == 9 ? "skins/images/Stack On/" : "skins/images/") + image,
              "image " + image);
    config += ElementNames[i] + "=" + folder + image + "\r\n";
    const std::string inRule = (i == 9 ? "skins/images/Stack\\ On/" : "skins/images/") + image;
    prerequisites += " " + inRule;
    phonyRules += inRule + ":\n";
  }
  WriteFile(dir / "skins/blue.txt", config);
  const std::string rule = "skins/blue.qbsk: skins/blue.txt" + prerequisites + "\n\n" + phonyRules;
  RunResult run = Kit({"deps", "--phony", "skins\\blue.txt", "skins\\blue"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, rule);
  // The images are text, not PNGs: errors, which --allow-errors lets by.
  run = Kit({"compile", "--allow-errors", "--depfile", "skins\\blue.d", "--phony",
             "skins\\blue.txt", "skins\\blue"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ReadFile(dir / "skins/blue.d"), rule);
  EXPECT_TRUE(Exists(dir / "skins/blue.qbsk"));
}
#endif

TEST_F(LiverykitTest, DepsReportsConfigurationsLiverypressRefuses) {
  WriteFile(dir / "bad.txt", "LeftBorder=a.png\n\nColour=red\n");
  RunResult run = Kit({"deps", "bad.txt"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "Liverykit: bad.txt:3: not a setting; Liverypress stops here with \"Error parse in 3 "
            "line\"\n");
  WriteFile(dir / "few.txt", "LeftBorder=a.png\nBreak=a.png\n");
  run = Kit({"deps", "few.txt"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "few.qbsk: few.txt a.png\n");
  EXPECT_EQ(run.err,
            "Liverykit: note: few.txt names 2 images, not 15; Liverypress will refuse it\n");
  WriteFile(dir / "one.txt", "LeftBorder=a.png\n");
  EXPECT_EQ(Kit({"deps", "one.txt"}).err,
            "Liverykit: note: one.txt names 1 image, not 15; Liverypress will refuse it\n");
  WriteFile(dir / "semi.txt", "LeftBorder=a;b.png\n");
  run = Kit({"deps", "semi.txt", "x.cfg"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_TRUE(
      run.err.ends_with("Liverykit: cannot write the file name \"a;b.png\" in a make rule\n"));
  EXPECT_EQ(Kit({"deps", "missing.txt"}).err,
            "Liverykit: cannot open missing.txt: No such file or directory\n");
  SKIP_UNLESS_POSIX(Strace);
  if (Exists("/usr/bin/strace")) {
    // A read that fails part-way must not pass for the end of the text.
    WriteFile(dir / "long.txt", "; " + std::string(100000, 'c') + "\nLeftBorder=a.png\n");
    RunOptions options;
    options.workingDirectory = dir.path();
    run =
        RunProgram("/usr/bin/strace",
                   {"-o", "/dev/null", "-P", "long.txt", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e",
                    "trace=read", "-e", "inject=read:error=EIO:when=2", ::Kit, "deps", "long.txt"},
                   options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    // strace may note how it resolved the path first.
    EXPECT_TRUE(run.err.ends_with("\nLiverykit: cannot read long.txt: Input/output error\n"))
        << run.err;
  }
}

// A write that fails part-way (a file-size limit here) leaves the folder as
// it was: no new file, no old one replaced, no temporary file left.
TEST_F(LiverykitTest, ExtractLeavesTheFolderAsItWasWhenAWriteFails) {
  std::vector<StoredImage> stored = Images(ElementOrder());
  stored[9].bytes = PngHeaderBytes(10, 20, std::string(20000, 'x'));
  WriteFile(dir / "s.qbsk", BuildSkin(stored, "Blue"));
  struct Case {
    std::string name;
    std::vector<std::string> arguments;
    std::vector<std::pair<std::string, std::string>> before;  // files in DIR beforehand
    bool folderExists;
  };
  const Case cases[] = {
      {"new folder", {"extract", "s.qbsk", "new"}, {}, false},
      {"empty folder", {"extract", "s.qbsk", "empty"}, {}, true},
      {"forced over old files",
       {"extract", "--force", "s.qbsk", "old"},
       {{"Break.png", "old break"}, {"s.txt", "old configuration"}, {"StackOn.png", "old"}},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = dir / c.arguments.back();
    if (c.folderExists) {
      std::filesystem::create_directory(folder);
    }
    for (const auto& [name, bytes] : c.before) {
      WriteFile(folder + "/" + name, bytes);
    }
    RunOptions options;
    options.fileSizeLimit = 10000;
    const RunResult run = Kit(c.arguments, options);
    EXPECT_EQ(run.exitStatus, 1);
    if (testing_support::CanCheck(testing_support::PosixOnly::FileSizeLimitError)) {
      EXPECT_EQ(run.err,
                "Liverykit: cannot write " + c.arguments.back() + "/StackOn.png: File too large\n");
    }
    EXPECT_EQ(Exists(folder), c.folderExists);
    if (!c.folderExists) {
      continue;
    }
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.before) {
      names.push_back(name);
      EXPECT_EQ(ReadFile(folder + "/" + name), bytes);
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(ListDirectory(folder), names);
  }
  // Without the limit the same extract completes, leaving no temporary file.
  const RunResult run = Kit({"extract", "--force", "s.qbsk", "old"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(ListDirectory(dir / "old").size(), 16u);
  EXPECT_EQ(ReadFile(dir / "old/StackOn.png"), stored[9].bytes);

  // A rename that fails (injected by strace) once all are written leaves the
  // files before it in place, and says so.
  SKIP_UNLESS_POSIX(Strace);
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  RunOptions options;
  options.workingDirectory = dir.path();
  const RunResult traced = RunProgram(
      "/usr/bin/strace",
      {"-o", "/dev/null", "-f", "-E", "ASAN_OPTIONS=detect_leaks=0", "-e", "trace=rename", "-e",
       "inject=rename:error=EACCES:when=4", ::Kit, "extract", "s.qbsk", "placed"},
      options);
  EXPECT_EQ(traced.exitStatus, 1);
  EXPECT_TRUE(
      traced.err.ends_with("Liverykit: cannot put the new placed/Break.png in place: "
                           "Permission denied; the 3 files before it are in place "
                           "already\n"))
      << traced.err;
  EXPECT_EQ(ListDirectory(dir / "placed"),
            (std::vector<std::string>{"LeftBorder.png", "MiddleBorder.png", "RightBorder.png"}));
}

// An entry whose kind cannot be told makes the folder unreadable: init
// writes nothing rather than a configuration naming an image that is there.
TEST_F(LiverykitTest, InitFailsOnAFolderEntryItCannotInspect) {
  SKIP_UNLESS_POSIX(SymbolicLinks);
  const std::string images = dir / "images";
  std::filesystem::create_directory(images);
  WriteFile(images + "/LeftBorder.png", "image");
  std::filesystem::create_symlink("Indicator.png", images + "/Indicator.png");  // a loop: ELOOP
  RunResult run = Kit({"init", "images"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err,
            "Liverykit: cannot read the folder images: Too many levels of symbolic links\n");
  EXPECT_FALSE(Exists(images + "/skin.txt"));

  // An input/output error on one entry, injected by strace into the calls
  // on the folder only (not those loading shared libraries): the first
  // newfstatat is opendir's own, the second the first entry's.
  std::filesystem::remove(images + "/Indicator.png");
  WriteFile(images + "/Indicator.png", "image");
  if (!Exists("/usr/bin/strace")) {
    GTEST_SKIP() << "strace is not installed";
  }
  RunOptions options;
  options.workingDirectory = dir.path();
  const std::string folder = std::filesystem::canonical(images).string();  // as strace spells it
  run = RunProgram("/usr/bin/strace",
                   {"-f", "-o", "/dev/null", "-P", folder, "-e", "trace=newfstatat", "-e",
                    "inject=newfstatat:error=EIO:when=2", "-E", "ASAN_OPTIONS=detect_leaks=0",
                    ::Kit, "init", "images"},
                   options);
  if (run.err.find("strace:") != std::string::npos) {
    GTEST_SKIP() << "strace cannot trace here: " << run.err;
  }
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: cannot read the folder images: Input/output error\n");
  EXPECT_FALSE(Exists(images + "/skin.txt"));
}

// A skin far larger than the address space the commands may use: they read
// the header, directory and image heads, stream the description out and
// copy images in pieces. The description is of control bytes, which escape
// to four times their size.
TEST_F(LiverykitTest, MemoryExhaustionNeverComesOnLargeSkins) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  const std::string description(24 << 20, '\x01');
  // Element 14's image, the last, grows to 160 MiB of zero bytes (sparse),
  // then the description follows it.
  const std::int64_t bigImage = 160LL << 20;
  ASSERT_TRUE(WriteLargeSkin(dir / "large.qbsk", Images(ElementOrder()), bigImage, description));

  RunOptions options;
  options.addressSpaceLimit = 48LL << 20;
  options.stdoutKind = StdoutKind::DevNull;
  const std::vector<std::vector<std::string>> commands = {
      {"list", "large.qbsk"},
      {"list", "--json", "large.qbsk"},
      {"check", "large.qbsk"},
      {"extract", "large.qbsk", "out"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(testing::PrintToString(command));
    const RunResult run = Kit(command, options);
    // check's errors are the images, which are no whole PNGs.
    EXPECT_EQ(run.exitStatus, command[0] == "check" ? 1 : 0) << run.err;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(FileSize(dir / "out/RecyclerFull.png"), bigImage);
  EXPECT_EQ(ReadFile(dir / "out/large.txt")->substr(0, 12 + 100),
            "Description=" + description.substr(0, 100));
}

// A file past the largest skin is refused from its size alone, and what
// does run out of memory (a 256 MiB configuration line for deps) fails.
TEST_F(LiverykitTest, MemoryExhaustionIsAFailureAndHugeFilesAreNotRead) {
  SKIP_UNLESS_POSIX(AddressSpaceLimit);
  const std::string path = dir / "huge.qbsk";
  WriteFile(path, "");
  std::filesystem::resize_file(path, 1LL << 31);  // sparse
  RunOptions options;
  options.addressSpaceLimit = 48LL << 20;
  const std::string finding =
      "the file is 2147483648 bytes, larger than any skin (2147483647 bytes at most)";
  for (const std::string command : {"list", "check"}) {
    SCOPED_TRACE(command);
    const RunResult run = Kit({command, "huge.qbsk"}, options);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE((run.out + run.err).find("huge.qbsk: error: file: " + finding + "\n"),
              std::string::npos)
        << run.out << run.err;
  }
  RunResult run = Kit({"extract", "huge.qbsk", "out"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_FALSE(Exists(dir / "out"));

  WriteFile(dir / "c.txt", "Description=");
  std::filesystem::resize_file(dir / "c.txt", 256LL << 20);
  run = Kit({"deps", "c.txt"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Liverykit: out of memory\n");
}

}  // namespace

// init --force writes the new configuration beside the old one, which a
// failed write (a full disk) leaves as it was; a replaced one keeps its
// permission bits.
TEST_F(LiverykitTest, InitReplacesTheConfigurationOnlyWithAWholeNewOne) {
  const std::string images = dir / "images";
  std::filesystem::create_directory(images);
  WriteFile(images + "/LeftBorder.png", Images({0})[0].bytes);
  WriteFile(images + "/skin.txt", "my configuration\n");
  std::filesystem::permissions(images + "/skin.txt", std::filesystem::perms(0600));
  RunOptions options;
  options.fileSizeLimit = 100;  // the configuration is longer, the message shorter
  RunResult run = Kit({"init", "--force", "images"}, options);
  EXPECT_EQ(run.exitStatus, 1);
  if (testing_support::CanCheck(testing_support::PosixOnly::FileSizeLimitError)) {
    EXPECT_EQ(run.err, "Liverykit: cannot write images/skin.txt: File too large\n");
  }
  EXPECT_EQ(ReadFile(images + "/skin.txt"), "my configuration\n");
  EXPECT_EQ(ListDirectory(images), (std::vector<std::string>{"LeftBorder.png", "skin.txt"}));
  run = Kit({"init", "--force", "images"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_TRUE(
      ReadFile(images + "/skin.txt")->starts_with(WithProgramLineBreaks("Description=images\n")));
  if (!testing_support::TestingWindowsPrograms()) {  // no permission bits there
    EXPECT_EQ(testing_support::PermissionsOf(images + "/skin.txt"), 0600);
  }
}

// On Windows an output named after a device (AUX, CON, COM1, with any
// extension) is refused before anything is opened, which could wait without
// end; NUL takes the skin in place, as /dev/null does elsewhere.
#ifdef TESTING_WINDOWS_PROGRAMS
TEST_F(LiverykitTest, OutputsNamedAfterDevicesAreRefusedOnWindows) {
  std::string config;
  for (const StoredImage& image : Images(ElementOrder())) {
    const std::string name = "image" + std::to_string(image.element) + ".png";
    WriteFile(dir / name, image.bytes);
    config += ElementNames[image.element] + "=" + name + "\n";
  }
  WriteFile(dir / "c.txt", config);
  WriteFile(dir / "s.qbsk", BuildSkin(Images(ElementOrder()), ""));
  for (const std::string device : {"AUX", "com1", "Lpt2.old"}) {
    SCOPED_TRACE(device);
    const std::string skin = device.substr(0, device.find('.')) + ".qbsk";
    RunResult run = PressIn(dir.path(), {"c.txt", device});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Error write of " + skin + "\n");
    run = Kit({"preview", "-o", device + ".html", "s.qbsk"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.starts_with("Liverykit: cannot create " + device + ".html: ")) << run.err;
    run = Kit({"compile", "--depfile", device + ".d", "c.txt", "new"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.ends_with(" is the name of a device; nothing was compiled\n")) << run.err;
    EXPECT_FALSE(Exists(dir / "new.qbsk"));
  }
  const RunResult run = PressIn(dir.path(), {"c.txt", "NUL"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
}

// A configuration or an image named after a device is refused as one that
// cannot be opened, before anything of that name is opened (COM1 and AUX
// would wait without end, CON reads the console) and before the temporary
// skin is made. NUL reads as empty.
TEST_F(LiverykitTest, InputsNamedAfterDevicesAreRefusedOnWindows) {
  std::string config;
  for (const StoredImage& image : Images(ElementOrder())) {
    const std::string name = "image" + std::to_string(image.element) + ".png";
    WriteFile(dir / name, image.bytes);
    config += ElementNames[image.element] + "=" + name + "\n";
  }
  WriteFile(dir / "c.txt", config);
  for (const std::string device : {"COM1", "aux.txt", "CON", "Lpt3.cfg"}) {
    SCOPED_TRACE(device);
    const std::string deviceName = device.substr(0, device.find('.'));
    std::string upper = deviceName;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const std::string refused = upper + " is the name of a device";
    RunResult run = PressIn(dir.path(), {device, "s"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Amount of files including in config is incorrect\n");
    for (const std::string command : {"compile", "lint", "deps"}) {
      SCOPED_TRACE(command);
      run = Kit({command, device, "s"});
      EXPECT_EQ(run.exitStatus, 1);
      const std::string said = run.out + run.err;  // lint's findings are on standard output
      EXPECT_NE(said.find("cannot open"), std::string::npos) << said;
      EXPECT_NE(said.find(refused), std::string::npos) << said;
    }
    EXPECT_FALSE(Exists(dir / "s.qbsk"));
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});

    // The same name as an image, on the configuration's sixth line.
    const std::string image = deviceName + ".png";
    std::string named = config;
    named.replace(named.find("image5.png"), 10, image);
    WriteFile(dir / "d.txt", named);
    run = PressIn(dir.path(), {"d.txt", "s"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, "Error file size of " + image + "\n");
    const std::string imageError =
        "d.txt:6: error: cannot open the image '" + image + "': " + refused;
    run = Kit({"compile", "d.txt", "s"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(run.err.starts_with(imageError)) << run.err;
    run = Kit({"lint", "d.txt"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find(imageError + "\n"), std::string::npos) << run.out;
    EXPECT_FALSE(Exists(dir / "s.qbsk"));
    EXPECT_EQ(HiddenFiles(dir.path()), std::vector<std::string>{});
  }
  const RunResult run = PressIn(dir.path(), {"NUL", "s"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "Amount of files including in config is incorrect\n");
}
#endif

// A temporary page that a killed run left (no signal handler runs for
// SIGKILL) is removed by the next preview that writes that page, once it is
// a minute old and no process holds it, and the run says so once. compile
// leaves the skin's and the depfile's, as Liverypress does: a build starts
// it once per skin in a folder of many files, whose listing would cost as
// much as the compile.
TEST_F(LiverykitTest, TemporaryPagesOfKilledRunsAreRemovedByTheNextPreview) {
  std::string config;
  for (const StoredImage& image : Images(ElementOrder())) {
    const std::string name = "image" + std::to_string(image.element) + ".png";
    WriteFile(dir / name, image.bytes);
    config += ElementNames[image.element] + "=" + name + "\n";
  }
  WriteFile(dir / "c.txt", config);
  ASSERT_EQ(Kit({"compile", "--allow-errors", "c.txt", "s"}).exitStatus, 0);
  const std::int64_t longAgo = testing_support::ModificationTime(dir / "c.txt") - 120;
  const std::vector<std::string> left = {".s.d.zzzzzzzzzzzz", ".s.qbsk.000000000000",
                                         ".w.html.0a1b2c3d4e5f", ".w.html.zzzzzzzzzzzz",
                                         ".x.html.0a1b2c3d4e5f"};
  for (const std::string& name : left) {
    WriteFile(dir / name, "left by a killed run");
    SetModificationTime(dir / name, longAgo);
  }
  EXPECT_EQ(PressIn(dir.path(), {"c.txt", "s"}).out, "");
  EXPECT_EQ(Kit({"compile", "--allow-errors", "--depfile", "s.d", "c.txt", "s"}).exitStatus, 0);
  EXPECT_EQ(HiddenFiles(dir.path()), left);

  RunResult run = Kit({"preview", "-o", "w.html", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err,
            "Liverykit: removed 2 temporary files left by runs that were killed: "
            ".w.html.0a1b2c3d4e5f .w.html.zzzzzzzzzzzz\n");
  EXPECT_EQ(HiddenFiles(dir.path()),
            (std::vector<std::string>{".s.d.zzzzzzzzzzzz", ".s.qbsk.000000000000",
                                      ".x.html.0a1b2c3d4e5f"}));
  run = Kit({"preview", "-o", "w.html", "s.qbsk"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

// No file that extract writes may be the skin it reads.
TEST_F(LiverykitTest, ExtractNeverWritesOverTheSkin) {
  const std::string skin = BuildSkin(Images(ElementOrder()), "");
  std::filesystem::create_directory(dir / "out");
  WriteFile(dir / "out/Break.png", skin);
  const RunResult run = Kit({"extract", "--force", "out/Break.png", "out"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "Liverykit: out/Break.png is the skin; nothing was extracted\n");
  EXPECT_EQ(ReadFile(dir / "out/Break.png"), skin);
  EXPECT_EQ(ListDirectory(dir / "out"), std::vector<std::string>{"Break.png"});
}

// A run cut short by a signal removes every temporary file it made: an
// extract holds sixteen at once, a compile the skin's and the depfile's.
TEST_F(LiverykitTest, InterruptedRunsLeaveTheFolderAsItWas) {
  // Wine gives SIGINT to a Windows program as a Ctrl-C event.
  const bool windows = testing_support::TestingWindowsPrograms();
  using testing_support::Signal;
  const std::vector<Signal> signals =
      windows ? std::vector<Signal>{Signal::Interrupt}
              : std::vector<Signal>{Signal::Terminate, Signal::Interrupt, Signal::HangUp};
  // Element 14's image grows to 512 MiB of zero bytes (sparse).
  const std::vector<StoredImage> stored = Images(ElementOrder());
  std::string skin = BuildSkin(stored, "");
  const std::uint32_t bigImage = 512u << 20;
  const auto total = static_cast<std::uint32_t>(skin.size() - stored[14].bytes.size() + bigImage);
  skin.replace(22, 4, Le32(total));
  skin.replace(38 + 140 + 2, 4, Le32(bigImage));
  WriteFile(dir / "large.qbsk", skin);
  std::filesystem::resize_file(dir / "large.qbsk", total);
  std::string config;
  for (int i = 0; i < 15; ++i) {
    const std::string name = "large" + std::to_string(i) + ".png";
    WriteFile(dir / name, "L");
    std::filesystem::resize_file(dir / name, 64 << 20);
    config += ElementNames[i] + "=" + name + "\n";
  }
  WriteFile(dir / "large.txt", config);
  WriteFile(dir / "large.d", "old rule\n");
  std::filesystem::create_directory(dir / "out");
  WriteFile(dir / "out/Break.png", "an old image");

  struct Case {
    std::vector<std::string> arguments;
    std::string folder;  // where the temporary files are
  };
  const Case cases[] = {
      {{"extract", "--force", "large.qbsk", "out"}, dir / "out"},
      {{"compile", "--depfile", "large.d", "large.txt", "large"}, dir.path()},
  };
  for (const Case& c : cases) {
    for (const Signal signal : signals) {
      SCOPED_TRACE(c.arguments[0] + " " + std::to_string(testing_support::SignalNumber(signal)));
      const std::vector<std::string> before = ListDirectory(c.folder);
      RunOptions options;
      options.whileRunning = [&](int pid) {
        // Wait for a temporary file to take a large image, then stop.
        testing_support::WaitForTemporaryFile(c.folder, 1 << 20);
        testing_support::SendSignal(pid, signal);
      };
      const RunResult run = Kit(c.arguments, options);
      if (windows) {
        EXPECT_EQ(run.exitStatus, 0xC000013A & 0xFF) << run.err;  // STATUS_CONTROL_C_EXIT
        testing_support::WaitForNoTemporaryFile(c.folder);
      } else {
        EXPECT_EQ(run.signal, testing_support::SignalNumber(signal)) << run.err;
      }
      EXPECT_EQ(ListDirectory(c.folder), before);
      EXPECT_EQ(ReadFile(dir / "out/Break.png"), "an old image");
      EXPECT_EQ(ReadFile(dir / "large.d"), "old rule\n");
    }
  }
}
