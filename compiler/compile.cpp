#include "compiler/compile.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "compiler/config.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace skin {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  const platform::Result<platform::FileInfo> first = platform::InspectPath(a);
  const platform::Result<platform::FileInfo> second = platform::InspectPath(b);
  return first && second && first->Identity == second->Identity;
}

CompileFailure Failure(CompileFailureKind kind, long long line, std::string path,
                       std::string message) {
  CompileFailure failure;
  failure.Kind = kind;
  failure.Line = line;
  failure.Path = std::move(path);
  failure.Message = std::move(message);
  return failure;
}

// The skin `outputName` could not be created, written or put in place, for
// the system's `reason`.
CompileFailure WriteFailure(const std::string& outputName, std::string reason) {
  CompileFailure failure =
      Failure(CompileFailureKind::CannotWrite, 0, outputName, "Error write of " + outputName);
  failure.WriteError = std::move(reason);
  return failure;
}

// Not exactly fifteen image lines were read (none when the configuration
// could not be opened, for `openError`).
CompileFailure CountFailure(const std::string& configPath, long long imageLines,
                            std::string openError) {
  CompileFailure failure = Failure(CompileFailureKind::WrongImageCount, 0, configPath,
                                   "Amount of files including in config is incorrect");
  failure.ImageLines = imageLines;
  failure.ConfigOpenError = std::move(openError);
  return failure;
}

// What a real run does with its images and its end: writes them into the
// skin through its writer, complete but not in place.
class WritingSteps {
 public:
  explicit WritingSteps(SkinWriter& writer) : writer_(writer) {}
  void Describe(std::string_view text) { writer_.DescriptionText.assign(text); }
  PackOutcome Pack(SkinElement element, const std::string& path) {
    return PackImage(writer_, element, path);
  }
  FinishResult Finish() { return CompleteSkin(writer_); }
  std::int64_t NextOffset() const { return writer_.NextDataOffset; }
  const std::string& OutputName() const { return writer_.OutputName; }
  std::string OutputFailure() const { return OutputFailureText(*writer_.Output); }

 private:
  SkinWriter& writer_;
};

// The run proper, the same for both kinds of steps; the caller's build
// discards the output when it fails.
template <typename Steps>
CompileResult<> Run(const std::string& configPath, Steps& steps, const CompileOptions& options,
                    const ImageLineObserver& observer) {
  ConfigReader configuration;
  const bool opened = configuration.Open(configPath, options.ConfigByteLimit);
  int imageLines = 0;
  std::string imagePath;
  while (configuration.Next()) {
    const ConfigLine& parsed = configuration.Line();
    const long long lineNumber = configuration.Number();
    switch (parsed.Kind) {
      case ConfigLine::LineKind::Ignored:
        break;
      case ConfigLine::LineKind::Description:
        steps.Describe(parsed.Value);
        break;
      case ConfigLine::LineKind::Image: {
        ++imageLines;
        if (observer) {
          observer(configuration, steps.NextOffset());
        }
        imagePath.assign(parsed.Value);
        PackOutcome packed = steps.Pack(parsed.Element, ImagePath(imagePath, options));
        switch (packed.Result) {
          case PackResult::Packed:
            break;
          case PackResult::ImageRefused:
          case PackResult::ImageUnread: {
            // Liverypress has one message for both.
            CompileFailure failure =
                Failure(packed.Result == PackResult::ImageRefused ? CompileFailureKind::ImageRefused
                                                                  : CompileFailureKind::ImageUnread,
                        lineNumber, imagePath, "Error file size of " + imagePath);
            failure.Image = std::move(packed.Problem);
            return failure;
          }
          case PackResult::OutputFailed:
            return WriteFailure(steps.OutputName(), std::move(packed.Problem.Reason));
        }
        break;
      }
      case ConfigLine::LineKind::Invalid: {
        CompileFailure failure = Failure(CompileFailureKind::ParseError, lineNumber, configPath,
                                         "Error parse in " + std::to_string(lineNumber) + " line");
        failure.LineText = configuration.Text();
        return failure;
      }
    }
  }
  if (configuration.TooLarge()) {
    // Liverypress reads on, and has no message for it.
    return Failure(CompileFailureKind::ConfigTooLarge, 0, configPath, "");
  }
  if (configuration.ReadFailed()) {
    // A failing disk must not pass for the end of the text: the lines after
    // the error would be missing from the skin.
    CompileFailure failure =
        Failure(CompileFailureKind::ConfigReadError, 0, configPath, "Error read of " + configPath);
    failure.ReadError = configuration.ReadError();
    return failure;
  }
  configuration.Close();
  if (imageLines != static_cast<int>(SkinElementCount)) {
    return CountFailure(configPath, imageLines, opened ? std::string() : configuration.OpenError());
  }
  switch (steps.Finish()) {
    case FinishResult::Finished:
      return {};
    case FinishResult::DescriptionTooLong:
      return Failure(CompileFailureKind::DescriptionTooLong, 0, configPath,
                     "Error description is too long");
    case FinishResult::OutputFailed:
      break;
  }
  return WriteFailure(steps.OutputName(), steps.OutputFailure());
}

}  // namespace

std::string ImagePath(const std::string& path, const CompileOptions& options) {
  const std::string& folder = options.ImageFolder;
  if (folder.empty() || !platform::IsRelativeToFolder(path)) {
    return path;
  }
  // A folder that ends in a separator ("skins/", "/") or a drive ("C:")
  // takes the name as it is.
  const bool ended = platform::FolderPartEnds.find(folder.back()) != std::string_view::npos;
  return folder + (ended ? "" : "/") + path;
}

platform::Output& SkinBuild::Stage(const std::string& name, platform::Links links,
                                   platform::Writes writes) {
  return outputs_.Open(name, links, writes);
}

void SkinBuild::Drop(platform::Output& output) {
  outputs_.Drop(output);
}

const std::string& SkinBuild::SkinFile() const {
  static const std::string none;
  return skin_ ? skin_->temporaryName() : none;
}

CompileResult<> SkinBuild::Compile(const std::string& configPath, const std::string& outputName,
                                   const CompileOptions& options,
                                   const ImageLineObserver& observer) {
  // A device's name is refused before anything of that name is looked at.
  if (const std::optional<platform::Error> refused = platform::RefusedOutputName(outputName)) {
    return WriteFailure(outputName, refused->Text);
  }
  // So is a configuration named after a device, before the skin is begun:
  // it is a configuration that cannot be opened, whose run reads no lines.
  if (std::optional<platform::Error> refused = platform::RefusedInputName(configPath)) {
    return CountFailure(configPath, 0, std::move(refused->Text));
  }
  if (SameFile(configPath, outputName)) {
    return Failure(CompileFailureKind::ConfigIsSkin, 0, configPath,
                   "Error config file is the skin file");
  }
  // The skin goes into place before what is staged beside it.
  platform::Output& skin =
      outputs_.OpenFirst(outputName, platform::Links::Follow, platform::Writes::AtOffsets);
  skin_ = &skin;
  const auto failed = [this, &skin](CompileFailure failure) {
    outputs_.Drop(skin);
    skin_ = nullptr;
    return failure;
  };
  if (!StartSkin(skin, &writer_)) {
    return failed(WriteFailure(outputName, OutputFailureText(skin)));
  }
  WritingSteps steps(writer_);
  if (CompileResult<> ran = Run(configPath, steps, options, observer); !ran) {
    return failed(std::move(ran).error());
  }
  return {};
}

platform::Result<void, CommitFailure> SkinBuild::Commit() {
  if (outputs_.Commit()) {
    return {};
  }
  CommitFailure failure;
  failure.Failed = outputs_.failed();
  failure.SkinPlaced = skin_ && outputs_.committed() > 0;
  if (failure.Failed == skin_) {
    failure.Skin = WriteFailure(writer_.OutputName, OutputFailureText(*skin_));
  }
  return failure;
}

CompileResult<> CompileSkin(const std::string& configPath, const std::string& outputName,
                            const CompileOptions& options) {
  SkinBuild build;
  if (CompileResult<> compiled = build.Compile(configPath, outputName, options); !compiled) {
    return compiled;
  }
  if (platform::Result<void, CommitFailure> committed = build.Commit(); !committed) {
    return std::move(*std::move(committed).error().Skin);
  }
  return {};
}

}  // namespace skin
