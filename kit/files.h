// The file operations of Liverykit, each giving a result and an error text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kit {

// Reads the whole file at `path`.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* err);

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
