// The reader of skin files: decodes the header and directory of a skin held
// in memory and checks it against every rule of the format, giving a list of
// findings rather than failing at the first problem.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "format/PngHeader.h"
#include "format/SkinFormat.h"

namespace skin {

enum class Severity { Error, Warning };

struct Finding {
  Severity Level = Severity::Error;
  int Entry = -1;          // the directory entry concerned, or -1
  std::string_view Field;  // without an entry: the header field or part concerned
  std::string Text;
};

struct ElementImage {
  bool Present = false;  // a well-formed filled entry whose data lie in the image area
  std::span<const unsigned char> Data;
  PngHeader Png;
};

// A run of bytes in the image area that no entry refers to.
struct ByteRange {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
};

struct SkinReport {
  std::size_t FileSize = 0;
  bool HasHeader = false;  // the file is long enough to hold header and directory
  SkinHeader Header;
  SkinDirectory Directory{};
  std::array<ElementImage, SkinElementCount> Images;
  bool HasDescription = false;  // a well-formed, non-empty description
  std::span<const unsigned char> Description;
  std::vector<ByteRange> Unreferenced;
  std::vector<Finding> Findings;

  bool HasErrors() const;
  int Count(Severity level) const;
};

// Reads a whole skin file. Never reads outside `file`, whatever it holds.
SkinReport ReadSkin(std::span<const unsigned char> file);

}  // namespace skin
