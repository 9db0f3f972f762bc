#include "kit/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "compiler/posix_io.h"

namespace kit {
namespace {

bool Fail(std::string* err, std::string_view what, const std::string& path) {
  *err = std::string(what) + " " + path + ": " + std::strerror(errno);
  return false;
}

}  // namespace

bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* err) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return Fail(err, "cannot open", path);
  }
  bytes->clear();
  struct stat status;
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    bytes->reserve(static_cast<std::size_t>(status.st_size));
  }
  char chunk[1 << 16];
  while (true) {
    const ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      Fail(err, "cannot read", path);
      ::close(fd);
      return false;
    }
    if (got == 0) {
      break;
    }
    bytes->append(chunk, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return true;
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool replace, std::string* err) {
  if (replace && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Fail(err, "cannot replace", path);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    return Fail(err, "cannot create", path);
  }
  if (!skin::WriteAll(fd, bytes)) {
    Fail(err, "cannot write", path);
    ::close(fd);
    ::unlink(path.c_str());
    return false;
  }
  if (::close(fd) != 0) {
    Fail(err, "cannot write", path);
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

bool NameExists(const std::string& path) {
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

bool EnsureDirectory(const std::string& path, std::string* err) {
  if (::mkdir(path.c_str(), 0755) == 0) {
    return true;
  }
  struct stat status;
  if (errno == EEXIST && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return true;
  }
  if (errno == EEXIST) {
    errno = ENOTDIR;
  }
  return Fail(err, "cannot make the folder", path);
}

bool ListRegularFiles(const std::string& path, std::vector<std::string>* names, std::string* err) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) {
    return Fail(err, "cannot open the folder", path);
  }
  const int fd = ::dirfd(directory);
  errno = 0;
  while (const dirent* entry = ::readdir(directory)) {
    struct stat status;
    if (::fstatat(fd, entry->d_name, &status, 0) == 0 && S_ISREG(status.st_mode)) {
      names->emplace_back(entry->d_name);
    }
    errno = 0;
  }
  const bool complete = errno == 0;
  if (!complete) {
    Fail(err, "cannot read the folder", path);
  }
  ::closedir(directory);
  return complete;
}

}  // namespace kit
