#include "kit/commands/command.h"

#include <algorithm>

#include "format/StringPrintf.h"
#include "kit/escape.h"
#include "kit/text.h"
#include "platform/platform.h"

namespace kit {

bool ParsedOptions::Has(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(),
                     [name](const Given& option) { return option.Name == name; });
}

std::optional<std::string> ParsedOptions::Value(std::string_view name) const {
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->Name == name && it->Value) {
      return it->Value;
    }
  }
  return std::nullopt;
}

std::string ParsedOptions::ValueOr(std::string_view name, std::string_view fallback) const {
  const std::optional<std::string> value = Value(name);
  return value ? *value : std::string(fallback);
}

void ParsedOptions::AddFlag(std::string_view name) {
  given_.push_back(Given{name, std::nullopt});
}

void ParsedOptions::AddValue(std::string_view name, std::string value) {
  given_.push_back(Given{name, std::move(value)});
}

const OptionSpec* Command::FindOption(std::string_view name) const {
  const auto found = std::find_if(Options.begin(), Options.end(),
                                  [name](const OptionSpec& option) { return option.Name == name; });
  return found == Options.end() ? nullptr : &*found;
}

std::span<const Command* const> Commands() {
  static const Command* const commands[] = {
      &ListCommand, &CheckCommand,   &ExtractCommand, &InitCommand,   &DepsCommand, &CompileCommand,
      &LintCommand, &PreviewCommand, &WatchCommand,   &StudioCommand, &HelpCommand,
  };
  return commands;
}

const Command* FindCommand(std::string_view name) {
  for (const Command* command : Commands()) {
    if (command->Name == name) {
      return command;
    }
  }
  return nullptr;
}

namespace {

// The main help's rows: a usage, then its summary from this column on, or
// on a line of its own when the usage reaches it.
constexpr std::size_t SummaryColumn = 22;

void AppendHelpRow(std::string& text, std::string_view usage, std::string_view summary) {
  text.append("  ").append(usage);
  const std::size_t used = 2 + usage.size();
  if (used + 2 > SummaryColumn) {
    text.append("\n").append(SummaryColumn, ' ');
  } else {
    text.append(SummaryColumn - used, ' ');
  }
  text.append(summary).append("\n");
}

void AppendCommandRows(std::string& text, std::span<const Command* const> commands,
                       Command::Listed place) {
  for (const Command* command : commands) {
    if (command->Place == place) {
      AppendHelpRow(text, command->Usage, command->Summary);
    }
  }
}

}  // namespace

std::string MainHelpOf(std::span<const Command* const> commands) {
  std::string text =
      "Usage: Liverykit COMMAND [OPTIONS] ARGUMENTS...\n"
      "\n"
      "Opens Quillbar skins (.qbsk) up again.\n"
      "\n"
      "Commands:\n";
  AppendCommandRows(text, commands, Command::Listed::AmongCommands);
  text += "\nOptions:\n";
  AppendHelpRow(text, "-h, --help", "show this help; after a command, that command's help");
  AppendCommandRows(text, commands, Command::Listed::AmongOptions);
  AppendHelpRow(text, "--version", "show the version");
  text +=
      "\n"
      "A configuration (.txt), a skin (.qbsk) or a folder given alone, as a file\n"
      "dropped on the program is, is compiled, previewed in the browser or opened\n"
      "in the studio.\n"
      "\n"
      "Exit status: 0 on success, 1 when a check finds errors or an operation fails,\n"
      "2 on a usage error.\n";
  return text;
}

std::string MainHelp() {
  return MainHelpOf(Commands());
}

std::string DidYouMean(std::string_view word, std::span<const std::string_view> names) {
  const std::optional<std::string_view> closest = ClosestName(word, names);
  return closest ? "; did you mean '" + std::string(*closest) + "'?" : std::string();
}

ParsedCommandLine ParseCommandLine(const Command& command, std::span<const std::string> given) {
  ParsedCommandLine parsed;
  const auto refuse = [&parsed](std::string error) {
    parsed.Result = ParsedCommandLine::Outcome::UsageError;
    parsed.Error = std::move(error);
    return std::move(parsed);
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    const std::string& argument = given[i];
    if (argument.empty()) {
      continue;
    }
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      parsed.Arguments.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument == "-h" || argument == "--help") {
      parsed.Result = ParsedCommandLine::Outcome::ShowHelp;
      return parsed;
    }
    const OptionSpec* option = command.FindOption(argument);
    if (option == nullptr) {
      std::vector<std::string_view> names = {"-h", "--help"};
      for (const OptionSpec& known : command.Options) {
        names.push_back(known.Name);
      }
      return refuse("unknown option '" + DisplayBytes(argument) + "' for " +
                    std::string(command.Name) + DidYouMean(argument, names));
    }
    if (!option->TakesValue()) {
      parsed.Options.AddFlag(option->Name);
      continue;
    }
    // An empty value names no file or folder, as a missing one does not.
    if (++i == given.size() || given[i].empty()) {
      return refuse("option '" + DisplayBytes(argument) + "' needs a value");
    }
    parsed.Options.AddValue(option->Name, given[i]);
  }
  if (parsed.Arguments.size() < command.MinArguments ||
      parsed.Arguments.size() > command.MaxArguments) {
    return refuse("wrong number of arguments for " + std::string(command.Name));
  }
  return parsed;
}

void ReportError(std::string_view message) {
  std::string line = "Liverykit: ";
  line.append(message).append(platform::LineBreak);
  platform::WriteStandardError(line);
}

void ReportRemovedTemporaries(const std::vector<std::string>& removed) {
  if (removed.empty()) {
    return;
  }
  if (removed.size() == 1) {
    ReportError("removed " + DisplayBytes(removed[0]) + ", left by a run that was killed");
    return;
  }
  std::string line = "removed " +
                     skin::CountOf(static_cast<long long>(removed.size()), "temporary file") +
                     " left by runs that were killed:";
  for (const std::string& name : removed) {
    line += " " + DisplayBytes(name);
  }
  ReportError(line);
}

int UsageError(std::string_view message, std::string_view command) {
  ReportError(message);
  std::string hint = "Try 'Liverykit ";
  if (!command.empty()) {
    hint.append(command).append(" ");
  }
  hint.append("--help'.").append(platform::LineBreak);
  platform::WriteStandardError(hint);
  return ExitUsage;
}

}  // namespace kit
