#include "kit/example.h"

#include <algorithm>
#include <tuple>

#include "compiler/config.h"
#include "format/PngHeader.h"
#include "kit/escape.h"
#include "kit/files.h"
#include "kit/rules.h"
#include "kit/text.h"

namespace kit {
namespace {

// `path` without its last part and the separators before it: "/usr/bin/x"
// gives "/usr/bin"; empty when it has no folder part.
std::string_view ContainingFolder(std::string_view path) {
  const std::size_t end = path.find_last_of(platform::FolderSeparators);
  if (end == std::string_view::npos) {
    return {};
  }
  const std::size_t kept = path.find_last_not_of(platform::FolderSeparators, end);
  return path.substr(0, kept == std::string_view::npos ? end + 1 : kept + 1);
}

// The size in the PNG header of the file at `path`; 0 by 0 when it is no
// sound PNG.
std::pair<std::uint32_t, std::uint32_t> PngSizeOf(const std::string& path) {
  platform::Result<platform::File> file = platform::Open(path, platform::OpenMode::Read);
  if (!file) {
    return {};
  }
  std::array<unsigned char, skin::PngHeadSize> head{};
  std::size_t filled = 0;
  while (filled < head.size()) {
    const platform::Result<std::size_t> got =
        platform::Read(*file, std::span(head).subspan(filled));
    if (!got || *got == 0) {
      break;
    }
    filled += *got;
  }
  const skin::PngHeader png = skin::InspectPng(std::span(head.data(), filled));
  if (png.Kind != skin::PngHeader::PngKind::Png) {
    return {};
  }
  return {png.Width, png.Height};
}

}  // namespace

std::vector<std::string> ExampleFoldersFor(std::string_view programPath) {
  std::vector<std::string> folders;
  const std::string_view programFolder = ContainingFolder(programPath);
  if (!programFolder.empty()) {
    if constexpr (platform::IsFolderSeparator('\\')) {
      // Windows: the install folder holds the programs and the example.
      folders.push_back(std::string(programFolder) + "\\examples\\blue");
    } else {
      // The program's name is resolved already (no links), so its folder's
      // parent is the install's prefix.
      const std::string_view prefix = ContainingFolder(programFolder);
      if (!prefix.empty()) {
        folders.push_back(std::string(prefix) + (prefix.back() == '/' ? "" : "/") +
                          "share/liverypress/examples/blue");
      }
    }
  }
  for (const std::string_view builtIn : {
#ifdef LIVERYKIT_INSTALLED_EXAMPLE
           std::string_view(LIVERYKIT_INSTALLED_EXAMPLE),
#endif
#ifdef LIVERYKIT_SOURCE_EXAMPLE
           std::string_view(LIVERYKIT_SOURCE_EXAMPLE),
#endif
       }) {
    if (std::find(folders.begin(), folders.end(), builtIn) == folders.end()) {
      folders.emplace_back(builtIn);
    }
  }
  return folders;
}

std::vector<std::string> ExampleFolders() {
  const platform::Result<std::string> program = platform::ProgramPath();
  return ExampleFoldersFor(program ? std::string_view(*program) : std::string_view());
}

platform::Result<ExampleFiles> FindExample(std::span<const std::string> folders) {
  const auto found = std::find_if(folders.begin(), folders.end(), [](const std::string& folder) {
    return NameExists(folder + "/" + std::string(ExampleConfigName));
  });
  if (found == folders.end()) {
    std::string looked;
    for (const std::string& folder : folders) {
      looked += (looked.empty() ? "" : ", ") + DisplayBytes(folder);
    }
    return Failure("the bundled example is not installed: no " + std::string(ExampleConfigName) +
                   " in " + (looked.empty() ? std::string("any folder") : looked));
  }
  ExampleFiles example{*found, {std::string(ExampleConfigName)}};
  const std::string configPath = example.Folder + "/" + std::string(ExampleConfigName);
  skin::ConfigReader reader;
  if (!reader.Open(configPath, ConfigByteLimit)) {
    return Failure("cannot open " + DisplayBytes(configPath) + ": " + reader.OpenError());
  }
  while (reader.Next()) {
    const skin::ConfigLine& line = reader.Line();
    if (line.Kind != skin::ConfigLine::LineKind::Image) {
      continue;
    }
    const std::string name(line.Value);
    // The example's images are plain names in its folder; anything else
    // would be copied out of, or into, another folder.
    if (name.empty() || name.find_first_of(platform::FolderPartEnds) != std::string::npos ||
        name == "." || name == "..") {
      return Failure(DisplayBytes(configPath) + " names " + Quoted(name) +
                     ", which is not a file in its folder");
    }
    if (std::find(example.Names.begin(), example.Names.end(), name) == example.Names.end()) {
      example.Names.push_back(name);
    }
  }
  if (reader.TooLarge()) {
    return Failure(ConfigTooLargeText(configPath));
  }
  if (reader.ReadFailed()) {
    return Failure("cannot read " + DisplayBytes(configPath) + ": " + reader.ReadError());
  }
  return example;
}

platform::Status CopyExampleInto(const ExampleFiles& example, const std::string& folder,
                                 platform::OutputSet& outputs) {
  for (const std::string& name : example.Names) {
    FileSource source;
    if (platform::Status opened = source.Open(example.Folder + "/" + name); !opened) {
      return opened;
    }
    const std::string target = folder + "/" + name;
    platform::Output& output = outputs.Open(target, platform::Links::Replace);
    if (output.error()) {
      return Failure(OutputErrorText(output));
    }
    if (platform::Status copied = CopyRange(source, 0, source.Size(), output.file(), target);
        !copied) {
      return copied;
    }
    if (!output.Close()) {
      return Failure(OutputErrorText(output));
    }
  }
  return {};
}

platform::Result<std::array<ExampleImage, skin::SkinElementCount>> ExampleImages(
    const std::string& folder) {
  const std::string config = folder + "/" + std::string(ExampleConfigName);
  skin::ConfigReader reader;
  if (!reader.Open(config, ConfigByteLimit)) {
    return Failure("cannot open " + DisplayBytes(config) + ": " + reader.OpenError());
  }
  std::array<ExampleImage, skin::SkinElementCount> images;
  while (reader.Next()) {
    const skin::ConfigLine& line = reader.Line();
    if (line.Kind == skin::ConfigLine::LineKind::Image) {
      ExampleImage& image = images[skin::ElementIndex(line.Element)];
      image.File = std::string(line.Value);
      std::tie(image.Width, image.Height) = PngSizeOf(folder + "/" + image.File);
    }
  }
  if (reader.ReadFailed()) {
    return Failure("cannot read " + DisplayBytes(config) + ": " + reader.ReadError());
  }
  return images;
}

}  // namespace kit
