#include "kit/commands/command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kit {
namespace {

std::string ReadFile(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> words;
  for (std::string word; stream >> word;) {
    words.push_back(word);
  }
  return words;
}

// The completion's line for a command, as the registry says it should read:
// the options (a valued one as NAME=KIND), then after '|' the arguments.
std::vector<std::string> CompletionWords(const Command& command) {
  std::vector<std::string> words = {std::string(command.Name)};
  for (const OptionSpec& option : command.Options) {
    std::string word(option.Name);
    if (option.TakesValue()) {
      word.append("=").append(option.ValueKind);
    }
    words.push_back(word);
  }
  words.emplace_back("|");
  for (const std::string& kind : Words(std::string(command.ArgumentKinds))) {
    words.push_back(kind);
  }
  return words;
}

TEST(CommandRegistryTest, CompletionTableListsEveryCommandWithItsOptions) {
  const std::string script = ReadFile(COMPLETION_PATH);
  const std::size_t start = script.find("_liverykit_table='");
  ASSERT_NE(start, std::string::npos);
  const std::size_t end = script.find('\'', start + 18);
  std::istringstream table(script.substr(start + 18, end - start - 18));
  std::vector<std::vector<std::string>> lines;
  for (std::string line; std::getline(table, line);) {
    // "|" is a word of its own, wherever the line puts it.
    std::string spaced;
    for (const char c : line) {
      spaced += c == '|' ? std::string(" | ") : std::string(1, c);
    }
    if (!Words(spaced).empty()) {
      lines.push_back(Words(spaced));
    }
  }
  std::vector<std::vector<std::string>> expected;
  for (const Command* command : Commands()) {
    expected.push_back(CompletionWords(*command));
  }
  EXPECT_EQ(lines, expected);
}

// The man page's escaped option names ("\-\-force") as the user types them.
std::vector<std::string> ManOptions(const std::string& text) {
  static const std::regex option(R"((\\-){1,2}[A-Za-z][A-Za-z-]*)");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it) {
    names.push_back(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
  }
  return names;
}

std::vector<std::string> OptionNames(const Command& command) {
  std::vector<std::string> names;
  for (const OptionSpec& option : command.Options) {
    names.emplace_back(option.Name);
  }
  return names;
}

TEST(CommandRegistryTest, ManualPageShowsEveryCommandWithItsOptions) {
  const std::string page = ReadFile(MANPAGE_PATH);
  const std::size_t synopsis = page.find(".SH SYNOPSIS\n");
  const std::size_t commands = page.find(".SH COMMANDS\n");
  ASSERT_NE(synopsis, std::string::npos);
  ASSERT_NE(commands, std::string::npos);
  const std::size_t commandsEnd = page.find("\n.SH ", commands + 1);
  for (const Command* command : Commands()) {
    SCOPED_TRACE(std::string(command->Name));
    const std::string heading = ".B Liverykit " + std::string(command->Name) + "\n";
    const std::size_t usage = page.find(heading, synopsis);
    ASSERT_LT(usage, commands);
    const std::size_t usageEnd = page.find(".br\n", usage);
    EXPECT_EQ(ManOptions(page.substr(usage + heading.size(), usageEnd - usage - heading.size())),
              OptionNames(*command));

    // Its paragraph in COMMANDS describes each option.
    const std::string entry = ".TP\n.B " + std::string(command->Name) + "\n";
    const std::size_t described = page.find(entry, commands);
    ASSERT_LT(described, commandsEnd);
    const std::size_t describedEnd = std::min(page.find("\n.TP\n", described + 1), commandsEnd);
    const std::vector<std::string> mentioned =
        ManOptions(page.substr(described, describedEnd - described));
    for (const std::string& name : OptionNames(*command)) {
      EXPECT_NE(std::find(mentioned.begin(), mentioned.end(), name), mentioned.end()) << name;
    }
  }
}

TEST(CommandRegistryTest, EveryCommandIsFoundByItsName) {
  for (const Command* command : Commands()) {
    EXPECT_EQ(FindCommand(command->Name), command);
    EXPECT_TRUE(command->Help.starts_with("Usage: Liverykit " + std::string(command->Name)));
  }
  EXPECT_EQ(FindCommand("lnt"), nullptr);
}

const Command Sample = {"sample",
                        {{"-o", "file"}, {"--force"}},
                        1,
                        2,
                        "file file",
                        "sample FILE [FILE]",
                        "show what a sample shows",
                        "Usage: Liverykit sample\n",
                        nullptr};

// Every command of the table has its row in the main help, in the table's
// order: "  USAGE  SUMMARY", the summary on a line of its own after a long
// usage; help's is among the options, beside --help, which it mirrors.
TEST(CommandRegistryTest, MainHelpListsEveryCommandByItsUsageAndSummary) {
  const std::string help = MainHelp();
  const std::size_t commands = help.find("\nCommands:\n");
  const std::size_t options = help.find("\nOptions:\n");
  ASSERT_NE(commands, std::string::npos);
  ASSERT_NE(options, std::string::npos);
  std::size_t previous = commands;
  std::size_t listed = 0;
  for (const Command* command : Commands()) {
    SCOPED_TRACE(std::string(command->Name));
    EXPECT_TRUE(command->Usage.starts_with(std::string(command->Name) + " ") ||
                command->Usage == command->Name);
    EXPECT_FALSE(command->Summary.empty());
    const std::regex row(
        "\n  " +
        std::regex_replace(std::string(command->Usage), std::regex(R"([.\[\]])"), R"(\$&)") +
        R"((  +|\n {22}))" + std::string(command->Summary) + "\n");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(help, found, row)) << help;
    const auto at = static_cast<std::size_t>(found.position(0));
    if (command->Place == Command::Listed::AmongCommands) {
      EXPECT_GT(at, previous);
      EXPECT_LT(at, options);
      previous = at;
      ++listed;
    } else {
      EXPECT_GT(at, options);
    }
  }
  // ...and the section of the commands holds nothing else.
  std::size_t rows = 0;
  std::istringstream section(help.substr(commands + 11, options - commands - 11));
  for (std::string line; std::getline(section, line);) {
    rows += line.size() > 2 && line[2] != ' ' ? 1 : 0;
  }
  EXPECT_EQ(rows, listed);
}

// A command added to the table gets its row; the summary starts in one
// column, or on the next line once the usage reaches it.
TEST(CommandRegistryTest, MainHelpGivesANewCommandItsRow) {
  struct Case {
    std::string_view Usage;
    std::string Row;
  };
  const Case cases[] = {
      {"sample", "  sample              does what samples do\n"},
      {"sample FILE [FILE]", "  sample FILE [FILE]  does what samples do\n"},
      {"sample FILE [FILES]",
       "  sample FILE [FILES]\n                      does what samples do\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.Usage));
    const Command added = {"sample", {}, 0, 0, "", test.Usage, "does what samples do", "", nullptr};
    std::vector<const Command*> table(Commands().begin(), Commands().end());
    table.insert(table.end() - 1, &added);
    const std::string help = MainHelpOf(table);
    const std::size_t row = help.find(test.Row);
    ASSERT_NE(row, std::string::npos) << help;
    // Below the last command before it, above the options.
    EXPECT_GT(row, help.find("\n  " + std::string(WatchCommand.Usage)));
    EXPECT_LT(row, help.find("\nOptions:\n"));
    EXPECT_EQ(MainHelp().find(test.Row), std::string::npos);
  }
}

struct ParseCase {
  std::vector<std::string> Given;
  ParsedCommandLine::Outcome Result;
  std::vector<std::string> Arguments;
  std::string Output;  // the -o value, or the usage error
  bool Force = false;
};

TEST(ParseCommandLineTest, GivesEachCommandItsValues) {
  using Outcome = ParsedCommandLine::Outcome;
  const std::vector<ParseCase> cases = {
      {{"a"}, Outcome::Run, {"a"}, "", false},
      {{"", "a", "", "b"}, Outcome::Run, {"a", "b"}, "", false},
      {{"-o", "x", "a", "-o", "y", "--force"}, Outcome::Run, {"a"}, "y", true},
      {{"--", "-o", "--force"}, Outcome::Run, {"-o", "--force"}, "", false},
      {{"-", "a"}, Outcome::Run, {"-", "a"}, "", false},
      {{"-o", "--force", "a"}, Outcome::Run, {"a"}, "--force", false},
      {{"a", "--help", "--bogus"}, Outcome::ShowHelp, {}, "", false},
      {{"--bogus", "--help"}, Outcome::UsageError, {}, "unknown option '--bogus' for sample"},
      {{"a", "--forse"},
       Outcome::UsageError,
       {},
       "unknown option '--forse' for sample; did you mean '--force'?"},
      {{"a", "--hlp"},
       Outcome::UsageError,
       {},
       "unknown option '--hlp' for sample; did you mean '--help'?"},
      {{"a", "-o"}, Outcome::UsageError, {}, "option '-o' needs a value"},
      {{"a", "-o", ""}, Outcome::UsageError, {}, "option '-o' needs a value"},
      {{}, Outcome::UsageError, {}, "wrong number of arguments for sample"},
      {{"a", "b", "c"}, Outcome::UsageError, {}, "wrong number of arguments for sample"},
      {{"a", "--\xff"}, Outcome::UsageError, {}, "unknown option '--\\xFF' for sample"},
  };
  for (const ParseCase& test : cases) {
    SCOPED_TRACE(::testing::PrintToString(test.Given));
    const ParsedCommandLine parsed = ParseCommandLine(Sample, test.Given);
    ASSERT_EQ(parsed.Result, test.Result);
    if (test.Result == Outcome::UsageError) {
      EXPECT_EQ(parsed.Error, test.Output);
    } else if (test.Result == Outcome::Run) {
      EXPECT_EQ(parsed.Arguments, test.Arguments);
      EXPECT_EQ(parsed.Options.ValueOr("-o"), test.Output);
      EXPECT_EQ(parsed.Options.Has("--force"), test.Force);
    }
  }
}

}  // namespace
}  // namespace kit
