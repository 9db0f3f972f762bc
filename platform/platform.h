// What the programs need from the operating system, and no more. One
// implementation per platform (posix.cpp, windows.cpp); these two files and
// registry_windows.cpp (the installer's registry.h) are the only ones that
// include system headers.
//
// Names are byte strings as the programs hold them: on Windows they are
// UTF-8 and converted to UTF-16 for each call. Every call that can fail
// gives its error with its result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
// Whether some names (CON, AUX, ...) are devices' in every folder.
inline constexpr bool ReservesDeviceNames = true;
#else
inline constexpr std::string_view LineBreak = "\n";
inline constexpr std::string_view FolderSeparators = "/";
inline constexpr std::string_view FolderPartEnds = "/";
inline constexpr bool FoldsNameCase = false;
inline constexpr bool ReservesDeviceNames = false;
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

// Whether `name` is one of the system's names for a stream the process has
// open (/dev/stdin, /dev/fd/N): it leads wherever that stream does, a
// regular file too, and its folder says nothing of where the data came
// from. Windows has no such names: its console and pipes are devices.
bool NamesOpenStream(std::string_view name);

// Why a call failed: what the programs tell apart, and the system's words
// for it.
enum class ErrorCode {
  Other,
  NotFound,  // nothing has that name
  Exists,    // the name is taken
};
struct Error {
  ErrorCode Code = ErrorCode::Other;
  // The same words on every platform for the common causes ("No such file
  // or directory").
  std::string Text;
};

// A value, or the error that kept it from being given. E is chosen per
// layer: the system's Error here and in kit/, whose text is the message a
// command shows; CompileFailure in compiler/.
template <typename T, typename E = Error>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(E error) : error_(std::move(error)) {}
  explicit operator bool() const { return value_.has_value(); }
  // Only after a success.
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Only after a failure.
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  std::optional<T> value_;
  E error_;
};

// Success with nothing to give, or the error.
template <typename E>
class Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}
  explicit operator bool() const { return !failed_; }
  // Only after a failure.
  const E& error() const& { return error_; }
  E&& error() && { return std::move(error_); }

 private:
  E error_;
  bool failed_ = false;
};

// Success, or the error of a call that failed.
using Status = Result<void>;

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
  bool IsDevice = false;  // a character or block device: a terminal, /dev/zero, COM1
  std::int64_t Size = 0;
  FileIdentity Identity;
  unsigned Permissions = 0;  // the permission bits (POSIX); 0 where there are none
};

// How a file is opened. Every file is opened in binary mode.
enum class OpenMode {
  // An existing file, for reading. Never blocks on a FIFO.
  Read,
  // A text read from start to end: a FIFO is opened once a writer has opened
  // it too, as a plain open waits, so that reading it does not end before
  // the writer has begun. In a process that catches stop requests
  // (CatchStopRequests), the writer and each read of the FIFO are waited
  // for beside them: a stop request ends the wait, and the open or read
  // fails ("Interrupted system call").
  ReadText,
  // A new file, for reading and writing; fails when the name exists (a link
  // included, which is not followed).
  CreateNew,
  // A file for reading and writing, made or truncated.
  CreateOrTruncate,
  // An existing file, for writing only, truncated if it is a regular file. A
  // FIFO is opened once its reader opens it, as a plain open waits.
  Write,
  // The same, but a FIFO that has no reader fails at once.
  WriteWithoutWaiting,
};
Result<File> Open(const std::string& path, OpenMode mode);

// An open file and what it was when it was opened.
struct OpenedFile {
  platform::File File;
  FileInfo Info;
};
// Opens an existing file for reading, as Open with OpenMode::Read does, and
// says what it is, as Inspect would: on POSIX that open needs to know it, so
// this takes a call fewer than Open and Inspect.
Result<OpenedFile> OpenAndInspect(const std::string& path);

// What an open file is.
Result<FileInfo> Inspect(const File& file);
// What a name is, following links.
Result<FileInfo> InspectPath(const std::string& path);

// Reads up to into.size() bytes at the file's position: the count, 0 at its
// end. Interrupted reads are retried.
Result<std::size_t> Read(const File& file, std::span<unsigned char> into);
// The same at `offset`, leaving the position alone.
Result<std::size_t> ReadAt(const File& file, std::span<unsigned char> into, std::int64_t offset);
// Writes all `size` bytes at `offset`; a write behind the end extends the
// file and the gap reads as zero bytes.
Status WriteAt(const File& file, const void* data, std::size_t size, std::int64_t offset);
// Writes all of `bytes` at the file's position.
Status WriteAll(const File& file, std::string_view bytes);

enum class CopyOutcome { Copied, SourceFailed, TargetFailed };
struct CopyResult {
  CopyOutcome Outcome = CopyOutcome::Copied;
  Error Cause;  // when one side failed
};
// Copies `size` bytes from the start of `source` to `target` at `offset`,
// through a bounded buffer or in the kernel: memory does not grow with
// `size`. SourceFailed when `source` cannot be read or ends early.
CopyResult CopyInto(const File& source, std::int64_t size, const File& target, std::int64_t offset);

// Closes the file and gives the result: a failure when data may be lost.
Status Close(File& file);

// Gives the new file `file` these permission bits (no-op where there are none).
Status SetPermissions(const File& file, unsigned permissions);

// Writes all of `bytes` to standard output.
Status WriteStandardOutput(std::string_view bytes);
// Writes all of `bytes` to standard error, where failures are reported:
// nothing reads why it failed, and it allocates nothing, since it may be
// reporting that memory ran out.
bool WriteStandardError(std::string_view bytes);

// Removes a name (not a folder). A link is removed, not its target.
Status DeleteName(const std::string& path);
// Renames `from` over `to`, replacing a file of that name in one step.
Status RenameOver(const std::string& from, const std::string& to);
// Makes a folder; succeeds also when it is one already.
Status MakeFolder(const std::string& path);
// Removes a folder that is empty; fails when it is not, or cannot be removed.
Status RemoveEmptyFolder(const std::string& path);
// True when something (a file, a folder, a link) has this name.
bool NameExists(const std::string& path);
// The names of the regular files (links to them included) in a folder.
// Fails when the folder or any of its entries cannot be read.
Result<std::vector<std::string>> ListRegularFiles(const std::string& path);
// The names in the folder `path` (the current one when empty) that begin
// with `prefix`, of whatever kind: nothing is inspected, so that a folder of
// many files costs only the reading of its entries.
Result<std::vector<std::string>> ListNamesStartingWith(const std::string& path,
                                                       std::string_view prefix);
// The absolute form of `path`, links resolved where the platform has them.
Result<std::string> AbsoluteName(const std::string& path);

// The absolute name of the running program's own file, for what is
// installed beside it; links resolved on Linux (/proc/self/exe).
Result<std::string> ProgramPath();

// The name of the file that writing `path` replaces: the final target when
// `path` is a symbolic link, else `path` itself.
std::string FinalTarget(const std::string& path);

// Makes failures of writes into closed pipes and past file-size limits
// errors rather than signals, and (on Windows) keeps error dialogs away.
void PrepareProcess();

// Whether a program about to end with `exitStatus` keeps its console window
// open: it failed, it is the only process in that console (Explorer made the
// window for it: a verb, a file dropped on the program), and a key can be
// read there. Run from a terminal, the terminal's shell shares the console.
constexpr bool KeepsConsoleOpen(int exitStatus, unsigned consoleProcesses, bool inputIsConsole) {
  return exitStatus != 0 && consoleProcesses == 1 && inputIsConsole;
}
// On Windows, when KeepsConsoleOpen holds, says "Press a key to close this
// window." on standard error and waits for a key, so that the messages
// stay readable; elsewhere nothing.
void KeepConsoleOpenOnFailure(int exitStatus);

// The folder for temporary files: TMPDIR (else /tmp) on POSIX, the user's
// %TEMP% on Windows; without a trailing separator.
std::string TemporaryFolder();

// The most files that RemoveOnInterrupt holds at once.
constexpr int InterruptFilesMax = 32;

// Removes the file `path` if the process is interrupted (SIGINT, SIGTERM,
// SIGHUP; Ctrl-C or a closed console window), then ends the process as that
// signal would; until KeepOnInterrupt(path). Several files can be held at
// once. The path is copied here, before any interruption can come. False
// when InterruptFilesMax files are held already or the path is too long.
bool RemoveOnInterrupt(const std::string& path);
// Creates the new file `path` as OpenMode::CreateNew does, with the
// permission bits `permissions` less the umask, and holds it as
// RemoveOnInterrupt does. The interruptions wait while the file is made and
// held, so none can leave it behind. Fails, making nothing, when
// InterruptFilesMax files are held already. While the file is open,
// RemoveIfAbandoned leaves it alone: on POSIX the file carries an advisory
// lock (flock) of its own descriptor; on Windows its handle is enough.
Result<File> CreateRemovedOnInterrupt(const std::string& path, unsigned permissions = 0666);
// Removes `path` when it is a regular file that was not modified for
// `minimumAgeSeconds` and that no process holds open as
// CreateRemovedOnInterrupt's files are held: what a run that was killed
// left behind. True when it was removed; false when it was left, whatever
// the reason.
bool RemoveIfAbandoned(const std::string& path, int minimumAgeSeconds);
// Stops removing `path` on an interruption (a no-op for a path not held).
void KeepOnInterrupt(const std::string& path);

// 64 bits from the system's source of randomness, for names that no other
// run picks: getentropy on Linux, rand_s on Windows. Cheaper than
// std::random_device, whose default source probes the processor first.
std::uint64_t UnpredictableNumber();

// ---------------------------------------------------------------------------
// Waiting: for changes to the entries of folders, and for a request to stop.

// What a file is now, as far as a watcher that polls tells changes apart.
struct FileStamp {
  bool Exists = false;
  std::int64_t Size = 0;
  std::int64_t ModifiedNanoseconds = 0;  // since the platform's epoch
  FileIdentity Identity;
  bool operator==(const FileStamp&) const = default;
};
// The stamp of the file that `path` names, links followed; Exists is false
// when nothing can be inspected there.
FileStamp StampOf(const std::string& path);

// The local time of day, for messages.
struct TimeOfDay {
  int Hour = 0;
  int Minute = 0;
  int Second = 0;
};
TimeOfDay LocalTimeOfDay();

// From this call on, an interruption (SIGINT, SIGTERM, SIGHUP; Ctrl-C,
// Ctrl-Break) no longer ends the process: it is a stop request, which the
// waits below report, and RemoveOnInterrupt's files are left to the code
// that made them, which finishes its step and cleans up. A signal that the
// process ignores (nohup) stays ignored. For a program that runs until it
// is told to stop. A closed console window still ends the process as
// RemoveOnInterrupt says.
Status CatchStopRequests();
// Waits up to `milliseconds` for a stop request; true when one has come,
// now or before.
bool WaitForStopRequest(int milliseconds);

// An entry of a watched folder that changed: made, removed, written, or
// renamed to or from.
struct FolderChange {
  std::size_t Folder = 0;  // as FolderWatch::Add gave it
  // The entry's name; empty when any entry may have changed (changes were
  // lost, or the folder itself was removed or renamed).
  std::string Name;
  bool FolderGone = false;  // the folder is no longer watched
};

// Failed: the notification can no longer be read or waited for.
enum class WaitOutcome { Changes, TimedOut, StopRequested, Failed };

// The system's notification of changes in folders: inotify on Linux,
// ReadDirectoryChangesW on Windows. Move-only.
class FolderWatch {
 public:
  FolderWatch();
  ~FolderWatch();
  FolderWatch(FolderWatch&& other) noexcept;
  FolderWatch& operator=(FolderWatch&& other) noexcept;
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Starts watching `folder` (a folder given twice keeps its first number);
  // the number that its changes carry. Fails where the system gives no
  // notification for it.
  Result<std::size_t> Add(const std::string& folder);
  // Waits up to `milliseconds` (negative: without limit) for changes in the
  // folders added, put into `changes`, or for a stop request. Failed when
  // the system's notification failed; Failure() says why.
  WaitOutcome Wait(int milliseconds, std::vector<FolderChange>& changes);
  // Why the last Wait failed.
  const Error& Failure() const { return failure_; }

 private:
  struct State;  // each platform's own
  std::unique_ptr<State> state_;
  Error failure_;
};

}  // namespace platform
