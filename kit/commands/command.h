// Liverykit's commands: each file kit/commands/*_command.cpp exports one entry (its
// name, options, argument counts, its row in the main help, its help and
// what runs it), and the registry here lists them for dispatch, the main
// help and the checks of the completion and manual page.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/buffered_writer.h"

namespace kit {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// An option of a command: a flag ("--force"), or an option that takes the
// next argument as its value ("-o PAGE"), of a kind the completion knows
// ("dir", "file", "html").
struct OptionSpec {
  std::string_view Name;
  std::string_view ValueKind = {};  // empty for a flag

  bool TakesValue() const { return !ValueKind.empty(); }
};

// Not constexpr, and never defined: a call to it stops the compile.
void MoreOptionsThanOptionSpecsHold();

// The options a command declares, held without allocating: the commands are
// made before main, where running out of memory could not be reported.
class OptionSpecs {
 public:
  static constexpr std::size_t Capacity = 8;
  // Made while compiling: more than Capacity options do not compile.
  consteval OptionSpecs(std::initializer_list<OptionSpec> specs) : size_(specs.size()) {
    if (specs.size() > Capacity) {
      MoreOptionsThanOptionSpecsHold();
    }
    std::copy(specs.begin(), specs.end(), specs_.begin());
  }
  constexpr const OptionSpec* begin() const { return specs_.data(); }
  constexpr const OptionSpec* end() const { return specs_.data() + size_; }

 private:
  std::array<OptionSpec, Capacity> specs_{};
  std::size_t size_ = 0;
};

// The options given to one command, as its entry declares them.
class ParsedOptions {
 public:
  // True when the flag `name` was given.
  bool Has(std::string_view name) const;
  // The value of the option `name`; the last one given counts.
  std::optional<std::string> Value(std::string_view name) const;
  // The same, or empty when it was not given.
  std::string ValueOr(std::string_view name, std::string_view fallback = {}) const;

  void AddFlag(std::string_view name);
  void AddValue(std::string_view name, std::string value);

 private:
  struct Given {
    std::string_view Name;
    std::optional<std::string> Value;
  };
  std::vector<Given> given_;
};

// What a command is run with: its arguments (empty ones left out), its
// options, and standard output.
struct Invocation {
  std::vector<std::string> Arguments;
  ParsedOptions Options;
  BufferedWriter& Out;
};

struct Command;

// What parsing a command's arguments gave.
struct ParsedCommandLine {
  enum class Outcome { Run, ShowHelp, UsageError };
  Outcome Result = Outcome::Run;
  std::vector<std::string> Arguments;
  ParsedOptions Options;
  std::string Error;  // for UsageError: what is wrong, to show
};

// Parses what follows the command's name: options as `command` declares
// them, "--" ending them, "-h"/"--help" asking for its help; empty
// arguments are skipped, but an option's empty value is refused.
ParsedCommandLine ParseCommandLine(const Command& command, std::span<const std::string> given);

struct Command {
  // Where the main help lists a command: among the commands, or beside
  // --help among the options, as help is, which only mirrors --help.
  enum class Listed { AmongCommands, AmongOptions };

  std::string_view Name;
  OptionSpecs Options;
  std::size_t MinArguments;
  std::size_t MaxArguments;
  // The arguments' kinds for the completion, in order: "skin dir",
  // "config...", where a kind ending in "..." repeats.
  std::string_view ArgumentKinds;
  // Its line in the main help: the usage without options ("list SKIN"),
  // and what it does.
  std::string_view Usage;
  std::string_view Summary;
  std::string_view Help;
  int (*Run)(const Invocation& invocation);
  Listed Place = Listed::AmongCommands;
  // Turns what follows the name into what Run is given.
  ParsedCommandLine (*Parse)(const Command& command,
                             std::span<const std::string> given) = ParseCommandLine;

  const OptionSpec* FindOption(std::string_view name) const;
};

extern const Command ListCommand;
extern const Command CheckCommand;
extern const Command ExtractCommand;
extern const Command InitCommand;
extern const Command DepsCommand;
extern const Command CompileCommand;
extern const Command LintCommand;
extern const Command PreviewCommand;
extern const Command WatchCommand;
extern const Command StudioCommand;
// `help [COMMAND]` reads its words its own way: a command's name, and
// --help anywhere.
extern const Command HelpCommand;

// Every command, in the order the main help lists them, help last.
std::span<const Command* const> Commands();
// The command named `name`, or none.
const Command* FindCommand(std::string_view name);

// "; did you mean 'NAME'?" for the one of `names` that `word` most likely
// misspells (ClosestName), or "" when none is close.
std::string DidYouMean(std::string_view word, std::span<const std::string_view> names);

// The main help of Liverykit, listing `commands` (each by its usage and
// summary) and the options of Liverykit itself.
std::string MainHelpOf(std::span<const Command* const> commands);
// The same for every command.
std::string MainHelp();

// Prints "Liverykit: MESSAGE" on standard error.
void ReportError(std::string_view message);
// Says in one line on standard error which temporary files that killed runs
// left were removed (platform::RemoveAbandonedTemporaries gives them);
// nothing when none was.
void ReportRemovedTemporaries(const std::vector<std::string>& removed);

// Prints the message and "Try 'Liverykit [COMMAND] --help'." on standard
// error, and gives the exit status of a usage error.
int UsageError(std::string_view message, std::string_view command = {});

}  // namespace kit
