/* Change notification that cannot be read, for the end-to-end tests of
 * watch: preloaded into Liverykit (LD_PRELOAD), it makes every read of the
 * descriptors that inotify_init1 gives fail with EIO, as a failing kernel or
 * a descriptor gone bad would. Other reads are left alone. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <sys/types.h>
#include <unistd.h>

static int notificationFd = -1;

int inotify_init1(int flags) {
  int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "inotify_init1");
  const int fd = real(flags);
  if (fd >= 0) {
    notificationFd = fd;
  }
  return fd;
}

ssize_t read(int fd, void* buffer, size_t size) {
  static ssize_t (*real)(int, void*, size_t);
  if (real == NULL) {
    real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  }
  if (fd >= 0 && fd == notificationFd) {
    errno = EIO;
    return -1;
  }
  return real(fd, buffer, size);
}
