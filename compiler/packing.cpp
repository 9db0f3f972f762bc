#include "compiler/packing.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace skin {
bool CreateSkin(const std::string& name, SkinWriter* writer) {
  *writer = SkinWriter{};
  writer->OutputName = name;
  writer->Output = platform::Output(name, platform::Links::Follow, platform::Writes::AtOffsets);
  if (writer->Output.error()) {
    return false;
  }
  if (writer->Output.existing()) {
    writer->ExistingIdentity = writer->Output.existing()->Identity;
  }
  if (const platform::Result<platform::FileInfo> info = platform::Inspect(writer->Output.file())) {
    writer->OutputIdentity = info->Identity;
  }
  return true;
}

std::optional<std::int32_t> PackableSize(const platform::File& image, const SkinWriter& writer) {
  if (!image.IsOpen()) {
    return std::nullopt;
  }
  const platform::Result<platform::FileInfo> info = platform::Inspect(image);
  if (!info || !info->IsRegular || info->Size <= 0 || info->Identity == writer.OutputIdentity ||
      info->Identity == writer.ExistingIdentity ||
      info->Size > MaxSkinSize - writer.NextDataOffset) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(info->Size);
}

PackResult PackImage(SkinWriter& writer, SkinElement element, const std::string& path) {
  if (path.empty()) {
    return PackResult::Empty;
  }
  const platform::Result<platform::File> image = platform::Open(path, platform::OpenMode::Read);
  if (!image) {
    return PackResult::Empty;
  }
  const std::optional<std::int32_t> packable = PackableSize(*image, writer);
  if (!packable) {
    return PackResult::Empty;
  }
  const std::int32_t size = *packable;
  switch (platform::CopyInto(*image, size, writer.Output.file(), writer.NextDataOffset).Outcome) {
    case platform::CopyOutcome::Copied:
      break;
    case platform::CopyOutcome::SourceFailed:
      return PackResult::Empty;
    case platform::CopyOutcome::TargetFailed:
      return PackResult::OutputFailed;
  }
  // An image that grew or shrank while it was copied may have given bytes of
  // two versions, or zeros where it was cut: refused like a short read.
  const platform::Result<platform::FileInfo> after = platform::Inspect(*image);
  if (!after || after->Size != size) {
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
  if (!writer.Output.WriteAt(fixedPart.data(), fixedPart.size(), 0) ||
      !writer.Output.WriteAt(writer.DescriptionText.data(), descriptionLength, imagesEnd) ||
      !writer.Output.Commit()) {
    return FinishResult::OutputFailed;
  }
  return FinishResult::Finished;
}

void DiscardOutput(SkinWriter& writer) {
  writer.Output.Discard();
}

}  // namespace skin
