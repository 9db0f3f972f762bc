#include "kit/files.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "kit/escape.h"
#include "platform/platform.h"

namespace kit {
namespace {

// "WHAT PATH: CAUSE", as every file error reads.
std::string Message(std::string_view what, const std::string& path, const platform::Error& error) {
  return std::string(what) + " " + DisplayBytes(path) + ": " + error.Text;
}

}  // namespace

platform::Status CheckOutputName(const std::string& path) {
  if (const std::optional<platform::Error> refused = platform::RefusedOutputName(path)) {
    return Failure(Message("cannot create", path, *refused), *refused);
  }
  return {};
}

// Only the code is taken from `cause`; its text is dropped, so `message` must already include
// whatever of it should be seen.
platform::Error Failure(std::string message, const platform::Error& cause) {
  return platform::Error{cause.Code, std::move(message)};
}

platform::Status FileSource::Open(const std::string& path) {
  return OpenAs(path, path);
}

platform::Status FileSource::OpenAs(const std::string& path, const std::string& name) {
  path_ = name;
  // A device (CON, AUX on Windows) is not opened: that could wait without end.
  if (const std::optional<platform::Error> refused = platform::RefusedInputName(path)) {
    return Failure(Message("cannot open", name, *refused), *refused);
  }
  platform::Result<platform::OpenedFile> opened = platform::OpenAndInspect(path);
  if (!opened) {
    // Windows refuses to open a folder as a file at all.
    const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
    if (info && info->IsDirectory) {
      return Failure("cannot read " + DisplayBytes(name) + ": Is a directory");
    }
    return Failure(Message("cannot open", name, opened.error()), opened.error());
  }
  file_ = std::move(opened->File);
  const platform::FileInfo& info = opened->Info;
  if (!info.IsRegular) {
    return Failure("cannot read " + DisplayBytes(name) + ": " +
                   (info.IsDirectory ? "Is a directory" : "not a regular file"));
  }
  size_ = info.Size;
  identity_ = info.Identity;
  return {};
}

// Nothing is checked here, unlike in Open: the caller vouches that the file is regular and that
// `size` is its size.
void FileSource::Adopt(platform::File file, std::int64_t size, const std::string& path) {
  path_ = path;
  file_ = std::move(file);
  size_ = size;
}

bool FileSource::ReadAt(std::int64_t offset, std::span<unsigned char> out) {
  // One read may give less than was asked, so the loop goes on with the rest: of 10 bytes wanted
  // at offset 100, a read of 6 leaves 4 to be read at 106. An empty `out` succeeds without
  // touching the file. After a failure `out` may be partly filled.
  while (!out.empty()) {
    const platform::Result<std::size_t> got = platform::ReadAt(file_, out, offset);
    // Zero bytes while some are still wanted means that the file ends before the range does;
    // without this test the loop would never finish.
    if (!got || *got == 0) {
      // Later failures do not replace the first message, which names the original cause.
      if (errorText_.empty()) {
        errorText_ = "cannot read " + DisplayBytes(path_) + ": " +
                     (got ? "the file ended early" : got.error().Text);
      }
      return false;
    }
    out = out.subspan(*got);
    offset += static_cast<std::int64_t>(*got);
  }
  return true;
}

platform::Result<bool> FileHolds(
    const std::string& path,
    const std::function<void(const std::function<void(std::string_view)>&)>& write) {
  platform::Result<platform::OpenedFile> opened = platform::OpenAndInspect(path);
  if (!opened) {
    // Windows refuses to open a folder as a file at all.
    if (const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
        opened.error().Code == platform::ErrorCode::NotFound || (info && !info->IsRegular)) {
      return false;
    }
    return Failure(Message("cannot open", path, opened.error()), opened.error());
  }
  if (!opened->Info.IsRegular) {
    return false;
  }
  const platform::File& file = opened->File;
  constexpr std::size_t BlockSize = 64 * 1024;
  std::vector<unsigned char> block(BlockSize);
  std::size_t blockLength = 0;  // bytes of `block` read
  std::size_t blockAt = 0;      // bytes of `block` compared
  std::int64_t offset = 0;      // of the end of `block` in the file
  std::optional<platform::Error> failed;
  bool same = true;
  // The next block; false at the end of the file or when a read failed.
  const auto next = [&]() {
    const platform::Result<std::size_t> got = platform::ReadAt(file, block, offset);
    if (!got) {
      failed = got.error();
      return false;
    }
    blockLength = *got;
    blockAt = 0;
    offset += static_cast<std::int64_t>(*got);
    return *got > 0;
  };
  write([&](std::string_view piece) {
    while (same && !piece.empty()) {
      if (blockAt == blockLength && !next()) {
        same = false;
        return;
      }
      const std::size_t length = std::min(piece.size(), blockLength - blockAt);
      same = piece.substr(0, length) ==
             std::string_view(reinterpret_cast<const char*>(block.data()) + blockAt, length);
      piece.remove_prefix(length);
      blockAt += length;
    }
  });
  // Nothing may follow the bytes, and the size must be the size read.
  if (same && (blockAt < blockLength || next())) {
    same = false;
  }
  if (failed) {
    return Failure(Message("cannot read", path, *failed), *failed);
  }
  if (!same) {
    return false;
  }
  const platform::Result<platform::FileInfo> after = platform::Inspect(file);
  if (!after) {
    return Failure(Message("cannot read", path, after.error()), after.error());
  }
  return after->Size == offset;
}

platform::Status CopyRange(FileSource& source, std::int64_t offset, std::int64_t size,
                           const platform::File& target, const std::string& targetPath) {
  // Begins as a success, so a copy that never gets as far as a write is not taken for a failed
  // write.
  platform::Status written;
  const bool read =
      skin::ReadPieces(source, offset, size, [&](std::span<const unsigned char> piece) {
        written = platform::WriteAll(
            target, std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        // False stops the reading at the first failed write. The cause stays in `written`, which
        // is looked at before `read` because `read` alone does not tell which side failed.
        return static_cast<bool>(written);
      });
  if (!written) {
    return Failure(Message("cannot write", targetPath, written.error()), written.error());
  }
  if (!read) {
    return Failure(source.ErrorText());
  }
  return {};
}

std::string OutputErrorText(const platform::Output& output) {
  const std::optional<platform::OutputError>& error = output.error();
  if (!error) {
    return {};
  }
  switch (error->Step) {
    case platform::OutputStep::Create:
      return Message("cannot create", output.name(), error->Cause);
    case platform::OutputStep::IsFolder:
      return "cannot write " + DisplayBytes(output.name()) + ": it is a folder";
    case platform::OutputStep::Write:
      return Message("cannot write", output.name(), error->Cause);
    case platform::OutputStep::Rename:
      return "cannot put the new " + DisplayBytes(output.name()) +
             " in place: " + error->Cause.Text;
  }
  return {};
}

std::string OutputSetErrorText(const platform::OutputSet& outputs) {
  std::string message = OutputErrorText(*outputs.failed());
  if (const std::size_t placed = outputs.committed(); placed > 0) {
    message += placed == 1
                   ? "; the file before it is in place already"
                   : "; the " + std::to_string(placed) + " files before it are in place already";
  }
  return message;
}

platform::Status WriteNewFile(const std::string& path, std::string_view bytes) {
  platform::Output output(path, platform::Links::Replace);
  // Commit is tried only after a successful Write, so incomplete bytes are never renamed into
  // place. The failure path below reads the output's error without testing it, and so depends on
  // the failed step having set one.
  if (output.Write(bytes) && output.Commit()) {
    return {};
  }
  return Failure(OutputErrorText(output), output.error()->Cause);
}

namespace {

// The absolute name of the file that writing `path` replaces, whether it
// exists or not; empty when its folder cannot be found.
std::string ReplacedName(const std::string& path) {
  // Only the folder is made absolute, because the file itself need not exist. For "out/blue.skin"
  // the folder is "out" and "blue.skin" is put back after its absolute name. A bare name lies in
  // ".", and a slash at position 0 means the root, where the text before the slash would be empty.
  const std::string target = platform::FinalTarget(path);
  const std::size_t slash = target.find_last_of(platform::FolderSeparators);
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const platform::Result<std::string> absolute = platform::AbsoluteName(folder);
  if (!absolute) {
    return {};
  }
  return *absolute + "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  if (platform::RefusedOutputName(a) || platform::RefusedOutputName(b)) {
    return false;
  }
  const platform::Result<platform::FileInfo> first = platform::InspectPath(a);
  const platform::Result<platform::FileInfo> second = platform::InspectPath(b);
  // When both exist, identity decides, so two different names of one file match. When either is
  // missing there is no identity to compare, and the absolute names decide.
  if (first && second) {
    return first->Identity == second->Identity;
  }
  const std::string name = ReplacedName(a);
  // Without the test for empty, two names whose folders cannot be found would count as the same
  // file.
  return !name.empty() && name == ReplacedName(b);
}

bool NameExists(const std::string& path) {
  return platform::NameExists(path);
}

platform::Status EnsureDirectory(const std::string& path) {
  const platform::Status made = platform::MakeFolder(path);
  if (!made) {
    return Failure(Message("cannot make the folder", path, made.error()), made.error());
  }
  return {};
}

platform::Result<std::vector<std::string>> ListRegularFiles(const std::string& path) {
  platform::Result<std::vector<std::string>> listed = platform::ListRegularFiles(path);
  if (!listed) {
    return Failure(Message("cannot read the folder", path, listed.error()), listed.error());
  }
  return listed;
}

}  // namespace kit
