#include "console/terminal_guard.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iterator>

namespace qb {

namespace {

constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kSignalCount = std::size(kTerminationSignals) + std::size(kCrashSignals);

// What the handlers need, set before they can run and read-only inside them
// apart from the armed flag.
struct GuardRecord {
  volatile sig_atomic_t armed = 0;
  int tty_fd = -1;
  bool have_modes = false;
  termios modes{};
  int out_fd = -1;
  char reset[512] = {};
  std::size_t reset_length = 0;
  struct sigaction previous[kSignalCount] = {};
  int signals[kSignalCount] = {};
  std::terminate_handler previous_terminate = nullptr;
  bool installed = false;
};

// The one process-wide record a signal handler can reach.
GuardRecord g_guard;

// Async-signal-safe: only write() and tcsetattr().
void RestoreTerminal() {
  if (!g_guard.armed) return;
  g_guard.armed = 0;
  const char* p = g_guard.reset;
  std::size_t left = g_guard.reset_length;
  while (left > 0) {
    const ssize_t n = write(g_guard.out_fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the terminal is gone: nothing more to do
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  if (g_guard.have_modes) tcsetattr(g_guard.tty_fd, TCSANOW, &g_guard.modes);
}

void OnTerminationSignal(int sig) {
  const int saved_errno = errno;
  RestoreTerminal();
  // SA_RESETHAND put the default action back; the raised signal is blocked
  // until this handler returns and then ends the process.
  raise(sig);
  errno = saved_errno;
}

void OnCrashSignal(int sig) {
  RestoreTerminal();
  // For a real fault, returning repeats the faulting instruction, which now
  // meets the default action; for a sent signal, the raised one does.
  raise(sig);
}

void OnTerminate() {
  RestoreTerminal();
  // The previous handler (normally the one that prints the exception) now
  // writes to a readable screen, then aborts.
  if (g_guard.previous_terminate != nullptr) g_guard.previous_terminate();
  std::abort();
}

void Install(int sig, void (*handler)(int), int slot) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  g_guard.signals[slot] = sig;
  sigaction(sig, &action, &g_guard.previous[slot]);
}

}  // namespace

TerminalGuard::TerminalGuard(int tty_fd) {
  g_guard.armed = 0;
  g_guard.tty_fd = tty_fd;
  g_guard.have_modes = tcgetattr(tty_fd, &g_guard.modes) == 0;
  int slot = 0;
  for (int sig : kTerminationSignals) Install(sig, OnTerminationSignal, slot++);
  for (int sig : kCrashSignals) Install(sig, OnCrashSignal, slot++);
  g_guard.previous_terminate = std::set_terminate(OnTerminate);
  g_guard.installed = true;
}

TerminalGuard::~TerminalGuard() {
  Disarm();
  if (!g_guard.installed) return;
  for (int slot = 0; slot < kSignalCount; ++slot) {
    struct sigaction current {};
    sigaction(g_guard.signals[slot], nullptr, &current);
    // Leave alone what someone else has set since.
    const bool ours = current.sa_handler == OnTerminationSignal || current.sa_handler == OnCrashSignal;
    if (ours) sigaction(g_guard.signals[slot], &g_guard.previous[slot], nullptr);
  }
  if (std::get_terminate() == OnTerminate) std::set_terminate(g_guard.previous_terminate);
  g_guard.installed = false;
}

void TerminalGuard::Arm(int out_fd, const std::string& reset_bytes) {
  g_guard.armed = 0;
  g_guard.out_fd = out_fd;
  g_guard.reset_length = std::min(reset_bytes.size(), sizeof g_guard.reset - 1);
  std::memcpy(g_guard.reset, reset_bytes.data(), g_guard.reset_length);
  g_guard.armed = 1;
}

void TerminalGuard::Disarm() { g_guard.armed = 0; }

}  // namespace qb
