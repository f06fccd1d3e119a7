// Puts the terminal back the way it was found when the process ends by a
// path that skips the normal clean-up, and turns the requests to end from
// outside into a flag the program answers in order.
//
// A signal handler can reach only process-wide data, so the guard keeps
// what it needs (the saved terminal modes, the reset bytes, fixed before it
// is armed, and the end request) in one process-wide record; there is at
// most one guard at a time.
//
// Three kinds of signal are told apart:
// - end requests (SIGINT, SIGTERM, SIGHUP): someone asks the program to
//   end. The first one only notes the signal and wakes the key wait (see
//   EndRequestFd); the program then saves and ends the run itself. A second
//   SIGINT or SIGTERM while that is under way does not wait for it: the
//   terminal is restored and the process ends with the signal's default
//   action. A repeated SIGHUP is ignored: hang-ups come in several copies.
// - job control (SIGTSTP, SIGCONT): a stop request (Ctrl-Z, kill -TSTP) is
//   only noted and wakes the key wait; the terminal then hands the screen
//   back to the shell and stops the process itself (StopProcessGroup). A
//   continue is noted too, so that the terminal takes its modes and its
//   screen back however the process was stopped.
// - SIGPIPE: output that has nowhere to go; the terminal is restored and
//   the process ends of it at once.
// - crashes (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT, SIGTRAP,
//   SIGSYS): the handler restores the terminal and re-raises the signal, so
//   the process still dies of it (with its core dump where enabled).
#pragma once

#include <signal.h>

#include <string>

namespace qb {

class TerminalGuard {
 public:
  // Saves the modes of the terminal on tty_fd (when it is one); call it
  // before curses changes them. Installs the signal and terminate handlers;
  // the terminal is restored by them only while the guard is armed.
  explicit TerminalGuard(int tty_fd);
  // A run that never takes the terminal over (a command word) needs only
  // the end requests noted: it has no modes to restore and no key wait to
  // wake, so job control and crashes keep their default actions (Ctrl-Z
  // stops it as any command). Never armed.
  struct EndRequestsOnly {};
  explicit TerminalGuard(EndRequestsOnly);
  // Disarms and puts the previous handlers back (those still ours). An end
  // request already noted stays readable through EndRequestSignal.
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

  // A descriptor that turns readable when an end, stop or continue request
  // arrives, for a key wait to watch beside its input; -1 when there is
  // none.
  int EndRequestFd() const;

  // True once after a stop request (SIGTSTP) has come; the request is taken.
  bool TakeStopRequest();
  // True once after the process was continued (SIGCONT); taken.
  bool TakeContinued();
  // Stops the process and its process group (so that a shell waiting for
  // the whole job sees it stopped) until it is continued, then returns.
  // Call it with the terminal left to the shell. Where the process group
  // cannot be stopped (no shell with job control: an orphaned group), it
  // returns at once.
  void StopProcessGroup();

  // While one lives, this process may set the terminal's modes even from
  // the background (SIGTTOU is ignored), as it must when it hands the
  // terminal back on a stop.
  class BackgroundWrites {
   public:
    BackgroundWrites();
    ~BackgroundWrites();
    BackgroundWrites(const BackgroundWrites&) = delete;
    BackgroundWrites& operator=(const BackgroundWrites&) = delete;

   private:
    struct sigaction previous_ {};
  };
};

// The signal of the first end request of this process (SIGINT, SIGTERM or
// SIGHUP), or 0 while none has come.
int EndRequestSignal();

// Notes a hang-up as the end request when none has come yet: the terminal's
// input has ended (it was closed, or hung up before the signal arrived), so
// the run ends in order as for SIGHUP. Only while a guard exists.
void NoteHangUp();

// When an end request has come, ends the process of that signal with its
// default action, as a caller waiting for it expects (a shell reports
// 128 + n); otherwise returns. Called once the terminal is restored.
void EndProcessOnEndRequest();

}  // namespace qb
