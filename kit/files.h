// The file operations of Liverykit, each giving a result and an error text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "platform/platform.h"

namespace kit {

// A skin file, read where the reader asks. Only regular files: their size is
// known before anything is read.
class FileSource final : public skin::ByteSource {
 public:
  bool Open(const std::string& path, std::string* err);
  std::int64_t Size() const override { return size_; }
  bool ReadAt(std::int64_t offset, std::span<unsigned char> out) override;
  // "cannot read PATH: CAUSE" for the first read that failed.
  const std::string& ErrorText() const { return errorText_; }

 private:
  std::string path_;
  platform::File file_;
  std::int64_t size_ = 0;
  std::string errorText_;
};

// Copies `size` bytes at `offset` of `source` to the start of `target`
// through a bounded buffer. `err` says which side failed.
bool CopyRange(FileSource& source, std::int64_t offset, std::int64_t size,
               const platform::File& target, const std::string& targetPath, std::string* err);

// Creates a new file beside `path` under a name of its own (".NAME.partN")
// for writing it before it is renamed to `path`.
bool CreateTemporaryBeside(const std::string& path, platform::File* file, std::string* temporary,
                           std::string* err);

// Writes `bytes` to a new file at `path`. An existing file is an error unless
// `replace`; then it is removed first, so that a symlink in its place is
// replaced rather than followed. A failed write leaves no file behind.
bool WriteNewFile(const std::string& path, std::string_view bytes, bool replace, std::string* err);

// True when something (a file, a directory, a link) has this name.
bool NameExists(const std::string& path);

// Makes `path` a directory unless it is one already.
bool EnsureDirectory(const std::string& path, std::string* err);

// The names of the regular files (links to them included) in a directory.
bool ListRegularFiles(const std::string& path, std::vector<std::string>* names, std::string* err);

}  // namespace kit
