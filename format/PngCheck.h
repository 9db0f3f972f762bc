// Whole-file checks of a PNG image: the signature, the chunk layout up to
// IEND and nothing after it, every chunk's CRC, the IHDR fields, PLTE and
// tRNS against the colour type, and the image data, which must inflate
// without error to exactly the size IHDR gives them. The bytes are handed on
// in pieces, so memory stays bounded whatever the size of the image. zlib
// running out of memory is no finding about the image: it throws
// std::bad_alloc, as any allocation does.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/ByteSource.h"
#include "format/SkinReader.h"

namespace skin {

struct PngCheckResult {
  bool IsPng = false;                 // the bytes begin with the PNG signature
  std::vector<std::string> Problems;  // empty for a sound PNG
  // From a sound IHDR chunk (HasHeader), else zero.
  bool HasHeader = false;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  unsigned BitDepth = 0;
  unsigned ColourType = 0;
  bool Interlaced = false;
  bool HasTransparency = false;  // a tRNS chunk

  bool Sound() const { return IsPng && Problems.empty(); }
  // Colour types with an alpha channel (grey or RGB with alpha), or a tRNS chunk.
  bool HasAlpha() const;
};

// Checks a PNG handed on in pieces: Add each piece in order, then Finish.
class PngChecker {
 public:
  PngChecker();
  ~PngChecker();
  PngChecker(const PngChecker&) = delete;
  PngChecker& operator=(const PngChecker&) = delete;

  // False once the outcome is settled (not a PNG, or a problem that ends the
  // check); the remaining bytes need not be handed on.
  bool Add(std::span<const unsigned char> piece);
  // What the pieces added so far show, before Finish adds the findings only
  // the end of the file settles: the findings up to here and, once a sound
  // IHDR chunk is read, the header.
  const PngCheckResult& SoFar() const;
  PngCheckResult Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Checks the `range` of `source` as a PNG. False when reading failed.
bool CheckPng(ByteSource& source, ByteRange range, PngCheckResult* result);

// Adds a warning to `report` for each element whose data begin like a PNG
// but fail the whole-file checks, reading each image in pieces. False when
// reading failed.
bool CheckSkinImages(ByteSource& source, SkinReport* report);

}  // namespace skin
