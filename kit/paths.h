// Where the paths of a Liverykit command that reads a configuration lead:
// one rule for compile, lint, deps and watch. As a build tool reads the
// paths inside its own files, relative image paths are taken from the
// configuration's folder (-C DIR overrides it), and the skin, when no SKIN
// is given, is the configuration's stem beside it: skins/blue.txt gives
// skins/blue.qbsk. A configuration read from a stream (a pipe, a device,
// /dev/stdin) has no folder of its own: its images are taken from the
// current folder and its skin is Skin.qbsk there, as Liverypress does.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kit {

struct ConfigurationPaths {
  // For skin::CompileOptions::ImageFolder: empty for the current folder.
  std::string ImageFolder;
  // The skin to write.
  std::string Skin;
};

// The folder part of `path` as a prefix for a relative name: up to and
// with its last separator (on Windows also a drive's ':'), or empty for a
// bare name. "skins/blue.txt" gives "skins/", "C:blue.txt" gives "C:".
std::string FolderPrefix(std::string_view path);

// The folder that `extract --beside SKIN` writes: the skin's name without
// .qbsk (any case), beside it. None when the name does not end with .qbsk
// after a name of its own.
std::optional<std::string> ExtractFolderFor(std::string_view skin);

// The paths for the arguments CONFIG [SKIN] and the value of -C, if given
// ("-C ." is the current folder), the configuration known to come from a
// stream or not.
ConfigurationPaths PathsOf(std::span<const std::string_view> arguments,
                           const std::optional<std::string>& imageFolder, bool fromStream);

// The same, the configuration looked at to see whether it is a stream.
ConfigurationPaths PathsOf(std::span<const std::string_view> arguments,
                           const std::optional<std::string>& imageFolder);

}  // namespace kit
