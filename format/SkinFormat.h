// What a skin is: the fifteen elements, their names, and the byte layout of a
// compiled skin file (.qbsk). Shared by the compiler that writes skins and by
// every program that reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace skin {

enum class SkinElement : std::uint8_t {
  LeftBorder = 0,
  MiddleBorder = 1,
  RightBorder = 2,
  Break = 3,
  Check = 4,
  Close = 5,
  OpenFolder = 6,
  Indicator = 7,
  StackOff = 8,
  StackOn = 9,
  Folder = 10,
  ControlPanel = 11,
  MyComputer = 12,
  Recycler = 13,
  RecyclerFull = 14,
};

inline constexpr std::size_t SkinElementCount = 15;

// Indexed by element number; each name is also the element's configuration key.
inline constexpr std::array<std::string_view, SkinElementCount> SkinElementNames = {
    "LeftBorder", "MiddleBorder", "RightBorder", "Break",    "Check",
    "Close",      "OpenFolder",   "Indicator",   "StackOff", "StackOn",
    "Folder",     "ControlPanel", "MyComputer",  "Recycler", "RecyclerFull",
};

inline constexpr std::size_t ElementIndex(SkinElement element) {
  return static_cast<std::size_t>(element);
}

inline constexpr std::string_view ElementName(SkinElement element) {
  return SkinElementNames[ElementIndex(element)];
}

// The ASCII letter A-Z as a-z; every other byte, UTF-8 included, as it is.
inline constexpr char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` with every byte passed through AsciiLower.
std::string AsciiLowered(std::string_view text);

// True when both byte strings have the same length and equal bytes, where the
// ASCII letters a-z and A-Z compare without regard to case.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The element whose name equals `name` under EqualsIgnoringAsciiCase.
std::optional<SkinElement> FindSkinElement(std::string_view name);

// The signature, stored without a terminating zero byte.
inline constexpr std::string_view SkinSignature = "Skin for Lanternix 2.0";
inline constexpr std::uint8_t EntryPresent = 0xFF;

// Header field offsets and sizes.
inline constexpr std::size_t SignatureOffset = 0;
inline constexpr std::size_t SignatureSize = 22;
inline constexpr std::size_t TotalSizeOffset = 22;
inline constexpr std::size_t ElementCountOffset = 26;
inline constexpr std::size_t DescriptionLengthOffset = 30;
inline constexpr std::size_t DescriptionOffsetOffset = 34;
inline constexpr std::size_t HeaderSize = 38;

// Directory entry field offsets (within one entry) and sizes.
inline constexpr std::size_t EntryMarkerOffset = 0;
inline constexpr std::size_t EntryElementOffset = 1;
inline constexpr std::size_t EntrySizeOffset = 2;
inline constexpr std::size_t EntryDataOffsetOffset = 6;
inline constexpr std::size_t EntrySize = 10;

inline constexpr std::size_t DirectoryOffset = HeaderSize;
inline constexpr std::size_t DirectorySize = SkinElementCount * EntrySize;
inline constexpr std::size_t FirstDataOffset = DirectoryOffset + DirectorySize;

// Sizes and offsets are 32-bit signed, so no skin may be longer than this.
inline constexpr std::int64_t MaxSkinSize = INT32_MAX;

static_assert(SkinSignature.size() == SignatureSize);
static_assert(DescriptionOffsetOffset + 4 == HeaderSize);
static_assert(EntryDataOffsetOffset + 4 == EntrySize);
static_assert(FirstDataOffset == 188);

struct SkinHeader {
  std::array<char, SignatureSize> Signature{};
  std::int32_t TotalSize = 0;
  std::int32_t ElementCount = 0;
  std::int32_t DescriptionLength = 0;
  std::int32_t DescriptionOffset = 0;
};

struct SkinEntry {
  std::uint8_t Marker = 0;
  std::uint8_t Element = 0;
  std::int32_t Size = 0;
  std::int32_t Offset = 0;

  bool operator==(const SkinEntry&) const = default;
};

using SkinDirectory = std::array<SkinEntry, SkinElementCount>;

// The header a new skin starts with: the signature and 15 elements, no size yet.
SkinHeader NewSkinHeader();

// The filled entry of `element` for `size` bytes of data at `offset`.
SkinEntry FilledEntry(SkinElement element, std::int32_t size, std::int32_t offset);

void EncodeHeader(const SkinHeader& header, std::span<unsigned char, HeaderSize> out);
SkinHeader DecodeHeader(std::span<const unsigned char, HeaderSize> in);

void EncodeEntry(const SkinEntry& entry, std::span<unsigned char, EntrySize> out);
SkinEntry DecodeEntry(std::span<const unsigned char, EntrySize> in);

void EncodeDirectory(const SkinDirectory& directory, std::span<unsigned char, DirectorySize> out);
SkinDirectory DecodeDirectory(std::span<const unsigned char, DirectorySize> in);

}  // namespace skin
