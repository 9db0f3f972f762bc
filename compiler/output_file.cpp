#include "compiler/output_file.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string_view>

namespace skin {
namespace {

// How often a fresh random name is tried before the folder is taken to be
// unwritable; a clash needs another run to draw the same 48 bits.
constexpr int TemporaryNameAttempts = 16;
// The most of the output's own name that goes into the temporary name, so
// that it stays within the 255 bytes a file name may have.
constexpr std::size_t TemporaryBaseLimit = 200;

// The folder part of `path` with its separator ("" for a bare name).
std::string_view FolderPart(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::FolderPartEnds);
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
    platform::Result<platform::File> file = platform::Open(name, platform::OpenMode::CreateNew);
    if (file) {
      // Removed by a signal from here on, before a byte of it is written.
      platform::RemoveOnInterrupt(name);
      *temporaryName = std::move(name);
      return std::move(*file);
    }
    if (file.error().Code != platform::ErrorCode::Exists) {
      break;
    }
  }
  return platform::File();
}

}  // namespace

OpenOutputResult OpenOutput(const std::string& name, OutputFile* output, Links links,
                            Writes writes) {
  *output = OutputFile{};
  const std::string finalTarget = platform::FinalTarget(name);
  if (links == Links::Replace && finalTarget != name) {
    // A new file in the link's place: nothing of the target carries over.
    output->FinalName = name;
    output->File = CreateTemporaryBeside(name, &output->TemporaryName);
    return output->File.IsOpen() ? OpenOutputResult::Opened : OpenOutputResult::Failed;
  }
  platform::FileInfo existing;
  if (platform::InspectPath(name, &existing)) {
    output->Existing = existing;
  }
  if (output->Existing && existing.IsDirectory) {
    return OpenOutputResult::IsFolder;
  }
  if (output->Existing && !existing.IsRegular) {
    // Opened for writing only: a program that also holds a FIFO's reading
    // end never waits for a reader, and its bytes stay in the pipe, unread.
    output->FinalName = name;
    platform::Result<platform::File> file =
        platform::Open(name, writes == Writes::AtOffsets ? platform::OpenMode::WriteWithoutWaiting
                                                         : platform::OpenMode::Write);
    if (file) {
      output->File = std::move(*file);
    }
  } else {
    output->FinalName = finalTarget;
    output->File = CreateTemporaryBeside(output->FinalName, &output->TemporaryName);
    // The new file keeps the permissions of the one it replaces; a new one
    // gets the usual 0666 less the umask.
    if (output->File.IsOpen() && output->Existing &&
        !platform::SetPermissions(output->File, existing.Permissions)) {
      DiscardOutput(*output);
      return OpenOutputResult::Failed;
    }
  }
  return output->File.IsOpen() ? OpenOutputResult::Opened : OpenOutputResult::Failed;
}

bool CloseOutput(OutputFile& output) {
  return static_cast<bool>(platform::Close(output.File));
}

bool FinishOutput(OutputFile& output) {
  return CloseOutput(output) && PlaceOutput(output);
}

bool PlaceOutput(OutputFile& output) {
  if (!output.TemporaryName.empty()) {
    if (!platform::RenameOver(output.TemporaryName, output.FinalName)) {
      return false;
    }
    platform::KeepOnInterrupt(output.TemporaryName);
    output.TemporaryName.clear();
  }
  return true;
}

void DiscardOutput(OutputFile& output) {
  platform::Close(output.File);
  if (!output.TemporaryName.empty()) {
    platform::DeleteName(output.TemporaryName);
    platform::KeepOnInterrupt(output.TemporaryName);
    output.TemporaryName.clear();
  }
}

}  // namespace skin
