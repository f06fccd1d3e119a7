// A terminal for the fuzz targets: it answers every key wait from a fixed,
// endless pattern of keys, up to a budget. A run that waits for more keys
// than the budget ends with KeysSpent, so no input can make a fuzz run
// wait forever; the harness catches it like the end of a run.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "console/key_codes.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qb::fuzzing {

// Thrown when a run asks for more keys than its budget.
struct KeysSpent {};

class FuzzTerminal : public Terminal {
 public:
  // pattern: the keys answered in turn, again from the first after the last.
  FuzzTerminal(std::vector<KeyCode> pattern, int budget)
      : pattern_(std::move(pattern)), budget_(budget) {}

  int Rows() const override { return 25; }
  int Columns() const override { return 80; }
  bool IsColour() const override { return true; }
  void Present(const Screen&) override {}
  KeyCode ReadKey() override {
    if (budget_-- <= 0) throw KeysSpent{};
    const KeyCode key = pattern_[next_];
    next_ = (next_ + 1) % pattern_.size();
    return key;
  }
  // Nothing is ever typed ahead: a poll finds no key.
  KeyCode PollKey() override { return 0; }
  void FlushInput() override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}

 private:
  std::vector<KeyCode> pattern_;
  std::size_t next_ = 0;
  int budget_;
};

}  // namespace qb::fuzzing
