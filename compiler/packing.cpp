#include "compiler/packing.h"

#include <array>
#include <cstddef>
#include <random>
#include <span>
#include <string_view>

namespace skin {
namespace {

// How often a fresh random name is tried before the folder is taken to be
// unwritable; a clash needs another run to draw the same 48 bits.
constexpr int TemporaryNameAttempts = 16;
// The most of the skin's own name that goes into the temporary name, so that
// it stays within the 255 bytes a file name may have.
constexpr std::size_t TemporaryBaseLimit = 200;

// The folder part of `path` with its separator ("" for a bare name).
std::string_view FolderPart(std::string_view path) {
  const bool windows = platform::LineBreak == "\r\n";
  const std::size_t slash = path.find_last_of(windows ? "/\\:" : "/");
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// Creates ".NAME.XXXXXXXXXXXX" beside `finalName`, a name no other run picks.
platform::File CreateTemporaryBeside(const std::string& finalName, std::string* temporaryName) {
  const std::string_view folder = FolderPart(finalName);
  std::string_view base = std::string_view(finalName).substr(folder.size());
  if (base.size() > TemporaryBaseLimit) {
    std::size_t cut = TemporaryBaseLimit;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
      --cut;  // not inside a UTF-8 sequence
    }
    base = base.substr(0, cut);
  }
  std::random_device entropy;
  std::mt19937_64 generator((std::uint64_t{entropy()} << 32) ^ entropy());
  constexpr std::string_view Digits = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string name(folder);
    name.append(".").append(base).append(".");
    std::uint64_t bits = generator();
    for (int i = 0; i < 12; ++i, bits /= Digits.size()) {
      name.push_back(Digits[bits % Digits.size()]);
    }
    platform::File file = platform::CreateExclusive(name);
    if (file.IsOpen()) {
      // Removed by a signal from here on, before a byte of it is written.
      platform::RemoveOnInterrupt(name);
      *temporaryName = std::move(name);
      return file;
    }
    if (!platform::LastErrorWasExists()) {
      break;
    }
  }
  return platform::File();
}

void StopOutput(SkinWriter& writer) {
  platform::Close(writer.Output);
  platform::RemoveOnInterrupt("");
}

}  // namespace

bool CreateSkin(const std::string& name, SkinWriter* writer) {
  *writer = SkinWriter{};
  writer->OutputName = name;
  platform::FileInfo existing;
  const bool exists = platform::InspectPath(name, &existing);
  if (exists && existing.IsDirectory) {
    return false;
  }
  if (exists && !existing.IsRegular) {
    // A device or a FIFO under the skin's name (/dev/null, a pipe) cannot be
    // replaced by a rename: it is written in place.
    writer->FinalName = name;
    writer->Output = platform::CreateOrTruncate(name);
  } else {
    writer->FinalName = platform::FinalTarget(name);
    writer->Output = CreateTemporaryBeside(writer->FinalName, &writer->TemporaryName);
    // The new skin keeps the permissions of the one it replaces; a new one
    // gets the usual 0666 less the umask.
    if (writer->Output.IsOpen() && exists && existing.IsRegular &&
        !platform::SetPermissions(writer->Output, existing.Permissions)) {
      DiscardOutput(*writer);
      return false;
    }
  }
  if (!writer->Output.IsOpen()) {
    return false;
  }
  if (exists) {
    writer->ExistingIdentity = existing.Identity;
  }
  platform::FileInfo info;
  if (platform::Inspect(writer->Output, &info)) {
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
  switch (platform::CopyInto(image, size, writer.Output, writer.NextDataOffset)) {
    case platform::CopyResult::Copied:
      break;
    case platform::CopyResult::SourceFailed:
      return PackResult::Empty;
    case platform::CopyResult::TargetFailed:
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
  if (!platform::WriteAt(writer.Output, fixedPart.data(), fixedPart.size(), 0) ||
      !platform::WriteAt(writer.Output, writer.DescriptionText.data(), descriptionLength,
                         imagesEnd) ||
      !platform::Close(writer.Output)) {
    return FinishResult::OutputFailed;
  }
  if (!writer.TemporaryName.empty()) {
    if (!platform::RenameOver(writer.TemporaryName, writer.FinalName)) {
      return FinishResult::OutputFailed;
    }
    writer.TemporaryName.clear();
  }
  StopOutput(writer);
  return FinishResult::Finished;
}

void DiscardOutput(SkinWriter& writer) {
  platform::Close(writer.Output);
  if (!writer.TemporaryName.empty()) {
    platform::DeleteName(writer.TemporaryName);
    writer.TemporaryName.clear();
  }
  StopOutput(writer);
}

}  // namespace skin
