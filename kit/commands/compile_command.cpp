// Liverykit compile: Liverypress's compile run with a conventional interface
// for make and scripts. The same code writes the same bytes; a failure is a
// diagnostic on standard error ("CONFIG:LINE: error: ...") and exit status 1,
// and the make rule of the skin can be written beside it.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "compiler/compile.h"
#include "compiler/config.h"
#include "format/StringPrintf.h"
#include "kit/commands/command.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/paths.h"
#include "kit/plans.h"
#include "kit/rules.h"
#include "kit/text.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace kit {
namespace {

// What a depfile needs of the configuration, gathered from the compile's
// own reading of it: the rule in the build tool's form, and why it cannot be
// written, if so.
class DepfileRule {
 public:
  DepfileRule(const std::string& depfile, const std::string& configPath,
              const std::string& outputName, const skin::CompileOptions& options, bool phony,
              RuleFormat format)
      : depfile_(depfile),
        configPath_(configPath),
        options_(options),
        format_(format),
        rule_(outputName, configPath, phony, format) {
    // Only a depfile that exists can be an image: an image line naming one
    // still to be written fails the compile as a missing image. Its identity
    // is taken once, so that an image costs one more inspection at most.
    if (!platform::RefusedOutputName(depfile)) {
      if (const platform::Result<platform::FileInfo> info = platform::InspectPath(depfile)) {
        depfileIdentity_ = info->Identity;
      }
    }
  }

  void ImageLine(const skin::ConfigReader& line) {
    if (const std::optional<std::string_view> whole = ImageValueWithZeroByte(line.Text());
        whole && zeroByteLine_ == 0) {
      zeroByteImage_.assign(*whole);
      zeroByteLine_ = line.Number();
    }
    const std::string image(line.Line().Value);
    const std::string path = skin::ImagePath(image, options_);
    if (rule_.AddImage(path) && !image.empty() && depfileImage_.empty() && depfileIdentity_ &&
        !platform::RefusedOutputName(path)) {
      if (const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
          info && info->Identity == *depfileIdentity_) {
        depfileImage_ = image;
      }
    }
  }

  // Whether the rule can be written; the error says why not.
  platform::Status Writable() const {
    if (zeroByteLine_ > 0) {
      return Failure(DisplayBytes(configPath_) + ":" + std::to_string(zeroByteLine_) +
                     ": cannot write the file name \"" + DisplayQuoted(zeroByteImage_) + "\" in " +
                     std::string(RuleFormatNoun(format_)));
    }
    if (!depfileImage_.empty()) {
      return Failure("the depfile " + DisplayBytes(depfile_) + " is the image " +
                     DisplayBytes(depfileImage_));
    }
    if (const std::optional<std::string> unwritable = rule_.Unwritable()) {
      return Failure(UnwritableNameText(*unwritable, format_));
    }
    return {};
  }

  // Whether the file at `path` holds the rule byte for byte (see FileHolds).
  platform::Result<bool> HeldBy(const std::string& path) const {
    return FileHolds(
        path, [this](const std::function<void(std::string_view)>& piece) { rule_.Write(piece); });
  }

  // Writes the rule to `output` and closes it: its temporary file, or the
  // file itself when it is a device or a FIFO.
  bool WriteTo(platform::Output& output) const {
    if (output.error()) {
      return false;
    }
    BufferedWriter buffered([&output](std::string_view bytes) {
      return output.Write(bytes) ? platform::Status() : platform::Status(output.error()->Cause);
    });
    rule_.Write([&buffered](std::string_view piece) { buffered.Write(piece); });
    return buffered.Flush() && output.Close();
  }

 private:
  const std::string& depfile_;
  const std::string& configPath_;
  const skin::CompileOptions& options_;
  RuleFormat format_;
  DepsRuleBuilder rule_;
  std::string zeroByteImage_;  // the first image line's value that holds a zero byte, as written
  long long zeroByteLine_ = 0;
  std::string depfileImage_;                               // the first image that is the depfile
  std::optional<platform::FileIdentity> depfileIdentity_;  // when the depfile exists
};

// For an image missing where the compile looked (the configuration's
// folder, or -C) but found in the current folder: where it is, as a
// build that took images from there before would expect.
std::string FoundInCurrentFolder(const skin::CompileFailure& failure,
                                 const skin::CompileOptions& options) {
  const std::string& imagePath = failure.Path;
  if (failure.Image.Fault != skin::ImageFault::Missing ||
      skin::ImagePath(imagePath, options) == imagePath || !platform::InspectPath(imagePath)) {
    return {};
  }
  return "; it is in the current folder: use -C .";
}

// Why Liverypress found no usable image on the failure's line, in words,
// where lint does not say.
std::string ImageProblemText(const skin::CompileFailure& failure,
                             const skin::CompileOptions& options) {
  const std::string opened = skin::ImagePath(failure.Path, options);
  std::string text = ImageRefusalText(failure.Image.Fault, opened, failure.Image.Reason);
  if (text.empty()) {
    text = "the image " + QuotedShowingEdgeSpaces(opened) +
           " could not be read in full, or changed while it was read";
  }
  return text;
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
    case Kind::ImageRefused:
    case Kind::ImageUnread:
      what = ImageProblemText(failure, options) + FoundInCurrentFolder(failure, options);
      break;
    case Kind::ConfigReadError:
      what = "reading the configuration failed part-way";
      break;
    case Kind::ConfigTooLarge:
      what = ConfigTooLargeText(configPath);
      break;
    case Kind::WrongImageCount:
      what = failure.ConfigOpenError.empty()
                 ? skin::CountOf(failure.ImageLines, "image line") + ", not 15"
                 : "cannot open the configuration: " + failure.ConfigOpenError +
                       NearNamesOfMissing(configPath);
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
  const std::string what = explained ? explained->Text + FoundInCurrentFolder(failure, options)
                                     : FailureText(failure, configPath, options);
  const long long lineNumber = explained ? explained->Line : failure.Line;
  std::string line = DisplayBytes(configPath);
  if (lineNumber > 0) {
    line += ":" + std::to_string(lineNumber);
  }
  // Liverypress's message as it prints it: only what cannot be shown is
  // escaped. A failure of Liverykit's own (a configuration too large) has none.
  if (failure.Message.empty()) {
    return line + ": error: " + what + std::string(platform::LineBreak);
  }
  return line + ": error: " + what + "; Liverypress says \"" + PrintedBytes(failure.Message) +
         "\"" + std::string(platform::LineBreak);
}

// Prints the findings on standard error as lint does, "CONFIG:LINE: LEVEL: ...".
void ReportFindings(const std::string& configPath, const std::vector<LintFinding>& findings) {
  std::string text;
  for (const LintFinding& finding : findings) {
    text.append(LintLine(configPath, finding)).append(platform::LineBreak);
  }
  platform::WriteStandardError(text);
}

// What Liverypress packs but the skin ships broken (errors) or the dock may
// show badly (warnings): compile's findings, in one call, from the
// compile's own reading of the configuration (`shipping` saw its lines) and
// from the new skin's bytes before it is in place. A skin written in place
// (a device), or one whose permission bits do not let it be read, is not
// read back: the images are read instead. The error says which read
// failed, leaving them unknown.
platform::Result<std::vector<LintFinding>> FindingsOf(const CompileFindings& shipping,
                                                      const skin::SkinBuild& build) {
  std::optional<std::vector<LintFinding>> inSkin;
  if (!build.SkinFile().empty()) {
    inSkin = shipping.Findings(build.SkinFile(), build.ImagesEnd());
  }
  std::vector<LintFinding> findings = inSkin ? std::move(*inSkin) : shipping.FindingsInImages();
  const auto unread = std::find_if(findings.begin(), findings.end(), [](const LintFinding& found) {
    return found.Topic == LintTopic::Unread;
  });
  if (unread != findings.end()) {
    return Failure(unread->Text);
  }
  return findings;
}

// Why the findings fail the run, if they do: an error (unless the skin is
// to be written all the same), or with --strict a warning.
std::optional<std::string> FindingsRefusal(const std::vector<LintFinding>& findings,
                                           bool allowErrors, bool strict) {
  const long long errors =
      std::count_if(findings.begin(), findings.end(),
                    [](const LintFinding& finding) { return finding.Kind == LintLevel::Error; });
  if (errors > 0 && !allowErrors) {
    return skin::CountOf(errors, "error") +
           ", so the skin would ship broken; nothing was compiled (--allow-errors writes it "
           "anyway)";
  }
  if (strict && !findings.empty()) {
    return skin::CountOf(static_cast<long long>(findings.size()), "warning") +
           ", and --strict fails on warnings; nothing was compiled";
  }
  return std::nullopt;
}

// True when the depfile `path` is a device or a FIFO, written in place.
bool WrittenInPlace(const std::string& path) {
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  return info && !info->IsRegular && !info->IsDirectory;
}

// Whether `depfile` may be written beside the skin: a name an output may
// have, neither the configuration nor the skin.
platform::Status DepfileAllowed(const std::string& depfile, const std::string& configPath,
                                const std::string& outputName) {
  if (platform::Status allowed = CheckOutputName(depfile); !allowed) {
    return allowed;
  }
  for (const auto& [other, what] :
       {std::pair{configPath, "the configuration"}, std::pair{outputName, "the skin"}}) {
    if (SameFile(depfile, other)) {
      return Failure("the depfile " + DisplayBytes(depfile) + " is " + what);
    }
  }
  return {};
}

// The depfile of a build: its rule, gathered from the compile's own reading
// of the configuration, and its output in the build. A regular file's
// temporary file is staged before the compile, so that one that cannot be
// made stops the run before the skin is touched; a device or a FIFO is
// opened only once the compile has succeeded.
struct StagedDepfile {
  std::string Name;
  DepfileRule Rule;
  platform::Output* Output = nullptr;  // in the build; none yet for a device or a FIFO
};

// Stages the rule's bytes in the build, once the compile has succeeded. A
// depfile that holds the rule already is left as it is, its temporary file
// dropped: make reads the same rule, and no rename over the old file makes
// the file system write it back to the disk again. One that cannot be read
// is an error: make's -include would drop it without a word.
platform::Status StageRule(StagedDepfile& depfile, skin::SkinBuild& build) {
  if (depfile.Output) {
    const platform::Result<bool> held = depfile.Rule.HeldBy(depfile.Name);
    if (!held) {
      return held.error();
    }
    if (*held) {
      build.Drop(*depfile.Output);
      return {};
    }
  } else {
    depfile.Output = &build.Stage(depfile.Name);
  }
  if (!depfile.Rule.WriteTo(*depfile.Output)) {
    return Failure(OutputErrorText(*depfile.Output));
  }
  return {};
}

int RunCompile(const Invocation& invocation) {
  // The command line has lost its empty arguments, and CONFIG is there.
  const std::vector<std::string_view> given(invocation.Arguments.begin(),
                                            invocation.Arguments.end());
  const std::string configPath(given[0]);
  ConfigurationPaths paths = PathsOf(given, invocation.Options.Value("-C"));
  const std::string outputName = std::move(paths.Skin);
  skin::CompileOptions options;
  options.ImageFolder = std::move(paths.ImageFolder);
  options.ConfigByteLimit = ConfigByteLimit;
  const std::string depfileName = invocation.Options.ValueOr("--depfile");
  const std::string formatName = invocation.Options.ValueOr("--depfile-format", "make");
  const std::optional<RuleFormat> format = DepfileFormatNamed(formatName);
  if (!format) {
    return UsageError(
        "--depfile-format takes make or ninja, not '" + DisplayBytes(formatName) + "'", "compile");
  }
  if (depfileName.empty() && invocation.Options.Value("--depfile-format")) {
    return UsageError("--depfile-format goes with --depfile", "compile");
  }
  const bool allowErrors = invocation.Options.Has("--allow-errors");
  const bool strict = invocation.Options.Has("--strict");
  if (allowErrors && strict) {
    return UsageError("--allow-errors and --strict cannot go together", "compile");
  }
  const auto notCompiled = [](const platform::Error& error) {
    ReportError(error.Text + "; nothing was compiled");
    return ExitFailure;
  };

  // The skin, and its depfile if any, are staged in one build and go into
  // place together, the skin first, once the findings are known: a failure
  // on the way, even running out of memory, leaves both as they were.
  skin::SkinBuild build;
  std::optional<StagedDepfile> depfile;
  if (!depfileName.empty()) {
    if (const platform::Status allowed = DepfileAllowed(depfileName, configPath, outputName);
        !allowed) {
      return notCompiled(allowed.error());
    }
    platform::Output* staged = nullptr;
    if (!WrittenInPlace(depfileName)) {
      staged = &build.Stage(depfileName);
      if (staged->error()) {
        return notCompiled(Failure(OutputErrorText(*staged)));
      }
    }
    depfile.emplace(StagedDepfile{depfileName,
                                  DepfileRule(depfileName, configPath, outputName, options,
                                              invocation.Options.Has("--phony"), *format),
                                  staged});
  }

  CompileFindings shipping(configPath, options);
  const skin::CompileResult<> compiled = build.Compile(
      configPath, outputName, options, [&](const skin::ConfigReader& line, std::int64_t offset) {
        if (depfile) {
          depfile->Rule.ImageLine(line);
        }
        shipping.ImageLine(line, offset);
      });
  // The lines before the compile's failure, if any, were all read: a rule
  // that cannot be written is said first, as nothing of it reached the disk.
  if (depfile) {
    if (const platform::Status writable = depfile->Rule.Writable(); !writable) {
      return notCompiled(writable.error());
    }
  }
  if (!compiled) {
    platform::WriteStandardError(Diagnostic(compiled.error(), configPath, options));
    return ExitFailure;
  }
  // An error (and with --strict a warning) fails the run, the new skin and
  // depfile dropped.
  const platform::Result<std::vector<LintFinding>> findings = FindingsOf(shipping, build);
  if (!findings) {
    return notCompiled(findings.error());
  }
  if (const std::optional<std::string> refusal = FindingsRefusal(*findings, allowErrors, strict)) {
    ReportFindings(configPath, *findings);
    ReportError(*refusal);
    return ExitFailure;
  }
  if (depfile) {
    if (const platform::Status staged = StageRule(*depfile, build); !staged) {
      return notCompiled(staged.error());
    }
  }
  const platform::Result<void, skin::CommitFailure> committed = build.Commit();
  if (!committed && committed.error().Skin) {
    platform::WriteStandardError(Diagnostic(*committed.error().Skin, configPath, options));
    return ExitFailure;
  }
  if (!committed && !committed.error().SkinPlaced) {
    return notCompiled(Failure(OutputErrorText(*committed.error().Failed)));
  }
  if (!findings->empty()) {
    ReportFindings(configPath, *findings);
  }
  if (!committed) {
    // The new skin stays: make's .DELETE_ON_ERROR removes a target whose
    // recipe failed, and the old rule is still there.
    ReportError(OutputErrorText(*committed.error().Failed) + "; the skin " +
                DisplayBytes(outputName) + " was compiled without it");
    return ExitFailure;
  }
  return ExitSuccess;
}

}  // namespace

const Command CompileCommand = {
    "compile",
    {{"-C", "dir"},
     {"--allow-errors"},
     {"--depfile", "file"},
     {"--depfile-format", "format"},
     {"--phony"},
     {"--strict"}},
    1,
    2,
    "config file",
    "compile CONFIG [SKIN]",
    "compile as Liverypress does, with exit status 1 on failure",
    "Usage: Liverykit compile [-C DIR] [--allow-errors] [--depfile FILE]\n"
    "                         [--depfile-format FORMAT] [--phony] [--strict]\n"
    "                         CONFIG [SKIN]\n"
    "\n"
    "Compiles CONFIG into SKIN (its extension replaced by .qbsk) through\n"
    "Liverypress's own code, giving the same bytes. A failure is one\n"
    "line on standard error, \"CONFIG:LINE: error: ...\" with Liverypress's message,\n"
    "and exit status 1; the skin is then left as it was. What Liverypress packs but\n"
    "the skin ships broken (an element left out, a damaged PNG, data that are not\n"
    "a PNG) is an error as lint gives it, \"CONFIG:LINE: error: ...\", and fails\n"
    "the run in the same way; what the dock may show badly is a warning, and the\n"
    "exit status stays 0.\n"
    "\n"
    "Relative image paths are taken from CONFIG's folder, and without SKIN the\n"
    "skin is CONFIG's stem beside it: skins/blue.txt gives skins/blue.qbsk from\n"
    "the images in skins. A CONFIG read from a pipe or /dev/stdin takes them from\n"
    "the current folder, and the skin is Skin.qbsk there.\n"
    "\n"
    "  -C DIR                   take relative image paths from DIR, not CONFIG's\n"
    "                           folder (-C . takes them from the current folder)\n"
    "  --allow-errors           write the skin even when it ships broken; the\n"
    "                           errors are still said, and the exit status is 0\n"
    "  --depfile FILE           after a successful compile, write the skin's make\n"
    "                           rule (as 'deps' prints it) to FILE; a failed\n"
    "                           compile leaves FILE alone\n"
    "  --depfile-format FORMAT  make (the default), or ninja: FILE as ninja\n"
    "                           reads a depfile ('deps --depfile-format ninja')\n"
    "  --phony                  in FILE, an empty rule for each image, so that\n"
    "                           make does not fail when an image is deleted\n"
    "  --strict                 fail on warnings too, leaving the skin and FILE\n"
    "                           as they were\n",
    RunCompile,
};

}  // namespace kit
