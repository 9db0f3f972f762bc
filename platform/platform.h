// What the programs need from the operating system, and no more. One
// implementation per platform (posix.cpp, windows.cpp); these two files are
// the only ones that include system headers.
//
// Names are byte strings as the programs hold them: on Windows they are
// UTF-8 and converted to UTF-16 for each call. Every call that fails leaves
// its cause for LastErrorText().
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What the platform's names and texts are like. Code outside this layer
// asks these questions instead of guessing the platform from its line break.
#if defined(_WIN32)
// The platform's line break.
inline constexpr std::string_view LineBreak = "\r\n";
// The bytes that separate folders in a name.
inline constexpr std::string_view FolderSeparators = "/\\";
// The bytes that may end the folder part of a name: the separators and a
// drive's ':' ("C:name" is a name in drive C's current folder).
inline constexpr std::string_view FolderPartEnds = "/\\:";
// Whether names that differ only in the case of their letters name the same file.
inline constexpr bool FoldsNameCase = true;
#else
inline constexpr std::string_view LineBreak = "\n";
inline constexpr std::string_view FolderSeparators = "/";
inline constexpr std::string_view FolderPartEnds = "/";
inline constexpr bool FoldsNameCase = false;
#endif

// Whether text whose lines end with "\n" can be written as it is, with no
// conversion to LineBreak.
inline constexpr bool NewlineIsLineBreak = LineBreak == "\n";

// Whether `c` separates folders in a name.
constexpr bool IsFolderSeparator(char c) {
  return FolderSeparators.find(c) != std::string_view::npos;
}

// Whether `name` is relative to a folder, so that "FOLDER/" + name is the
// file in FOLDER: not empty, not absolute, and on Windows neither "\x" (the
// drive's root) nor "C:x" (drive C's current folder).
bool IsRelativeToFolder(std::string_view name);

// An open file. Move-only; a file still open on destruction is closed with
// its result ignored (use Close() for an output).
class File {
 public:
  File() = default;
  ~File();  // the one part that each platform has of its own
  File(File&& other) noexcept : handle_(other.Release()) {}
  File& operator=(File&& other) noexcept {
    // The file held before, if any, is closed with `replaced`; a file moved
    // onto itself is kept.
    const File replaced(std::exchange(handle_, other.Release()));
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  bool IsOpen() const { return handle_ != Invalid; }

  // For the implementation: a descriptor or a HANDLE.
  static constexpr std::intptr_t Invalid = -1;
  explicit File(std::intptr_t handle) : handle_(handle) {}
  std::intptr_t Handle() const { return handle_; }
  std::intptr_t Release() { return std::exchange(handle_, Invalid); }

 private:
  std::intptr_t handle_ = Invalid;
};

// Which file a name or an open file is: same identity, same file, whatever
// names or links lead to it.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Index = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct FileInfo {
  bool IsRegular = false;
  bool IsDirectory = false;
  std::int64_t Size = 0;
  FileIdentity Identity;
  unsigned Permissions = 0;  // the permission bits (POSIX); 0 where there are none
};

// Opens an existing file for reading, in binary mode. Never blocks on a FIFO.
File OpenForReading(const std::string& path);
// Opens a text that is read from start to end, in binary mode. A FIFO is
// opened once a writer has opened it too, as a plain open waits, so that
// reading it does not end before the writer has begun.
File OpenTextForReading(const std::string& path);
// Creates a new file for reading and writing; fails when the name exists
// (a link included, which is not followed).
File CreateExclusive(const std::string& path);
// Creates a file for reading and writing, or truncates an existing one.
File CreateOrTruncate(const std::string& path);
// How opening a FIFO to write to it waits for its reader.
enum class ReaderWait {
  Wait,   // as a plain open: until a reader opens it too
  Never,  // fails at once when it has no reader
};
// Opens an existing file for writing only, truncating it if it is a
// regular file.
File OpenForWriting(const std::string& path, ReaderWait wait);

// What an open file is.
bool Inspect(const File& file, FileInfo* info);
// What a name is, following links.
bool InspectPath(const std::string& path, FileInfo* info);

// Reads up to `size` bytes at the file's position: the count, 0 at its end,
// -1 on an error. Interrupted reads are retried.
std::int64_t Read(const File& file, void* data, std::size_t size);
// The same at `offset`, leaving the position alone.
std::int64_t ReadAt(const File& file, void* data, std::size_t size, std::int64_t offset);
// Writes all `size` bytes at `offset`; a write behind the end extends the
// file and the gap reads as zero bytes.
bool WriteAt(const File& file, const void* data, std::size_t size, std::int64_t offset);
// Writes all of `bytes` at the file's position.
bool WriteAll(const File& file, std::string_view bytes);

enum class CopyResult { Copied, SourceFailed, TargetFailed };
// Copies `size` bytes from the start of `source` to `target` at `offset`,
// through a bounded buffer or in the kernel: memory does not grow with
// `size`. SourceFailed when `source` cannot be read or ends early.
CopyResult CopyInto(const File& source, std::int64_t size, const File& target, std::int64_t offset);

// Closes the file and gives the result: false when data may be lost.
bool Close(File& file);

// Gives the new file `file` these permission bits (no-op where there are none).
bool SetPermissions(const File& file, unsigned permissions);

// Standard output and standard error.
bool WriteStandardOutput(std::string_view bytes);
bool WriteStandardError(std::string_view bytes);

// Removes a name (not a folder). A link is removed, not its target.
bool DeleteName(const std::string& path);
// Renames `from` over `to`, replacing a file of that name in one step.
bool RenameOver(const std::string& from, const std::string& to);
// Makes a folder; true also when it is one already.
bool MakeFolder(const std::string& path);
// Removes a folder that is empty; false when it is not, or cannot be removed.
bool RemoveEmptyFolder(const std::string& path);
// True when something (a file, a folder, a link) has this name.
bool NameExists(const std::string& path);
// The names of the regular files (links to them included) in a folder.
// False when the folder or any of its entries cannot be read.
bool ListRegularFiles(const std::string& path, std::vector<std::string>* names);
// The absolute form of `path`, links resolved where the platform has them.
std::optional<std::string> AbsolutePath(const std::string& path);

// The name of the file that writing `path` replaces: the final target when
// `path` is a symbolic link, else `path` itself.
std::string FinalTarget(const std::string& path);

// A readable text for the cause of the last failed call, the same words on
// every platform for the common causes ("No such file or directory").
std::string LastErrorText();
// True when the last failed call found nothing of that name.
bool LastErrorWasNotFound();
// True when the last failed call found the name taken.
bool LastErrorWasExists();

// Makes failures of writes into closed pipes and past file-size limits
// errors rather than signals, and (on Windows) keeps error dialogs away.
void PrepareProcess();

// The most files that RemoveOnInterrupt holds at once.
constexpr int InterruptFilesMax = 32;

// Removes the file `path` if the process is interrupted (SIGINT, SIGTERM,
// SIGHUP; Ctrl-C or a closed console window), then ends the process as that
// signal would; until KeepOnInterrupt(path). Several files can be held at
// once. The path is copied here, before any interruption can come. False
// when InterruptFilesMax files are held already or the path is too long.
bool RemoveOnInterrupt(const std::string& path);
// Stops removing `path` on an interruption (a no-op for a path not held).
void KeepOnInterrupt(const std::string& path);

}  // namespace platform
