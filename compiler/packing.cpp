#include "compiler/packing.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace skin {
bool CreateSkin(const std::string& name, SkinWriter* writer) {
  *writer = SkinWriter{};
  writer->OutputName = name;
  if (OpenOutput(name, &writer->Output, Links::Follow, Writes::AtOffsets) !=
      OpenOutputResult::Opened) {
    return false;
  }
  if (writer->Output.Existing) {
    writer->ExistingIdentity = writer->Output.Existing->Identity;
  }
  platform::FileInfo info;
  if (platform::Inspect(writer->Output.File, &info)) {
    writer->OutputIdentity = info.Identity;
  }
  return true;
}

std::optional<std::int32_t> PackableSize(const platform::File& image, const SkinWriter& writer) {
  platform::FileInfo info;
  if (!image.IsOpen() || !platform::Inspect(image, &info) || !info.IsRegular || info.Size <= 0 ||
      info.Identity == writer.OutputIdentity || info.Identity == writer.ExistingIdentity ||
      info.Size > MaxSkinSize - writer.NextDataOffset) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(info.Size);
}

PackResult PackImage(SkinWriter& writer, SkinElement element, const std::string& path) {
  if (path.empty()) {
    return PackResult::Empty;
  }
  const platform::File image = platform::OpenForReading(path);
  const std::optional<std::int32_t> packable = PackableSize(image, writer);
  if (!packable) {
    return PackResult::Empty;
  }
  const std::int32_t size = *packable;
  switch (platform::CopyInto(image, size, writer.Output.File, writer.NextDataOffset).Outcome) {
    case platform::CopyOutcome::Copied:
      break;
    case platform::CopyOutcome::SourceFailed:
      return PackResult::Empty;
    case platform::CopyOutcome::TargetFailed:
      return PackResult::OutputFailed;
  }
  // An image that grew or shrank while it was copied may have given bytes of
  // two versions, or zeros where it was cut: refused like a short read.
  platform::FileInfo after;
  if (!platform::Inspect(image, &after) || after.Size != size) {
    return PackResult::Empty;
  }
  // The entry is filled only once its bytes are in place, so a failed image
  // never leaves an entry that disagrees with the data.
  writer.Directory[ElementIndex(element)] = FilledEntry(element, size, writer.NextDataOffset);
  writer.NextDataOffset += size;
  return PackResult::Packed;
}

bool DescriptionFits(const SkinWriter& writer) {
  return writer.DescriptionText.size() <=
         static_cast<std::size_t>(MaxSkinSize - writer.NextDataOffset);
}

FinishResult FinishSkin(SkinWriter& writer) {
  const std::int32_t imagesEnd = writer.NextDataOffset;
  const std::size_t descriptionLength = writer.DescriptionText.size();
  if (!DescriptionFits(writer)) {
    return FinishResult::DescriptionTooLong;
  }
  writer.Header.TotalSize = imagesEnd + static_cast<std::int32_t>(descriptionLength);
  if (descriptionLength > 0) {
    writer.Header.DescriptionLength = static_cast<std::int32_t>(descriptionLength);
    writer.Header.DescriptionOffset = imagesEnd;
  }
  std::array<unsigned char, FirstDataOffset> fixedPart;
  EncodeHeader(writer.Header, std::span(fixedPart).first<HeaderSize>());
  EncodeDirectory(writer.Directory, std::span(fixedPart).subspan<DirectoryOffset, DirectorySize>());
  if (!platform::WriteAt(writer.Output.File, fixedPart.data(), fixedPart.size(), 0) ||
      !platform::WriteAt(writer.Output.File, writer.DescriptionText.data(), descriptionLength,
                         imagesEnd) ||
      !FinishOutput(writer.Output)) {
    return FinishResult::OutputFailed;
  }
  return FinishResult::Finished;
}

void DiscardOutput(SkinWriter& writer) {
  DiscardOutput(writer.Output);
}

}  // namespace skin
