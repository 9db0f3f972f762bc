// Fuzz target: the whole-PNG checks accept any bytes, give the same result
// whether the bytes come whole or in pieces of any size, and call an image
// sound only when it has a header and begins with the signature; bytes that
// begin otherwise are a PNG only with a changed signature, its one problem.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "format/PngCheck.h"

namespace {

skin::PngCheckResult CheckInPieces(std::span<const unsigned char> bytes, std::size_t pieceSize) {
  skin::PngChecker checker;
  for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
    if (!checker.Add(bytes.subspan(at, std::min(pieceSize, bytes.size() - at)))) {
      break;
    }
  }
  return checker.Finish();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> bytes(data, size);
  const skin::PngCheckResult whole = CheckInPieces(bytes, std::max<std::size_t>(size, 1));
  const std::size_t pieceSize = size == 0 ? 1 : 1 + data[size - 1] % 61;
  const skin::PngCheckResult pieces = CheckInPieces(bytes, pieceSize);
  if (whole.IsPng != pieces.IsPng || whole.Problems != pieces.Problems ||
      whole.UnkeptProblems != pieces.UnkeptProblems || whole.Ignored != pieces.Ignored ||
      whole.UnkeptIgnored != pieces.UnkeptIgnored ||
      whole.SignatureChanged != pieces.SignatureChanged || whole.Width != pieces.Width ||
      whole.Height != pieces.Height || whole.HasAlpha() != pieces.HasAlpha()) {
    std::abort();
  }
  constexpr unsigned char Signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const bool signed_ = size >= 8 && std::equal(Signature, Signature + 8, data);
  if (whole.IsPng != (signed_ || whole.SignatureChanged) ||
      (whole.SignatureChanged && (signed_ || whole.Problems.size() != 1)) ||
      (whole.Sound() && (!whole.HasHeader || whole.Width == 0))) {
    std::abort();
  }
  skin::MemorySource source(bytes);
  skin::PngCheckResult read;
  if (!skin::CheckPng(source, skin::ByteRange{0, static_cast<std::int64_t>(size)}, &read) ||
      read.Problems != whole.Problems) {
    std::abort();
  }
  return 0;
}
