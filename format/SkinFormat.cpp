/*
 * Converts skin headers and directories between structs and their fixed byte layout, and matches
 * element names without regard to ASCII case. Field positions come from the offset constants and
 * integers go through the 32-bit load and store helpers, so struct padding does not reach the
 * file. The directory functions call the entry functions once per slot. Decoding judges nothing:
 * it returns whatever the bytes hold, and checking them is left to the caller.
 */
#include "format/SkinFormat.h"

#include <algorithm>

#include "format/ByteOrder.h"

namespace skin {

std::string AsciiLowered(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), AsciiLower);
  return lowered;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal gets no end for `b` and would run past a
  // shorter one.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return AsciiLower(x) == AsciiLower(y);
         });
}

std::optional<SkinElement> FindSkinElement(std::string_view name) {
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    // The index found is cast to the element, so SkinElementNames must keep the order of the enum.
    if (EqualsIgnoringAsciiCase(name, SkinElementNames[i])) {
      return static_cast<SkinElement>(i);
    }
  }
  return std::nullopt;
}

SkinHeader NewSkinHeader() {
  SkinHeader header;
  std::copy(SkinSignature.begin(), SkinSignature.end(), header.Signature.begin());
  header.ElementCount = static_cast<std::int32_t>(SkinElementCount);
  return header;
}

SkinEntry FilledEntry(SkinElement element, std::int32_t size, std::int32_t offset) {
  // Size and offset have the same type, so swapping them would still compile. Neither is checked
  // for range here.
  return SkinEntry{EntryPresent, static_cast<std::uint8_t>(element), size, offset};
}

void EncodeHeader(const SkinHeader& header, std::span<unsigned char, HeaderSize> out) {
  std::copy(header.Signature.begin(), header.Signature.end(), out.begin() + SignatureOffset);
  StoreI32LE(&out[TotalSizeOffset], header.TotalSize);
  StoreI32LE(&out[ElementCountOffset], header.ElementCount);
  StoreI32LE(&out[DescriptionLengthOffset], header.DescriptionLength);
  StoreI32LE(&out[DescriptionOffsetOffset], header.DescriptionOffset);
}

SkinHeader DecodeHeader(std::span<const unsigned char, HeaderSize> in) {
  SkinHeader header;
  std::copy_n(in.begin() + SignatureOffset, SignatureSize, header.Signature.begin());
  header.TotalSize = LoadI32LE(&in[TotalSizeOffset]);
  header.ElementCount = LoadI32LE(&in[ElementCountOffset]);
  header.DescriptionLength = LoadI32LE(&in[DescriptionLengthOffset]);
  header.DescriptionOffset = LoadI32LE(&in[DescriptionOffsetOffset]);
  return header;
}

void EncodeEntry(const SkinEntry& entry, std::span<unsigned char, EntrySize> out) {
  out[EntryMarkerOffset] = entry.Marker;
  out[EntryElementOffset] = entry.Element;
  StoreI32LE(&out[EntrySizeOffset], entry.Size);
  StoreI32LE(&out[EntryDataOffsetOffset], entry.Offset);
}

SkinEntry DecodeEntry(std::span<const unsigned char, EntrySize> in) {
  return SkinEntry{in[EntryMarkerOffset], in[EntryElementOffset], LoadI32LE(&in[EntrySizeOffset]),
                   LoadI32LE(&in[EntryDataOffsetOffset])};
}

void EncodeDirectory(const SkinDirectory& directory, std::span<unsigned char, DirectorySize> out) {
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    // The slot is chosen by position, not by the entry's Element field: entry 14 takes bytes 140
    // to 149 of the 150. first<EntrySize>() turns the slice into the fixed-size span that
    // EncodeEntry takes.
    EncodeEntry(directory[i], out.subspan(i * EntrySize).first<EntrySize>());
  }
}

SkinDirectory DecodeDirectory(std::span<const unsigned char, DirectorySize> in) {
  SkinDirectory directory;
  for (std::size_t i = 0; i < SkinElementCount; ++i) {
    directory[i] = DecodeEntry(in.subspan(i * EntrySize).first<EntrySize>());
  }
  return directory;
}

}  // namespace skin
