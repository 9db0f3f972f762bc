// Whole-file checks of a PNG image: the signature, the chunk layout up to
// IEND and nothing after it, every chunk's CRC, the IHDR fields, PLTE and
// tRNS against the colour type, and the image data, which must inflate
// without error to exactly the size IHDR gives them. The bytes are handed on
// in pieces, so memory stays bounded whatever the size of the image. zlib
// running out of memory is no finding about the image: it throws
// std::bad_alloc, as any allocation does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "format/ByteSource.h"
#include "format/SkinReader.h"

namespace skin {

// How many of a damaged PNG's problems the result keeps; the rest are counted.
inline constexpr std::size_t MaxKeptPngProblems = 16;

struct PngCheckResult {
  // The bytes begin with the PNG signature, or with one changed as a
  // text-mode or 7-bit transfer changes it, which makes a damaged PNG.
  bool IsPng = false;
  bool SignatureChanged = false;      // by such a transfer: Problems say which
  std::vector<std::string> Problems;  // empty for a sound PNG; the first MaxKeptPngProblems
  std::size_t UnkeptProblems = 0;     // those past them
  // Ancillary chunks of a length their type cannot have, which viewers
  // ignore: no damage when the rest is sound. Kept and counted as Problems.
  std::vector<std::string> Ignored;
  std::size_t UnkeptIgnored = 0;
  // From a sound IHDR chunk (HasHeader), else zero.
  bool HasHeader = false;
  std::uint32_t Width = 0;
  std::uint32_t Height = 0;
  unsigned BitDepth = 0;
  unsigned ColourType = 0;
  bool Interlaced = false;
  bool HasTransparency = false;  // a tRNS chunk

  bool Sound() const { return IsPng && Problems.empty(); }
  std::size_t ProblemCount() const { return Problems.size() + UnkeptProblems; }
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

// What is wrong with a damaged PNG, in the words of every command that says
// so after "damaged PNG: ": its first problems, how many more there are, and
// what the author can do ("export it again from your image editor").
std::string DamagedPngText(const PngCheckResult& result);

// A skin entry's finding for its damaged PNG: "damaged PNG: " and the
// DamagedPngText `damage`.
std::string DamagedPngFindingText(const std::string& damage);

// The chunks of a sound PNG that viewers ignore (Ignored), said after
// "holds ": "a chunk that viewers ignore: chunk 3 (gAMA) at byte 33: length
// 5, not 4; export it again from your image editor".
std::string IgnoredChunksText(const PngCheckResult& result);

// Checks the `range` of `source` as a PNG. False when reading failed.
bool CheckPng(ByteSource& source, ByteRange range, PngCheckResult* result);

// Adds a warning to `report` for each element whose data begin like a PNG
// but fail the whole-file checks, and for each sound PNG with chunks that
// viewers ignore, reading each image in pieces. The warning of a damaged
// header, which ReadSkin gives from the image's head, is replaced by the
// whole file's, and the image's Png.Damage with it; a damaged PNG whose
// header is sound keeps its size and gets its Png.Damage. False when
// reading failed.
bool CheckSkinImages(ByteSource& source, SkinReport* report);

}  // namespace skin
