// Fuzz target: the reader accepts any bytes without reading outside them,
// and what it reports present lies inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "format/SkinReader.h"

namespace {

bool Inside(const skin::ByteRange& range, std::size_t size) {
  return range.Offset >= 0 && range.Size > 0 &&
         range.Offset + range.Size <= static_cast<std::int64_t>(size);
}

// The errors of the file's layout, not of what its images hold.
std::size_t LayoutErrors(const skin::SkinReport& report) {
  std::size_t errors = 0;
  for (const skin::Finding& finding : report.Findings) {
    errors += finding.Level == skin::Severity::Error && !finding.AboutContent ? 1 : 0;
  }
  return errors;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const skin::SkinReport report = skin::ReadSkin(std::span<const unsigned char>(data, size));
  if (report.FileSize != static_cast<std::int64_t>(size) || report.ReadFailed) {
    std::abort();
  }
  for (const skin::ElementImage& image : report.Images) {
    if (image.Present && !Inside(image.Data, size)) {
      std::abort();
    }
  }
  if (report.HasDescription &&
      (!Inside(report.Description, size) ||
       report.Description.Offset + report.Description.Size != static_cast<std::int64_t>(size))) {
    std::abort();
  }
  // What reads as a skin despite its signature holds every rule of the layout.
  if (report.LayoutHolds) {
    if (!report.HasHeader || report.Header.TotalSize != static_cast<std::int64_t>(size) ||
        report.Header.ElementCount != static_cast<std::int32_t>(skin::SkinElementCount) ||
        LayoutErrors(report) != (report.SignatureDamaged ? 1 : 0)) {
      std::abort();
    }
    std::int64_t imageBytes = 0;
    bool anyPresent = false;
    for (const skin::ElementImage& image : report.Images) {
      anyPresent = anyPresent || image.Present;
      imageBytes += image.Present ? image.Data.Size : 0;
    }
    for (const skin::ByteRange& run : report.Unreferenced) {
      imageBytes += run.Size;
    }
    // The images and the unreferenced runs tile the image area exactly.
    const std::int64_t areaEnd =
        report.HasDescription ? report.Description.Offset : static_cast<std::int64_t>(size);
    if (!anyPresent || imageBytes != areaEnd - static_cast<std::int64_t>(skin::FirstDataOffset)) {
      std::abort();
    }
  }
  for (const skin::ByteRange& run : report.Unreferenced) {
    if (!Inside(run, size)) {
      std::abort();
    }
  }
  return 0;
}
