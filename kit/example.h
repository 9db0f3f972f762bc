// The example skin that ships with the programs (examples/blue): where an
// install keeps it, and the files it is made of, for init --example and the
// studio's "begin from the example".
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/SkinFormat.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace kit {

// The example's configuration, in its folder.
inline constexpr std::string_view ExampleConfigName = "blue.txt";

// The folders that may hold the example, in the order they are tried, for
// the program whose file is `programPath`: beside it on Windows
// (DIR\examples\blue), in the install it belongs to on Unix
// (DIR/../share/liverypress/examples/blue), so that a moved install finds
// its own; then the folder the build installs it to, then the source
// tree's, for programs run from the build folder.
std::vector<std::string> ExampleFoldersFor(std::string_view programPath);
// The same for the running program.
std::vector<std::string> ExampleFolders();

struct ExampleFiles {
  std::string Folder;
  // The configuration first, then the images it names, each once.
  std::vector<std::string> Names;
};

// The first of `folders` that holds the example's configuration, with the
// names of its files. Fails, naming every folder looked in, when none does,
// and when the configuration cannot be read or names an image outside its
// folder.
platform::Result<ExampleFiles> FindExample(std::span<const std::string> folders);

// An element's image in the example.
struct ExampleImage {
  std::string File;  // as its configuration names it: "left.png"
  // The size its PNG header gives; 0 by 0 when it is no sound PNG.
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
};

// Each element's image in the example of `folder`, as its configuration
// names it, with the size its header gives: what the studio and the guide
// show of the example. An element it names no image for has an empty File.
platform::Result<std::array<ExampleImage, skin::SkinElementCount>> ExampleImages(
    const std::string& folder);

// Opens one output of `outputs` per file of the example, in `folder` under
// the same name (a link there is replaced, not followed), and copies the
// file into it a block at a time. Nothing is in place before
// outputs.Commit(); the error's words when a file cannot be read or written.
platform::Status CopyExampleInto(const ExampleFiles& example, const std::string& folder,
                                 platform::OutputSet& outputs);

}  // namespace kit
