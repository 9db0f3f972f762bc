/* Allocation failures on demand, for the end-to-end tests: preloaded into a
 * program (LD_PRELOAD), it counts every malloc, calloc, realloc and aligned
 * allocation the process makes, and fails one of them or all from one on.
 *
 *   LIVERYPRESS_FAIL_ALLOCATION=N   the Nth allocation fails (from 1)
 *   LIVERYPRESS_FAIL_ALLOCATION=N+  the Nth and every one after it fail
 *   LIVERYPRESS_ALLOCATION_COUNT=F  at exit, the number of allocations is
 *                                   written to the file F
 *
 * A failed allocation gives NULL with errno ENOMEM, as the C library's own
 * do when memory runs out. glibc only: the real allocators are its
 * __libc_ entry points. */
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static unsigned long calls;
static unsigned long failAt;
static int failFromThereOn;
static int configured;

static int Fails(void) {
  if (!configured) {
    configured = 1;
    const char* at = getenv("LIVERYPRESS_FAIL_ALLOCATION");
    if (at != NULL) {
      char* end;
      failAt = strtoul(at, &end, 10);
      failFromThereOn = *end == '+';
    }
  }
  ++calls;
  if (failAt != 0 && (calls == failAt || (failFromThereOn && calls > failAt))) {
    errno = ENOMEM;
    return 1;
  }
  return 0;
}

void* malloc(size_t size) {
  return Fails() ? NULL : __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  return Fails() ? NULL : __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) {
  return Fails() ? NULL : __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size) {
  return Fails() ? NULL : __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
  return memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size) {
  void* got = memalign(alignment, size);
  if (got == NULL) {
    return ENOMEM;
  }
  *block = got;
  return 0;
}

__attribute__((destructor)) static void ReportCount(void) {
  const char* path = getenv("LIVERYPRESS_ALLOCATION_COUNT");
  if (path == NULL) {
    return;
  }
  char text[32];
  const int length = snprintf(text, sizeof text, "%lu\n", calls);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    if (write(fd, text, (size_t)length) != length) {
      /* the test then finds no count and says so */
    }
    close(fd);
  }
}
