// Runs a built program in a child process for the end-to-end tests, with
// optional resource limits and odd standard outputs, and captures what it
// prints and how it ends.
#pragma once

#include <sys/resource.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// BrokenPipe: a pipe whose reading end is already closed.
enum class StdoutKind { Captured, DevFull, DevNull, Closed, BrokenPipe };

struct RunOptions {
  std::string workingDirectory;
  StdoutKind stdoutKind = StdoutKind::Captured;
  std::optional<rlim_t> fileSizeLimit;      // RLIMIT_FSIZE
  bool ignoreFileSizeSignal = true;         // with the limit: SIGXFSZ ignored
  std::optional<rlim_t> addressSpaceLimit;  // RLIMIT_AS
  std::optional<uid_t> userId;              // run as this user (needs root)
  // Called with the child's process id while it runs, before it is waited for.
  std::function<void(int pid)> whileRunning;
};

struct RunResult {
  int exitStatus = -1;  // -1 when the program was ended by a signal
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs `program` with `arguments` (argv[1] onwards); the child inherits no
// descriptors beyond its standard ones.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});

// Sends `signal` to the process `pid`.
void SendSignal(int pid, int signal);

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

void WriteFile(const std::string& path, const std::string& bytes);
std::optional<std::string> ReadFile(const std::string& path);
bool Exists(const std::string& path);  // without following a final symlink
// The names in a directory, sorted.
std::vector<std::string> ListDirectory(const std::string& path);

}  // namespace testing_support
