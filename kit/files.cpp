#include "kit/files.h"

#include <optional>

#include "kit/escape.h"
#include "platform/platform.h"

namespace kit {
namespace {

// "WHAT PATH: CAUSE", as every file error reads.
std::string Message(std::string_view what, const std::string& path, const platform::Error& error) {
  return std::string(what) + " " + DisplayBytes(path) + ": " + error.Text;
}

}  // namespace

bool FileSource::Open(const std::string& path, std::string* err) {
  path_ = path;
  platform::Result<platform::File> opened = platform::Open(path, platform::OpenMode::Read);
  file_ = opened ? std::move(*opened) : platform::File();
  if (!opened) {
    *err = Message("cannot open", path, opened.error());
    // Windows refuses to open a folder as a file at all.
    const platform::Result<platform::FileInfo> info = platform::InspectPath(path);
    if (info && info->IsDirectory) {
      *err = "cannot read " + DisplayBytes(path) + ": Is a directory";
    }
    return false;
  }
  const platform::Result<platform::FileInfo> info = platform::Inspect(file_);
  if (!info) {
    *err = Message("cannot read", path, info.error());
    return false;
  }
  if (!info->IsRegular) {
    *err = "cannot read " + DisplayBytes(path) + ": " +
           (info->IsDirectory ? "Is a directory" : "not a regular file");
    return false;
  }
  size_ = info->Size;
  return true;
}

bool FileSource::ReadAt(std::int64_t offset, std::span<unsigned char> out) {
  while (!out.empty()) {
    const platform::Result<std::size_t> got = platform::ReadAt(file_, out, offset);
    if (!got || *got == 0) {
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

bool CopyRange(FileSource& source, std::int64_t offset, std::int64_t size,
               const platform::File& target, const std::string& targetPath, std::string* err) {
  platform::Status written;
  const bool read =
      skin::ReadPieces(source, offset, size, [&](std::span<const unsigned char> piece) {
        written = platform::WriteAll(
            target, std::string_view(reinterpret_cast<const char*>(piece.data()), piece.size()));
        return static_cast<bool>(written);
      });
  if (!written) {
    *err = Message("cannot write", targetPath, written.error());
    return false;
  }
  if (!read) {
    *err = source.ErrorText();
    return false;
  }
  return true;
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

bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* err) {
  platform::Output output(path, platform::Links::Replace);
  if (output.Write(bytes) && output.Commit()) {
    return true;
  }
  *err = OutputErrorText(output);
  return false;
}

namespace {

// The absolute name of the file that writing `path` replaces, whether it
// exists or not; empty when its folder cannot be found.
std::string ReplacedName(const std::string& path) {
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
  const platform::Result<platform::FileInfo> first = platform::InspectPath(a);
  const platform::Result<platform::FileInfo> second = platform::InspectPath(b);
  if (first && second) {
    return first->Identity == second->Identity;
  }
  const std::string name = ReplacedName(a);
  return !name.empty() && name == ReplacedName(b);
}

bool NameExists(const std::string& path) {
  return platform::NameExists(path);
}

bool EnsureDirectory(const std::string& path, std::string* err) {
  const platform::Status made = platform::MakeFolder(path);
  if (!made) {
    *err = Message("cannot make the folder", path, made.error());
  }
  return static_cast<bool>(made);
}

bool ListRegularFiles(const std::string& path, std::vector<std::string>* names, std::string* err) {
  platform::Result<std::vector<std::string>> listed = platform::ListRegularFiles(path);
  if (!listed) {
    *err = Message("cannot read the folder", path, listed.error());
    return false;
  }
  names->insert(names->end(), listed->begin(), listed->end());
  return true;
}

}  // namespace kit
