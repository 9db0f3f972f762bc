// Load and store of fixed-width integers: little-endian as a skin file keeps
// them, big-endian as PNG does. Written byte by byte so the result never
// depends on the host's byte order or on the alignment of the buffer.
#pragma once

#include <cstdint>

namespace skin {

inline void StoreU32LE(unsigned char* out, std::uint32_t value) {
  out[0] = static_cast<unsigned char>(value);
  out[1] = static_cast<unsigned char>(value >> 8);
  out[2] = static_cast<unsigned char>(value >> 16);
  out[3] = static_cast<unsigned char>(value >> 24);
}

inline std::uint32_t LoadU32LE(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
         static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// Signed values are stored as their two's complement bit pattern.
inline void StoreI32LE(unsigned char* out, std::int32_t value) {
  StoreU32LE(out, static_cast<std::uint32_t>(value));
}

inline std::int32_t LoadI32LE(const unsigned char* in) {
  return static_cast<std::int32_t>(LoadU32LE(in));
}

inline std::uint32_t LoadU32BE(const unsigned char* in) {
  return static_cast<std::uint32_t>(in[0]) << 24 | static_cast<std::uint32_t>(in[1]) << 16 |
         static_cast<std::uint32_t>(in[2]) << 8 | static_cast<std::uint32_t>(in[3]);
}

}  // namespace skin
