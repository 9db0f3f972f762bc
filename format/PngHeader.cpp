#include "format/PngHeader.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>

namespace skin {
namespace {

constexpr std::array<unsigned char, 8> PngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<unsigned char, 4> IhdrType = {'I', 'H', 'D', 'R'};
constexpr std::uint32_t IhdrLength = 13;
// Signature, chunk length, chunk type, IHDR data, CRC.
constexpr std::size_t IhdrChunkOffset = 8;
constexpr std::size_t IhdrDataOffset = IhdrChunkOffset + 8;
constexpr std::size_t IhdrEnd = IhdrDataOffset + IhdrLength + 4;
static_assert(IhdrEnd == PngHeadSize);
constexpr std::uint32_t MaxDimension = 0x7FFFFFFF;

std::uint32_t LoadU32BE(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

// Bit depths allowed for each colour type.
bool ValidDepthForColourType(unsigned depth, unsigned colourType) {
  switch (colourType) {
    case 0:  // grey
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:  // palette
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:  // RGB
    case 4:  // grey with alpha
    case 6:  // RGBA
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

}  // namespace

std::uint32_t Crc32(std::span<const unsigned char> data) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes at most 4 GiB at a time.
  constexpr std::size_t Step = 1U << 30;
  for (std::size_t done = 0; done < data.size(); done += Step) {
    const std::size_t size = std::min(Step, data.size() - done);
    crc = crc32(crc, data.data() + done, static_cast<uInt>(size));
  }
  return static_cast<std::uint32_t>(crc);
}

PngHeader InspectPng(std::span<const unsigned char> data) {
  PngHeader header;
  if (data.size() < PngSignature.size() ||
      !std::equal(PngSignature.begin(), PngSignature.end(), data.begin())) {
    return header;
  }
  header.Kind = PngHeader::PngKind::DamagedHeader;
  if (data.size() < IhdrEnd) {
    return header;
  }
  const unsigned char* chunk = data.data() + IhdrChunkOffset;
  const unsigned char* fields = data.data() + IhdrDataOffset;
  if (LoadU32BE(chunk) != IhdrLength || !std::equal(IhdrType.begin(), IhdrType.end(), chunk + 4)) {
    return header;
  }
  const std::uint32_t width = LoadU32BE(fields);
  const std::uint32_t height = LoadU32BE(fields + 4);
  const unsigned depth = fields[8];
  const unsigned colourType = fields[9];
  const unsigned compression = fields[10];
  const unsigned filter = fields[11];
  const unsigned interlace = fields[12];
  const std::uint32_t storedCrc = LoadU32BE(fields + IhdrLength);
  const bool valid = width != 0 && height != 0 && width <= MaxDimension && height <= MaxDimension &&
                     ValidDepthForColourType(depth, colourType) && compression == 0 &&
                     filter == 0 && interlace <= 1 &&
                     storedCrc == Crc32(data.subspan(IhdrChunkOffset + 4, 4 + IhdrLength));
  if (valid) {
    header.Kind = PngHeader::PngKind::Png;
    header.Width = width;
    header.Height = height;
  }
  return header;
}

}  // namespace skin
