// The reader of skin files: decodes the header and directory of a skin and
// checks it against every rule of the format, giving a list of findings
// rather than failing at the first problem. It reads only the header and
// directory and the first bytes of each image, so memory stays bounded on
// any file; image data and the description are read later, in pieces, by
// whoever needs them (ReadPieces over the ranges given here).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "format/PngHeader.h"
#include "format/SkinFormat.h"

namespace skin {

enum class Severity { Error, Warning };

struct Finding {
  Severity Level = Severity::Error;
  int Entry = -1;          // the directory entry concerned, or -1
  std::string_view Field;  // without an entry: the header field or part concerned
  std::string Text;
  // What an entry holds rather than how the file is laid out: an element
  // left out, data the dock cannot load. Such an error breaks the skin that
  // the dock shows, but not the file, which can still be taken apart.
  bool AboutContent = false;
};

// A run of bytes in the file.
struct ByteRange {
  std::int64_t Offset = 0;
  std::int64_t Size = 0;
  bool operator==(const ByteRange&) const = default;
};

struct ElementImage {
  bool Present = false;  // a well-formed filled entry whose data lie in the image area
  ByteRange Data;        // only when Present: never empty, always inside the file
  PngHeader Png;
};

// How the finding on a skin whose first 22 bytes are not the signature
// begins: the dock will not load it, whatever else holds.
inline constexpr std::string_view DamagedSignatureText = "damaged signature";

struct SkinReport {
  std::int64_t FileSize = 0;
  bool HasHeader = false;         // the file is long enough to hold header and directory
  bool ReadFailed = false;        // reading the source failed: the report is incomplete
  bool SignatureDamaged = false;  // the header's first 22 bytes are not the signature
  // Only with a header: every rule of the header, the directory and the
  // entries holds but perhaps the signature's (TotalSize is the file's
  // length, ElementCount 15, the description ends the file, each entry is
  // empty or filled for its element with data in the image area, no data
  // overlap), and at least one entry is filled. Bytes that are no skin
  // hardly ever hold all of it.
  bool LayoutHolds = false;
  SkinHeader Header;
  SkinDirectory Directory{};
  std::array<ElementImage, SkinElementCount> Images;
  bool HasDescription = false;          // a well-formed, non-empty description
  ByteRange Description;                // only with HasDescription: it ends the file
  std::vector<ByteRange> Unreferenced;  // runs of the image area no entry refers to
  std::vector<Finding> Findings;

  bool HasErrors() const;
  // Errors in the file's layout (header, directory, data ranges): those
  // that leave its images and description unknown.
  bool HasLayoutErrors() const;
  int Count(Severity level) const;
};

// Reads a skin from `source`: the header and directory (188 bytes) and the
// head of each image (PngHeadSize bytes at most). A file larger than any
// skin is refused before anything is read. Never reads outside the source,
// whatever it holds.
SkinReport ReadSkin(ByteSource& source);

// The same over bytes in memory.
SkinReport ReadSkin(std::span<const unsigned char> file);

}  // namespace skin
