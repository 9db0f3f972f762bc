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

}  // namespace

// Read by the completion and the manual page's checks; dispatch runs help
// through RunHelp, which reads the arguments itself.
const Command HelpCommand = {"help", {}, 0, 1, "command", HelpHelp, nullptr};

int RunHelp(std::span<const std::string> given, std::string_view mainHelp, BufferedWriter& out) {
  // --help asks for help's own usage, as it does of every command; beside a
  // command's name it changes nothing.
  std::vector<std::string> arguments;
  bool askedForHelp = false;
  for (const std::string& argument : given) {
    if (argument == "-h" || argument == "--help") {
      askedForHelp = true;
    } else if (!argument.empty()) {
      arguments.push_back(argument);
    }
  }
  if (arguments.size() > 2) {
    return UsageError("wrong number of arguments for help");
  }
  if (arguments.size() == 1) {
    out.Write(askedForHelp ? HelpHelp : mainHelp);
    return ExitSuccess;
  }
  const std::string& name = arguments[1];
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + DisplayBytes(name) + "'");
  }
  out.Write(command->Help);
  return ExitSuccess;
}

}  // namespace kit
