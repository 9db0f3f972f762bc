// The end-to-end tests' door to the system: runs a built program in a child
// process, with optional resource limits and odd standard outputs, and
// captures what it prints and how it ends. POSIX only; it starts Windows
// programs through Wine.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

// BrokenPipe: a pipe whose reading end is already closed. ReadOnce: a pipe
// whose reader takes one read and closes its end, as `| head -1` does; `out`
// is what that read gave.
enum class StdoutKind { Captured, DevFull, DevNull, Closed, BrokenPipe, ReadOnce };

struct RunOptions {
  std::string workingDirectory;
  StdoutKind stdoutKind = StdoutKind::Captured;
  std::optional<std::int64_t> fileSizeLimit;      // RLIMIT_FSIZE, in bytes
  bool ignoreFileSizeSignal = true;               // with the limit: SIGXFSZ ignored
  std::optional<std::int64_t> addressSpaceLimit;  // RLIMIT_AS, in bytes
  std::optional<std::uint32_t> userId;            // run as this user (needs root)
  // Called with the child's process id while it runs, before it is waited for.
  std::function<void(int pid)> whileRunning;
  // "NAME=VALUE" settings added to the child's environment.
  std::vector<std::string> environment;
};

struct RunResult {
  int exitStatus = -1;  // -1 when the program was ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (argv[1] onwards); the child inherits no
// descriptors beyond its standard ones. A Windows program (.exe) is started
// through the wrapper the tests were built with (Wine); every line break in
// what it prints must be CR LF, and `out` and `err` give them as "\n".
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// The file's size, or -1 when there is no such file.
long long FileSize(const std::string& path);

// A fresh, empty directory that is removed with everything in it afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// True when the programs under test are the Windows build, run under Wine.
bool TestingWindowsPrograms();

// `text` with each "\n" as the line break of the programs under test.
std::string WithProgramLineBreaks(std::string_view text);

// What a test of the Windows programs cannot have: each is a reason to skip.
enum class PosixOnly {
  Setuid,              // running as another user
  AddressSpaceLimit,   // RLIMIT_AS
  FileSizeSignal,      // SIGXFSZ at its default action
  FileSizeLimitError,  // the error text of a write past RLIMIT_FSIZE
  Valgrind,
  Strace,
  Signals,
  SymbolicLinks,
  ReservedNameCharacters,  // names holding : * ? " < > | \ or control characters
  CaseSensitiveNames,      // a.png and A.png as two names
  BackslashInNames,        // '\' as a byte of a file name
  MakeRunsThePrograms,     // make starting Liverykit from PATH
  DeviceNames,             // /dev/stdin and the like as file names
};

// Why a test that needs `need` cannot run on the programs under test, or
// nothing when it can.
std::optional<std::string> CannotTest(PosixOnly need);

// True when a check that needs `need` can be made on the programs under
// test; otherwise false, and the reason is printed.
bool CanCheck(PosixOnly need);

// Skips the test when the programs under test cannot have `need`.
#define SKIP_UNLESS_POSIX(need)                                                          \
  if (const auto reason = testing_support::CannotTest(testing_support::PosixOnly::need)) \
  GTEST_SKIP() << *reason

void WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool Exists(const std::string& path);  // without following a final symlink
// The names in a directory, sorted.
std::vector<std::string> ListDirectory(const std::string& path);

// The names in a directory that start with '.': the temporary files a run
// may leave behind.
std::vector<std::string> HiddenFiles(const std::string& path);

// A file that another program appends to, 4 KiB every 100 us from a thread
// of its own for as long as this lives: it grows through a whole copy or
// read of it without filling the disk.
class GrowingFile {
 public:
  explicit GrowingFile(const std::string& path);
  ~GrowingFile();
  GrowingFile(const GrowingFile&) = delete;
  GrowingFile& operator=(const GrowingFile&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread appender_;
};

// Waits, for up to two seconds, until a file in `folder` whose name starts
// with '.' holds more than `bytes` bytes: a run's temporary file under way.
void WaitForTemporaryFile(const std::string& folder, std::int64_t bytes);

// Waits, for up to two seconds, until no file in `folder` has a name that
// starts with '.'. Under Wine, a file that an interrupted program deleted
// while it held it open goes when the server closes that program's handles,
// a moment after the program has ended (Windows closes them before).
void WaitForNoTemporaryFile(const std::string& folder);

// ---------------------------------------------------------------------------
// System calls the tests need that the standard library does not offer.
// Tests use std::filesystem for links, permissions, sizes and the like, and
// these helpers for the rest, so that only this harness includes system
// headers.

// The signals the tests send to a running program.
// Kill ends a program that does not stop when asked, so that a test fails
// rather than hangs.
enum class Signal { Terminate, Interrupt, HangUp, Kill };

// The signal's number, as RunResult::signal gives it.
int SignalNumber(Signal signal);

// Sends `signal` to the process `pid`.
void SendSignal(int pid, Signal signal);

// True when the child `pid` of RunProgram has ended (it is left for
// RunProgram to wait for).
bool HasEnded(int pid);

// True when the process `pid` holds `path` open (Linux: /proc/PID/fd).
bool HoldsOpen(int pid, const std::string& path);

// True when the tests run as root, who reads and writes files whatever
// their permissions.
bool RunningAsRoot();

// Makes a named pipe at `path` (mode 0644 less the umask); true when made.
bool MakeFifo(const std::string& path);

// The permission bits of a file, or -1 when there is no such file.
int PermissionsOf(const std::string& path);

// The reading end of a FIFO, opened without waiting for a writer, so that a
// program under test can write into the pipe and the test read it after.
class FifoReader {
 public:
  explicit FifoReader(const std::string& path);
  ~FifoReader();
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;
  bool IsOpen() const { return fd_ >= 0; }
  // What the pipe holds now, up to `limit` bytes.
  std::string ReadAvailable(std::size_t limit = 65536);

 private:
  int fd_ = -1;
};

// Sets the file's access and modification times to `seconds` since the
// epoch; errors are ignored.
void SetModificationTime(const std::string& path, std::int64_t seconds);

// The file's modification time in whole seconds since the epoch, or 0 when
// there is no such file.
std::int64_t ModificationTime(const std::string& path);

}  // namespace testing_support
