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

ImageLimits LimitsOf(const SkinWriter& writer) {
  ImageLimits limits;
  limits.Output = writer.OutputIdentity;
  limits.ReplacedSkin = writer.ExistingIdentity;
  limits.Room = MaxSkinSize - writer.NextDataOffset;
  return limits;
}

namespace {

// Why an image that cannot be opened is refused: what its name is, where
// that tells more than the failed open (Windows refuses to open a folder).
ImageProblem UnopenedImage(const std::string& path, std::string openError) {
  platform::FileInfo info;
  if (!platform::InspectPath(path, &info)) {
    return ImageProblem{ImageFault::Missing, platform::LastErrorText()};
  }
  if (info.IsDirectory) {
    return ImageProblem{ImageFault::Folder, {}};
  }
  if (!info.IsRegular) {
    return ImageProblem{ImageFault::NotRegular, {}};
  }
  if (info.Size == 0) {
    return ImageProblem{ImageFault::Empty, {}};
  }
  return ImageProblem{ImageFault::CannotOpen, std::move(openError)};
}

}  // namespace

OpenedImage OpenImage(const std::string& path, const ImageLimits& limits) {
  OpenedImage image;
  const auto refuse = [&image](ImageFault fault, std::string reason = {}) {
    image.Problem = ImageProblem{fault, std::move(reason)};
    image.File = platform::File();
    return std::move(image);
  };
  if (path.empty()) {
    return refuse(ImageFault::NoPath);
  }
  image.File = platform::OpenForReading(path);
  if (!image.File.IsOpen()) {
    image.Problem = UnopenedImage(path, platform::LastErrorText());
    return image;
  }
  platform::FileInfo info;
  if (!platform::Inspect(image.File, &info)) {
    return refuse(ImageFault::CannotOpen, platform::LastErrorText());
  }
  if (info.IsDirectory) {
    return refuse(ImageFault::Folder);
  }
  if (!info.IsRegular) {
    return refuse(ImageFault::NotRegular);
  }
  if (info.Identity == limits.Configuration) {
    return refuse(ImageFault::IsConfiguration);
  }
  if (info.Size <= 0) {
    return refuse(ImageFault::Empty);
  }
  if (info.Identity == limits.Output || info.Identity == limits.ReplacedSkin) {
    return refuse(ImageFault::IsSkin);
  }
  if (info.Size > limits.Room) {
    return refuse(ImageFault::TooLarge);
  }
  image.Size = info.Size;
  return image;
}

PackOutcome PackImage(SkinWriter& writer, SkinElement element, const std::string& path) {
  const OpenedImage image = OpenImage(path, LimitsOf(writer));
  if (image.Problem.Fault != ImageFault::None) {
    return PackOutcome{PackResult::Empty, image.Problem};
  }
  const auto size = static_cast<std::int32_t>(image.Size);  // fits: Room is below 2 GiB
  switch (platform::CopyInto(image.File, size, writer.Output.File, writer.NextDataOffset)) {
    case platform::CopyResult::Copied:
      break;
    case platform::CopyResult::SourceFailed:
      return PackOutcome{PackResult::Empty, {ImageFault::ReadFailed, platform::LastErrorText()}};
    case platform::CopyResult::TargetFailed:
      return PackOutcome{PackResult::OutputFailed, {}};
  }
  // An image that grew or shrank while it was copied may have given bytes of
  // two versions, or zeros where it was cut: refused like a short read.
  platform::FileInfo after;
  if (!platform::Inspect(image.File, &after) || after.Size != size) {
    return PackOutcome{PackResult::Empty, {ImageFault::ChangedWhileCopied, {}}};
  }
  // The entry is filled only once its bytes are in place, so a failed image
  // never leaves an entry that disagrees with the data.
  writer.Directory[ElementIndex(element)] = FilledEntry(element, size, writer.NextDataOffset);
  writer.NextDataOffset += size;
  return PackOutcome{PackResult::Packed, {}};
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
