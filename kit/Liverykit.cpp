// Liverykit: opens Quillbar skins up again. Lists and checks skins, takes
// them apart into images and a configuration that rebuilds them, starts a
// configuration from a folder of images, writes make rules for skins, and
// writes a page that shows a skin in a browser.
//
// Exit status: 0 on success, 1 when a check finds errors or an operation
// fails, 2 on a usage error.

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "kit/buffered_writer.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view MainHelp =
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
    "\n"
    "Options:\n"
    "  -h, --help          show this help; after a command, that command's help\n"
    "  help [COMMAND]      the same as --help and COMMAND --help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a check finds errors or an operation fails,\n"
    "2 on a usage error.\n";

// Standard output, written as it is produced; main reports a failed write.
kit::BufferedWriter Out([](std::string_view bytes) {
  return platform::NewlineIsLineBreak ? platform::WriteStandardOutput(bytes)
                                      : platform::WriteStandardOutput(kit::WithLineBreaks(bytes));
});

int Dispatch(const std::vector<std::string>& given) {
  // No file has an empty name, and Liverypress skips empty arguments: so do
  // all commands. The command is the first argument that is not empty; the
  // parser skips the rest, but for an option's value, where an empty one is
  // refused.
  const auto first = std::find_if(given.begin(), given.end(),
                                  [](const std::string& argument) { return !argument.empty(); });
  if (first == given.end()) {
    return kit::UsageError("no command given");
  }
  const std::vector<std::string> arguments(first, given.end());
  const std::string& name = arguments[0];
  if (name == "-h" || name == "--help") {
    Out.Write(MainHelp);
    return kit::ExitSuccess;
  }
  if (name == "--version") {
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& argument) { return !argument.empty(); })) {
      return kit::UsageError("--version takes no arguments");
    }
    Out.Write("Liverykit 1.0\n");
    return kit::ExitSuccess;
  }
  if (name == "help") {
    return kit::RunHelp(arguments, MainHelp, Out);
  }
  if (name.size() >= 2 && name[0] == '-') {
    const std::string_view options[] = {"-h", "--help", "--version"};
    return kit::UsageError("unknown option '" + kit::DisplayBytes(name) + "'" +
                           kit::DidYouMean(name, options));
  }
  const kit::Command* command = kit::FindCommand(name);
  if (command == nullptr) {
    std::vector<std::string_view> names;
    for (const kit::Command* known : kit::Commands()) {
      names.push_back(known->Name);
    }
    return kit::UsageError("unknown command '" + kit::DisplayBytes(name) + "'" +
                           kit::DidYouMean(name, names));
  }
  kit::ParsedCommandLine parsed = kit::ParseCommandLine(*command, std::span(arguments).subspan(1));
  switch (parsed.Result) {
    case kit::ParsedCommandLine::Outcome::ShowHelp:
      Out.Write(command->Help);
      return kit::ExitSuccess;
    case kit::ParsedCommandLine::Outcome::UsageError:
      return kit::UsageError(parsed.Error, name);
    case kit::ParsedCommandLine::Outcome::Run:
      break;
  }
  return command->Run(kit::Invocation{std::move(parsed.Arguments), std::move(parsed.Options), Out});
}

}  // namespace

namespace {

int ReportOutOfMemory() {
  platform::WriteStandardError("Liverykit: out of memory");
  platform::WriteStandardError(platform::LineBreak);
  return kit::ExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  if (!platform::ReserveMemoryForFailure()) {
    return ReportOutOfMemory();
  }
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = Dispatch(arguments);
    if (!Out.Flush()) {
      kit::ReportError("cannot write to standard output: " + Out.ErrorText());
      status = kit::ExitFailure;
    }
    return status;
  } catch (const std::bad_alloc&) {
    // The outputs under way were discarded on the way here.
    return ReportOutOfMemory();
  }
}
