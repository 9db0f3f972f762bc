// The file operations of Liverykit, each giving a result and an error text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "format/ByteSource.h"
#include "platform/output.h"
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

// Why the output failed, in the words of every command: "cannot create
// NAME: CAUSE", "cannot write NAME: it is a folder", "cannot write NAME:
// CAUSE" or "cannot put the new NAME in place: CAUSE". Only after a failure.
std::string OutputErrorText(const platform::Output& output);

// Writes `bytes` to `path` under a temporary name renamed into place; a
// link of that name is replaced, not followed. A failed write leaves `path`
// as it was.
bool WriteNewFile(const std::string& path, std::string_view bytes, std::string* err);

// True when `a` and `b` are the same file, whatever names or links lead to
// it, or name the same file that is yet to be made.
bool SameFile(const std::string& a, const std::string& b);

// True when something (a file, a directory, a link) has this name.
bool NameExists(const std::string& path);

// Makes `path` a directory unless it is one already.
bool EnsureDirectory(const std::string& path, std::string* err);

// The names of the regular files (links to them included) in a directory.
bool ListRegularFiles(const std::string& path, std::vector<std::string>* names, std::string* err);

}  // namespace kit
