/* The benchmark's own small programs, built by bench/run with `cc -O2`.

     helper concat OUT IN...        IN files one after another into OUT,
                                    128 KiB read / write at a time
     helper replace OUT IN...       the same into a new file beside OUT,
                                    renamed over OUT: the least that
                                    replacing a file safely adds to a copy
     helper zeros OUT BYTES         BYTES zero bytes into OUT, preallocated
                                    first with fallocate
     helper read IN...              IN files read one after another, 128 KiB
                                    at a time, and nothing written
     helper nothing                 exits at once: the cost of starting a
                                    process
     helper run [--stdin F] [--stdout F] PROG ARG...
                                    runs PROG and prints its wall time in
                                    nanoseconds and its peak resident memory
                                    in KiB

   `run` exists because a child's peak resident memory (ru_maxrss) includes
   the memory of the process it was started from: started from Python it
   would report Python's size. Started from this small program it reports
   its own. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kBlock = 128 * 1024 };
static char buffer[kBlock];

static int fail(const char* what, const char* path) {
  fprintf(stderr, "helper: %s %s: %s\n", what, path, strerror(errno));
  return 1;
}

static int write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

static int open_output(const char* path) {
  return open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

/* Reads the files one after another and writes them to `out`, or nowhere
   when `out` is negative. */
static int read_files(char** names, int count, int out, const char* out_name) {
  for (int i = 0; i < count; ++i) {
    int in = open(names[i], O_RDONLY | O_CLOEXEC);
    if (in < 0) return fail("cannot open", names[i]);
    for (;;) {
      ssize_t n = read(in, buffer, kBlock);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail("cannot read", names[i]);
      if (n == 0) break;
      if (out >= 0 && write_all(out, buffer, (size_t)n) != 0) return fail("cannot write", out_name);
    }
    close(in);
  }
  return 0;
}

static int concat(int argc, char** argv) {
  if (argc < 3) return 2;
  int out = open_output(argv[2]);
  if (out < 0) return fail("cannot create", argv[2]);
  if (read_files(argv + 3, argc - 3, out, argv[2]) != 0) return 1;
  if (close(out) != 0) return fail("cannot close", argv[2]);
  return 0;
}

static int replace(int argc, char** argv) {
  if (argc < 3) return 2;
  char temporary[4096];
  const char* slash = strrchr(argv[2], '/');
  const int folder = slash ? (int)(slash - argv[2] + 1) : 0;
  snprintf(temporary, sizeof temporary, "%.*s.%s.%ld", folder, argv[2], argv[2] + folder,
           (long)getpid());
  int out = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return fail("cannot create", temporary);
  if (read_files(argv + 3, argc - 3, out, temporary) != 0) return 1;
  if (close(out) != 0) return fail("cannot close", temporary);
  if (rename(temporary, argv[2]) != 0) return fail("cannot rename", temporary);
  return 0;
}

static int zeros(int argc, char** argv) {
  if (argc != 4) return 2;
  long long total = atoll(argv[3]);
  int out = open_output(argv[2]);
  if (out < 0) return fail("cannot create", argv[2]);
  if (total > 0 && fallocate(out, 0, 0, total) != 0 && errno != EOPNOTSUPP)
    return fail("cannot preallocate", argv[2]);
  for (long long left = total; left > 0; left -= kBlock) {
    size_t n = left < kBlock ? (size_t)left : kBlock;
    if (write_all(out, buffer, n) != 0) return fail("cannot write", argv[2]);
  }
  if (close(out) != 0) return fail("cannot close", argv[2]);
  return 0;
}

static int run(int argc, char** argv) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int i = 2;
  for (; i + 1 < argc; i += 2) {
    if (strcmp(argv[i], "--stdin") == 0)
      posix_spawn_file_actions_addopen(&actions, 0, argv[i + 1], O_RDONLY, 0);
    else if (strcmp(argv[i], "--stdout") == 0)
      posix_spawn_file_actions_addopen(&actions, 1, argv[i + 1], O_WRONLY | O_CREAT | O_TRUNC,
                                       0666);
    else
      break;
  }
  if (i >= argc) return 2;
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t pid;
  int error = posix_spawn(&pid, argv[i], &actions, NULL, argv + i, environ);
  if (error != 0) {
    errno = error;
    return fail("cannot start", argv[i]);
  }
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0)
    if (errno != EINTR) return fail("cannot wait for", argv[i]);
  clock_gettime(CLOCK_MONOTONIC, &end);
  long long ns = (end.tv_sec - start.tv_sec) * 1000000000LL + (end.tv_nsec - start.tv_nsec);
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  printf("%lld %ld %d\n", ns, usage.ru_maxrss, code);
  return fflush(stdout) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc >= 2 && strcmp(argv[1], "concat") == 0) return concat(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "replace") == 0) return replace(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "zeros") == 0) return zeros(argc, argv);
  if (argc >= 2 && strcmp(argv[1], "read") == 0) return read_files(argv + 2, argc - 2, -1, NULL);
  if (argc >= 2 && strcmp(argv[1], "run") == 0) return run(argc, argv);
  if (argc == 2 && strcmp(argv[1], "nothing") == 0) return 0;
  fputs("usage: helper concat OUT IN... | replace OUT IN... | zeros OUT BYTES | read IN... | nothing | run [--stdin F] [--stdout F] PROG ARG...\n",
        stderr);
  return 2;
}
