#include "kit/files.h"

#include "kit/escape.h"
#include "kit/plans.h"
#include "platform/platform.h"

namespace kit {
namespace {

bool Fail(std::string* err, std::string_view what, const std::string& path) {
  *err = std::string(what) + " " + DisplayBytes(path) + ": " + platform::LastErrorText();
  return false;
}

}  // namespace

bool FileSource::Open(const std::string& path, std::string* err) {
  path_ = path;
  file_ = platform::OpenForReading(path);
  if (!file_.IsOpen()) {
    return Fail(err, "cannot open", path);
  }
  platform::FileInfo info;
  if (!platform::Inspect(file_, &info)) {
    return Fail(err, "cannot read", path);
  }
  if (!info.IsRegular) {
    *err = "cannot read " + DisplayBytes(path) + ": " +
           (info.IsDirectory ? "Is a directory" : "not a regular file");
    return false;
  }
  size_ = info.Size;
  return true;
}

bool FileSource::ReadAt(std::int64_t offset, std::span<unsigned char> out) {
  while (!out.empty()) {
    const std::int64_t got = platform::ReadAt(file_, out.data(), out.size(), offset);
    if (got <= 0) {
      if (errorText_.empty()) {
        errorText_ = "cannot read " + DisplayBytes(path_) + ": " +
                     (got == 0 ? "the file ended early" : platform::LastErrorText());
      }
      return false;
    }
    out = out.subspan(static_cast<std::size_t>(got));
    offset += got;
  }
  return true;
}

bool CopyRange(FileSource& source, std::int64_t offset, std::int64_t size,
               const platform::File& target, const std::string& targetPath, std::string* err) {
  bool written = true;
  const bool read =
      skin::ReadPieces(source, offset, size, [&](std::span<const unsigned char> piece) {
        written = platform::WriteAll(
            target, std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        return written;
      });
  if (!written) {
    return Fail(err, "cannot write", targetPath);
  }
  if (!read) {
    *err = source.ErrorText();
    return false;
  }
  return true;
}

bool CreateTemporaryBeside(const std::string& path, platform::File* file, std::string* temporary,
                           std::string* err) {
  const std::size_t slash = path.find_last_of(FolderSeparators());
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // A name left by a run that was cut short is passed over, not reused.
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temporary = folder + "." + name + ".part" + std::to_string(attempt);
    *file = platform::CreateExclusive(*temporary);
    if (file->IsOpen()) {
      return true;
    }
    const std::string cause = platform::LastErrorText();
    if (!platform::NameExists(*temporary)) {
      *err = "cannot create " + *temporary + ": " + cause;
      return false;
    }
  }
  *err = "cannot create " + *temporary + ": too many files of that name are left";
  return false;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool replace, std::string* err) {
  if (replace && !platform::DeleteName(path) && !platform::LastErrorWasNotFound()) {
    return Fail(err, "cannot replace", path);
  }
  platform::File file = platform::CreateExclusive(path);
  if (!file.IsOpen()) {
    return Fail(err, "cannot create", path);
  }
  if (!platform::WriteAll(file, bytes) || !platform::Close(file)) {
    Fail(err, "cannot write", path);
    platform::Close(file);
    platform::DeleteName(path);
    return false;
  }
  return true;
}

bool NameExists(const std::string& path) {
  return platform::NameExists(path);
}

bool EnsureDirectory(const std::string& path, std::string* err) {
  return platform::MakeFolder(path) || Fail(err, "cannot make the folder", path);
}

bool ListRegularFiles(const std::string& path, std::vector<std::string>* names, std::string* err) {
  return platform::ListRegularFiles(path, names) || Fail(err, "cannot read the folder", path);
}

}  // namespace kit
