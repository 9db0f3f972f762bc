// Fuzz target: bytes split into fifteen images and a description, written
// with the compiler's own writer to a scratch file and read back: the reader
// finds no error and gives back the same images and description.
//
// Input: a first byte that picks which element is packed first (the others
// follow in element order, wrapping round), then for each image a length
// byte and that many bytes (an image is never empty: missing bytes are
// 'x'), then the description.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "compiler/packing.h"
#include "format/SkinReader.h"
#include "kit/files.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// A folder of this process's own, removed at exit.
class ScratchFolder {
 public:
  ScratchFolder() {
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 0;; ++i) {
      path_ = base / ("round-trip-fuzz-" + std::to_string(std::random_device()()) + "-" +
                      std::to_string(i));
      if (std::filesystem::create_directory(path_)) {
        break;
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ScratchFolder scratch;
  std::size_t at = 0;
  const auto next = [&]() -> int { return at < size ? data[at++] : -1; };
  const int first = std::max(next(), 0) % static_cast<int>(skin::SkinElementCount);
  std::vector<std::string> images(skin::SkinElementCount);
  for (std::string& image : images) {
    const int length = std::max(next(), 1);
    for (int i = 0; i < length; ++i) {
      const int byte = next();
      image.push_back(byte < 0 ? 'x' : static_cast<char>(byte));
    }
  }
  const std::string description(reinterpret_cast<const char*>(data) + at, size - at);

  const std::string skinPath = scratch / "skin.qbsk";
  platform::Output output(skinPath, platform::Links::Follow, platform::Writes::AtOffsets);
  skin::SkinWriter writer;
  Check(skin::StartSkin(output, &writer));
  for (std::size_t k = 0; k < skin::SkinElementCount; ++k) {
    const std::size_t element = (first + k) % skin::SkinElementCount;
    const std::string imagePath = scratch / ("image" + std::to_string(element));
    std::ofstream(imagePath, std::ios::binary | std::ios::trunc) << images[element];
    Check(skin::PackImage(writer, static_cast<skin::SkinElement>(element), imagePath).Result ==
          skin::PackResult::Packed);
  }
  writer.DescriptionText = description;
  Check(skin::CompleteSkin(writer) == skin::FinishResult::Finished && output.Commit());

  kit::FileSource source;
  Check(static_cast<bool>(source.Open(skinPath)));
  const skin::SkinReport report = skin::ReadSkin(source);
  Check(!report.ReadFailed && report.HasHeader && !report.HasLayoutErrors());
  Check(report.Unreferenced.empty());
  const auto bytesAt = [&](const skin::ByteRange& range) {
    std::string bytes(static_cast<std::size_t>(range.Size), '\0');
    Check(source.ReadAt(range.Offset,
                        std::span(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size())));
    return bytes;
  };
  for (std::size_t element = 0; element < skin::SkinElementCount; ++element) {
    Check(report.Images[element].Present);
    Check(bytesAt(report.Images[element].Data) == images[element]);
  }
  Check(report.HasDescription == !description.empty());
  if (report.HasDescription) {
    Check(bytesAt(report.Description) == description);
  }
  return 0;
}
