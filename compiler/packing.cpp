#include "compiler/packing.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace skin {
bool StartSkin(platform::Output& output, SkinWriter* writer) {
  *writer = SkinWriter{};
  writer->OutputName = output.name();
  writer->Output = &output;
  if (output.error()) {
    return false;
  }
  if (output.existing()) {
    writer->ExistingIdentity = output.existing()->Identity;
  }
  if (const platform::Result<platform::FileInfo> info = platform::Inspect(output.file())) {
    writer->OutputIdentity = info->Identity;
  }
  return true;
}

ImageLimits LimitsOf(const SkinWriter& writer) {
  ImageLimits limits;
  limits.Output = writer.OutputIdentity;
  limits.ReplacedSkin = writer.ExistingIdentity;
  // Counted from the next free offset, so an image of exactly Room bytes still fits and
  // NextDataOffset can reach MaxSkinSize but not pass it. Configuration stays unset here, so
  // PackImage does not test for it.
  limits.Room = MaxSkinSize - writer.NextDataOffset;
  return limits;
}

namespace {

// Why an image that cannot be opened is refused: what its name is, where
// that tells more than the failed open (Windows refuses to open a folder).
ImageProblem UnopenedImage(const std::string& path, platform::Error openError) {
  if (openError.Code == platform::ErrorCode::NotFound) {
    return ImageProblem{ImageFault::Missing, std::move(openError.Text)};
  }
  // The name is inspected after the failed open, so the answer describes what is there now; if
  // even that fails, the image counts as Missing with the inspection's own reason.
  const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
  if (!info) {
    return ImageProblem{ImageFault::Missing, info.error().Text};
  }
  if (info->IsDirectory) {
    return ImageProblem{ImageFault::Folder, {}};
  }
  if (!info->IsRegular) {
    return ImageProblem{ImageFault::NotRegular, {}};
  }
  if (info->Size == 0) {
    return ImageProblem{ImageFault::Empty, {}};
  }
  return ImageProblem{ImageFault::CannotOpen, std::move(openError.Text)};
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
  // A device (AUX on Windows) is not opened: that could wait without end.
  if (std::optional<platform::Error> refused = platform::RefusedInputName(path)) {
    return refuse(ImageFault::CannotOpen, std::move(refused->Text));
  }
  platform::Result<platform::OpenedFile> opened = platform::OpenAndInspect(path);
  if (!opened) {
    image.Problem = UnopenedImage(path, opened.error());
    return image;
  }
  image.File = std::move(opened->File);
  const platform::FileInfo& info = opened->Info;
  image.Identity = info.Identity;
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
    return PackOutcome{PackResult::ImageRefused, image.Problem};
  }
  const auto size = static_cast<std::int32_t>(image.Size);  // fits: Room is below 2 GiB
  platform::CopyResult copied =
      platform::CopyInto(image.File, size, writer.Output->file(), writer.NextDataOffset);
  switch (copied.Outcome) {
    case platform::CopyOutcome::Copied:
      break;
    case platform::CopyOutcome::SourceFailed:
      return PackOutcome{PackResult::ImageUnread,
                         {ImageFault::ReadFailed, std::move(copied.Cause.Text)}};
    case platform::CopyOutcome::TargetFailed:
      return PackOutcome{PackResult::OutputFailed,
                         {ImageFault::None, std::move(copied.Cause.Text)}};
  }
  // An image that grew or shrank while it was copied may have given bytes of
  // two versions, or zeros where it was cut: refused like a short read.
  const platform::Result<platform::FileInfo> after = platform::Inspect(image.File);
  if (!after) {
    return PackOutcome{PackResult::ImageUnread, {ImageFault::ReadFailed, after.error().Text}};
  }
  if (after->Size != size) {
    return PackOutcome{PackResult::ImageUnread, {ImageFault::ChangedWhileCopied, {}}};
  }
  // The entry is filled only once its bytes are in place, so a failed image
  // never leaves an entry that disagrees with the data.
  writer.Directory[ElementIndex(element)] = FilledEntry(element, size, writer.NextDataOffset);
  writer.NextDataOffset += size;
  return PackOutcome{PackResult::Packed, {}};
}

bool DescriptionFits(const SkinWriter& writer) {
  // Compares against the room left instead of adding the length to the offset, which could
  // overflow for a long text.
  return writer.DescriptionText.size() <=
         static_cast<std::size_t>(MaxSkinSize - writer.NextDataOffset);
}

FinishResult CompleteSkin(SkinWriter& writer) {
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
  platform::Output& output = *writer.Output;
  if (!output.WriteAt(fixedPart.data(), fixedPart.size(), 0) ||
      !output.WriteAt(writer.DescriptionText.data(), descriptionLength, imagesEnd) ||
      !output.Close()) {
    return FinishResult::OutputFailed;
  }
  return FinishResult::Finished;
}

std::string OutputFailureText(const platform::Output& output) {
  const std::optional<platform::OutputError>& error = output.error();
  if (!error) {
    return {};
  }
  return error->Step == platform::OutputStep::IsFolder ? "it is a folder" : error->Cause.Text;
}

}  // namespace skin
