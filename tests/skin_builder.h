// Skin bytes for the end-to-end tests, written out independently of the
// format code so that a fault there cannot hide in both sides of a test.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

inline const std::array<std::string, 15> ElementNames = {
    "LeftBorder", "MiddleBorder", "RightBorder", "Break",    "Check",
    "Close",      "OpenFolder",   "Indicator",   "StackOff", "StackOn",
    "Folder",     "ControlPanel", "MyComputer",  "Recycler", "RecyclerFull",
};

// A little-endian 32-bit field.
inline std::string Le32(std::uint32_t value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
          static_cast<char>((value >> 16) & 0xFF), static_cast<char>((value >> 24) & 0xFF)};
}

struct StoredImage {
  int element;
  std::string bytes;
};

// The skin a correct compiler writes for images stored in this order: a
// later image of the same element replaces the entry, not the bytes.
inline std::string BuildSkin(const std::vector<StoredImage>& stored,
                             const std::string& description) {
  std::array<std::string, 15> entries;
  entries.fill(std::string(10, '\0'));
  std::string data;
  for (const StoredImage& image : stored) {
    entries[image.element] = std::string("\xFF", 1) + static_cast<char>(image.element) +
                             Le32(static_cast<std::uint32_t>(image.bytes.size())) +
                             Le32(static_cast<std::uint32_t>(188 + data.size()));
    data += image.bytes;
  }
  const std::uint32_t imagesEnd = 188 + static_cast<std::uint32_t>(data.size());
  std::string skin = "Skin for Lanternix 2.0";
  skin += Le32(imagesEnd + static_cast<std::uint32_t>(description.size()));
  skin += Le32(15);
  skin += Le32(static_cast<std::uint32_t>(description.size()));
  skin += Le32(description.empty() ? 0 : imagesEnd);
  for (const std::string& entry : entries) {
    skin += entry;
  }
  return skin + data + description;
}

// Writes to `path` the skin BuildSkin(stored, "") would, but with the last
// stored image grown by zero bytes to `lastImageSize` (a sparse file, so it
// takes no disk space), ending with `lastImageEnd`, and `description` after
// it, the header and that image's entry telling the new sizes; true when
// written. The skin may be far larger than a test could hold in memory.
bool WriteLargeSkin(const std::string& path, const std::vector<StoredImage>& stored,
                    std::int64_t lastImageSize, const std::string& description,
                    const std::string& lastImageEnd = "");

// A sound PNG of `size` bytes, a width x height image whose bulk is zero
// bytes in a private ancillary chunk: its Start is the last stored image of
// WriteLargeSkin and its End that image's end, the zeros between them.
struct LargePng {
  std::string Start;
  std::string End;
};
LargePng LargePngBytes(std::uint32_t width, std::uint32_t height, std::int64_t size);

// A valid PNG signature and IHDR chunk for a width x height RGBA image,
// followed by `tail`; enough for a reader that looks at the header only.
std::string PngHeaderBytes(std::uint32_t width, std::uint32_t height, const std::string& tail = "");

// A PNG chunk: its length, type, data and CRC.
std::string PngChunk(const std::string& type, const std::string& data);

// A whole, sound PNG of a width x height image of 8-bit samples, all zero,
// in colour type 6 (RGBA), 2 (RGB) or 0 (grey), that carries `text` in a
// tEXt chunk; enough for the whole-file checks.
std::string PngBytes(std::uint32_t width, std::uint32_t height, const std::string& text = "",
                     int colourType = 6);

}  // namespace testing_support
