/*
 * Forks a child that rewires its standard streams, applies limits and execs the program, while the
 * parent waits and then collects the output. Output goes to temporary files instead of pipes, so
 * the parent can wait first and read afterwards without the child blocking on a full pipe. In the
 * child, exit status 126 reports failed setup and 127 a failed exec. The other helpers prepare and
 * inspect files around such runs.
 */
#include "tests/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

namespace testing_support {
namespace {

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
                           const RunOptions& options, int outFd, int errFd) {
  if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) {
    ::_exit(126);
  }
  const int devNull = ::open("/dev/null", O_RDONLY);
  ::dup2(devNull, STDIN_FILENO);
  // Descriptors opened here may stay open, since everything from 3 up is closed after the switch.
  // In the Closed case nothing later takes the lowest free number, so 1 is still closed at exec.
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
  }
  ::dup2(errFd, STDERR_FILENO);
  ::close_range(3, ~0U, 0);
  // Ignored signals stay ignored across exec, so an oversized write then fails with EFBIG instead
  // of killing the program. Captured output is a regular file and falls under this limit too.
  if (options.fileSizeLimit) {
    ::signal(SIGXFSZ, options.ignoreFileSizeSignal ? SIG_IGN : SIG_DFL);
    const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (options.addressSpaceLimit) {
    const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
    ::setrlimit(RLIMIT_AS, &limit);
  }
  // The group must change first: once root is given up, setgid would be refused.
  if (options.userId && (::setgid(*options.userId) != 0 || ::setuid(*options.userId) != 0)) {
    ::_exit(126);
  }
  // execv does no PATH search, and chdir has already happened, so a relative program path resolves
  // against workingDirectory.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

RunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
  const int outFd = AnonymousFile();
  const int errFd = AnonymousFile();
  const pid_t pid = ::fork();
  if (pid == 0) {
    RunChild(program, arguments, options, outFd, errFd);
  }
  RunResult result;
  int status = 0;
  if (pid > 0) {
    // The child has not been reaped yet, so its pid cannot be reused even if it has already
    // exited.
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
  result.out = ReadAll(outFd);
  result.err = ReadAll(errFd);
  ::close(outFd);
  ::close(errFd);
  return result;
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

void SendSignal(int pid, int signal) {
  ::kill(pid, signal);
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

}  // namespace testing_support
