/*
 * Runs work in a forked child that has given up root, and reports its outcome through the exit
 * status.
 */
#include "support/other_user.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qb::testing {

bool CanActAsOtherUser() { return ::geteuid() == 0; }

bool AsOtherUserIn(const std::filesystem::path& directory, const std::function<bool()>& work) {
  if (!CanActAsOtherUser()) return false;
  if (::chmod(directory.c_str(), 0777) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  // The group must change before the user, since setgid needs the privilege that setuid gives up.
  // _exit skips the exit handlers and stream flushes inherited from the parent.
  if (child == 0) {
    // Entered as root, so that no folder above it needs to let the other
    // user through.
    if (::chdir(directory.c_str()) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) {
      ::_exit(2);
    }
    ::_exit(work() ? 0 : 1);
  }
  int status = 0;
  // Tries again when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OtherUserLink(const std::filesystem::path& directory, const std::string& name,
                   const std::filesystem::path& target) {
  return AsOtherUserIn(directory, [&] {
    ::unlink(name.c_str());
    return ::symlink(target.c_str(), name.c_str()) == 0;
  });
}

}  // namespace qb::testing
