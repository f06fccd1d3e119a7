#include "console/key_decoder.h"

// Only for the KEY_ constants; nothing here calls curses.
#include <curses.h>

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
constexpr FunctionKey kFunctionKeys[] = {
    {KEY_UP, KeyUp},         {KEY_DOWN, KeyDown},       {KEY_LEFT, KeyLeft},
    {KEY_RIGHT, KeyRight},   {KEY_HOME, KeyHome},       {KEY_FIND, KeyHome},
    {KEY_A1, KeyHome},       {KEY_END, KeyEnd},         {KEY_SELECT, KeyEnd},
    {KEY_C1, KeyEnd},        {KEY_PPAGE, KeyPgUp},      {KEY_A3, KeyPgUp},
    {KEY_NPAGE, KeyPgDn},    {KEY_C3, KeyPgDn},         {KEY_IC, KeyIns},
    {KEY_DC, KeyDel},        {KEY_BACKSPACE, KeyBackspace},
    {KEY_ENTER, KeyEnter},   {KEY_BTAB, -15},           {KEY_SUSPEND, 26},           {KEY_F(1), KeyF1},
    {KEY_F(2), KeyF2},       {KEY_F(3), KeyF3},         {KEY_F(4), KeyF4},
    {KEY_F(5), KeyF5},       {KEY_F(6), KeyF6},         {KEY_F(7), KeyF7},
    {KEY_F(8), KeyF8},       {KEY_F(9), KeyF9},         {KEY_F(10), KeyF10},
};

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

}  // namespace qb
