// Liverykit: opens Quillbar skins up again. Lists and checks skins, takes
// them apart into images and a configuration that rebuilds them, starts a
// configuration from a folder of images, and writes make rules for skins.
//
// Exit status: 0 on success, 1 when a check finds errors or an operation
// fails, 2 on a usage error.

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/config.h"
#include "format/SkinReader.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/plans.h"
#include "kit/report.h"
#include "platform/platform.h"

namespace {

constexpr int ExitSuccess = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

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
    "\n"
    "Options:\n"
    "  -h, --help          show this help; after a command, that command's help\n"
    "  help [COMMAND]      the same as --help and COMMAND --help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a check finds errors or an operation fails,\n"
    "2 on a usage error.\n";

struct Command {
  std::string_view Name;
  std::vector<std::string_view> Flags;
  std::size_t MinArguments;
  std::size_t MaxArguments;
  std::string_view Help;
  int (*Run)(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags);
};

// Output is gathered and written once, so that a failed write is noticed.
std::string Out;

bool HasFlag(const std::vector<std::string_view>& flags, std::string_view flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The texts here end their lines with "\n"; what is printed or written as a
// configuration ends them with the platform's line break (CR LF on Windows).
std::string WithLineBreaks(std::string_view text) {
  std::string converted;
  converted.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      converted.append(platform::LineBreak);
    } else {
      converted.push_back(c);
    }
  }
  return converted;
}

void Report(std::string_view message) {
  std::string line = "Liverykit: ";
  line.append(message).append(platform::LineBreak);
  platform::WriteStandardError(line);
}

int UsageError(std::string_view message, std::string_view command = {}) {
  Report(message);
  std::string hint = "Try 'Liverykit ";
  if (!command.empty()) {
    hint.append(command).append(" ");
  }
  hint.append("--help'.").append(platform::LineBreak);
  platform::WriteStandardError(hint);
  return ExitUsage;
}

bool ReadSkinFile(const std::string& path, std::string* bytes) {
  std::string err;
  if (!kit::ReadWholeFile(path, bytes, &err)) {
    Report(err);
    return false;
  }
  return true;
}

skin::SkinReport ReadSkinBytes(const std::string& bytes) {
  return skin::ReadSkin(
      std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

void ReportErrors(const std::string& path, const skin::SkinReport& report) {
  for (const skin::Finding& finding : report.Findings) {
    if (finding.Level == skin::Severity::Error) {
      platform::WriteStandardError(kit::FindingLine(path, finding).append(platform::LineBreak));
    }
  }
}

int RunList(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
  const std::string& path = arguments[0];
  std::string bytes;
  if (!ReadSkinFile(path, &bytes)) {
    return ExitFailure;
  }
  const skin::SkinReport report = ReadSkinBytes(bytes);
  if (!report.HasHeader) {
    ReportErrors(path, report);
    return ExitFailure;
  }
  Out += HasFlag(flags, "--json") ? kit::ListJson(path, report) : kit::ListText(path, report);
  return ExitSuccess;
}

int RunCheck(const std::vector<std::string>& arguments, const std::vector<std::string_view>&) {
  int status = ExitSuccess;
  for (const std::string& path : arguments) {
    std::string bytes;
    if (!ReadSkinFile(path, &bytes)) {
      status = ExitFailure;
      continue;
    }
    const skin::SkinReport report = ReadSkinBytes(bytes);
    for (const skin::Finding& finding : report.Findings) {
      Out += kit::FindingLine(path, finding) + "\n";
    }
    if (report.Findings.empty()) {
      Out += kit::DisplayBytes(path) + ": ok\n";
    }
    if (report.HasErrors()) {
      status = ExitFailure;
    }
  }
  return status;
}

int RunExtract(const std::vector<std::string>& arguments,
               const std::vector<std::string_view>& flags) {
  const std::string& path = arguments[0];
  const std::string& directory = arguments[1];
  const bool force = HasFlag(flags, "--force");
  std::string bytes;
  if (!ReadSkinFile(path, &bytes)) {
    return ExitFailure;
  }
  const skin::SkinReport report = ReadSkinBytes(bytes);
  if (report.HasErrors()) {
    ReportErrors(path, report);
    Report(path + ": the skin is damaged; nothing was extracted");
    return ExitFailure;
  }
  const kit::ExtractPlan plan = kit::PlanExtract(report, path);
  std::vector<kit::OutputFile> files = plan.Images;
  const std::string configText = WithLineBreaks(plan.ConfigText);
  files.push_back(kit::OutputFile{plan.ConfigName, configText});

  std::string err;
  if (!kit::EnsureDirectory(directory, &err)) {
    Report(err);
    return ExitFailure;
  }
  if (!force) {
    for (const kit::OutputFile& file : files) {
      if (kit::NameExists(directory + "/" + file.Name)) {
        Report(directory + "/" + file.Name + " exists; use --force to replace it");
        return ExitFailure;
      }
    }
  }
  for (const kit::OutputFile& file : files) {
    if (!kit::WriteNewFile(directory + "/" + file.Name, file.Bytes, force, &err)) {
      Report(err);
      return ExitFailure;
    }
  }
  for (const std::string& difference : plan.Differences) {
    Report("note: " + difference);
  }
  return ExitSuccess;
}

// The folder's own name, for the new skin's description.
std::string FolderName(const std::string& directory) {
  const std::optional<std::string> absolute = platform::AbsolutePath(directory);
  std::string_view name = absolute ? *absolute : directory;
  const std::string_view separators = kit::FolderSeparators();
  while (name.size() > 1 && separators.find(name.back()) != std::string_view::npos) {
    name.remove_suffix(1);
  }
  const std::size_t slash = name.find_last_of(separators);
  return std::string(slash == std::string_view::npos ? name : name.substr(slash + 1));
}

int RunInit(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
  const std::string& directory = arguments[0];
  const std::string configPath = directory + "/skin.txt";
  const bool force = HasFlag(flags, "--force");
  std::vector<std::string> names;
  std::string err;
  if (!kit::ListRegularFiles(directory, &names, &err)) {
    Report(err);
    return ExitFailure;
  }
  if (!force && kit::NameExists(configPath)) {
    Report(configPath + " exists; use --force to replace it");
    return ExitFailure;
  }
  const kit::InitPlan plan = kit::PlanInit(std::move(names), FolderName(directory));
  if (!kit::WriteNewFile(configPath, WithLineBreaks(plan.ConfigText), force, &err)) {
    Report(err);
    return ExitFailure;
  }
  for (const std::string& note : plan.Notes) {
    Report("note: " + note);
  }
  return ExitSuccess;
}

int RunDeps(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
  // Empty arguments do not count, as for Liverypress itself.
  std::vector<std::string_view> given;
  for (const std::string& argument : arguments) {
    if (!argument.empty()) {
      given.emplace_back(argument);
    }
  }
  if (given.empty()) {
    return UsageError("deps needs a configuration", "deps");
  }
  const std::string configPath(given[0]);
  skin::ConfigText configuration;
  if (!configuration.Open(configPath)) {
    Report("cannot open " + configPath + ": " + platform::LastErrorText());
    return ExitFailure;
  }
  std::vector<std::string> images;
  std::string line;
  for (long long lineNumber = 1; !configuration.AtEnd(); ++lineNumber) {
    configuration.NextLine(&line);
    const skin::ConfigLine parsed = skin::ParseConfigLine(line);
    if (parsed.Kind == skin::ConfigLine::LineKind::Invalid) {
      Report(configPath + ":" + std::to_string(lineNumber) +
             ": not a setting; Liverypress stops here with \"Error parse in " +
             std::to_string(lineNumber) + " line\"");
      return ExitFailure;
    }
    if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
      images.emplace_back(parsed.Value);
    }
  }
  if (configuration.ReadFailed()) {
    Report("cannot read " + configPath + ": " + platform::LastErrorText());
    return ExitFailure;
  }
  configuration.Close();
  if (images.size() != skin::SkinElementCount) {
    Report("note: " + configPath + " names " + std::to_string(images.size()) +
           " images, not 15; Liverypress will refuse it");
  }
  std::string unwritable;
  const std::string rule = kit::DepsRule(skin::OutputFileName(given), configPath, images,
                                         HasFlag(flags, "--phony"), &unwritable);
  if (rule.empty()) {
    Report("cannot write the file name \"" + unwritable + "\" in a make rule");
    return ExitFailure;
  }
  Out += rule;
  return ExitSuccess;
}

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"list",
       {"--json"},
       1,
       1,
       "Usage: Liverykit list [--json] SKIN\n"
       "\n"
       "Shows a skin's size, description and the fifteen elements with the size,\n"
       "offset and kind of each image.\n"
       "\n"
       "  --json      the same as JSON, for scripts\n",
       RunList},
      {"check",
       {},
       1,
       SIZE_MAX,
       "Usage: Liverykit check SKIN...\n"
       "\n"
       "Checks each skin against every rule of the skin format and prints one line\n"
       "per finding (error or warning), or \"SKIN: ok\". Exits 1 when any error was\n"
       "found.\n",
       RunCheck},
      {"extract",
       {"--force"},
       2,
       2,
       "Usage: Liverykit extract [--force] SKIN DIR\n"
       "\n"
       "Writes each element's image as DIR/<Element>.png (.bin when it is not a PNG)\n"
       "and DIR/<skin name>.txt, a configuration that names them in the order of\n"
       "their data, so that running Liverypress on it inside DIR rebuilds the skin\n"
       "byte for byte. Says on standard error what a rebuild would not give back.\n"
       "\n"
       "  --force     replace files that exist\n",
       RunExtract},
      {"init",
       {"--force"},
       1,
       1,
       "Usage: Liverykit init [--force] DIR\n"
       "\n"
       "Writes DIR/skin.txt for the images in DIR named after the elements (in any\n"
       "case, with any extension: leftborder.png, Recycler.PNG), and names the\n"
       "elements that have no image.\n"
       "\n"
       "  --force     replace an existing skin.txt\n",
       RunInit},
      {"deps",
       {"--phony"},
       1,
       2,
       "Usage: Liverykit deps [--phony] CONFIG [SKIN]\n"
       "\n"
       "Prints a make rule for the skin that Liverypress writes for these arguments:\n"
       "the skin depends on the configuration and every image it names.\n"
       "\n"
       "  --phony     add an empty rule for each image, so that make does not fail\n"
       "              when an image is deleted\n",
       RunDeps},
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : Commands()) {
    if (command.Name == name) {
      return &command;
    }
  }
  return nullptr;
}

// `help [COMMAND]`, where git and cargo users look first: the same text as
// `--help` and `COMMAND --help`.
int RunHelp(const std::vector<std::string>& arguments) {
  if (arguments.size() > 2) {
    return UsageError("wrong number of arguments for help");
  }
  if (arguments.size() == 1) {
    Out += MainHelp;
    return ExitSuccess;
  }
  const std::string& name = arguments[1];
  if (name == "-h" || name == "--help") {
    Out += MainHelp;
    return ExitSuccess;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + name + "'");
  }
  Out += command->Help;
  return ExitSuccess;
}

int Dispatch(const std::vector<std::string>& arguments) {
  if (arguments.empty()) {
    return UsageError("no command given");
  }
  const std::string& name = arguments[0];
  if (name == "-h" || name == "--help") {
    Out += MainHelp;
    return ExitSuccess;
  }
  if (name == "--version") {
    Out += "Liverykit 1.0\n";
    return ExitSuccess;
  }
  if (name == "help") {
    return RunHelp(arguments);
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + name + "'");
  }
  std::vector<std::string> positional;
  std::vector<std::string_view> flags;
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      Out += command->Help;
      return ExitSuccess;
    } else if (HasFlag(command->Flags, argument)) {
      flags.emplace_back(argument);
    } else {
      return UsageError("unknown option '" + argument + "' for " + name, name);
    }
  }
  if (positional.size() < command->MinArguments || positional.size() > command->MaxArguments) {
    return UsageError("wrong number of arguments for " + name, name);
  }
  return command->Run(positional, flags);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = Dispatch(arguments);
    if (!platform::WriteStandardOutput(WithLineBreaks(Out))) {
      Report(std::string("cannot write to standard output: ") + platform::LastErrorText());
      status = ExitFailure;
    }
    return status;
  } catch (const std::bad_alloc&) {
    platform::WriteStandardError("Liverykit: out of memory");
    platform::WriteStandardError(platform::LineBreak);
    return ExitFailure;
  }
}
