#include "compiler/compile.h"

#include "compiler/config.h"
#include "platform/platform.h"

namespace skin {
namespace {

bool SameFile(const std::string& a, const std::string& b) {
  platform::FileInfo first;
  platform::FileInfo second;
  return platform::InspectPath(a, &first) && platform::InspectPath(b, &second) &&
         first.Identity == second.Identity;
}

bool IsRelative(const std::string& path) {
  if (path.empty() || path[0] == '/') {
    return false;
  }
  if (platform::LineBreak == "\r\n") {
    // Windows: "\x", "C:..." are not relative to a folder given here.
    return path[0] != '\\' && !(path.size() >= 2 && path[1] == ':');
  }
  return true;
}

CompileFailure Failure(CompileFailureKind kind, long long line, std::string path,
                       std::string message) {
  return CompileFailure{kind, line, std::move(path), std::move(message)};
}

CompileFailure WriteFailure(const SkinWriter& writer) {
  return Failure(CompileFailureKind::CannotWrite, 0, writer.OutputName,
                 "Error write of " + writer.OutputName);
}

// The run proper; the caller discards the output when it fails.
std::optional<CompileFailure> Run(const std::string& configPath, SkinWriter& writer,
                                  const CompileOptions& options) {
  ConfigText configuration;
  configuration.Open(configPath);
  int imageLines = 0;
  long long lineNumber = 0;
  std::string line;
  std::string imagePath;
  std::string openedPath;
  while (!configuration.AtEnd()) {
    configuration.NextLine(&line);
    ++lineNumber;
    const ConfigLine parsed = ParseConfigLine(line);
    switch (parsed.Kind) {
      case ConfigLine::LineKind::Ignored:
        break;
      case ConfigLine::LineKind::Description:
        writer.DescriptionText.assign(parsed.Value);
        break;
      case ConfigLine::LineKind::Image:
        ++imageLines;
        imagePath.assign(parsed.Value);
        openedPath = ImagePath(imagePath, options);
        switch (PackImage(writer, parsed.Element, openedPath)) {
          case PackResult::Packed:
            break;
          case PackResult::Empty:
            return Failure(CompileFailureKind::ImageSize, lineNumber, imagePath,
                           "Error file size of " + imagePath);
          case PackResult::OutputFailed:
            return WriteFailure(writer);
        }
        break;
      case ConfigLine::LineKind::Invalid:
        return Failure(CompileFailureKind::ParseError, lineNumber, configPath,
                       "Error parse in " + std::to_string(lineNumber) + " line");
    }
  }
  if (configuration.ReadFailed()) {
    // A failing disk must not pass for the end of the text: the lines after
    // the error would be missing from the skin.
    return Failure(CompileFailureKind::ConfigReadError, 0, configPath,
                   "Error read of " + configPath);
  }
  configuration.Close();
  if (imageLines != static_cast<int>(SkinElementCount)) {
    return Failure(CompileFailureKind::WrongImageCount, 0, configPath,
                   "Amount of files including in config is incorrect");
  }
  switch (FinishSkin(writer)) {
    case FinishResult::Finished:
      return std::nullopt;
    case FinishResult::DescriptionTooLong:
      return Failure(CompileFailureKind::DescriptionTooLong, 0, configPath,
                     "Error description is too long");
    case FinishResult::OutputFailed:
      break;
  }
  return WriteFailure(writer);
}

}  // namespace

std::string ImagePath(const std::string& path, const CompileOptions& options) {
  return !options.ImageFolder.empty() && IsRelative(path) ? options.ImageFolder + "/" + path : path;
}

std::optional<CompileFailure> CompileSkin(const std::string& configPath,
                                          const std::string& outputName, SkinWriter& writer,
                                          const CompileOptions& options) {
  if (SameFile(configPath, outputName)) {
    return Failure(CompileFailureKind::ConfigIsSkin, 0, configPath,
                   "Error config file is the skin file");
  }
  if (!CreateSkin(outputName, &writer)) {
    return Failure(CompileFailureKind::CannotWrite, 0, outputName, "Error write of " + outputName);
  }
  std::optional<CompileFailure> failure = Run(configPath, writer, options);
  if (failure) {
    DiscardOutput(writer);
  }
  return failure;
}

}  // namespace skin
