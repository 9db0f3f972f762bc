// Liverykit compile: Liverypress's compile run with a conventional interface
// for make and scripts. The same code writes the same bytes; a failure is a
// diagnostic on standard error ("CONFIG:LINE: error: ...") and exit status 1,
// and the make rule of the skin can be written beside it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/StringPrintf.h"
#include "kit/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/lint.h"
#include "kit/plans.h"
#include "kit/text.h"
#include "platform/platform.h"

namespace kit {
namespace {

// What a depfile needs of the configuration: the images for the make rule,
// read before the skin is touched.
struct ConfigScan {
  std::vector<std::string> Images;  // as the lines name them
  std::string ZeroByteImage;  // the first image line's value that holds a zero byte, as written
  long long ZeroByteLine = 0;
  std::string ReadError;  // not empty when a read failed part-way
};

ConfigScan ScanConfig(const std::string& path) {
  ConfigScan scan;
  skin::ConfigReader configuration;
  if (!configuration.Open(path)) {
    return scan;
  }
  while (configuration.Next()) {
    const skin::ConfigLine& parsed = configuration.Line();
    if (parsed.Kind == skin::ConfigLine::LineKind::Invalid) {
      break;
    }
    if (const std::optional<std::string_view> whole = ImageValueWithZeroByte(configuration.Text());
        whole && scan.ZeroByteLine == 0) {
      scan.ZeroByteImage.assign(*whole);
      scan.ZeroByteLine = configuration.Number();
    }
    if (parsed.Kind == skin::ConfigLine::LineKind::Image) {
      scan.Images.emplace_back(parsed.Value);
    }
  }
  if (configuration.ReadFailed()) {
    scan.ReadError = configuration.ReadError();
  }
  return scan;
}

// For an image missing here but found beside the configuration: where it
// is. Paths are taken from the current folder (or -C), not the configuration's.
std::string FoundBesideConfiguration(const skin::CompileFailure& failure,
                                     const std::string& configPath,
                                     const skin::CompileOptions& options) {
  const std::string& imagePath = failure.Path;
  const std::string beside = FolderOf(configPath);
  if (failure.Image.Fault != skin::ImageFault::Missing || beside == "." ||
      skin::ImagePath(imagePath, options) != imagePath || imagePath[0] == '/' ||
      !platform::InspectPath(beside + "/" + imagePath)) {
    return {};
  }
  return "; it is in " + beside + ": run inside " + beside + ", or use -C " + beside;
}

// Why Liverypress found no usable image on the failure's line, in words,
// where lint does not say.
std::string ImageProblemText(const skin::CompileFailure& failure,
                             const skin::CompileOptions& options) {
  using Fault = skin::ImageFault;
  const std::string shown = QuotedShowingEdgeSpaces(skin::ImagePath(failure.Path, options));
  switch (failure.Image.Fault) {
    case Fault::NoPath:
      return "an image line names no file";
    case Fault::Missing:
      return "cannot open the image " + shown + ": " + failure.Image.Reason;
    case Fault::Folder:
      return "the image " + shown + " is a folder";
    case Fault::NotRegular:
      return "the image " + shown + " is not a regular file";
    case Fault::Empty:
      return "the image " + shown + " is empty";
    case Fault::CannotOpen:
      return "cannot open the image " + shown + ": " + failure.Image.Reason;
    case Fault::IsSkin:
      return "the image " + shown + " is the skin file";
    case Fault::TooLarge:
      return "with the image " + shown + " the skin would be larger than 2 GiB";
    case Fault::IsConfiguration:  // not refused by the compile run
    case Fault::ReadFailed:
    case Fault::ChangedWhileCopied:
    case Fault::None:
      break;
  }
  return "the image " + shown + " could not be read in full, or changed while it was read";
}

// The failure in words, where lint has no error that says it.
std::string FailureText(const skin::CompileFailure& failure, const std::string& configPath,
                        const skin::CompileOptions& options) {
  using Kind = skin::CompileFailureKind;
  std::string what;
  switch (failure.Kind) {
    case Kind::ConfigIsSkin:
      what = "the configuration is the skin file";
      break;
    case Kind::CannotWrite:
      what = "cannot write the skin " + Quoted(failure.Path) + ": " + failure.WriteError;
      break;
    case Kind::ParseError:
      what = Quoted(failure.LineText.substr(0, failure.LineText.find('='))) +
             " is not a setting (the keys are Description and the element names)";
      break;
    case Kind::ImageSize:
      what = ImageProblemText(failure, options) +
             FoundBesideConfiguration(failure, configPath, options);
      break;
    case Kind::ConfigReadError:
      what = "reading the configuration failed part-way";
      break;
    case Kind::WrongImageCount:
      what = failure.ConfigOpenError.empty()
                 ? skin::CountOf(failure.ImageLines, "image line") + ", not 15"
                 : "cannot open the configuration: " + failure.ConfigOpenError;
      break;
    case Kind::DescriptionTooLong:
      what = "the description would make the skin larger than 2 GiB";
      break;
  }
  return what;
}

// The failure's line: lint's error for it where lint has one, so that both
// say the same, then Liverypress's message.
std::string Diagnostic(const skin::CompileFailure& failure, const std::string& configPath,
                       const skin::CompileOptions& options) {
  const std::optional<LintFinding> explained = ExplainFailure(configPath, options, failure);
  const std::string what =
      explained ? explained->Text + FoundBesideConfiguration(failure, configPath, options)
                : FailureText(failure, configPath, options);
  const long long lineNumber = explained ? explained->Line : failure.Line;
  std::string line = DisplayBytes(configPath);
  if (lineNumber > 0) {
    line += ":" + std::to_string(lineNumber);
  }
  // Liverypress's message as it prints it: only what cannot be shown is escaped.
  return line + ": error: " + what + "; Liverypress says \"" + PrintedBytes(failure.Message) +
         "\"" + std::string(platform::LineBreak);
}

// Prints the warnings on standard error, as "CONFIG:LINE: warning: ...".
void ReportWarnings(const std::string& configPath, const std::vector<LintFinding>& warnings) {
  std::string text;
  for (const LintFinding& warning : warnings) {
    text += DisplayBytes(configPath);
    if (warning.Line > 0) {
      text += ":" + std::to_string(warning.Line);
    }
    text.append(": warning: ").append(warning.Text).append(platform::LineBreak);
  }
  platform::WriteStandardError(text);
}

// Writes `rule` to the depfile `output` and closes it: its temporary file,
// or the file itself when it is a device or a FIFO.
bool WriteDepfile(platform::Output& output, std::string_view rule) {
  return !output.error() && output.Write(rule) && output.Close();
}

// True when the depfile `path` is a device or a FIFO, written in place.
bool WrittenInPlace(const std::string& path) {
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  return info && !info->IsRegular && !info->IsDirectory;
}

int RunCompile(const Invocation& invocation) {
  // The command line has lost its empty arguments, and CONFIG is there.
  const std::vector<std::string_view> given(invocation.Arguments.begin(),
                                            invocation.Arguments.end());
  const std::string configPath(given[0]);
  const std::string outputName = skin::OutputFileName(given);
  skin::CompileOptions options;
  options.ImageFolder = invocation.Options.ValueOr("-C");
  const std::string depfile = invocation.Options.ValueOr("--depfile");

  // What Liverypress packs but the skin ships broken: warnings after the
  // compile. With --strict they fail the run before anything is touched,
  // unless the compile fails anyway: its error then says more.
  const bool strict = invocation.Options.Has("--strict");
  std::vector<LintFinding> warnings;
  if (strict) {
    warnings = ShippingProblems(configPath, options);
  }
  if (!warnings.empty() && !skin::CheckCompile(configPath, options)) {
    ReportWarnings(configPath, warnings);
    ReportError(skin::CountOf(static_cast<long long>(warnings.size()), "warning") +
                ", and --strict fails on warnings; nothing was compiled");
    return ExitFailure;
  }

  // With a depfile, the configuration is read and the rule written under a
  // temporary name first, so that a rule that cannot be written there stops
  // the run before the skin is touched. The rule goes into place, or into a
  // device or FIFO, only after a successful compile.
  ConfigScan scan;
  std::string rule;
  platform::Output depOutput;  // discarded on every path that does not commit it
  bool depInPlace = false;
  if (!depfile.empty()) {
    for (const auto& [other, what] :
         {std::pair{configPath, "the configuration"}, std::pair{outputName, "the skin"}}) {
      if (SameFile(depfile, other)) {
        ReportError("the depfile " + DisplayBytes(depfile) + " is " + what +
                    "; nothing was compiled");
        return ExitFailure;
      }
    }
    scan = ScanConfig(configPath);
    if (!scan.ReadError.empty()) {
      ReportError("cannot read " + DisplayBytes(configPath) + ": " + scan.ReadError +
                  "; nothing was compiled");
      return ExitFailure;
    }
    if (scan.ZeroByteLine > 0) {
      ReportError(DisplayBytes(configPath) + ":" + std::to_string(scan.ZeroByteLine) +
                  ": cannot write the file name \"" + DisplayQuoted(scan.ZeroByteImage) +
                  "\" in a make rule; nothing was compiled");
      return ExitFailure;
    }
    std::vector<std::string> images;
    for (const std::string& image : scan.Images) {
      images.push_back(skin::ImagePath(image, options));
      if (!image.empty() && SameFile(depfile, images.back())) {
        ReportError("the depfile " + DisplayBytes(depfile) + " is the image " +
                    DisplayBytes(image) + "; nothing was compiled");
        return ExitFailure;
      }
    }
    std::string unwritable;
    rule = DepsRule(outputName, configPath, images, invocation.Options.Has("--phony"), &unwritable);
    if (rule.empty()) {
      ReportError("cannot write the file name \"" + DisplayQuoted(unwritable) +
                  "\" in a make rule; nothing was compiled");
      return ExitFailure;
    }
    // A device or a FIFO is not written before the skin is compiled.
    depInPlace = WrittenInPlace(depfile);
    if (!depInPlace) {
      depOutput = platform::Output(depfile);
      if (!WriteDepfile(depOutput, rule)) {
        ReportError(OutputErrorText(depOutput) + "; nothing was compiled");
        return ExitFailure;
      }
    }
  }

  // The skin's output, like the depfile's, is discarded by its destructor
  // if memory runs out.
  skin::SkinWriter writer;
  const std::optional<skin::CompileFailure> failure =
      skin::CompileSkin(configPath, outputName, writer, options);
  if (failure) {
    platform::WriteStandardError(Diagnostic(*failure, configPath, options));
    return ExitFailure;
  }
  if (!strict) {
    warnings = ShippingProblems(configPath, options);
  }
  if (!warnings.empty()) {
    ReportWarnings(configPath, warnings);
  }
  if (!depfile.empty()) {
    if (depInPlace) {
      depOutput = platform::Output(depfile);
    }
    if (!(depInPlace ? WriteDepfile(depOutput, rule) : depOutput.Commit())) {
      // The new skin stays: make's .DELETE_ON_ERROR removes a target whose
      // recipe failed, and the old rule is still there.
      ReportError(OutputErrorText(depOutput) + "; the skin " + DisplayBytes(outputName) +
                  " was compiled without it");
      return ExitFailure;
    }
  }
  return ExitSuccess;
}

}  // namespace

const Command CompileCommand = {
    "compile",
    {{"-C", "dir"}, {"--depfile", "file"}, {"--phony"}, {"--strict"}},
    1,
    2,
    "config file",
    "Usage: Liverykit compile [-C DIR] [--depfile FILE] [--phony] [--strict] CONFIG [SKIN]\n"
    "\n"
    "Compiles CONFIG into SKIN (its extension replaced by .qbsk; Skin.qbsk without\n"
    "it) through Liverypress's own code, giving the same bytes. A failure is one\n"
    "line on standard error, \"CONFIG:LINE: error: ...\" with Liverypress's message,\n"
    "and exit status 1; the skin is then left as it was. What Liverypress packs but\n"
    "the skin ships broken (an element left out, a damaged PNG, data that are not\n"
    "a PNG) is a warning, \"CONFIG:LINE: warning: ...\", and the exit status stays 0.\n"
    "\n"
    "  -C DIR          take relative image paths from DIR, not the current folder\n"
    "  --depfile FILE  after a successful compile, write the skin's make rule (as\n"
    "                  'deps' prints it) to FILE; a failed compile leaves FILE alone\n"
    "  --phony         in FILE, an empty rule for each image, so that make does not\n"
    "                  fail when an image is deleted\n"
    "  --strict        fail on warnings, before the skin or FILE is touched\n",
    RunCompile,
};

}  // namespace kit
