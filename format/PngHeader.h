// Just enough of PNG to tell whether a skin element's bytes are a PNG image
// and how large it is: the signature and the IHDR chunk that must follow it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace skin {

struct PngHeader {
  enum class PngKind { NotPng, DamagedHeader, Png };
  PngKind Kind = PngKind::NotPng;
  std::uint32_t Width = 0;  // only for Png
  std::uint32_t Height = 0;
  // DamagedPngText of what was read: for DamagedHeader, and for a Png whose
  // whole file CheckSkinImages found damaged.
  std::string Damage;
};

// How many bytes at the start of an image InspectPng looks at.
inline constexpr std::size_t PngHeadSize = 33;

// Looks at the first bytes of `data` only; reads nothing past its end. A
// header is sound (Png) when the whole-file checks of PngCheck.h find
// nothing wrong in these bytes. Data shorter than PngHeadSize are the whole
// image, checked to their end.
PngHeader InspectPng(std::span<const unsigned char> data);

}  // namespace skin
