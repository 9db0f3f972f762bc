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
  const PngCheckResult& head = checker.SoFar();
  if (!head.IsPng) {
    return {};
  }
  if (!head.HasHeader || !head.Problems.empty()) {
    return {PngHeader::PngKind::DamagedHeader};
  }
  return {PngHeader::PngKind::Png, head.Width, head.Height};
}

}  // namespace skin
