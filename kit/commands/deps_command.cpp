// Liverykit deps [-C DIR] [--depfile-format FORMAT] [--ninja-build RULE] [--phony] CONFIG [SKIN]

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/StringPrintf.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/paths.h"
#include "kit/plans.h"
#include "kit/rules.h"
#include "platform/platform.h"

namespace kit {
namespace {

int RunDeps(const Invocation& invocation) {
  const std::vector<std::string>& arguments = invocation.Arguments;
  const std::vector<std::string_view> given(arguments.begin(), arguments.end());
  const std::string configPath(given[0]);
  ConfigurationPaths paths = PathsOf(given, invocation.Options.Value("-C"));
  skin::CompileOptions options;
  options.ImageFolder = std::move(paths.ImageFolder);
  const std::string formatName = invocation.Options.ValueOr("--depfile-format", "make");
  std::optional<RuleFormat> format = DepfileFormatNamed(formatName);
  if (!format) {
    return UsageError(
        "--depfile-format takes make or ninja, not '" + DisplayBytes(formatName) + "'", "deps");
  }
  const std::optional<std::string> ninjaRule = invocation.Options.Value("--ninja-build");
  const bool phony = invocation.Options.Has("--phony");
  if (ninjaRule) {
    // A build statement is no depfile, and ninja needs no rule for an image.
    if (phony || invocation.Options.Value("--depfile-format")) {
      return UsageError(
          std::string(phony ? "--phony" : "--depfile-format") + " does not go with --ninja-build",
          "deps");
    }
    if (!IsNinjaRuleName(*ninjaRule)) {
      return UsageError("'" + DisplayBytes(*ninjaRule) +
                            "' is not a ninja rule name (letters, digits, '_', '.', '-')",
                        "deps");
    }
    format = RuleFormat::NinjaBuild;
  }
  skin::ConfigReader configuration;
  if (!configuration.Open(configPath, ConfigByteLimit)) {
    ReportError("cannot open " + DisplayBytes(configPath) + ": " + configuration.OpenError());
    return ExitFailure;
  }
  DepsRuleBuilder rule(paths.Skin, configPath, phony, *format, ninjaRule.value_or(""));
  long long imageLines = 0;
  while (configuration.Next()) {
    const skin::ConfigLine& parsed = configuration.Line();
    const std::string lineNumber = std::to_string(configuration.Number());
    if (parsed.Kind == skin::ConfigLine::LineKind::Invalid) {
      ReportError(DisplayBytes(configPath) + ":" + lineNumber +
                  ": not a setting; Liverypress stops here with \"Error parse in " + lineNumber +
                  " line\"");
      return ExitFailure;
    }
    if (const std::optional<std::string_view> whole =
            ImageValueWithZeroByte(configuration.Text())) {
      ReportError(DisplayBytes(configPath) + ":" + lineNumber + ": cannot write the file name \"" +
                  DisplayQuoted(*whole) + "\" in " + std::string(RuleFormatNoun(*format)) +
                  "; Liverypress opens \"" + DisplayQuoted(parsed.Value) + "\"");
      return ExitFailure;
    }
    if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
      rule.AddImage(skin::ImagePath(std::string(parsed.Value), options));
      ++imageLines;
    }
  }
  if (configuration.ReadFailed()) {
    ReportError(configuration.TooLarge()
                    ? ConfigTooLargeText(configPath)
                    : "cannot read " + DisplayBytes(configPath) + ": " + configuration.ReadError());
    return ExitFailure;
  }
  configuration.Close();
  if (imageLines != static_cast<long long>(skin::SkinElementCount)) {
    ReportError("note: " + DisplayBytes(configPath) + " names " +
                skin::CountOf(imageLines, "image") + ", not 15; Liverypress will refuse it");
  }
  if (const std::optional<std::string> unwritable = rule.Unwritable()) {
    ReportError(UnwritableNameText(*unwritable, *format));
    return ExitFailure;
  }
  rule.Write([&invocation](std::string_view piece) { invocation.Out.Write(piece); });
  return ExitSuccess;
}

}  // namespace

const Command DepsCommand = {
    "deps",
    {{"-C", "dir"}, {"--depfile-format", "format"}, {"--ninja-build", "rule"}, {"--phony"}},
    1,
    2,
    "config file",
    "deps CONFIG [SKIN]",
    "print a make rule for the skin Liverypress would write",
    "Usage: Liverykit deps [-C DIR] [--depfile-format FORMAT] [--ninja-build RULE]\n"
    "                      [--phony] CONFIG [SKIN]\n"
    "\n"
    "Prints a make rule for the skin that Liverypress writes for these arguments:\n"
    "the skin depends on the configuration and every image it names, each named\n"
    "as compile opens it, from the current folder (skins/left.png for the line\n"
    "LeftBorder=left.png of skins/blue.txt).\n"
    "\n"
    "  -C DIR                   take relative image paths from DIR, not CONFIG's\n"
    "                           folder, as 'compile -C DIR' does\n"
    "  --depfile-format FORMAT  make (the default), or ninja: the rule as ninja\n"
    "                           reads a depfile\n"
    "  --ninja-build RULE       print a build statement for build.ninja instead,\n"
    "                           \"build SKIN: RULE CONFIG | IMAGES\", the images\n"
    "                           implicit inputs\n"
    "  --phony                  add an empty rule for each image, so that make does\n"
    "                           not fail when an image is deleted\n",
    RunDeps,
};

}  // namespace kit
