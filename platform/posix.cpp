// The platform layer on POSIX systems (Linux).
#include "platform/platform.h"

#include "platform/memory.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

namespace {

// Opens without blocking on a FIFO, then lets reads and writes block again,
// so that a pipe's data or reader is waited for, not an error.
Result<File> OpenWithoutWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  // O_NONBLOCK is the only status flag set at the open, so clearing them all
  // takes one call.
  if (fd >= 0 && ::fcntl(fd, F_SETFL, 0) < 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return LastError();
  }
  return FromDescriptor(fd);
}

// Opens as a plain open does, waiting for a FIFO's other end.
Result<File> OpenWaiting(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags);
  } while (fd < 0 && errno == EINTR);
  return FromDescriptor(fd);
}

}  // namespace

Result<File> Open(const std::string& path, OpenMode mode) {
  switch (mode) {
    case OpenMode::Read:
      return OpenWithoutWaiting(path, O_RDONLY | O_CLOEXEC);
    case OpenMode::ReadText:
      return OpenWaiting(path, O_RDONLY | O_CLOEXEC);
    case OpenMode::CreateNew:
      return FromDescriptor(
          ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    case OpenMode::CreateOrTruncate:
      return FromDescriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    case OpenMode::Write:
      return OpenWaiting(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
    case OpenMode::WriteWithoutWaiting:
      return OpenWithoutWaiting(path, O_WRONLY | O_TRUNC | O_CLOEXEC);
  }
  errno = EINVAL;
  return LastError();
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
  } while (got < 0 && errno == EINTR);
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

CopyOutcome CopyBySplice(int source, std::int64_t size, int target, std::int64_t offset) {
  static SplicePipe pipe;
  // Room for a large range first: the file system can then lay it out in one
  // piece. A small image is not worth the extra call, which measured slower
  // than letting delayed allocation place it. Where the file system cannot
  // preallocate (a device, tmpfs of old), writing still works.
  if (size >= PreallocateFrom) {
    const int saved = errno;
    ::fallocate(target, 0, static_cast<off_t>(offset), static_cast<off_t>(size));
    errno = saved;
  }
  if (!pipe.Ready()) {
    return CopyThroughBuffer(source, 0, size, target, offset);
  }
  std::int64_t done = 0;
  while (done < size) {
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

#endif

}  // namespace

CopyResult CopyInto(const File& source, std::int64_t size, const File& target,
                    std::int64_t offset) {
#if defined(__linux__)
  const CopyOutcome outcome = CopyBySplice(Descriptor(source), size, Descriptor(target), offset);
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

Result<std::string> AbsoluteName(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return LastError();
  }
  return std::string(resolved);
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
  return File(fd);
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

}  // namespace platform
