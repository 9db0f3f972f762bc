// The platform layer on POSIX systems (Linux).
#include "platform/platform.h"

#include "platform/memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/inotify.h>
#include <sys/signalfd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <utility>

namespace platform {

namespace {

int Descriptor(const File& file) {
  return static_cast<int>(file.Handle());
}

// The error that errno holds, which it keeps holding.
Error LastError() {
  const int saved = errno;
  Error error{saved == ENOENT   ? ErrorCode::NotFound
              : saved == EEXIST ? ErrorCode::Exists
                                : ErrorCode::Other,
              ::strerror(saved)};
  errno = saved;
  return error;
}

// Success, or the error that errno holds.
Status StatusOf(bool succeeded) {
  return succeeded ? Status() : Status(LastError());
}

Result<File> FromDescriptor(int fd) {
  return fd < 0 ? Result<File>(LastError()) : Result<File>(File(fd));
}

Result<std::size_t> Count(ssize_t got) {
  return got < 0 ? Result<std::size_t>(LastError())
                 : Result<std::size_t>(static_cast<std::size_t>(got));
}

FileInfo InfoOf(const struct stat& status) {
  FileInfo info;
  info.IsRegular = S_ISREG(status.st_mode);
  info.IsDirectory = S_ISDIR(status.st_mode);
  info.IsDevice = S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode);
  info.Size = static_cast<std::int64_t>(status.st_size);
  info.Identity = {static_cast<std::uint64_t>(status.st_dev),
                   static_cast<std::uint64_t>(status.st_ino)};
  info.Permissions = static_cast<unsigned>(status.st_mode & 07777);
  return info;
}

// Writes all `size` bytes: at `offset`, or at the file's position when
// `offset` is negative (a pipe or a terminal has no offsets).
bool WriteAllTo(int fd, const void* data, std::size_t size, std::int64_t offset) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (size > 0) {
    const ssize_t written = offset < 0 ? ::write(fd, bytes, size)
                                       : ::pwrite(fd, bytes, size, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0) {
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
    if (offset >= 0) {
      offset += written;
    }
  }
  return true;
}

constexpr std::size_t CopyBufferSize = 1 << 20;
// Images from this size on get their range preallocated before the copy.
constexpr std::int64_t PreallocateFrom = 128 << 10;
// Images up to this size are copied with copy_file_range, larger ones by
// splice through the pipe.
constexpr std::int64_t RangeCopyUpTo = 64 << 10;

// The paths that the interrupt handler removes, copied into static storage
// so that the handler reads no memory that may be changing under it. A slot
// changes only while the signals are blocked.
struct InterruptSlot {
  char Path[PATH_MAX + 1];
  volatile sig_atomic_t Used;
};
InterruptSlot interruptSlots[InterruptFilesMax];
constexpr int InterruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

void RemoveAndReraise(int signal) {
  const int saved = errno;
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.Used != 0) {
      ::unlink(slot.Path);
    }
  }
  errno = saved;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Blocks the interrupt signals for as long as it lives.
class InterruptsBlocked {
 public:
  InterruptsBlocked() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : InterruptSignals) {
      sigaddset(&signals, signal);
    }
    ::sigprocmask(SIG_BLOCK, &signals, &previous_);
  }
  ~InterruptsBlocked() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace

File::~File() {
  if (IsOpen()) {
    ::close(Descriptor(*this));
  }
}

bool IsRelativeToFolder(std::string_view name) {
  return !name.empty() && name[0] != '/';
}

bool NamesOpenStream(std::string_view name) {
  if (name == "/dev/stdin" || name.starts_with("/dev/fd/") || name.starts_with("/proc/self/fd/")) {
    return true;
  }
  // "/proc/PID/fd/N": a process's own, under its number.
  constexpr std::string_view Proc = "/proc/";
  if (!name.starts_with(Proc)) {
    return false;
  }
  const std::size_t digitsEnd = name.find_first_not_of("0123456789", Proc.size());
  return digitsEnd != Proc.size() && digitsEnd != std::string_view::npos &&
         name.substr(digitsEnd).starts_with("/fd/");
}

namespace {

// Opens without blocking on a FIFO and says what was opened. A file that is
// not a regular file then has its reads and writes made blocking again, so
// that a pipe's data or reader is waited for, not an error; O_NONBLOCK
// changes nothing for a regular file, which takes no such call.
Result<OpenedFile> OpenWithoutWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return LastError();
  }
  OpenedFile opened{File(fd), {}};
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    return LastError();
  }
  // O_NONBLOCK is the only status flag set at the open, so clearing them all
  // takes one call.
  if (!S_ISREG(status.st_mode) && ::fcntl(fd, F_SETFL, 0) < 0) {
    return LastError();
  }
  opened.Info = InfoOf(status);
  return opened;
}

// Opens as a plain open does, waiting for a FIFO's other end.
Result<File> OpenWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return FromDescriptor(fd);
}

constexpr int ReadFlags = O_RDONLY | O_CLOEXEC;
constexpr int WriteFlags = O_WRONLY | O_TRUNC | O_CLOEXEC;

// True once CatchStopRequests has blocked the stop signals: a call that
// blocks then waits with them held off, and must wait by poll instead.
bool CatchingStopRequests();
// Waits until `fd` can be read, or its writer has closed it, or a stop
// request comes. False, with errno set, when it did not become ready: EINTR
// for a stop request.
bool AwaitReadable(int fd);

// Opens a text as OpenMode::ReadText says. A FIFO, once its writer has come,
// stays non-blocking: Read waits for its data by poll as well.
Result<File> OpenText(const std::string& path) {
  if (!CatchingStopRequests()) {
    return OpenWaiting(path, ReadFlags);
  }
  int fd;
  do {
    fd = ::open(path.c_str(), ReadFlags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return LastError();
  }
  File file(fd);
  struct stat status;
  if (::fstat(fd, &status) != 0) {
    return LastError();
  }
  if (S_ISFIFO(status.st_mode)) {
    if (!AwaitReadable(fd)) {
      return LastError();
    }
  } else if (!S_ISREG(status.st_mode) && ::fcntl(fd, F_SETFL, 0) < 0) {
    return LastError();
  }
  return file;
}

}  // namespace

Result<File> Open(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
    case OpenMode::WriteWithoutWaiting: {
      Result<OpenedFile> opened =
          OpenWithoutWaiting(path, mode == OpenMode::Read ? ReadFlags : WriteFlags);
      if (!opened) {
        return opened.error();
      }
      return std::move(opened->File);
    }
    case OpenMode::ReadText:
      return OpenText(path);
    case OpenMode::CreateNew:
      return FromDescriptor(
          ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    case OpenMode::CreateOrTruncate:
      return FromDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    case OpenMode::Write:
      return OpenWaiting(path, WriteFlags);
  }
  errno = EINVAL;
  return LastError();
}

Result<OpenedFile> OpenAndInspect(const std::string& path) {
  return OpenWithoutWaiting(path, ReadFlags);
}

Result<FileInfo> Inspect(const File& file) {
  struct stat status;
  if (::fstat(Descriptor(file), &status) != 0) {
    return LastError();
  }
  return InfoOf(status);
}

Result<FileInfo> InspectPath(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    return LastError();
  }
  return InfoOf(status);
}

Result<std::size_t> Read(const File& file, std::span<unsigned char> into) {
  ssize_t got;
  do {
    got = ::read(Descriptor(file), into.data(), into.size());
    // Only a FIFO that OpenText opened is read without blocking.
  } while (got < 0 && (errno == EINTR || (errno == EAGAIN && CatchingStopRequests() &&
                                          AwaitReadable(Descriptor(file)))));
  return Count(got);
}

Result<std::size_t> ReadAt(const File& file, std::span<unsigned char> into, std::int64_t offset) {
  ssize_t got;
  do {
    got = ::pread(Descriptor(file), into.data(), into.size(), static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  return Count(got);
}

Status WriteAt(const File& file, const void* data, std::size_t size, std::int64_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return LastError();
  }
  return StatusOf(WriteAllTo(Descriptor(file), data, size, offset));
}

Status WriteAll(const File& file, std::string_view bytes) {
  return StatusOf(WriteAllTo(Descriptor(file), bytes.data(), bytes.size(), -1));
}

namespace {

// Copies through one buffer for the process, reused for every image.
CopyOutcome CopyThroughBuffer(int source, std::int64_t from, std::int64_t size, int target,
                              std::int64_t offset) {
  static std::unique_ptr<unsigned char[]> buffer(new unsigned char[CopyBufferSize]);
  for (std::int64_t done = from; done < size;) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(CopyBufferSize)));
    ssize_t got;
    do {
      got = ::pread(source, buffer.get(), want, static_cast<off_t>(done));
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      if (got == 0) {
        errno = EIO;  // the image ended before its measured size
      }
      return CopyOutcome::SourceFailed;
    }
    if (!WriteAllTo(target, buffer.get(), static_cast<std::size_t>(got), offset + done)) {
      return CopyOutcome::TargetFailed;
    }
    done += got;
  }
  return CopyOutcome::Copied;
}

#if defined(__linux__)

// splice() moves page references from the image's page cache into a pipe and
// on into the skin, so the bytes are never copied through user space. One
// pipe, enlarged to 1 MiB, serves the whole run.
class SplicePipe {
 public:
  ~SplicePipe() { Reset(); }

  // False when no pipe can be had; the caller copies through a buffer.
  bool Ready() {
    if (readEnd_ >= 0) {
      return true;
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
      return false;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    ::fcntl(writeEnd_, F_SETPIPE_SZ, static_cast<int>(CopyBufferSize));
    const int size = ::fcntl(writeEnd_, F_GETPIPE_SZ);
    capacity_ = size > 0 ? static_cast<std::size_t>(size) : 65536;
    return true;
  }

  // Closes the pipe, dropping whatever it still holds.
  void Reset() {
    if (readEnd_ >= 0) {
      ::close(readEnd_);
      ::close(writeEnd_);
      readEnd_ = writeEnd_ = -1;
    }
  }

  int readEnd() const { return readEnd_; }
  int writeEnd() const { return writeEnd_; }
  std::size_t capacity() const { return capacity_; }

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
  std::size_t capacity_ = 0;
};

bool SpliceUnsupported(int error) {
  return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == EXDEV ||
         error == EBADF;
}

// Moves `size` bytes already in the pipe to `target` at `offset`. Where the
// target refuses splice, the bytes are read back out of the pipe and written.
bool DrainPipe(SplicePipe& pipe, std::size_t size, int target, std::int64_t offset) {
  while (size > 0) {
    loff_t at = offset;
    const ssize_t put = ::splice(pipe.readEnd(), nullptr, target, &at, size, SPLICE_F_MOVE);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put < 0 && SpliceUnsupported(errno)) {
      unsigned char chunk[65536];
      const ssize_t got = ::read(pipe.readEnd(), chunk, std::min(size, sizeof chunk));
      if (got <= 0 || !WriteAllTo(target, chunk, static_cast<std::size_t>(got), offset)) {
        return false;
      }
      size -= static_cast<std::size_t>(got);
      offset += got;
      continue;
    }
    if (put <= 0) {
      if (put == 0) {
        errno = EIO;
      }
      return false;
    }
    size -= static_cast<std::size_t>(put);
    offset += put;
  }
  return true;
}

// Copies the bytes from `from` on through the pipe; the rest goes through
// the buffer where the files refuse splice or no pipe can be had.
CopyOutcome CopyBySplice(int source, std::int64_t from, std::int64_t size, int target,
                         std::int64_t offset) {
  static SplicePipe pipe;
  if (!pipe.Ready()) {
    return CopyThroughBuffer(source, from, size, target, offset);
  }
  for (std::int64_t done = from; done < size;) {
    loff_t at = done;
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::int64_t>(size - done, static_cast<std::int64_t>(pipe.capacity())));
    const ssize_t moved = ::splice(source, &at, pipe.writeEnd(), nullptr, want, SPLICE_F_MOVE);
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved < 0 && SpliceUnsupported(errno)) {
      // A file system without splice: the rest goes through the buffer.
      return CopyThroughBuffer(source, done, size, target, offset);
    }
    if (moved <= 0) {
      if (moved == 0) {
        errno = EIO;  // the image ended before its measured size
      }
      return CopyOutcome::SourceFailed;
    }
    if (!DrainPipe(pipe, static_cast<std::size_t>(moved), target, offset + done)) {
      pipe.Reset();
      return CopyOutcome::TargetFailed;
    }
    done += moved;
  }
  return CopyOutcome::Copied;
}

// Copies a small image with copy_file_range: one call, and no pipe. Where it
// fails for any reason (files on two file systems, a device, a full disk, a
// read error), splice takes over from where it stopped and tells which side
// failed.
CopyOutcome CopyByRange(int source, std::int64_t size, int target, std::int64_t offset) {
  std::int64_t done = 0;
  while (done < size) {
    loff_t from = done;
    loff_t to = offset + done;
    const ssize_t moved =
        ::copy_file_range(source, &from, target, &to, static_cast<std::size_t>(size - done), 0);
    if (moved < 0 && errno == EINTR) {
      continue;
    }
    if (moved < 0) {
      break;
    }
    if (moved == 0) {
      errno = EIO;  // the image ended before its measured size
      return CopyOutcome::SourceFailed;
    }
    done += moved;
  }
  return done == size ? CopyOutcome::Copied : CopyBySplice(source, done, size, target, offset);
}

CopyOutcome CopyInKernel(int source, std::int64_t size, int target, std::int64_t offset) {
  // Room for a large range first: the file system can then lay it out in one
  // piece. A small image is not worth the extra call, which measured slower
  // than letting delayed allocation place it. Where the file system cannot
  // preallocate (a device, tmpfs of old), writing still works.
  if (size >= PreallocateFrom) {
    const int saved = errno;
    ::fallocate(target, 0, static_cast<off_t>(offset), static_cast<off_t>(size));
    errno = saved;
  }
  // copy_file_range moves its bytes through a pipe of the kernel's own of
  // 64 KiB: one call for a small image, but for a large one each 64 KiB goes
  // into the page cache on its own, which measured twice as slow as the
  // 1 MiB pipe.
  if (size <= RangeCopyUpTo) {
    return CopyByRange(source, size, target, offset);
  }
  return CopyBySplice(source, 0, size, target, offset);
}

#endif

}  // namespace

CopyResult CopyInto(const File& source, std::int64_t size, const File& target,
                    std::int64_t offset) {
#if defined(__linux__)
  const CopyOutcome outcome = CopyInKernel(Descriptor(source), size, Descriptor(target), offset);
#else
  const CopyOutcome outcome =
      CopyThroughBuffer(Descriptor(source), 0, size, Descriptor(target), offset);
#endif
  if (outcome == CopyOutcome::Copied) {
    return {};
  }
  return {outcome, LastError()};
}

Status Close(File& file) {
  if (!file.IsOpen()) {
    return {};
  }
  return StatusOf(::close(static_cast<int>(file.Release())) == 0);
}

Status SetPermissions(const File& file, unsigned permissions) {
  return StatusOf(::fchmod(Descriptor(file), static_cast<mode_t>(permissions)) == 0);
}

Status WriteStandardOutput(std::string_view bytes) {
  return StatusOf(WriteAllTo(STDOUT_FILENO, bytes.data(), bytes.size(), -1));
}

bool WriteStandardError(std::string_view bytes) {
  return WriteAllTo(STDERR_FILENO, bytes.data(), bytes.size(), -1);
}

Status DeleteName(const std::string& path) {
  return StatusOf(::unlink(path.c_str()) == 0);
}

Status RenameOver(const std::string& from, const std::string& to) {
  return StatusOf(::rename(from.c_str(), to.c_str()) == 0);
}

Status MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) {
    return {};
  }
  struct stat status;
  if (errno == EEXIST) {
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return {};
    }
    errno = ENOTDIR;
  }
  return LastError();
}

Status RemoveEmptyFolder(const std::string& path) {
  return StatusOf(::rmdir(path.c_str()) == 0);
}

bool NameExists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

Result<std::vector<std::string>> ListRegularFiles(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr && errno == ENOMEM) {
    OutOfMemory();  // opendir could not allocate: no answer about the folder
  }
  if (directory == nullptr) {
    return LastError();
  }
  // Closed also when a name cannot be stored for want of memory.
  const std::unique_ptr<DIR, int (*)(DIR*)> closed(directory, ::closedir);
  std::vector<std::string> names;
  const int fd = ::dirfd(directory);
  bool complete = true;
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    struct stat status;
    if (::fstatat(fd, entry->d_name, &status, 0) == 0) {
      if (S_ISREG(status.st_mode)) {
        names.emplace_back(entry->d_name);
      }
    } else if (errno != ENOENT) {
      // ENOENT is a dangling link or a name removed meanwhile: no file.
      complete = false;
      break;
    }
    errno = 0;
  }
  if (complete && errno != 0) {
    complete = false;
  }
  if (!complete) {
    return LastError();
  }
  return names;
}

Result<std::vector<std::string>> ListNamesStartingWith(const std::string& path,
                                                       std::string_view prefix) {
  DIR* directory = ::opendir(path.empty() ? "." : path.c_str());
  if (directory == nullptr && errno == ENOMEM) {
    OutOfMemory();  // opendir could not allocate: no answer about the folder
  }
  if (directory == nullptr) {
    return LastError();
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> closed(directory, ::closedir);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    if (std::string_view(entry->d_name).starts_with(prefix)) {
      names.emplace_back(entry->d_name);
    }
    errno = 0;
  }
  if (errno != 0) {
    return LastError();
  }
  return names;
}

Result<std::string> AbsoluteName(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return LastError();
  }
  return std::string(resolved);
}

Result<std::string> ProgramPath() {
  char name[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", name, sizeof name);
  if (length < 0) {
    return LastError();
  }
  if (static_cast<std::size_t>(length) == sizeof name) {
    return Error{ErrorCode::Other, ::strerror(ENAMETOOLONG)};
  }
  return std::string(name, static_cast<std::size_t>(length));
}

std::string FinalTarget(const std::string& path) {
  struct stat status;
  if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
    return path;
  }
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) {
    return resolved;
  }
  // A dangling link: follow it one step at a time to the name it leads to.
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(current.c_str(), target, sizeof target - 1);
    if (length < 0) {
      return current;
    }
    std::string next(target, static_cast<std::size_t>(length));
    if (next.front() != '/') {
      const std::size_t slash = current.find_last_of('/');
      if (slash != std::string::npos) {
        next = current.substr(0, slash + 1) + next;
      }
    }
    current = std::move(next);
    if (::lstat(current.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return current;
    }
  }
  return current;
}

void PrepareProcess() {
  // Writes that fail report an error instead of killing the process: a
  // closed pipe (EPIPE) and a write past a file-size limit (EFBIG) must not
  // end a run before it has cleaned up.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void KeepConsoleOpenOnFailure(int) {
  // A terminal stays open after its programs end.
}

std::string TemporaryFolder() {
  const char* given = ::getenv("TMPDIR");
  std::string folder = given != nullptr && given[0] != '\0' ? given : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') {
    folder.pop_back();
  }
  return folder;
}

namespace {

// Takes a free slot for `path` and sets the handlers; the caller blocks the
// interrupt signals. False when every slot is taken.
bool HoldForInterrupt(const std::string& path) {
  InterruptSlot* free = nullptr;
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.Used == 0) {
      free = &slot;
      break;
    }
  }
  if (free == nullptr) {
    return false;
  }
  ::memcpy(free->Path, path.c_str(), path.size() + 1);
  free->Used = 1;
  for (const int signal : InterruptSignals) {
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    // A signal that the caller ignores (nohup, a background job) stays ignored.
    if (current.sa_handler == SIG_IGN || current.sa_handler == RemoveAndReraise) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = RemoveAndReraise;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
  }
  return true;
}

}  // namespace

bool RemoveOnInterrupt(const std::string& path) {
  if (path.empty() || path.size() > PATH_MAX) {
    return false;
  }
  const int saved = errno;
  const InterruptsBlocked blocked;
  const bool held = HoldForInterrupt(path);
  errno = saved;
  return held;
}

Result<File> CreateRemovedOnInterrupt(const std::string& path, unsigned permissions) {
  if (path.size() > PATH_MAX) {
    errno = ENAMETOOLONG;
    return LastError();
  }
  // A signal that comes while the file is made waits until it is held, and
  // then removes it.
  const InterruptsBlocked blocked;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(permissions & 0777));
  if (fd < 0) {
    return LastError();
  }
  if (!HoldForInterrupt(path)) {
    ::unlink(path.c_str());
    ::close(fd);
    errno = EMFILE;
    return LastError();
  }
  // Held until the descriptor is closed, also by a process that is killed:
  // RemoveIfAbandoned removes only a file whose lock it can take. A file
  // system without locks leaves the file unlocked, and RemoveIfAbandoned
  // finds no lock to take there either.
  ::flock(fd, LOCK_EX | LOCK_NB);
  return File(fd);
}

bool RemoveIfAbandoned(const std::string& path, int minimumAgeSeconds) {
  const int saved = errno;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    errno = saved;
    return false;
  }
  struct stat opened;
  timespec now{};
  struct stat named;
  // A lock taken here means that no process has the file open as its
  // writer; the name is removed only while it still leads to that file.
  const bool removed = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                       ::clock_gettime(CLOCK_REALTIME, &now) == 0 &&
                       now.tv_sec - opened.st_mtim.tv_sec >= minimumAgeSeconds &&
                       ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::lstat(path.c_str(), &named) == 0 &&
                       named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
                       ::unlink(path.c_str()) == 0;
  ::close(fd);
  errno = saved;
  return removed;
}

std::uint64_t UnpredictableNumber() {
  std::uint64_t number = 0;
  if (::getentropy(&number, sizeof number) != 0) {
    // Only a kernel without getrandom fails; the clock and the process
    // still keep two runs apart.
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    number = (static_cast<std::uint64_t>(now.tv_sec) << 32) ^
             static_cast<std::uint64_t>(now.tv_nsec) ^
             (static_cast<std::uint64_t>(::getpid()) << 16);
  }
  return number;
}

void KeepOnInterrupt(const std::string& path) {
  const int saved = errno;
  const InterruptsBlocked blocked;
  for (InterruptSlot& slot : interruptSlots) {
    if (slot.Used != 0 && path == slot.Path) {
      slot.Used = 0;
      break;
    }
  }
  errno = saved;
}

// ---------------------------------------------------------------------------
// Waiting: stop requests through a signalfd, change notification through
// inotify, both waited for with poll(). Elsewhere than Linux, stop requests
// are looked for between short sleeps and there is no notification.

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signals that CatchStopRequests blocked, to be read instead.
sigset_t stopSignals;
bool stopSignalsBlocked = false;
int stopSignalFd = -1;
bool stopRequested = false;

// Takes the stop requests that have come; true once one has.
bool TakeStopRequests() {
#if defined(__linux__)
  signalfd_siginfo info;
  while (stopSignalFd >= 0 && ::read(stopSignalFd, &info, sizeof info) == sizeof info) {
    stopRequested = true;
  }
#else
  sigset_t pending;
  if (stopSignalsBlocked && ::sigpending(&pending) == 0) {
    for (const int signal : StopSignals) {
      if (sigismember(&stopSignals, signal) == 1 && sigismember(&pending, signal) == 1) {
        stopRequested = true;
      }
    }
  }
#endif
  return stopRequested;
}

using Clock = std::chrono::steady_clock;

// The milliseconds left until `deadline`, or -1 for none.
int MillisecondsLeft(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) {
    return -1;
  }
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

std::optional<Clock::time_point> DeadlineAfter(int milliseconds) {
  if (milliseconds < 0) {
    return std::nullopt;
  }
  return Clock::now() + std::chrono::milliseconds(milliseconds);
}

// Waits up to `milliseconds` (negative: without limit) until `fd` (if not
// negative) can be read, or its writer has closed it, or a stop request
// comes. Failed, with errno kept, when poll fails for `fd`.
WaitOutcome PollWithStop(int fd, int milliseconds) {
  const std::optional<Clock::time_point> deadline = DeadlineAfter(milliseconds);
  while (true) {
    if (TakeStopRequests()) {
      return WaitOutcome::StopRequested;
    }
    pollfd waited[2] = {{fd, POLLIN, 0}, {stopSignalFd, POLLIN, 0}};
    int left = MillisecondsLeft(deadline);
    if (stopSignalFd < 0 && stopSignalsBlocked && (left < 0 || left > 50)) {
      left = 50;  // no descriptor tells of a signal: look again soon
    }
    const int ready = ::poll(waited, 2, left);
    if (ready < 0 && errno != EINTR) {
      return fd >= 0 ? WaitOutcome::Failed : WaitOutcome::TimedOut;
    }
    const int saved = errno;
    if (TakeStopRequests()) {
      return WaitOutcome::StopRequested;
    }
    errno = saved;
    if (ready > 0 && (waited[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
      return WaitOutcome::Changes;
    }
    if (deadline && Clock::now() >= *deadline) {
      return WaitOutcome::TimedOut;
    }
  }
}

bool CatchingStopRequests() {
  return stopSignalsBlocked;
}

bool AwaitReadable(int fd) {
  switch (PollWithStop(fd, -1)) {
    case WaitOutcome::Changes:
      return true;
    case WaitOutcome::StopRequested:
    case WaitOutcome::TimedOut:
      errno = EINTR;
      return false;
    case WaitOutcome::Failed:
      break;
  }
  return false;
}

}  // namespace

FileStamp StampOf(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) {
    return {};
  }
  FileStamp stamp;
  stamp.Exists = true;
  stamp.Size = static_cast<std::int64_t>(status.st_size);
  stamp.ModifiedNanoseconds =
      static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  stamp.Identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
  return stamp;
}

TimeOfDay LocalTimeOfDay() {
  const time_t now = ::time(nullptr);
  struct tm local = {};
  if (::localtime_r(&now, &local) == nullptr) {
    return {};
  }
  return {local.tm_hour, local.tm_min, local.tm_sec};
}

Status CatchStopRequests() {
  if (stopSignalsBlocked) {
    return {};
  }
  sigemptyset(&stopSignals);
  for (const int signal : StopSignals) {
    struct sigaction current = {};
    ::sigaction(signal, nullptr, &current);
    if (current.sa_handler != SIG_IGN) {
      sigaddset(&stopSignals, signal);
    }
  }
  // Blocked, the signals wait to be read: RemoveOnInterrupt's handler never
  // runs, and a request that comes while a file is written is seen after.
  if (::sigprocmask(SIG_BLOCK, &stopSignals, nullptr) != 0) {
    return LastError();
  }
  stopSignalsBlocked = true;
#if defined(__linux__)
  stopSignalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  if (stopSignalFd < 0) {
    return LastError();
  }
#endif
  return {};
}

bool WaitForStopRequest(int milliseconds) {
  return PollWithStop(-1, milliseconds) == WaitOutcome::StopRequested;
}

struct FolderWatch::State {
  int Fd = -1;
  std::vector<int> Watches;  // by folder number; -1 once the folder is gone
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (Fd >= 0) {
      ::close(Fd);
    }
  }
};

FolderWatch::FolderWatch() = default;
FolderWatch::~FolderWatch() = default;
FolderWatch::FolderWatch(FolderWatch&& other) noexcept = default;
FolderWatch& FolderWatch::operator=(FolderWatch&& other) noexcept = default;

#if defined(__linux__)

namespace {

// Every way a file can come to hold other bytes or go: written, made,
// removed, renamed to or from, its mode changed; and the folder itself
// removed or renamed.
constexpr std::uint32_t WatchedEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE |
                                        IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF |
                                        IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

Result<std::size_t> FolderWatch::Add(const std::string& folder) {
  if (!state_) {
    state_ = std::make_unique<State>();
  }
  if (state_->Fd < 0) {
    state_->Fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (state_->Fd < 0) {
      return LastError();
    }
  }
  const int watch = ::inotify_add_watch(state_->Fd, folder.c_str(), WatchedEvents);
  if (watch < 0) {
    return LastError();
  }
  std::vector<int>& watches = state_->Watches;
  const auto known = std::find(watches.begin(), watches.end(), watch);
  if (known != watches.end()) {
    return static_cast<std::size_t>(known - watches.begin());
  }
  watches.push_back(watch);
  return watches.size() - 1;
}

WaitOutcome FolderWatch::Wait(int milliseconds, std::vector<FolderChange>& changes) {
  const int fd = state_ ? state_->Fd : -1;
  const std::optional<Clock::time_point> deadline = DeadlineAfter(milliseconds);
  while (true) {
    const WaitOutcome outcome = PollWithStop(fd, MillisecondsLeft(deadline));
    if (outcome == WaitOutcome::Failed) {
      failure_ = LastError();
    }
    if (outcome != WaitOutcome::Changes) {
      return outcome;
    }
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno != EAGAIN && errno != EINTR) {
      // Read again, it would fail again at once: the caller polls instead.
      failure_ = LastError();
      return WaitOutcome::Failed;
    }
    std::vector<int>& watches = state_->Watches;
    for (ssize_t at = 0; got > 0 && at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        for (std::size_t folder = 0; folder < watches.size(); ++folder) {
          changes.push_back({folder, "", false});
        }
        continue;
      }
      const auto found = std::find(watches.begin(), watches.end(), event->wd);
      if (found == watches.end()) {
        continue;
      }
      const std::size_t folder = static_cast<std::size_t>(found - watches.begin());
      if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
        // A folder renamed is still watched, but its entries' names no
        // longer lead to it: it counts as gone.
        if ((event->mask & IN_IGNORED) == 0) {
          ::inotify_rm_watch(fd, event->wd);
        }
        *found = -1;
        changes.push_back({folder, "", true});
      } else if (event->len > 0) {
        changes.push_back({folder, std::string(event->name), false});
      }
    }
    if (!changes.empty()) {
      return WaitOutcome::Changes;
    }
    if (deadline && Clock::now() >= *deadline) {
      return WaitOutcome::TimedOut;
    }
  }
}

#else

Result<std::size_t> FolderWatch::Add(const std::string&) {
  errno = ENOSYS;
  return LastError();
}

WaitOutcome FolderWatch::Wait(int milliseconds, std::vector<FolderChange>&) {
  return PollWithStop(-1, milliseconds);
}

#endif

}  // namespace platform
