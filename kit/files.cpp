#include "kit/files.h"

#include "platform/platform.h"

namespace kit {
namespace {

bool Fail(std::string* err, std::string_view what, const std::string& path) {
  *err = std::string(what) + " " + path + ": " + platform::LastErrorText();
  return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* err) {
  const platform::File file = platform::OpenForReading(path);
  if (!file.IsOpen()) {
    return Fail(err, "cannot open", path);
  }
  bytes->clear();
  platform::FileInfo info;
  if (platform::Inspect(file, &info) && info.IsRegular && info.Size > 0) {
    bytes->reserve(static_cast<std::size_t>(info.Size));
  }
  char chunk[1 << 16];
  while (true) {
    const std::int64_t got = platform::Read(file, chunk, sizeof chunk);
    if (got < 0) {
      return Fail(err, "cannot read", path);
    }
    if (got == 0) {
      return true;
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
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
