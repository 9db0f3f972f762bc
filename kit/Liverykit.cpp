// Liverykit: opens Quillbar skins up again. Lists and checks skins, takes
// them apart into images and a configuration that rebuilds them, starts a
// configuration from a folder of images, writes make rules for skins, and
// writes a page that shows a skin in a browser.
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
#include "format/PngCheck.h"
#include "format/SkinReader.h"
#include "format/StringPrintf.h"
#include "kit/commands.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/output.h"
#include "kit/plans.h"
#include "kit/preview.h"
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
    "  compile CONFIG [SKIN]\n"
    "                      compile as Liverypress does, with exit status 1 on failure\n"
    "  lint CONFIG...      explain what Liverypress would refuse and what looks wrong\n"
    "  preview SKIN        write an HTML page that shows the skin\n"
    "\n"
    "Options:\n"
    "  -h, --help          show this help; after a command, that command's help\n"
    "  help [COMMAND]      the same as --help and COMMAND --help\n"
    "  --version           show the version\n"
    "\n"
    "Exit status: 0 on success, 1 when a check finds errors or an operation fails,\n"
    "2 on a usage error.\n";

constexpr std::string_view HelpHelp =
    "Usage: Liverykit help [COMMAND]\n"
    "\n"
    "Shows the help of Liverykit, the same as 'Liverykit --help', or of COMMAND,\n"
    "the same as 'Liverykit COMMAND --help'.\n";

struct Command {
  std::string_view Name;
  std::vector<std::string_view> Flags;
  std::size_t MinArguments;
  std::size_t MaxArguments;
  std::string_view Help;
  int (*Run)(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags);
  // Options that take the next argument as their value; Run finds them in
  // its flags as "-o=VALUE" (see FlagValue).
  std::vector<std::string_view> ValueOptions = {};
};

// Standard output, written as it is produced; main reports a failed write.
kit::Output Out([](std::string_view bytes) {
  return platform::LineBreak == "\n" ? platform::WriteStandardOutput(bytes)
                                     : platform::WriteStandardOutput(kit::WithLineBreaks(bytes));
});

bool HasFlag(const std::vector<std::string_view>& flags, std::string_view flag) {
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The value given with the option `option` (the last one given), or none.
std::optional<std::string_view> FlagValue(const std::vector<std::string_view>& flags,
                                          std::string_view option) {
  for (auto it = flags.rbegin(); it != flags.rend(); ++it) {
    const std::string_view flag = *it;
    if (flag.size() > option.size() && flag.starts_with(option) && flag[option.size()] == '=') {
      return flag.substr(option.size() + 1);
    }
  }
  return std::nullopt;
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

// Opens the skin at `path` and reads its header, directory and image heads.
// A file that reads as text is most likely a configuration, not a damaged
// skin, whatever its size: its report becomes that one finding, with no
// header. Every command that opens a skin judges it so. False, with the
// cause reported, when the file cannot be opened or read.
bool ReadSkinFile(const std::string& path, kit::FileSource* source, skin::SkinReport* report) {
  std::string err;
  if (!source->Open(path, &err)) {
    Report(err);
    return false;
  }
  *report = skin::ReadSkin(*source);
  if (report->ReadFailed) {
    Report(source->ErrorText());
    return false;
  }
  if (kit::LooksLikeText(*source)) {
    skin::SkinReport text;
    text.FileSize = report->FileSize;
    text.Findings.push_back(kit::NotASkinFinding());
    *report = std::move(text);
  }
  return true;
}

void ReportErrors(const std::string& path, const skin::SkinReport& report) {
  for (const skin::Finding& finding : report.Findings) {
    if (finding.Level == skin::Severity::Error) {
      Report(kit::FindingLine(path, finding));
    }
  }
}

int RunList(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
  const std::string& path = arguments[0];
  kit::FileSource source;
  skin::SkinReport report;
  if (!ReadSkinFile(path, &source, &report)) {
    return ExitFailure;
  }
  const bool written = HasFlag(flags, "--json") ? kit::WriteListJson(path, report, source, Out)
                                                : kit::WriteListText(path, report, source, Out);
  if (!written) {
    Out.Flush();
    Report(source.ErrorText());
    return ExitFailure;
  }
  // What is no skin at all is listed for what it is, and fails.
  if (!report.HasHeader) {
    ReportErrors(path, report);
    return ExitFailure;
  }
  return ExitSuccess;
}

int RunCheck(const std::vector<std::string>& arguments, const std::vector<std::string_view>&) {
  int status = ExitSuccess;
  for (const std::string& path : arguments) {
    kit::FileSource source;
    skin::SkinReport report;
    if (!ReadSkinFile(path, &source, &report)) {
      status = ExitFailure;
      continue;
    }
    if (!skin::CheckSkinImages(source, &report)) {
      Report(source.ErrorText());
      status = ExitFailure;
      continue;
    }
    for (const skin::Finding& finding : report.Findings) {
      Out.Write(kit::FindingLine(path, finding) + "\n");
    }
    if (report.Findings.empty()) {
      Out.Write(kit::DisplayBytes(path) + ": ok\n");
    }
    if (report.HasErrors()) {
      status = ExitFailure;
    }
  }
  return status;
}

// Where the first byte that ends a configuration line lies in the
// description, or -1; false when the description cannot be read.
bool FindDescriptionCut(const skin::SkinReport& report, kit::FileSource& source,
                        std::int64_t* cut) {
  *cut = -1;
  if (!report.HasDescription) {
    return true;
  }
  std::int64_t scanned = 0;
  return skin::ReadPieces(source, report.Description.Offset, report.Description.Size,
                          [&](std::span<const unsigned char> piece) {
                            const std::string_view text(reinterpret_cast<const char*>(piece.data()),
                                                        piece.size());
                            const std::size_t found = text.find_first_of(kit::LineBreakingBytes);
                            if (found != std::string_view::npos) {
                              *cut = scanned + static_cast<std::int64_t>(found);
                              return false;
                            }
                            scanned += static_cast<std::int64_t>(piece.size());
                            return true;
                          });
}

// One file of an extract, written under a temporary name first.
struct PendingFile {
  std::string Path;
  skin::OutputFile Output;
};

// Writes the configuration of `plan` to `file`.
bool WriteExtractConfig(const kit::ExtractPlan& plan, const skin::SkinReport& report,
                        kit::FileSource& source, const platform::File& file,
                        const std::string& path, std::string* err) {
  if (plan.KeptDescription > 0) {
    if (!platform::WriteAll(file, "Description=") ||
        !kit::CopyRange(source, report.Description.Offset, plan.KeptDescription, file, path, err) ||
        !platform::WriteAll(file, platform::LineBreak)) {
      if (err->empty()) {
        *err = "cannot write " + kit::DisplayBytes(path) + ": " + platform::LastErrorText();
      }
      return false;
    }
  }
  if (!platform::WriteAll(file, kit::WithLineBreaks(plan.ImageLines))) {
    *err = "cannot write " + kit::DisplayBytes(path) + ": " + platform::LastErrorText();
    return false;
  }
  return true;
}

int RunExtract(const std::vector<std::string>& arguments,
               const std::vector<std::string_view>& flags) {
  const std::string& path = arguments[0];
  const std::string& directory = arguments[1];
  const bool force = HasFlag(flags, "--force");
  kit::FileSource source;
  skin::SkinReport report;
  if (!ReadSkinFile(path, &source, &report)) {
    return ExitFailure;
  }
  if (report.HasErrors()) {
    ReportErrors(path, report);
    Report(kit::DisplayBytes(path) + (report.HasHeader
                                          ? ": the skin is damaged; nothing was extracted"
                                          : ": not a skin; nothing was extracted"));
    return ExitFailure;
  }
  std::int64_t descriptionCut = -1;
  if (!FindDescriptionCut(report, source, &descriptionCut)) {
    Report(source.ErrorText());
    return ExitFailure;
  }
  const kit::ExtractPlan plan = kit::PlanExtract(report, path, descriptionCut);
  std::vector<std::string> names;
  for (const kit::ImageFile& image : plan.Images) {
    names.push_back(image.Name);
  }
  names.push_back(plan.ConfigName);

  for (const std::string& name : names) {
    if (kit::SameFile(directory + "/" + name, path)) {
      Report(kit::DisplayBytes(directory + "/" + name) + " is the skin; nothing was extracted");
      return ExitFailure;
    }
  }
  std::string err;
  const bool folderExisted = kit::NameExists(directory);
  if (!kit::EnsureDirectory(directory, &err)) {
    Report(err);
    return ExitFailure;
  }
  if (!force) {
    for (const std::string& name : names) {
      if (kit::NameExists(directory + "/" + name)) {
        Report(kit::DisplayBytes(directory + "/" + name) + " exists; use --force to replace it");
        return ExitFailure;
      }
    }
  }
  // Every file is written under a temporary name and renamed into place
  // only once all are complete, so a failed write leaves the folder as it
  // was; a failed rename, one by one, leaves the files before it in place.
  // A link in the folder is replaced, never followed out of it.
  std::vector<PendingFile> pending;
  pending.reserve(names.size());
  const auto giveUp = [&](const std::string& message) {
    for (PendingFile& file : pending) {
      skin::DiscardOutput(file.Output);
    }
    if (!folderExisted) {
      platform::RemoveEmptyFolder(directory);
    }
    Report(message);
    return ExitFailure;
  };
  for (std::size_t i = 0; i < names.size(); ++i) {
    PendingFile& file = pending.emplace_back(PendingFile{directory + "/" + names[i], {}});
    if (!kit::OpenOutput(file.Path, skin::Links::Replace, &file.Output, &err)) {
      return giveUp(err);
    }
    const bool written =
        i < plan.Images.size()
            ? kit::CopyRange(source, plan.Images[i].Data.Offset, plan.Images[i].Data.Size,
                             file.Output.File, file.Path, &err)
            : WriteExtractConfig(plan, report, source, file.Output.File, file.Path, &err);
    if (!written || !kit::CloseOutput(file.Output, file.Path, &err)) {
      return giveUp(err);
    }
  }
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (!kit::PlaceOutput(pending[i].Output, pending[i].Path, &err)) {
      if (i > 0) {
        err += i == 1 ? "; the file before it is in place already"
                      : "; the " + std::to_string(i) + " files before it are in place already";
      }
      return giveUp(err);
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
    Report(kit::DisplayBytes(configPath) + " exists; use --force to replace it");
    return ExitFailure;
  }
  const kit::InitPlan plan = kit::PlanInit(std::move(names), FolderName(directory));
  if (!plan.Matched) {
    Report("no file in " + kit::DisplayBytes(directory) +
           " is named after an element (LeftBorder.png, left.png, Recycler-Full.png); nothing "
           "was written");
    return ExitFailure;
  }
  if (!kit::WriteNewFile(configPath, kit::WithLineBreaks(plan.ConfigText), &err)) {
    Report(err);
    return ExitFailure;
  }
  for (const std::string& note : plan.Notes) {
    Report("note: " + note);
  }
  return ExitSuccess;
}

int RunDeps(const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
  const std::vector<std::string_view> given(arguments.begin(), arguments.end());
  const std::string configPath(given[0]);
  skin::ConfigText configuration;
  if (!configuration.Open(configPath)) {
    Report("cannot open " + kit::DisplayBytes(configPath) + ": " + configuration.OpenError());
    return ExitFailure;
  }
  std::vector<std::string> images;
  std::string line;
  for (long long lineNumber = 1; !configuration.AtEnd(); ++lineNumber) {
    configuration.NextLine(&line);
    const skin::ConfigLine parsed = skin::ParseConfigLine(line);
    if (parsed.Kind == skin::ConfigLine::LineKind::Invalid) {
      Report(kit::DisplayBytes(configPath) + ":" + std::to_string(lineNumber) +
             ": not a setting; Liverypress stops here with \"Error parse in " +
             std::to_string(lineNumber) + " line\"");
      return ExitFailure;
    }
    if (const std::optional<std::string_view> whole = kit::ImageValueWithZeroByte(line)) {
      Report(kit::DisplayBytes(configPath) + ":" + std::to_string(lineNumber) +
             ": cannot write the file name \"" + kit::DisplayQuoted(*whole) +
             "\" in a make rule; Liverypress opens \"" + kit::DisplayQuoted(parsed.Value) + "\"");
      return ExitFailure;
    }
    if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
      images.emplace_back(parsed.Value);
    }
  }
  if (configuration.ReadFailed()) {
    Report("cannot read " + kit::DisplayBytes(configPath) + ": " + platform::LastErrorText());
    return ExitFailure;
  }
  configuration.Close();
  if (images.size() != skin::SkinElementCount) {
    Report("note: " + kit::DisplayBytes(configPath) + " names " +
           skin::CountOf(static_cast<long long>(images.size()), "image") +
           ", not 15; Liverypress will refuse it");
  }
  std::string unwritable;
  const std::string rule = kit::DepsRule(skin::OutputFileName(given), configPath, images,
                                         HasFlag(flags, "--phony"), &unwritable);
  if (rule.empty()) {
    Report("cannot write the file name \"" + kit::DisplayQuoted(unwritable) + "\" in a make rule");
    return ExitFailure;
  }
  Out.Write(rule);
  return ExitSuccess;
}

int RunPreview(const std::vector<std::string>& arguments,
               const std::vector<std::string_view>& flags) {
  const std::string& path = arguments[0];
  const std::optional<std::string_view> given = FlagValue(flags, "-o");
  const std::string pagePath = given ? std::string(*given) : kit::PreviewFileName(path);
  kit::FileSource source;
  skin::SkinReport report;
  if (!ReadSkinFile(path, &source, &report)) {
    return ExitFailure;
  }
  if (!report.HasHeader) {
    ReportErrors(path, report);
    Report(kit::DisplayBytes(path) + ": not a skin; no preview was written");
    return ExitFailure;
  }
  // The page shows what check finds, the whole-PNG checks included.
  if (!skin::CheckSkinImages(source, &report)) {
    Report(source.ErrorText());
    return ExitFailure;
  }
  std::string err;
  if (!kit::WritePreviewFile(pagePath, HasFlag(flags, "--force"), path, report, source, &err)) {
    Report(err);
    return ExitFailure;
  }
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
       "Writes DIR/skin.txt for the images in DIR named after the elements: in any\n"
       "case, with '-', '_' and spaces ignored, with any extension (leftborder.png,\n"
       "Recycler-Full.PNG), and left, middle and right for the borders. A PNG goes\n"
       "before other files for the same element. Names the elements that have no\n"
       "image and the images it did not use; writes nothing when no file matches.\n"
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
      {"compile",
       {"--phony"},
       1,
       2,
       kit::CompileHelp,
       [](const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
         return kit::RunCompile(arguments, flags, Out);
       },
       {"-C", "--depfile"}},
      {"lint",
       {"--json", "--strict"},
       1,
       SIZE_MAX,
       kit::LintHelp,
       [](const std::vector<std::string>& arguments, const std::vector<std::string_view>& flags) {
         return kit::RunLint(arguments, flags, Out);
       },
       {"-C"}},
      {"preview",
       {"--force"},
       1,
       1,
       "Usage: Liverykit preview [-o OUT.html] [--force] SKIN\n"
       "\n"
       "Writes one HTML page that shows the skin: its description, the dock drawn\n"
       "with its elements on a light and a dark background, each element with its\n"
       "size and offset, and the findings of check. The page needs nothing else: a\n"
       "browser opens it from disk, and it runs no script.\n"
       "\n"
       "  -o OUT.html  the page to write (default: SKIN with .qbsk replaced by .html)\n"
       "  --force      replace OUT.html if it exists\n",
       RunPreview,
       {"-o"}},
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
int RunHelp(const std::vector<std::string>& given) {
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
    Out.Write(askedForHelp ? HelpHelp : MainHelp);
    return ExitSuccess;
  }
  const std::string& name = arguments[1];
  if (name == "help") {
    Out.Write(HelpHelp);
    return ExitSuccess;
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + kit::DisplayBytes(name) + "'");
  }
  Out.Write(command->Help);
  return ExitSuccess;
}

int Dispatch(const std::vector<std::string>& given) {
  // No file has an empty name, and Liverypress skips empty arguments: so do
  // all commands. The command is the first argument that is not empty; the
  // loop below skips the rest, but for an option's value, where an empty
  // one is refused.
  const auto first = std::find_if(given.begin(), given.end(),
                                  [](const std::string& argument) { return !argument.empty(); });
  if (first == given.end()) {
    return UsageError("no command given");
  }
  const std::vector<std::string> arguments(first, given.end());
  const std::string& name = arguments[0];
  if (name == "-h" || name == "--help") {
    Out.Write(MainHelp);
    return ExitSuccess;
  }
  if (name == "--version") {
    if (std::any_of(arguments.begin() + 1, arguments.end(),
                    [](const std::string& argument) { return !argument.empty(); })) {
      return UsageError("--version takes no arguments");
    }
    Out.Write("Liverykit 1.0\n");
    return ExitSuccess;
  }
  if (name == "help") {
    return RunHelp(arguments);
  }
  if (name.size() >= 2 && name[0] == '-') {
    return UsageError("unknown option '" + kit::DisplayBytes(name) + "'");
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) {
    return UsageError("unknown command '" + kit::DisplayBytes(name) + "'");
  }
  std::vector<std::string> positional;
  std::vector<std::string_view> flags;
  std::vector<std::string> valued;  // "-o=VALUE"; never grows past its first size
  valued.reserve(arguments.size());
  bool optionsEnded = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument.empty()) {
      continue;
    } else if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      positional.push_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      Out.Write(command->Help);
      return ExitSuccess;
    } else if (HasFlag(command->Flags, argument)) {
      flags.emplace_back(argument);
    } else if (HasFlag(command->ValueOptions, argument)) {
      // An empty value names no file or folder, as a missing one does not.
      if (++i == arguments.size() || arguments[i].empty()) {
        return UsageError("option '" + kit::DisplayBytes(argument) + "' needs a value", name);
      }
      valued.push_back(argument + "=" + arguments[i]);
      flags.emplace_back(valued.back());
    } else {
      return UsageError("unknown option '" + kit::DisplayBytes(argument) + "' for " + name, name);
    }
  }
  if (positional.size() < command->MinArguments || positional.size() > command->MaxArguments) {
    return UsageError("wrong number of arguments for " + name, name);
  }
  return command->Run(positional, flags);
}

}  // namespace

int main(int argc, char** argv) {
  platform::PrepareProcess();
  try {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    int status = Dispatch(arguments);
    if (!Out.Flush()) {
      Report("cannot write to standard output: " + Out.ErrorText());
      status = ExitFailure;
    }
    return status;
  } catch (const std::bad_alloc&) {
    platform::WriteStandardError("Liverykit: out of memory");
    platform::WriteStandardError(platform::LineBreak);
    return ExitFailure;
  }
}
