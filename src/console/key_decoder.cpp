#include "console/key_decoder.h"

// Only for the KEY_ constants; nothing here calls curses.
#include <curses.h>
#include <string>

#include "console/code_page.h"
#include "console/screen.h"

namespace qb {

namespace {

struct FunctionKey {
  int curses_key;
  KeyCode code;
};

// Home and End come as several codes, depending on the terminal type: the
// keypad's top-left / bottom-left keys and the Find / Select keys of VT
// keyboards sit where a PC has Home and End. Some types name the byte
// Ctrl-Z a suspend key.
// clang-format off
constexpr FunctionKey kFunctionKeys[] = {
    {KEY_UP, KeyUp},         {KEY_DOWN, KeyDown},       {KEY_LEFT, KeyLeft},
    {KEY_RIGHT, KeyRight},   {KEY_HOME, KeyHome},       {KEY_FIND, KeyHome},
    {KEY_A1, KeyHome},       {KEY_END, KeyEnd},         {KEY_SELECT, KeyEnd},
    {KEY_C1, KeyEnd},        {KEY_PPAGE, KeyPgUp},      {KEY_A3, KeyPgUp},
    {KEY_NPAGE, KeyPgDn},    {KEY_C3, KeyPgDn},         {KEY_IC, KeyIns},
    {KEY_DC, KeyDel},        {KEY_BACKSPACE, KeyBackspace},
    {KEY_ENTER, KeyEnter},   {KEY_BTAB, -15},           {KEY_SUSPEND, 26},
    {KEY_F(1), KeyF1},       {KEY_F(2), KeyF2},         {KEY_F(3), KeyF3},
    {KEY_F(4), KeyF4},       {KEY_F(5), KeyF5},         {KEY_F(6), KeyF6},
    {KEY_F(7), KeyF7},       {KEY_F(8), KeyF8},         {KEY_F(9), KeyF9},
    {KEY_F(10), KeyF10},
};
// clang-format on

}  // namespace

KeyCode DecodeFunctionKey(int curses_key, const RuntimeKeyCodes& runtime) {
  // The run-time codes first: they are assigned above the fixed ones, but a
  // terminal could in principle reuse one.
  if (runtime.ctrl_home > 0 && curses_key == runtime.ctrl_home) return KeyCtrlHome;
  if (runtime.ctrl_end > 0 && curses_key == runtime.ctrl_end) return KeyCtrlEnd;
  for (const FunctionKey& key : kFunctionKeys) {
    if (key.curses_key == curses_key) return key.code;
  }
  return KeyNone;
}

KeyCode DecodeCharacter(char32_t ch) {
  if (ch == 0) return KeyNone;
  if (ch == 0x7F || ch == 0x08) return KeyBackspace;
  if (ch < 0x80) return static_cast<KeyCode>(ch);
  const int byte = UnicodeToCp437(ch);
  return byte >= 0x80 ? byte : KeyNone;
}

KeyCode DecodeEscapePair(char32_t next) {
  if (next > 0x7F) return KeyNone;
  return AltLetterKey(static_cast<int>(next));
}

bool OpensEscapeSequence(char32_t next) { return next == '[' || next == 'O'; }

bool EndsEscapeSequence(char32_t ch) { return ch >= 0x40 && ch <= 0x7E; }

KeyCode DecodeEscapeSequence(std::string_view body) {
  struct Sequence {
    std::string_view body;
    KeyCode code;
  };
  // The keys of xterm, VT220 and rxvt style terminals, in both their
  // cursor-key modes.
  static constexpr Sequence kSequences[] = {
      {"[A", KeyUp},          {"OA", KeyUp},        {"[B", KeyDown},       {"OB", KeyDown},
      {"[C", KeyRight},       {"OC", KeyRight},     {"[D", KeyLeft},       {"OD", KeyLeft},
      {"[H", KeyHome},        {"OH", KeyHome},      {"[1~", KeyHome},      {"[7~", KeyHome},
      {"[F", KeyEnd},         {"OF", KeyEnd},       {"[4~", KeyEnd},       {"[8~", KeyEnd},
      {"[2~", KeyIns},        {"[3~", KeyDel},      {"[5~", KeyPgUp},      {"[6~", KeyPgDn},
      {"[1;5H", KeyCtrlHome}, {"[7^", KeyCtrlHome}, {"[1;5F", KeyCtrlEnd}, {"[8^", KeyCtrlEnd},
      {"OP", KeyF1},          {"OQ", KeyF2},        {"OR", KeyF3},         {"OS", KeyF4},
      {"[11~", KeyF1},        {"[12~", KeyF2},      {"[13~", KeyF3},       {"[14~", KeyF4},
      {"[15~", KeyF5},        {"[17~", KeyF6},      {"[18~", KeyF7},       {"[19~", KeyF8},
      {"[20~", KeyF9},        {"[21~", KeyF10},     {"OM", KeyEnter},
  };
  for (const Sequence& sequence : kSequences) {
    if (sequence.body == body) return sequence.code;
  }
  return KeyNone;
}

}  // namespace qb
