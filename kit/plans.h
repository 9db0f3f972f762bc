// What Liverykit's extract, init and deps commands will write, worked out
// without touching the file system, so that the programs only carry it out.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/SkinReader.h"

namespace kit {

// An image to copy out of the skin.
struct ImageFile {
  std::string Name;  // a plain file name, never a path
  skin::ByteRange Data;
};

// The configuration of an extract: "Description=", then the first
// KeptDescription bytes of the skin's description and a line break (when
// KeptDescription > 0), then ImageLines. The description is copied from the
// skin, not held here, as it may be large.
struct ExtractPlan {
  std::vector<ImageFile> Images;  // in the order of their data in the skin
  std::string ConfigName;
  std::int64_t KeptDescription = 0;
  std::string ImageLines;
  // Why compiling the configuration would not give back the same bytes.
  std::vector<std::string> Differences;
};

// Bytes that end a configuration line or the configuration itself.
inline constexpr std::string_view LineBreakingBytes = std::string_view("\n\r\x1a", 3);

// The images of a skin without errors, each as <ElementName>.png (.bin when
// the bytes are not a PNG), and a configuration <skin name>.txt naming them
// in the order of their data, so that Liverypress rebuilds the same file.
// `descriptionCut` is where the first of LineBreakingBytes lies in the
// description, or -1 when it holds none.
ExtractPlan PlanExtract(const skin::SkinReport& report, std::string_view skinPath,
                        std::int64_t descriptionCut);

struct InitPlan {
  std::string ConfigText;
  std::vector<std::string> Notes;  // elements without an image, names passed over
  bool Matched = false;            // some file is an element's image
};

// A configuration for a folder holding `fileNames`: the file whose name,
// without its extension, is an element's name (ASCII case folded, with '-',
// '_' and spaces left out: Recycler-Full.png, recycler_full.PNG), or left,
// middle or right for the borders, is that element's image; a PNG goes
// before any other file. An element without one gets <ElementName>.png.
// Image files that name no element are noted.
InitPlan PlanInit(std::vector<std::string> fileNames, std::string_view description);

// The value of the image line `line` as written, when it holds a zero byte:
// Liverypress opens the path only up to that byte (the system call ends the
// name there), and make cannot read such a name. None for any other line.
std::optional<std::string_view> ImageValueWithZeroByte(std::string_view line);

// A make rule "SKIN: CONFIG IMAGES..." (each image once), and with `phony`
// an empty rule for each image. Empty, with `unwritable` set to the name,
// when a name cannot be written in a make rule.
std::string DepsRule(std::string_view skin, std::string_view config,
                     const std::vector<std::string>& images, bool phony, std::string* unwritable);

}  // namespace kit
