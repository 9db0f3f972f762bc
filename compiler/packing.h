// The skin writer: owns the output file of one compile run and turns the
// images and the description it is handed into the bytes of a skin file.
#pragma once

#include <cstdint>
#include <string>

#include "format/SkinFormat.h"
#include "platform/platform.h"

namespace skin {

struct SkinWriter {
  platform::File Output;  // the skin file being written, open for reading and writing
  std::string OutputName;
  platform::FileIdentity OutputIdentity;  // so an image that is the output can be refused
  bool OutputIsRegular = false;           // only a regular file is deleted on discard
  SkinHeader Header = NewSkinHeader();
  SkinDirectory Directory{};
  std::string DescriptionText;
  std::int32_t NextDataOffset = static_cast<std::int32_t>(FirstDataOffset);
};

// Creates (or truncates) the skin file `name` and opens it for reading and
// writing. False when it cannot be created; `writer` then holds no output.
bool CreateSkin(const std::string& name, SkinWriter* writer);

enum class PackResult {
  Packed,
  // The image is empty, cannot be opened or read in full, is not a regular
  // file, is the output itself, or would make the skin larger than 2 GiB.
  Empty,
  OutputFailed,  // writing the output failed
};

// Copies the image file at `path` to the output behind the images already
// there and fills the element's directory entry.
PackResult PackImage(SkinWriter& writer, SkinElement element, const std::string& path);

enum class FinishResult {
  Finished,
  DescriptionTooLong,  // the description would make the skin larger than 2 GiB
  OutputFailed,        // writing or closing the output failed
};

// Writes the header, the directory and the description and closes the output.
FinishResult FinishSkin(SkinWriter& writer);

// Closes the output, if still open, and deletes it when it is a regular file.
void DiscardOutput(SkinWriter& writer);

}  // namespace skin
