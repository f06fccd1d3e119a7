// The narrow interface between the program and the outside terminal. Only
// implementations of this interface touch a real terminal.
#pragma once

#include "console/key_codes.h"
#include "console/screen.h"

namespace qb {

// The end request of a user who chose to quit where the terminal itself
// asked something (ESC at the notice of a window too small).
inline constexpr int kQuitRequest = -1;

class Terminal {
 public:
  virtual ~Terminal() = default;

  // The size of the terminal at start-up.
  virtual int Rows() const = 0;
  virtual int Columns() const = 0;
  // True for a terminal that shows colours; a monochrome one is false.
  virtual bool IsColour() const = 0;

  // Shows the screen's cells, the cursor position, its visibility and shape.
  virtual void Present(const Screen& screen) = 0;

  // Waits for the next key and returns its key code.
  virtual KeyCode ReadKey() = 0;
  // Returns the next waiting key, or 0 at once when none is waiting.
  virtual KeyCode PollKey() = 0;
  // A request from outside to end the run (the number of the signal that
  // asked, or kQuitRequest), or 0 while there is none. A waiting ReadKey returns 0 once a
  // request has come, so that the caller can end the run in order.
  virtual int EndRequest() const { return 0; }
  // With on, a typed character that code page 437 lacks comes as
  // KeyRefusedCharacter; with off (from the start) it is dropped.
  virtual void ReportRefused(bool on) { (void)on; }
  // Discards every key typed so far.
  virtual void FlushInput() = 0;
  // Sounds the bell.
  virtual void Beep() = 0;

  // Hands the terminal to another program (the command interpreter) and
  // takes it back; Resume shows the last screen presented again.
  virtual void Suspend() = 0;
  virtual void Resume() = 0;
};

}  // namespace qb
