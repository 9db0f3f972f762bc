// Outputs through the calls of platform.h alone: the same on every platform.
#include "platform/output.h"

#include <algorithm>
#include <random>
#include <utility>

namespace platform {
namespace {

// How often a fresh random name is tried before the folder is taken to be
// unwritable; a clash needs another run to draw the same 48 bits.
constexpr int TemporaryNameAttempts = 16;
// The most of the output's own name that goes into the temporary name, so
// that it stays within the 255 bytes a file name may have.
constexpr std::size_t TemporaryBaseLimit = 200;
// The random part of a temporary name: this many of these characters.
constexpr std::size_t TemporaryDigitCount = 12;
constexpr std::string_view TemporaryDigits = "0123456789abcdefghijklmnopqrstuvwxyz";

// The folder part of `path` with its separator ("" for a bare name).
std::string_view FolderPart(std::string_view path) {
  const std::size_t slash = path.find_last_of(FolderPartEnds);
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

// `base` cut to TemporaryBaseLimit bytes, not inside a UTF-8 sequence.
std::string_view TemporaryBase(std::string_view base) {
  if (base.size() <= TemporaryBaseLimit) {
    return base;
  }
  std::size_t cut = TemporaryBaseLimit;
  while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) {
    --cut;
  }
  return base.substr(0, cut);
}

// Whether `entry`, a name in the folder of `base`, is a temporary name that
// Output gives a file beside `base`, the output's own name.
bool IsTemporaryNameOf(std::string_view entry, std::string_view base) {
  const std::string_view shortened = TemporaryBase(base);
  if (entry.size() != shortened.size() + TemporaryDigitCount + 2 || entry[0] != '.' ||
      entry.substr(1, shortened.size()) != shortened || entry[shortened.size() + 1] != '.') {
    return false;
  }
  const std::string_view digits = entry.substr(shortened.size() + 2);
  return std::all_of(digits.begin(), digits.end(),
                     [](char c) { return TemporaryDigits.find(c) != std::string_view::npos; });
}

}  // namespace

std::vector<std::string> RemoveAbandonedTemporaries(std::span<const std::string> names,
                                                    Links links) {
  // The files that the outputs replace, by folder.
  std::vector<std::pair<std::string, std::vector<std::string>>> folders;
  for (const std::string& name : names) {
    if (RefusedOutputName(name)) {
      continue;
    }
    const std::string beside = links == Links::Follow ? FinalTarget(name) : name;
    const std::string folder(FolderPart(beside));
    std::string base = beside.substr(folder.size());
    const auto found = std::find_if(folders.begin(), folders.end(),
                                    [&folder](const auto& entry) { return entry.first == folder; });
    if (found == folders.end()) {
      folders.emplace_back(folder, std::vector<std::string>{std::move(base)});
    } else {
      found->second.push_back(std::move(base));
    }
  }
  std::vector<std::string> removed;
  for (const auto& [folder, bases] : folders) {
    Result<std::vector<std::string>> entries = ListNamesStartingWith(folder, ".");
    if (!entries) {
      continue;
    }
    std::sort(entries->begin(), entries->end());  // the same order on every system
    for (const std::string& entry : *entries) {
      if (std::any_of(
              bases.begin(), bases.end(),
              [&entry](const std::string& base) { return IsTemporaryNameOf(entry, base); }) &&
          RemoveIfAbandoned(folder + entry, AbandonedTemporaryAge)) {
        removed.push_back(folder + entry);
      }
    }
  }
  return removed;
}

std::optional<std::string_view> WindowsDeviceName(std::string_view name) {
  // The last part of the name, wherever Windows would end a folder part.
  const std::size_t slash = name.find_last_of("/\\:");
  std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  base = base.substr(0, base.find('.'));
  while (!base.empty() && base.back() == ' ') {
    base.remove_suffix(1);
  }
  static constexpr std::string_view Devices[] = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (const std::string_view device : Devices) {
    if (base.size() == device.size() &&
        std::equal(base.begin(), base.end(), device.begin(), [](char a, char b) {
          return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
        })) {
      return device;
    }
  }
  return std::nullopt;
}

std::optional<Error> RefusedOutputName(std::string_view name) {
  if (!ReservesDeviceNames) {
    return std::nullopt;
  }
  const std::optional<std::string_view> device = WindowsDeviceName(name);
  if (!device || *device == "NUL") {
    return std::nullopt;
  }
  return Error{ErrorCode::Other, std::string(*device) + " is the name of a device"};
}

std::optional<Error> RefusedInputName(std::string_view name) {
  // The same names: NUL is the one device that neither waits nor holds bytes.
  return RefusedOutputName(name);
}

Output::Output(const std::string& name, Links links, Writes writes) : name_(name) {
  // Opening a device such as AUX could wait without end.
  if (std::optional<Error> refused = RefusedOutputName(name)) {
    Fail(OutputStep::Create, std::move(*refused));
    return;
  }
  const std::string finalTarget = FinalTarget(name);
  if (links == Links::Replace && finalTarget != name) {
    // A new file in the link's place: nothing of the target carries over.
    finalName_ = name;
    CreateTemporary(name, 0666);
    return;
  }
  if (Result<FileInfo> existing = InspectPath(name)) {
    existing_ = *existing;
  } else if (existing.error().Code != ErrorCode::NotFound) {
    // A file that may be there but cannot be looked at: replacing it could
    // give the new one wider permission bits than it had.
    Fail(OutputStep::Create, existing.error());
    return;
  }
  if (existing_ && existing_->IsDirectory) {
    Fail(OutputStep::IsFolder, Error{});
    return;
  }
  if (existing_ && !existing_->IsRegular) {
    // Opened for writing only: a program that also holds a FIFO's reading
    // end never waits for a reader, and its bytes stay in the pipe, unread.
    finalName_ = name;
    Result<File> file =
        Open(name, writes == Writes::AtOffsets ? OpenMode::WriteWithoutWaiting : OpenMode::Write);
    if (!file) {
      Fail(OutputStep::Create, file.error());
      return;
    }
    file_ = std::move(*file);
    return;
  }
  finalName_ = finalTarget;
  // The new file keeps the permissions of the one it replaces, and is made
  // with no more than those; a new one gets the usual 0666 less the umask.
  if (!CreateTemporary(finalName_, existing_ ? existing_->Permissions & 0777 : 0666) ||
      !existing_) {
    return;
  }
  if (const Status kept = SetPermissions(file_, existing_->Permissions); !kept) {
    Discard();
    Fail(OutputStep::Create, kept.error());
  }
}

Output& Output::operator=(Output&& other) noexcept {
  if (this != &other) {
    Discard();
    file_ = std::move(other.file_);
    name_ = std::move(other.name_);
    finalName_ = std::move(other.finalName_);
    // The moved-from output has no temporary file left to remove.
    temporaryName_ = std::exchange(other.temporaryName_, {});
    existing_ = std::move(other.existing_);
    error_ = std::move(other.error_);
  }
  return *this;
}

bool Output::CreateTemporary(const std::string& beside, unsigned permissions) {
  // ".NAME.XXXXXXXXXXXX" beside the file, a name no other run picks.
  const std::string_view folder = FolderPart(beside);
  const std::string_view base = TemporaryBase(std::string_view(beside).substr(folder.size()));
  std::mt19937_64 generator(UnpredictableNumber());
  Error cause;
  for (int attempt = 0; attempt < TemporaryNameAttempts; ++attempt) {
    std::string name(folder);
    name.append(".").append(base).append(".");
    std::uint64_t bits = generator();
    for (std::size_t i = 0; i < TemporaryDigitCount; ++i, bits /= TemporaryDigits.size()) {
      name.push_back(TemporaryDigits[bits % TemporaryDigits.size()]);
    }
    // Removed by a signal from the moment it exists.
    Result<File> file = CreateRemovedOnInterrupt(name, permissions);
    if (file) {
      file_ = std::move(*file);
      temporaryName_ = std::move(name);
      return true;
    }
    cause = file.error();
    if (cause.Code != ErrorCode::Exists) {
      break;
    }
  }
  return Fail(OutputStep::Create, std::move(cause));
}

bool Output::Fail(OutputStep step, Error cause) {
  if (!error_) {
    error_ = OutputError{step, std::move(cause)};
  }
  return false;
}

bool Output::Write(std::string_view bytes) {
  if (error_) {
    return false;
  }
  const Status written = WriteAll(file_, bytes);
  return written || Fail(OutputStep::Write, written.error());
}

bool Output::WriteAt(const void* data, std::size_t size, std::int64_t offset) {
  if (error_) {
    return false;
  }
  const Status written = platform::WriteAt(file_, data, size, offset);
  return written || Fail(OutputStep::Write, written.error());
}

bool Output::Close() {
  const Status closed = platform::Close(file_);
  return closed ? !error_ : Fail(OutputStep::Write, closed.error());
}

bool Output::Commit() {
  if (!Close()) {
    return false;
  }
  if (!temporaryName_.empty()) {
    if (const Status renamed = RenameOver(temporaryName_, finalName_); !renamed) {
      return Fail(OutputStep::Rename, renamed.error());
    }
    KeepOnInterrupt(temporaryName_);
    temporaryName_.clear();
  }
  return true;
}

void Output::Discard() {
  platform::Close(file_);
  if (!temporaryName_.empty()) {
    DeleteName(temporaryName_);
    KeepOnInterrupt(temporaryName_);
    temporaryName_.clear();
  }
}

Output& OutputSet::Open(const std::string& name, Links links, Writes writes) {
  return outputs_.emplace_back(name, links, writes);
}

Output& OutputSet::OpenFirst(const std::string& name, Links links, Writes writes) {
  // Unlike its iterators, references to a deque's elements survive an
  // insertion at either end.
  return outputs_.emplace_front(name, links, writes);
}

void OutputSet::Drop(Output& output) {
  // An output of no name has nothing to write, close or rename.
  output = Output();
}

bool OutputSet::Commit() {
  failed_ = nullptr;
  committed_ = 0;
  for (Output& output : outputs_) {
    if (!output.Close()) {
      failed_ = &output;
      return false;
    }
  }
  for (Output& output : outputs_) {
    if (output.name().empty()) {
      continue;  // dropped
    }
    if (!output.Commit()) {
      failed_ = &output;
      return false;
    }
    ++committed_;
  }
  return true;
}

void OutputSet::Discard() {
  for (Output& output : outputs_) {
    output.Discard();
  }
}

}  // namespace platform
