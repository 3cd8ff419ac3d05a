#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace host::platform {

namespace {

class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawn_file_actions_init(&actions_);
    ::posix_spawnattr_init(&attr_);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attr_);
  }
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

}  // namespace

std::error_code startProcess(const fs::path& program, const std::vector<NativeString>& args,
                             bool wait) {
  std::vector<std::string> argvText;
  argvText.push_back(program.native());
  for (const auto& a : args) argvText.push_back(a);
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  SpawnSetup s;
  // Standard streams go nowhere, and no descriptor of the host (its
  // listening socket above all) leaks into the child: a browser that
  // outlives the host must not keep the port.
  ::posix_spawn_file_actions_addopen(&s.actions_, 0, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&s.actions_, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&s.actions_, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addclosefrom_np(&s.actions_, 3);
  sigset_t none;
  sigemptyset(&none);
  ::posix_spawnattr_setsigmask(&s.attr_, &none);
  short flags = POSIX_SPAWN_SETSIGMASK;
  // A process that is not waited for gets a session of its own, so ending
  // the host's terminal or process group does not end it.
  if (!wait) flags |= POSIX_SPAWN_SETSID;
  ::posix_spawnattr_setflags(&s.attr_, flags);

  pid_t pid = 0;
  const bool bareName = !program.has_parent_path();
  int rc = bareName ? ::posix_spawnp(&pid, argv[0], &s.actions_, &s.attr_, argv.data(), environ)
                    : ::posix_spawn(&pid, argv[0], &s.actions_, &s.attr_, argv.data(), environ);
  if (rc != 0) return {rc, std::generic_category()};
  if (wait) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  } else {
    // Reap it whenever it ends, so a long-running host collects no zombies.
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return {};
}

}  // namespace host::platform
