// The skin writer: owns the output file of one compile run and turns the
// images and the description it is handed into the bytes of a skin file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "format/SkinFormat.h"

namespace skin {

struct SkinWriter {
  int Output = -1;  // the skin file being written, open for reading and writing
  std::string OutputName;
  dev_t OutputDevice = 0;        // identity of the output, so an image that is the
  ino_t OutputInode = 0;         // output itself can be refused
  bool OutputIsRegular = false;  // only a regular file is deleted on discard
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
// there and fills the element's directory entry. Throws std::bad_alloc when
// no memory can be had for the image.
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
