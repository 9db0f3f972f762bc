// libFuzzer target: the reader must accept any bytes without reading outside
// them, and what it reports present must lie inside the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "format/SkinReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const unsigned char> file(data, size);
  const skin::SkinReport report = skin::ReadSkin(file);
  for (const skin::ElementImage& image : report.Images) {
    if (image.Present && (image.Data.empty() || image.Data.data() < data ||
                          image.Data.data() + image.Data.size() > data + size)) {
      std::abort();
    }
  }
  if (report.HasDescription &&
      report.Description.data() + report.Description.size() != data + size) {
    std::abort();
  }
  return 0;
}
