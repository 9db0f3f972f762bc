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

#include "format/SkinFormat.h"
#include "kit/buffered_writer.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace {

// Standard output, written as it is produced; main reports a failed write.
kit::BufferedWriter Out([](std::string_view bytes) {
  return platform::NewlineIsLineBreak ? platform::WriteStandardOutput(bytes)
                                      : platform::WriteStandardOutput(kit::WithLineBreaks(bytes));
});

bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  return name.size() > suffix.size() &&
         skin::EqualsIgnoringAsciiCase(name.substr(name.size() - suffix.size()), suffix);
}

// What a lone file or folder given instead of a command means: what Explorer
// runs when one is dropped on Liverykit.exe, and a double-click on a
// configuration opened with it. A configuration is compiled, a skin is
// previewed in the browser, a folder is opened in the studio, as the file
// verbs do. Empty for anything else, which stays an unknown command.
std::vector<std::string> CommandForDroppedName(const std::string& name) {
  const platform::Result<platform::FileInfo> info = platform::InspectPath(name);
  if (!info) {
    return {};
  }
  if (info->IsDirectory) {
    return {"studio", name};
  }
  if (!info->IsRegular) {
    return {};
  }
  if (EndsWithIgnoringCase(name, ".txt")) {
    return {"compile", name};
  }
  if (EndsWithIgnoringCase(name, ".qbsk")) {
    return {"preview", "--temp", "--open", name};
  }
  return {};
}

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
    Out.Write(kit::MainHelp());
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
  if (name.size() >= 2 && name[0] == '-') {
    const std::string_view options[] = {"-h", "--help", "--version"};
    return kit::UsageError("unknown option '" + kit::DisplayBytes(name) + "'" +
                           kit::DidYouMean(name, options));
  }
  if (kit::FindCommand(name) == nullptr && arguments.size() == 1) {
    if (std::vector<std::string> dropped = CommandForDroppedName(name); !dropped.empty()) {
      return Dispatch(dropped);
    }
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
  kit::ParsedCommandLine parsed = command->Parse(*command, std::span(arguments).subspan(1));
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

int Run(int argc, char** argv) {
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

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  const int status = Run(argc, argv);
  // A window that Explorer opened for a verb or a dropped file would close
  // with the message in it.
  platform::KeepConsoleOpenOnFailure(status);
  return status;
}
