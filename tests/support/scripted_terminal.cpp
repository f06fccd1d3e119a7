/*
 * Plays a scripted queue of keys to the program under test and keeps the last screen presented,
 * which becomes the text of ScriptExhausted when the keys run out. Each queued key carries a
 * type-ahead flag that ReadKey ignores, while PollKey and FlushInput act on it.
 */
#include "support/scripted_terminal.h"

namespace qb::testing {

ScriptedTerminal& ScriptedTerminal::Keys(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys) keys_.push_back({k, false});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::Type(std::string_view text) {
  for (char c : text) keys_.push_back({static_cast<unsigned char>(c), false});
  return *this;
}

ScriptedTerminal& ScriptedTerminal::TypeAhead(std::initializer_list<KeyCode> keys) {
  for (KeyCode k : keys) keys_.push_back({k, true});
  return *this;
}

void ScriptedTerminal::Present(const Screen& screen) {
  shown_ = screen;
  ++presents_;
  if (record_) screens_.push_back(screen);
}

KeyCode ScriptedTerminal::ReadKey() {
  if (keys_.empty()) {
    throw ScriptExhausted("the program waited for a key after the script ended; screen:\n" +
                          shown_.Dump());
  }
  KeyCode k = keys_.front().code;
  keys_.pop_front();
  // The refused key is already off the queue, so a script that ends in one throws here.
  if (k == KeyRefusedCharacter && !report_refused_) return ReadKey();
  return k;
}

KeyCode ScriptedTerminal::PollKey() {
  while (!keys_.empty() && keys_.front().code == KeyRefusedCharacter && !report_refused_) {
    keys_.pop_front();
  }
  // A key of Keys() arrives once the program waits; a poll only finds
  // what was typed already.
  if (keys_.empty() || !keys_.front().type_ahead) return 0;
  KeyCode k = keys_.front().code;
  keys_.pop_front();
  return k;
}

// Stops at the first key not typed ahead; type-ahead queued behind that key stays.
void ScriptedTerminal::FlushInput() {
  while (!keys_.empty() && keys_.front().type_ahead) keys_.pop_front();
}

}  // namespace qb::testing
