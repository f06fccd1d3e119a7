// Puts the terminal back the way it was found when the process ends by a
// path that skips the normal clean-up: a fatal signal or std::terminate.
//
// A signal handler can reach only process-wide data, so the guard keeps
// what it needs (the saved terminal modes and the reset bytes, fixed before
// it is armed) in one process-wide record; there is at most one guard at a
// time.
//
// Two kinds of signal are told apart:
// - termination requests (SIGINT, SIGTERM, SIGHUP, SIGPIPE): someone asks
//   the program to end. Today the handler restores the terminal and ends
//   the process with the signal's own default action;
//   this is the one place where a later, orderly end (the key reader
//   noticing a flag) would hook in.
// - crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP,
//   SIGSYS): the handler restores the terminal and re-raises the signal, so
//   the process still dies of it (with its core dump where enabled).
#pragma once

#include <string>

namespace qb {

class TerminalGuard {
 public:
  // Saves the modes of the terminal on tty_fd (when it is one); call it
  // before curses changes them. Installs the signal and terminate handlers,
  // which do nothing until the guard is armed.
  explicit TerminalGuard(int tty_fd);
  // Disarms and puts the previous handlers back (those still ours).
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;

  // From now on a fatal signal or std::terminate writes reset_bytes to
  // out_fd and restores the saved modes before the process ends. The bytes
  // are cut at 511.
  void Arm(int out_fd, const std::string& reset_bytes);
  // The terminal is in a normal state (left to the shell, or restored in
  // order): a fatal signal leaves it alone.
  void Disarm();
};

}  // namespace qb
