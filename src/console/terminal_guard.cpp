#include "console/terminal_guard.h"

#include <fcntl.h>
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

constexpr int kEndRequestSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kCrashSignals[] = {SIGPIPE, SIGSEGV, SIGBUS,  SIGFPE, SIGILL,
                                 SIGABRT, SIGQUIT, SIGTRAP, SIGSYS};
constexpr int kJobSignals[] = {SIGTSTP, SIGCONT};
constexpr int kSignalCount =
    std::size(kEndRequestSignals) + std::size(kJobSignals) + std::size(kCrashSignals);

// What the handlers need, set before they can run and read-only inside them
// apart from the armed flag.
struct GuardRecord {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t end_signal = 0;
  volatile sig_atomic_t stop_requested = 0;
  volatile sig_atomic_t continued = 0;
  // The self-pipe that wakes the key wait on an end request.
  int wake_read = -1;
  int wake_write = -1;
  int tty_fd = -1;
  bool have_modes = false;
  termios modes{};
  int out_fd = -1;
  char reset[512] = {};
  std::size_t reset_length = 0;
  struct sigaction previous[kSignalCount] = {};
  int signals[kSignalCount] = {};
  int slots = 0;  // the signals installed, from the first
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

void WakeKeyWait() {
  if (g_guard.wake_write >= 0) {
    const char byte = 1;
    (void)!write(g_guard.wake_write, &byte, 1);
  }
}

void NoteEndRequest(int sig) {
  g_guard.end_signal = sig;
  WakeKeyWait();
}

void OnJobSignal(int sig) {
  const int saved_errno = errno;
  if (sig == SIGTSTP) {
    g_guard.stop_requested = 1;
  } else {
    g_guard.continued = 1;
  }
  WakeKeyWait();
  errno = saved_errno;
}

void OnEndRequest(int sig) {
  const int saved_errno = errno;
  if (g_guard.end_signal == 0) {
    // Only note it: the program ends the run itself at its next key wait,
    // where nothing is half done.
    NoteEndRequest(sig);
    errno = saved_errno;
    return;
  }
  // A hang-up comes more than once (from the kernel as the terminal goes,
  // again from the shell as it passes it on to its jobs) and nobody is
  // there to insist: it never cuts the orderly end short.
  if (sig == SIGHUP) {
    errno = saved_errno;
    return;
  }
  // Asked again while the orderly end is under way (or before it could
  // start): end now. The index file is never caught half written, as it is
  // saved through a temporary file.
  RestoreTerminal();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  // Blocked until this handler returns, then it ends the process.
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

void Install(int sig, void (*handler)(int), int flags, int slot) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // One end request is handled at a time, so the first one is noted before
  // a second can be taken for a repeat.
  for (int other : kEndRequestSignals) sigaddset(&action.sa_mask, other);
  action.sa_flags = flags;
  g_guard.signals[slot] = sig;
  sigaction(sig, &action, &g_guard.previous[slot]);
}

}  // namespace

TerminalGuard::TerminalGuard(int tty_fd) {
  g_guard.armed = 0;
  g_guard.tty_fd = tty_fd;
  g_guard.have_modes = tcgetattr(tty_fd, &g_guard.modes) == 0;
  g_guard.end_signal = 0;
  g_guard.stop_requested = 0;
  g_guard.continued = 0;
  int wake[2];
  if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_guard.wake_read = wake[0];
    g_guard.wake_write = wake[1];
  }
  int slot = 0;
  // SA_RESTART: a noted request must not make a file read or write of the
  // program fail with EINTR.
  for (int sig : kEndRequestSignals) Install(sig, OnEndRequest, SA_RESTART, slot++);
  // Installed before curses starts, so that curses leaves stopping to us.
  for (int sig : kJobSignals) Install(sig, OnJobSignal, SA_RESTART, slot++);
  for (int sig : kCrashSignals) Install(sig, OnCrashSignal, SA_RESETHAND, slot++);
  g_guard.previous_terminate = std::set_terminate(OnTerminate);
  g_guard.slots = slot;
  g_guard.installed = true;
}

TerminalGuard::TerminalGuard(EndRequestsOnly) {
  g_guard.armed = 0;
  g_guard.tty_fd = -1;
  g_guard.have_modes = false;
  g_guard.end_signal = 0;
  g_guard.stop_requested = 0;
  g_guard.continued = 0;
  int slot = 0;
  for (int sig : kEndRequestSignals) Install(sig, OnEndRequest, SA_RESTART, slot++);
  g_guard.slots = slot;
  g_guard.installed = true;
}

TerminalGuard::~TerminalGuard() {
  Disarm();
  if (!g_guard.installed) return;
  for (int slot = 0; slot < g_guard.slots; ++slot) {
    struct sigaction current {};
    sigaction(g_guard.signals[slot], nullptr, &current);
    // Leave alone what someone else has set since.
    const bool ours = current.sa_handler == OnEndRequest || current.sa_handler == OnJobSignal ||
                      current.sa_handler == OnCrashSignal;
    if (ours) sigaction(g_guard.signals[slot], &g_guard.previous[slot], nullptr);
  }
  // No handler of ours can write to the pipe any more.
  const int wake_read = g_guard.wake_read;
  const int wake_write = g_guard.wake_write;
  g_guard.wake_write = -1;
  g_guard.wake_read = -1;
  if (wake_write >= 0) close(wake_write);
  if (wake_read >= 0) close(wake_read);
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

int TerminalGuard::EndRequestFd() const { return g_guard.wake_read; }

namespace {

// Empties the wake pipe once what woke the key wait is answered, so that
// the wait sleeps again. An end request is never lost by this: it is kept
// in end_signal, which the key wait looks at before it sleeps.
void DrainWakePipe() {
  if (g_guard.wake_read < 0) return;
  char bytes[64];
  while (read(g_guard.wake_read, bytes, sizeof bytes) > 0) {
  }
}

}  // namespace

bool TerminalGuard::TakeStopRequest() {
  if (!g_guard.stop_requested) return false;
  g_guard.stop_requested = 0;
  DrainWakePipe();
  return true;
}

bool TerminalGuard::TakeContinued() {
  if (!g_guard.continued) return false;
  g_guard.continued = 0;
  DrainWakePipe();
  return true;
}

void TerminalGuard::StopProcessGroup() {
  // The stop itself is the default action of SIGTSTP; the handler comes
  // back once the process runs again.
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t just_this, before;
  sigemptyset(&just_this);
  sigaddset(&just_this, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &just_this, &before);
  // The whole group, as the terminal's own Ctrl-Z does: a shell running
  // the program inside a script or a subshell stops with it. The signal
  // reaches this process before kill returns, and kill returns once the
  // process is continued.
  kill(0, SIGTSTP);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  sigaction(SIGTSTP, &ours, nullptr);
  // A stop request that came with the one answered is answered too.
  g_guard.stop_requested = 0;
}

TerminalGuard::BackgroundWrites::BackgroundWrites() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGTTOU, &ignore, &previous_);
}

TerminalGuard::BackgroundWrites::~BackgroundWrites() { sigaction(SIGTTOU, &previous_, nullptr); }

int EndRequestSignal() { return g_guard.end_signal; }

void NoteHangUp() {
  if (!g_guard.installed) return;
  // The signal handlers must not meet a half-noted request.
  sigset_t requests, old;
  sigemptyset(&requests);
  for (int sig : kEndRequestSignals) sigaddset(&requests, sig);
  pthread_sigmask(SIG_BLOCK, &requests, &old);
  if (g_guard.end_signal == 0) NoteEndRequest(SIGHUP);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

void EndProcessOnEndRequest() {
  const int sig = g_guard.end_signal;
  if (sig == 0) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  sigset_t just_this;
  sigemptyset(&just_this);
  sigaddset(&just_this, sig);
  sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
  raise(sig);
}

}  // namespace qb
