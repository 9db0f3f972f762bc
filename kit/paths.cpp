#include "kit/paths.h"

#include "compiler/config.h"
#include "format/SkinFormat.h"
#include "platform/platform.h"

namespace kit {

std::string FolderPrefix(std::string_view path) {
  const std::size_t end = path.find_last_of(platform::FolderPartEnds);
  return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::optional<std::string> ExtractFolderFor(std::string_view skin) {
  constexpr std::string_view Extension = ".qbsk";
  if (skin.size() <= Extension.size() ||
      !skin::EqualsIgnoringAsciiCase(skin.substr(skin.size() - Extension.size()), Extension)) {
    return std::nullopt;
  }
  const std::string_view stem = skin.substr(0, skin.size() - Extension.size());
  if (platform::FolderPartEnds.find(stem.back()) != std::string_view::npos) {
    return std::nullopt;
  }
  return std::string(stem);
}

ConfigurationPaths PathsOf(std::span<const std::string_view> arguments,
                           const std::optional<std::string>& imageFolder, bool fromStream) {
  const std::string_view config = arguments[0];
  ConfigurationPaths paths;
  if (imageFolder) {
    paths.ImageFolder = *imageFolder == "." ? std::string() : *imageFolder;
  } else if (!fromStream) {
    paths.ImageFolder = FolderPrefix(config);
  }
  if (arguments.size() >= 2) {
    paths.Skin = skin::OutputFileName(arguments);
  } else if (fromStream) {
    paths.Skin = std::string(skin::DefaultSkinFileName);
  } else {
    paths.Skin = skin::ReplaceExtension(config, skin::SkinExtension);
  }
  return paths;
}

ConfigurationPaths PathsOf(std::span<const std::string_view> arguments,
                           const std::optional<std::string>& imageFolder) {
  const std::string config(arguments[0]);
  // A name that is not there yet is a file to be: watch waits for it.
  const platform::Result<platform::FileInfo> info = platform::InspectPath(config);
  const bool fromStream =
      platform::NamesOpenStream(config) || (info && !info->IsRegular && !info->IsDirectory);
  return PathsOf(arguments, imageFolder, fromStream);
}

}  // namespace kit
