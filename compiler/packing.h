// The skin writer: owns the output file of one compile run and turns the
// images and the description it is handed into the bytes of a skin file.
//
// A skin is written as a platform::Output: under a temporary name beside it,
// renamed over the skin's name only once it is complete, so the name always
// holds either the old skin or the whole new one, whatever happens to the run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "format/SkinFormat.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace skin {

struct SkinWriter {
  platform::Output Output;                // the skin being written
  std::string OutputName;                 // the skin's name, as the run was given it
  platform::FileIdentity OutputIdentity;  // so an image that is the output can be refused
  // The file that carried the skin's name before the run, if any: an image
  // that is that file is refused as well.
  std::optional<platform::FileIdentity> ExistingIdentity;
  SkinHeader Header = NewSkinHeader();
  SkinDirectory Directory{};
  std::string DescriptionText;
  std::int32_t NextDataOffset = static_cast<std::int32_t>(FirstDataOffset);
};

// Creates the file that the skin `name` is written to: a new temporary file
// beside it, or, when `name` is a device or FIFO, `name` itself. False when
// it cannot be created; `writer` then holds no output and nothing was touched.
bool CreateSkin(const std::string& name, SkinWriter* writer);

enum class PackResult {
  Packed,
  // The image is empty, cannot be opened or read in full, changed size while
  // it was copied, is not a regular file, is the output itself, or would make
  // the skin larger than 2 GiB.
  Empty,
  OutputFailed,  // writing the output failed
};

// PackImage's checks of the open image `image` before a byte of it is copied:
// its size when it is a regular, non-empty file, neither the output nor the
// file the skin replaces, that fits behind writer.NextDataOffset; else none.
std::optional<std::int32_t> PackableSize(const platform::File& image, const SkinWriter& writer);

// Copies the image file at `path` to the output behind the images already
// there and fills the element's directory entry.
PackResult PackImage(SkinWriter& writer, SkinElement element, const std::string& path);

enum class FinishResult {
  Finished,
  DescriptionTooLong,  // the description would make the skin larger than 2 GiB
  OutputFailed,        // writing, closing or renaming the output failed
};

// False when the description would make the skin larger than 2 GiB.
bool DescriptionFits(const SkinWriter& writer);

// Writes the header, the directory and the description, closes the output
// and puts it in place under the skin's name.
FinishResult FinishSkin(SkinWriter& writer);

// Closes the output, if still open, and removes the temporary file. The
// skin's name is left as it was before the run.
void DiscardOutput(SkinWriter& writer);

}  // namespace skin
