#include "platform/browser.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Status OpenInBrowser(const std::string& url) {
  // The opener starts with no signal blocked or caught (CatchStopRequests
  // blocks the stop signals, and the mask would pass to the browser), with
  // nothing on the terminal's descriptors, in a session of its own, so
  // that Ctrl-C meant for the studio does not reach it.
  posix_spawnattr_t attributes;
  if (int failed = ::posix_spawnattr_init(&attributes); failed != 0) {
    return Error{ErrorCode::Other, ::strerror(failed)};
  }
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    sigaddset(&defaults, signal);
  }
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &defaults);
  ::posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  for (const int fd : {0, 1, 2}) {
    ::posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  std::string program = "xdg-open";
  std::string argument = url;
  char* arguments[] = {program.data(), argument.data(), nullptr};
  pid_t child = 0;
  const int failed = ::posix_spawnp(&child, "xdg-open", &actions, &attributes, arguments, environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    return Error{failed == ENOENT ? ErrorCode::NotFound : ErrorCode::Other,
                 std::string("xdg-open: ") + ::strerror(failed)};
  }
  // xdg-open hands the URL to the browser and ends; it is collected when
  // it has, and otherwise when the process ends.
  ::waitpid(child, nullptr, WNOHANG);
  return {};
}

}  // namespace platform
