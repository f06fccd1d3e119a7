// The key decoding, alone and through curses: bytes as terminals send them
// are written into a pipe that a terminal of that type reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/key_codes.h"
#include "console/key_decoder.h"
#include "console/ncurses_terminal.h"
#include "console/screen.h"
#include "console/terminal.h"

namespace qb {
namespace {

TEST(KeyDecoder, TypedCharacters) {
  // clang-format off
  struct Case {
    char32_t ch;
    KeyCode want;
  } cases[] = {
      {U'A', 65},  {U' ', KeySpace},   {U'\t', KeyTab}, {U'\r', KeyEnter}, {U'\x7F', KeyBackspace},
      {U'\b', KeyBackspace}, {U'\x03', 3}, {U'é', 130}, {U'½', 171}, {U'│', 179},
      // Not in the code page, or only as the shown glyph of a control byte:
      // ignored rather than read as a control key.
      {U'€', KeyNone}, {U'☺', KeyNone}, {U'⌂', KeyNone}, {U'\0', KeyNone},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.ch));
    EXPECT_EQ(c.want, DecodeCharacter(c.ch));
  }
}

TEST(KeyDecoder, EscapePairs) {
  struct Case {
    char32_t next;
    KeyCode want;
  } cases[] = {{U'c', KeyAltC}, {U'C', KeyAltC}, {U'r', KeyAltR},    {U'a', -30},    {U'z', -44},
               {U'1', KeyNone}, {U'[', KeyNone}, {U'\x1B', KeyNone}, {U'é', KeyNone}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.next));
    EXPECT_EQ(c.want, DecodeEscapePair(c.next));
  }
}

// A curses terminal of one type reading from a pipe; its output is kept in
// a temporary file.
class PipeTerminal {
 public:
  explicit PipeTerminal(const std::string& type, int rows = 25, int columns = 80) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    in_ = fdopen(fds[0], "r");
    write_fd_ = fds[1];
    out_ = std::tmpfile();
    try {
      terminal_ = std::make_unique<NcursesTerminal>(type, out_, in_, rows, columns);
    } catch (...) {
      Close();
      throw;
    }
  }
  ~PipeTerminal() {
    terminal_.reset();
    Close();
  }

  NcursesTerminal& terminal() { return *terminal_; }
  void Send(const std::string& bytes) {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(write_fd_, bytes.data(), bytes.size()));
  }
  void EndInput() {
    if (write_fd_ >= 0) close(write_fd_);
    write_fd_ = -1;
  }
  // Everything the terminal has written so far.
  std::string Output() {
    std::fflush(out_);
    std::string text;
    std::rewind(out_);
    for (int c; (c = std::fgetc(out_)) != EOF;) text += static_cast<char>(c);
    return text;
  }
  void Finish() { terminal_.reset(); }

 private:
  void Close() {
    EndInput();
    if (in_ != nullptr) std::fclose(in_);
    if (out_ != nullptr) std::fclose(out_);
    in_ = out_ = nullptr;
  }
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  int write_fd_ = -1;
  std::unique_ptr<NcursesTerminal> terminal_;
};

struct KeyCase {
  std::string bytes;
  std::vector<KeyCode> want;
};

// Bytes that mean the same on every terminal type.
// clang-format off
const std::vector<KeyCase> kCommonKeys = {
    {"A", {65}},
    {"\x7f", {KeyBackspace}},
    {"\x08", {KeyBackspace}},
    {"\r", {KeyEnter}},
    {"\n", {10}},
    {"\x03\x1a\x13", {3, 26, 19}},
    {"\xc3\xa9\xe2\x94\x8c", {130, 218}},  // é ┌ typed in UTF-8
    {"\xe2\x82\xacx", {'x'}},              // € has no byte: skipped
    {"\x1b" "c", {KeyAltC}},
    {"\x1b" "R", {KeyAltR}},
    {"\x1b" "1", {KeyEsc, '1'}},
    {"\x1b", {KeyEsc}},
};
// clang-format on

// The sequences each terminal type sends for the keys of the key table.
struct TerminalKeys {
  const char* type;
  std::vector<KeyCase> keys;
};

// clang-format off
const std::vector<KeyCase> kXtermLikeKeys = {
    {"\x1bOA", {KeyUp}},     {"\x1bOB", {KeyDown}},    {"\x1bOD", {KeyLeft}},
    {"\x1bOC", {KeyRight}},  {"\x1b[5~", {KeyPgUp}},   {"\x1b[6~", {KeyPgDn}},
    {"\x1b[2~", {KeyIns}},   {"\x1b[3~", {KeyDel}},    {"\x1bOP", {KeyF1}},
    {"\x1bOQ", {KeyF2}},     {"\x1bOR", {KeyF3}},      {"\x1bOS", {KeyF4}},
    {"\x1b[15~", {KeyF5}},   {"\x1b[17~", {KeyF6}},    {"\x1b[18~", {KeyF7}},
    {"\x1b[19~", {KeyF8}},   {"\x1b[20~", {KeyF9}},    {"\x1b[21~", {KeyF10}},
    {"\x1b[1;5H", {KeyCtrlHome}}, {"\x1b[1;5F", {KeyCtrlEnd}}, {"\x1bOM", {KeyEnter}},
    // Esc, then Up at once: the Esc stands and Up follows.
    {"\x1b\x1bOA", {KeyEsc, KeyUp}},
};
// clang-format on

std::vector<KeyCase> With(std::vector<KeyCase> keys, const std::vector<KeyCase>& more) {
  keys.insert(keys.end(), more.begin(), more.end());
  return keys;
}

// clang-format off
const TerminalKeys kTerminals[] = {
    {"xterm-256color",
     With(kXtermLikeKeys, {{"\x1bOH", {KeyHome}}, {"\x1bOF", {KeyEnd}},
                           {"\x1bOw", {KeyHome}}, {"\x1bOq", {KeyEnd}}})},
    {"tmux-256color",
     With(kXtermLikeKeys, {{"\x1b[1~", {KeyHome}}, {"\x1b[4~", {KeyEnd}},
                           // xterm's keys through a wrongly set TERM: decoded
                           // all the same, or dropped whole.
                           {"\x1bOF", {KeyEnd}}, {"\x1b[H", {KeyHome}},
                           {"\x1b[99~x", {'x'}}, {"\x1b[1;2Px", {'x'}}})},
    // No Ctrl-Home / Ctrl-End of its own: the xterm sequences are bound.
    {"screen-256color", With(kXtermLikeKeys, {{"\x1b[1~", {KeyHome}}, {"\x1b[4~", {KeyEnd}}})},
    {"linux",
     {{"\x1b[A", {KeyUp}},     {"\x1b[B", {KeyDown}},   {"\x1b[D", {KeyLeft}},
      {"\x1b[C", {KeyRight}},  {"\x1b[1~", {KeyHome}},  {"\x1b[4~", {KeyEnd}},
      {"\x1b[5~", {KeyPgUp}},  {"\x1b[6~", {KeyPgDn}},  {"\x1b[2~", {KeyIns}},
      {"\x1b[3~", {KeyDel}},   {"\x1b[[A", {KeyF1}},    {"\x1b[[E", {KeyF5}},
      {"\x1b[17~", {KeyF6}},   {"\x1b[21~", {KeyF10}}}},
};
// clang-format on

// Each case is followed by Ctrl-A, which ends the keys of that case.
constexpr char kEndOfCase = '\x01';

TEST(KeyDecoder, TerminalsDeliverTheProgramsCodes) {
  for (const TerminalKeys& t : kTerminals) {
    SCOPED_TRACE(t.type);
    std::unique_ptr<PipeTerminal> pipe_terminal;
    try {
      pipe_terminal = std::make_unique<PipeTerminal>(t.type);
    } catch (const std::runtime_error&) {
      std::printf("terminal type %s is not installed: not tested\n", t.type);
      continue;
    }
    const std::vector<KeyCase> cases = With(t.keys, kCommonKeys);
    for (const KeyCase& c : cases) pipe_terminal->Send(c.bytes + kEndOfCase);
    // Once everything is read the input ends, so a key that went missing
    // fails the test instead of blocking it.
    pipe_terminal->EndInput();
    for (const KeyCase& c : cases) {
      SCOPED_TRACE(testing::PrintToString(c.bytes));
      std::vector<KeyCode> got;
      try {
        for (KeyCode key; (key = pipe_terminal->terminal().ReadKey()) != kEndOfCase;)
          got.push_back(key);
      } catch (const std::runtime_error& ended) {
        ADD_FAILURE() << ended.what();
        break;
      }
      EXPECT_EQ(c.want, got);
    }
  }
}

TEST(KeyDecoder, PollsReturnAtOnceAndFlushDiscards) {
  PipeTerminal t("tmux-256color");
  EXPECT_EQ(KeyNone, t.terminal().PollKey());
  t.Send("ab");
  EXPECT_EQ('a', t.terminal().PollKey());
  t.terminal().FlushInput();
  EXPECT_EQ(KeyNone, t.terminal().PollKey());
  t.Send("\x1bOA");
  EXPECT_EQ(KeyUp, t.terminal().PollKey());
  EXPECT_EQ(KeyNone, t.terminal().PollKey());
}

TEST(KeyDecoder, EndedInputIsAnErrorNotAWait) {
  PipeTerminal t("tmux-256color");
  t.EndInput();
  EXPECT_THROW(t.terminal().ReadKey(), std::runtime_error);
}

// Bytes that make no key (invalid UTF-8, as a binary paste or a terminal
// in another encoding sends) do not end the input, also where its other
// end has gone already: the keys still waiting behind them come first.
// (The bytes are those the fuzzing of the key reading found.)
TEST(KeyDecoder, InvalidBytesDoNotEndTheInputBeforeItsKeys) {
  const std::string typed(
      "\xe2\x5b\x68\x68\x68\xa9\xc3\x1b\xff\xff\xff\xff\x43\x43\x43\x43"
      "\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\x43\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff"
      "\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\xff\x5a\xff\xff"
      "\xff\xff\xff\xff\xff\xff\x08\x7f\x1b\xc3\xa9\xe2\x5b\x68\xb2\x00"
      "\x5b\x68\x42\x42",
      164);
  PipeTerminal t("linux");
  t.Send(typed);
  t.EndInput();
  std::vector<KeyCode> keys;
  try {
    for (;;) keys.push_back(t.terminal().ReadKey());
  } catch (const std::runtime_error&) {
  }
  EXPECT_NE(std::find(keys.begin(), keys.end(), KeyBackspace), keys.end());
  EXPECT_EQ(KeyNone, t.terminal().PollKey()) << "a key was left behind the end";
}

TEST(NcursesTerminal, DrawsGlyphsAndCursorShapes) {
  for (const char* type : {"tmux-256color", "screen-256color"}) {
    SCOPED_TRACE(type);
    PipeTerminal t(type);
    Screen screen(25);
    screen.Put(1, 1, 0x01, 0x07);
    screen.Put(1, 2, 0xDA, 0x07);
    screen.Put(1, 3, 0x1B, 0x07);
    screen.cursor_shape = CursorShape{0, 7};  // tall: insert
    t.terminal().Present(screen);
    std::string out = t.Output();
    // Control bytes show as glyphs and never reach the terminal raw.
    EXPECT_NE(std::string::npos, out.find("\u263A\u250C\u2190"));
    EXPECT_EQ(std::string::npos, out.find('\x01'));
    EXPECT_NE(std::string::npos, out.find("\x1b[2 q"));

    screen.cursor_shape = CursorShape{6, 7};
    t.terminal().Present(screen);
    EXPECT_NE(std::string::npos, t.Output().find("\x1b[4 q"));
    t.Finish();
    out = t.Output();
    EXPECT_NE(std::string::npos, out.find("\x1b[0 q")) << "cursor shape reset on the way out";
  }
}

// An unchanged screen sends nothing; a changed cell or a moved cursor after
// it is still sent.
TEST(NcursesTerminal, SendsNothingForAnUnchangedScreenAndEveryChange) {
  PipeTerminal t("tmux-256color");
  Screen screen(25);
  PrintAt(screen, "FIRST", 2, 1, 0x07);
  screen.cursor_shape = CursorShape{6, 7};
  t.terminal().Present(screen);
  const std::size_t sent = t.Output().size();
  t.terminal().Present(screen);
  EXPECT_EQ(sent, t.Output().size());
  PrintAt(screen, "Z", 2, 40, 0x07);
  t.terminal().Present(screen);
  EXPECT_NE(std::string::npos, t.Output().find('Z', sent));
  const std::size_t after_cell = t.Output().size();
  SetCursorPos(screen, 10, 10);
  t.terminal().Present(screen);
  EXPECT_LT(after_cell, t.Output().size());
}

TEST(NcursesTerminal, MonochromeKeepsHiddenTextHidden) {
  // Without colours, text in its own background colour (the file picker's
  // hidden texts) must not become readable.
  PipeTerminal t("vt100");
  EXPECT_FALSE(t.terminal().IsColour());
  Screen screen(25);
  PrintAt(screen, "HIDDEN", 2, 1, 0x00);
  PrintAt(screen, "ALSOHID", 3, 1, 0x77);
  PrintAt(screen, "SHOWN", 4, 1, 0x70);
  t.terminal().Present(screen);
  const std::string out = t.Output();
  EXPECT_NE(std::string::npos, out.find("SHOWN"));
  EXPECT_EQ(std::string::npos, out.find("HIDDEN"));
  EXPECT_EQ(std::string::npos, out.find("ALSOHID"));
}

TEST(NcursesTerminal, AWindowTooSmallShowsTheNoticeAndPassesNoKeys) {
  struct Case {
    int rows, columns, screen_rows;
    std::string notice;  // "" for none: the screen shows
  } cases[] = {
      {23, 80, 25, "needs 80 x 25, this window is 80 x 23: enlarge it, or ESC to quit"},
      {24, 79, 25, "needs 80 x 25, this window is 79 x 24: enlarge it, or ESC to quit"},
      {25, 79, 25, "needs 80 x 25, this window is 79 x 25: enlarge it, or ESC to quit"},
      // A screen taller than 25 rows needs all of them: its message line is
      // the last one.
      {29, 80, 30, "needs 80 x 30, this window is 80 x 29: enlarge it, or ESC to quit"},
      {24, 80, 30, "needs 80 x 30, this window is 80 x 24: enlarge it, or ESC to quit"},
      {25, 80, 25, ""},
      {30, 100, 30, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    PipeTerminal t("tmux-256color", c.rows, c.columns);
    Screen screen(c.screen_rows);
    PrintAt(screen, "SCREENTEXT", 1, 1, 0x07);
    t.terminal().Present(screen);
    const std::string out = t.Output();
    if (c.notice.empty()) {
      EXPECT_NE(std::string::npos, out.find("SCREENTEXT"));
      EXPECT_EQ(std::string::npos, out.find("enlarge it"));
      t.Send("x");
      EXPECT_EQ('x', t.terminal().ReadKey());
      continue;
    }
    EXPECT_NE(std::string::npos, out.find(c.notice)) << out;
    EXPECT_EQ(std::string::npos, out.find("SCREENTEXT")) << "the screen was drawn cut off";
    // Keys typed at the notice do not reach the program; ESC ends the run.
    t.Send("x\r");
    EXPECT_EQ(KeyNone, t.terminal().PollKey());
    EXPECT_EQ(0, t.terminal().EndRequest());
    t.Send("\x1b");
    EXPECT_EQ(KeyNone, t.terminal().ReadKey());
    EXPECT_EQ(kQuitRequest, t.terminal().EndRequest());
  }
}

// At 80 x 24 a 25-row screen shows its rows 2 to 25 (where they land is
// judged in tmux), and its first row goes to the window's title by the
// terminal type's own control, or nowhere where it has none; the user's
// title comes back at the end.
TEST(NcursesTerminal, At80x24TheTitleRowGoesToTheWindowTitle) {
  struct Case {
    const char* term;
    std::string title;     // what sets it; "" for none
    std::string restored;  // what gives the user's back
  } cases[] = {
      {"tmux-256color", "\033]0;QUILLBOX  2\007", "\033]0;\007"},
      {"xterm-256color", "\033[22;2t\033]2;QUILLBOX  2\007", "\033[23;2t"},
      {"linux", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    PipeTerminal t(c.term, 24, 80);
    Screen screen(25);
    PrintAt(screen, "  QUILLBOX  2 ", 1, 30, 0x07);
    PrintAt(screen, "SECOND", 2, 1, 0x07);
    screen.cursor_row = 3;
    screen.cursor_col = 5;
    t.terminal().Present(screen);
    const std::string out = t.Output();
    EXPECT_EQ(std::string::npos, out.find("enlarge it"));
    if (!c.title.empty()) {
      EXPECT_NE(std::string::npos, out.find(c.title)) << out;
    }
    EXPECT_EQ(c.title.empty(), out.find("QUILLBOX") == std::string::npos) << out;
    EXPECT_NE(std::string::npos, out.find("SECOND")) << out;
    t.Finish();
    const std::string ended = t.Output().substr(out.size());
    if (!c.restored.empty()) {
      EXPECT_NE(std::string::npos, ended.find(c.restored)) << ended;
    }
  }
}

TEST(NcursesTerminal, TheNoticeWrapsInANarrowWindow) {
  PipeTerminal t("tmux-256color", 10, 30);
  t.terminal().Present(Screen(25));
  const std::string out = t.Output();
  for (const char* part :
       {"needs 80 x 25, this window is", "30 x 10: enlarge it, or ESC to", "quit"}) {
    EXPECT_NE(std::string::npos, out.find(part)) << part << " in\n" << out;
  }
}

}  // namespace
}  // namespace qb
