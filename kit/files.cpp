#include "kit/files.h"

#include <optional>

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
  platform::FileInfo info;
  if (!file_.IsOpen()) {
    Fail(err, "cannot open", path);
    // Windows refuses to open a folder as a file at all.
    if (platform::InspectPath(path, &info) && info.IsDirectory) {
      *err = "cannot read " + DisplayBytes(path) + ": Is a directory";
    }
    return false;
  }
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

bool OpenOutput(const std::string& path, skin::Links links, skin::OutputFile* output,
                std::string* err) {
  switch (skin::OpenOutput(path, output, links)) {
    case skin::OpenOutputResult::Opened:
      return true;
    case skin::OpenOutputResult::IsFolder:
      *err = "cannot write " + DisplayBytes(path) + ": it is a folder";
      return false;
    case skin::OpenOutputResult::Failed:
      break;
  }
  return Fail(err, "cannot create", path);
}

bool CloseOutput(skin::OutputFile& output, const std::string& path, std::string* err) {
  if (skin::CloseOutput(output)) {
    return true;
  }
  Fail(err, "cannot write", path);
  skin::DiscardOutput(output);
  return false;
}

bool PlaceOutput(skin::OutputFile& output, const std::string& path, std::string* err) {
  if (skin::PlaceOutput(output)) {
    return true;
  }
  *err = "cannot put the new " + DisplayBytes(path) + " in place: " + platform::LastErrorText();
  skin::DiscardOutput(output);
  return false;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* err) {
  skin::OutputFile output;
  if (!OpenOutput(path, skin::Links::Replace, &output, err)) {
    return false;
  }
  if (!platform::WriteAll(output.File, bytes)) {
    Fail(err, "cannot write", path);
    skin::DiscardOutput(output);
    return false;
  }
  return CloseOutput(output, path, err) && PlaceOutput(output, path, err);
}

namespace {

// The absolute name of the file that writing `path` replaces, whether it
// exists or not; empty when its folder cannot be found.
std::string ReplacedName(const std::string& path) {
  const std::string target = platform::FinalTarget(path);
  const std::size_t slash = target.find_last_of(FolderSeparators());
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : target.substr(0, slash);
  const std::optional<std::string> absolute = platform::AbsolutePath(folder);
  if (!absolute) {
    return {};
  }
  return *absolute + "/" + (slash == std::string::npos ? target : target.substr(slash + 1));
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
  platform::FileInfo first;
  platform::FileInfo second;
  const bool firstExists = platform::InspectPath(a, &first);
  const bool secondExists = platform::InspectPath(b, &second);
  if (firstExists && secondExists) {
    return first.Identity == second.Identity;
  }
  const std::string name = ReplacedName(a);
  return !name.empty() && name == ReplacedName(b);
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
