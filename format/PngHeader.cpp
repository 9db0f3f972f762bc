#include "format/PngHeader.h"

#include <algorithm>

#include "format/PngCheck.h"

namespace skin {

// The head is handed to the whole-file checks. All they can find in it is of
// the signature or the IHDR chunk, so a header is sound here exactly when it
// is for them.
PngHeader InspectPng(std::span<const unsigned char> data) {
  PngChecker checker;
  checker.Add(data.first(std::min(data.size(), PngHeadSize)));
  // Shorter data are the whole image, which Finish checks to its end.
  const PngCheckResult head = data.size() < PngHeadSize ? checker.Finish() : checker.SoFar();
  if (!head.IsPng) {
    return {};
  }
  if (!head.HasHeader || !head.Problems.empty()) {
    return {PngHeader::PngKind::DamagedHeader, 0, 0, DamagedPngText(head)};
  }
  return {PngHeader::PngKind::Png, head.Width, head.Height, {}};
}

}  // namespace skin
