// The guard of a run that never takes the terminal over: only the end
// requests are noted; every other signal keeps the handling it had.
#include "console/terminal_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstddef>
#include <iterator>

namespace qb {
namespace {

void (*HandlerOf(int sig))(int) {
  struct sigaction current {};
  sigaction(sig, nullptr, &current);
  return current.sa_handler;
}

TEST(TerminalGuard, EndRequestsOnlyNotesTheRequestsAndLeavesJobControlAndCrashesAlone) {
  const int untouched[] = {SIGTSTP, SIGCONT, SIGPIPE, SIGSEGV, SIGABRT};
  const int requests[] = {SIGINT, SIGTERM, SIGHUP};
  void (*before[std::size(untouched)])(int);
  for (std::size_t k = 0; k < std::size(untouched); ++k) before[k] = HandlerOf(untouched[k]);
  void (*requests_before[std::size(requests)])(int);
  for (std::size_t k = 0; k < std::size(requests); ++k) requests_before[k] = HandlerOf(requests[k]);
  {
    TerminalGuard guard(TerminalGuard::EndRequestsOnly{});
    for (std::size_t k = 0; k < std::size(untouched); ++k) {
      EXPECT_EQ(before[k], HandlerOf(untouched[k])) << untouched[k];
    }
    for (std::size_t k = 0; k < std::size(requests); ++k) {
      EXPECT_NE(requests_before[k], HandlerOf(requests[k])) << requests[k];
    }
    EXPECT_EQ(-1, guard.EndRequestFd());
    EXPECT_EQ(0, EndRequestSignal());
    ASSERT_EQ(0, raise(SIGTERM));
    // Noted, and the process goes on.
    EXPECT_EQ(SIGTERM, EndRequestSignal());
    // A hang-up after it is no second request.
    ASSERT_EQ(0, raise(SIGHUP));
    EXPECT_EQ(SIGTERM, EndRequestSignal());
  }
  for (std::size_t k = 0; k < std::size(requests); ++k) {
    EXPECT_EQ(requests_before[k], HandlerOf(requests[k])) << requests[k];
  }
  // The next guard starts with no request noted.
  TerminalGuard next(TerminalGuard::EndRequestsOnly{});
  EXPECT_EQ(0, EndRequestSignal());
}

}  // namespace
}  // namespace qb
