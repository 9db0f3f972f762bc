#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

#ifdef TESTING_WINDOWS_PROGRAMS
constexpr bool WindowsPrograms = true;
constexpr const char* ProgramWrapper = TEST_PROGRAM_WRAPPER;
#else
constexpr bool WindowsPrograms = false;
constexpr const char* ProgramWrapper = "";
#endif

bool IsWindowsProgram(const std::string& program) {
  return WindowsPrograms && program.ends_with(".exe");
}

// Checks that every line break in `text` is CR LF and gives them as "\n".
std::string FromCrLf(const std::string& text, const char* stream) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      continue;
    }
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
      ADD_FAILURE() << "a line break without CR on " << stream << " at byte " << i << ": "
                    << testing::PrintToString(text);
    }
    lines.push_back(text[i]);
  }
  return lines;
}

std::string ReadAll(int fd) {
  // The child wrote through a shared file offset, which now stands at the end, so rewind first. A
  // read error ends the loop like end of file and keeps what was read.
  std::string text;
  char chunk[65536];
  ::lseek(fd, 0, SEEK_SET);
  ssize_t got;
  while ((got = ::read(fd, chunk, sizeof chunk)) > 0) {
    text.append(chunk, static_cast<std::size_t>(got));
  }
  return text;
}

int AnonymousFile() {
  FILE* file = std::tmpfile();
  if (file == nullptr) {
    throw std::runtime_error("tmpfile failed");
  }
  // The duplicate keeps the file open after fclose, which releases only the stream and its own
  // descriptor.
  const int fd = ::dup(::fileno(file));
  std::fclose(file);
  return fd;
}

[[noreturn]] void RunChild(const std::string& program, const std::vector<std::string>& arguments,
                           const RunOptions& options, int outFd, int errFd, int pipeFd) {
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(126);
  }
  const int devNull = ::open("/dev/null", O_RDONLY);
  ::dup2(devNull, STDIN_FILENO);
  switch (options.stdoutKind) {
    case StdoutKind::Captured:
      ::dup2(outFd, STDOUT_FILENO);
      break;
    case StdoutKind::DevFull:
      ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
      break;
    case StdoutKind::DevNull:
      ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
      break;
    case StdoutKind::Closed:
      ::close(STDOUT_FILENO);
      break;
    case StdoutKind::BrokenPipe: {
      int ends[2];
      if (::pipe(ends) != 0) {
        ::_exit(126);
      }
      ::close(ends[0]);
      ::dup2(ends[1], STDOUT_FILENO);
      break;
    }
    case StdoutKind::ReadOnce:
      ::dup2(pipeFd, STDOUT_FILENO);
      break;
  }
  ::dup2(errFd, STDERR_FILENO);
  ::close_range(3, ~0U, 0);
  if (options.fileSizeLimit) {
    ::signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    const rlim_t bytes = static_cast<rlim_t>(*options.fileSizeLimit);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.addressSpaceLimit) {
    const rlim_t bytes = static_cast<rlim_t>(*options.addressSpaceLimit);
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  for (const std::string& setting : options.environment) {
    ::putenv(const_cast<char*>(setting.c_str()));
  }
  if (options.userId && (::setgid(static_cast<gid_t>(*options.userId)) != 0 ||
                         ::setuid(static_cast<uid_t>(*options.userId)) != 0)) {
    ::_exit(126);
  }
  std::vector<char*> argv;
  if (IsWindowsProgram(program)) {
    // Wine's fixme lines would land in what the tests compare.
    ::setenv("WINEDEBUG", "-all", 0);
    // Debian's Wine starts without its preloader, which would keep Wine's
    // fixed addresses free: with the address space laid out at random, about
    // one start in 8000 finds one taken and ends at once with status 1 and
    // nothing printed ("failed to map the shared user data", an error line
    // that WINEDEBUG=-all hides). A fixed layout keeps them free.
    ::personality(ADDR_NO_RANDOMIZE);
    argv.push_back(const_cast<char*>(ProgramWrapper));
  }
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  const int outFd = AnonymousFile();
  const int errFd = AnonymousFile();
  int ends[2] = {-1, -1};
  if (options.stdoutKind == StdoutKind::ReadOnce && ::pipe2(ends, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    RunChild(program, arguments, options, outFd, errFd, ends[1]);
  }
  RunResult result;
  int status = 0;
  std::string readOnce;
  if (ends[0] >= 0) {
    ::close(ends[1]);
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(ends[0], chunk, sizeof chunk)) < 0 && errno == EINTR) {
    }
    readOnce.assign(chunk, got > 0 ? static_cast<std::size_t>(got) : 0);
    ::close(ends[0]);
  }
  if (pid > 0) {
    if (options.whileRunning) {
      options.whileRunning(pid);
    }
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      result.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result.signal = WTERMSIG(status);
    }
  }
  result.out = options.stdoutKind == StdoutKind::ReadOnce ? readOnce : ReadAll(outFd);
  result.err = ReadAll(errFd);
  ::close(outFd);
  ::close(errFd);
  if (IsWindowsProgram(program)) {
    result.out = FromCrLf(result.out, "standard output");
    result.err = FromCrLf(result.err, "standard error");
  }
  return result;
}

bool TestingWindowsPrograms() {
  return WindowsPrograms;
}

std::string WithProgramLineBreaks(std::string_view text) {
  std::string converted;
  for (const char c : text) {
    if (c == '\n' && WindowsPrograms) {
      converted.push_back('\r');
    }
    converted.push_back(c);
  }
  return converted;
}

bool CanCheck(PosixOnly need) {
  const std::optional<std::string> reason = CannotTest(need);
  if (reason) {
    std::cout << "Not checked: " << *reason << "\n";
  }
  return !reason;
}

std::optional<std::string> CannotTest(PosixOnly need) {
  if (!WindowsPrograms) {
    return std::nullopt;
  }
  switch (need) {
    case PosixOnly::Setuid:
      return "Windows programs under Wine cannot run as another user";
    case PosixOnly::AddressSpaceLimit:
      return "an address-space limit leaves Wine itself no room to start";
    case PosixOnly::FileSizeSignal:
      return "a Windows program cannot ignore SIGXFSZ, so Wine is ended by it";
    case PosixOnly::FileSizeLimitError:
      return "Wine reports a write past a POSIX file-size limit as a general failure";
    case PosixOnly::Valgrind:
      return "valgrind does not run Windows programs";
    case PosixOnly::Strace:
      return "strace cannot inject errors into Wine's system calls by name";
    case PosixOnly::Signals:
      return "Windows programs are not ended by POSIX signals";
    case PosixOnly::SymbolicLinks:
      return "Wine shows a POSIX symbolic link as its target and deletes the target for it";
    case PosixOnly::CaseSensitiveNames:
      return "Windows names that differ only in case name the same file";
    case PosixOnly::BackslashInNames:
      return "'\\' separates folders in Windows names";
    case PosixOnly::DeviceNames:
      return "Windows programs have no /dev/stdin to open";
    case PosixOnly::MakeRunsThePrograms:
      return "make on this system cannot start a Windows program from PATH";
    case PosixOnly::ReservedNameCharacters:
      return "Windows file names cannot hold : * ? \" < > | \\ or control characters";
  }
  return std::nullopt;
}

ScratchDirectory::ScratchDirectory() {
  // mkdtemp replaces the X characters in place, so the buffer must be writable and afterwards
  // holds the real name.
  std::string pattern = ::testing::TempDir() + "/liverypress-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp failed");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) {
    throw std::runtime_error("cannot write " + path);
  }
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  std::ostringstream text;
  // An empty file yields an empty string, not nullopt, which is kept for files that cannot be
  // opened.
  text << in.rdbuf();
  return text.str();
}

int SignalNumber(Signal signal) {
  switch (signal) {
    case Signal::Terminate:
      return SIGTERM;
    case Signal::Interrupt:
      return SIGINT;
    case Signal::HangUp:
      return SIGHUP;
    case Signal::Kill:
      return SIGKILL;
  }
  return 0;
}

void SendSignal(int pid, Signal signal) {
  ::kill(pid, SignalNumber(signal));
}

bool HasEnded(int pid) {
  siginfo_t info = {};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

bool HoldsOpen(int pid, const std::string& path) {
  std::error_code error;
  const std::filesystem::path wanted = std::filesystem::absolute(path, error);
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (std::filesystem::read_symlink(entry.path(), error) == wanted) {
      return true;
    }
  }
  return false;
}

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

bool MakeFifo(const std::string& path) {
  return ::mkfifo(path.c_str(), 0644) == 0;
}

int PermissionsOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    return -1;
  }
  return static_cast<int>(status.permissions() & std::filesystem::perms::mask);
}

FifoReader::FifoReader(const std::string& path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}

FifoReader::~FifoReader() {
  if (fd_ >= 0) {
    ::close(fd_);
  }
}

std::string FifoReader::ReadAvailable(std::size_t limit) {
  std::string bytes(limit, '\0');
  const ssize_t got = fd_ >= 0 ? ::read(fd_, bytes.data(), bytes.size()) : -1;
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

void SetModificationTime(const std::string& path, std::int64_t seconds) {
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::int64_t ModificationTime(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_mtime) : 0;
}

long long FileSize(const std::string& path) {
  struct stat status;
  return ::stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

bool Exists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> ListDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration order is unspecified, so sorting makes results comparable.
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> HiddenFiles(const std::string& path) {
  std::vector<std::string> hidden;
  for (const std::string& name : ListDirectory(path)) {
    if (name.starts_with(".")) {
      hidden.push_back(name);
    }
  }
  return hidden;
}

GrowingFile::GrowingFile(const std::string& path)
    : appender_([this, path] {
        std::ofstream file(path, std::ios::binary | std::ios::app);
        const std::string chunk(4096, 'x');
        while (!done_ && file.write(chunk.data(), chunk.size()).flush()) {
          std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
      }) {}

GrowingFile::~GrowingFile() {
  done_ = true;
  appender_.join();
}

void WaitForTemporaryFile(const std::string& folder, std::int64_t bytes) {
  for (int wait = 0; wait < 20000; ++wait) {
    for (const std::string& name : HiddenFiles(folder)) {
      if (FileSize(folder + "/" + name) > bytes) {
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

void WaitForNoTemporaryFile(const std::string& folder) {
  for (int wait = 0; wait < 20000 && !HiddenFiles(folder).empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

}  // namespace testing_support
