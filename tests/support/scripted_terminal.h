// A terminal for tests: a queue of keys and a readable screen. Reading a
// key from an empty queue throws ScriptExhausted with a dump of the screen,
// so a test that expects one more key than it scripted fails clearly and
// never hangs.
#pragma once

#include <cstddef>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "console/key_codes.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qb::testing {

struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ScriptedTerminal : public Terminal {
 public:
  explicit ScriptedTerminal(int rows = 25, int columns = 80, bool colour = true)
      : rows_(rows), columns_(columns), colour_(colour), shown_(rows < 25 ? 25 : rows) {}

  // Keys that arrive after the program starts waiting (the normal case).
  ScriptedTerminal& Keys(std::initializer_list<KeyCode> keys);
  // Each byte of the text as a key.
  ScriptedTerminal& Type(std::string_view text);
  // Keys already typed before the next wait: a flushing read drops them,
  // and only these are found by a poll (PollKey).
  ScriptedTerminal& TypeAhead(std::initializer_list<KeyCode> keys);

  int Rows() const override { return rows_; }
  int Columns() const override { return columns_; }
  bool IsColour() const override { return colour_; }
  void Present(const Screen& screen) override;
  KeyCode ReadKey() override;
  KeyCode PollKey() override;
  void FlushInput() override;
  // KeyRefusedCharacter in the script stands for a typed character the
  // code page lacks: dropped unless the program asked to be told.
  void ReportRefused(bool on) override { report_refused_ = on; }
  void Beep() override { ++beeps_; }
  void Suspend() override {
    ++suspends_;
    suspended_ = true;
  }
  void Resume() override { suspended_ = false; }

  // The screen as last presented. The program presents before every key
  // wait, so after a run this is what the user last saw.
  const Screen& Shown() const { return shown_; }
  // The characters of len cells at (row, col) of the shown screen.
  std::string Text(int row, int col, int len) const { return shown_.Text(row, col, len); }
  int beeps() const { return beeps_; }
  int suspends() const { return suspends_; }
  int presents() const { return presents_; }
  std::size_t KeysLeft() const { return keys_.size(); }
  // Every screen presented, in order, when recording is on.
  void RecordScreens(bool on) { record_ = on; }
  const std::vector<Screen>& Screens() const { return screens_; }

 private:
  struct Key {
    KeyCode code;
    bool type_ahead;
  };
  int rows_;
  int columns_;
  bool colour_;
  Screen shown_;
  std::deque<Key> keys_;
  int beeps_ = 0;
  int suspends_ = 0;
  int presents_ = 0;
  bool suspended_ = false;
  bool record_ = false;
  bool report_refused_ = false;
  std::vector<Screen> screens_;
};

}  // namespace qb::testing
