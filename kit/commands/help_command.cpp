// Liverykit help [COMMAND]: where git and cargo users look first, the same
// text as `--help` and `COMMAND --help`.

#include <string>
#include <vector>

#include "kit/commands/command.h"
#include "kit/escape.h"

namespace kit {
namespace {

constexpr std::string_view HelpHelp =
    "Usage: Liverykit help [COMMAND]\n"
    "\n"
    "Shows the help of Liverykit, the same as 'Liverykit --help', or of COMMAND,\n"
    "the same as 'Liverykit COMMAND --help'.\n";

// help's words are a command's name and --help, in any order: --help asks
// for help's own usage, as it does of every command, and beside a command's
// name changes nothing. Nothing else is an option, not even "--".
ParsedCommandLine ParseHelpWords(const Command& /*help*/, std::span<const std::string> given) {
  ParsedCommandLine parsed;
  for (const std::string& argument : given) {
    if (argument == "-h" || argument == "--help") {
      parsed.Options.AddFlag("--help");
    } else if (!argument.empty()) {
      parsed.Arguments.push_back(argument);
    }
  }
  return parsed;
}

// Its usage errors point at the main help, where the commands are listed.
int RunHelp(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  if (arguments.size() > 1) {
    return UsageError("wrong number of arguments for help");
  }
  if (arguments.empty()) {
    invocation.Out.Write(invocation.Options.Has("--help") ? std::string(HelpHelp) : MainHelp());
    return ExitSuccess;
  }
  const std::string& name = arguments[0];
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + DisplayBytes(name) + "'");
  }
  invocation.Out.Write(command->Help);
  return ExitSuccess;
}

}  // namespace

const Command HelpCommand = {
    .Name = "help",
    .Options = {},
    .MinArguments = 0,
    .MaxArguments = 1,
    .ArgumentKinds = "command",
    .Usage = "help [COMMAND]",
    .Summary = "the same as --help and COMMAND --help",
    .Help = HelpHelp,
    .Run = RunHelp,
    .Place = Command::Listed::AmongOptions,
    .Parse = ParseHelpWords,
};

}  // namespace kit
