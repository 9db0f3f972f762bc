// The file operations of Liverykit. Each gives its result with its error,
// whose text is the message every command shows: "cannot open NAME: CAUSE".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "format/ByteSource.h"
#include "platform/output.h"
#include "platform/platform.h"

namespace kit {

// A skin file, read where the reader asks. Only regular files: their size is
// known before anything is read.
class FileSource final : public skin::ByteSource {
 public:
  platform::Status Open(const std::string& path);
  // The same for the file at `path` (a skin's temporary file, say) that the
  // user knows as `name`: the errors name `name`.
  platform::Status OpenAs(const std::string& path, const std::string& name);
  // Reads the regular file `file`, of `size` bytes, opened at `path`
  // already: one open per file for a caller that has inspected it.
  void Adopt(platform::File file, std::int64_t size, const std::string& path);
  std::int64_t Size() const override { return size_; }
  // The file's identity, as Open found it; none for an adopted file.
  const std::optional<platform::FileIdentity>& Identity() const { return identity_; }
  bool ReadAt(std::int64_t offset, std::span<unsigned char> out) override;
  // "cannot read PATH: CAUSE" for the first read that failed.
  const std::string& ErrorText() const { return errorText_; }

 private:
  std::string path_;
  platform::File file_;
  std::int64_t size_ = 0;
  std::optional<platform::FileIdentity> identity_;
  std::string errorText_;
};

// Copies `size` bytes at `offset` of `source` to the start of `target`
// through a bounded buffer. The error says which side failed.
platform::Status CopyRange(FileSource& source, std::int64_t offset, std::int64_t size,
                           const platform::File& target, const std::string& targetPath);

// Why the output failed, in the words of every command: "cannot create
// NAME: CAUSE", "cannot write NAME: it is a folder", "cannot write NAME:
// CAUSE" or "cannot put the new NAME in place: CAUSE". Only after a failure.
std::string OutputErrorText(const platform::Output& output);

// Why committing `outputs` failed: the failed output's words, and how many
// of the files before it are in place already. Only after a failed Commit.
std::string OutputSetErrorText(const platform::OutputSet& outputs);

// Fails as opening the output `path` would ("cannot create NAME: CAUSE")
// when no output may have that name (platform::RefusedOutputName: a
// device's on Windows), before anything of that name is looked at.
platform::Status CheckOutputName(const std::string& path);

// A failure whose text is `message`, with the code of `cause`.
platform::Error Failure(std::string message, const platform::Error& cause = {});

// Whether the file `path` holds exactly the bytes that `write` gives, piece
// by piece, compared a block at a time as they come: false when nothing has
// that name, or it is not a regular file, or it differs. A file that exists
// but cannot be read fails ("cannot open NAME: CAUSE", "cannot read NAME:
// CAUSE"). The file is read to its end, whatever its size when it was
// opened, and its size is taken again at the end: one that changed during
// the comparison does not hold the bytes.
platform::Result<bool> FileHolds(
    const std::string& path,
    const std::function<void(const std::function<void(std::string_view)>&)>& write);

// Writes `bytes` to `path` under a temporary name renamed into place; a
// link of that name is replaced, not followed. A failed write leaves `path`
// as it was.
platform::Status WriteNewFile(const std::string& path, std::string_view bytes);

// True when `a` and `b` are the same file, whatever names or links lead to
// it, or name the same file that is yet to be made. A name that no output
// may have (see CheckOutputName) is not looked at, and is no other file.
bool SameFile(const std::string& a, const std::string& b);

// True when something (a file, a directory, a link) has this name.
bool NameExists(const std::string& path);

// Makes `path` a directory unless it is one already.
platform::Status EnsureDirectory(const std::string& path);

// A folder a command made, removed again unless kept: by a failed command,
// and on the way out when memory runs out. Only while empty: what another
// program put there meanwhile stays.
class MadeFolder {
 public:
  explicit MadeFolder(std::string path) : path_(std::move(path)) {}
  ~MadeFolder() {
    if (!path_.empty()) {
      platform::RemoveEmptyFolder(path_);
    }
  }
  MadeFolder(const MadeFolder&) = delete;
  MadeFolder& operator=(const MadeFolder&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

// The names of the regular files (links to them included) in a directory.
platform::Result<std::vector<std::string>> ListRegularFiles(const std::string& path);

}  // namespace kit
