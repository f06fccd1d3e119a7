#include "console/ncurses_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <vector>

#include "console/code_page.h"
#include "console/key_decoder.h"
#include "console/terminal_guard.h"

// curses last: its macros (timeout, erase, ...) must not meet the standard
// headers.
#include <curses.h>

namespace qb {

namespace {

// Codes of our own for key sequences the terminal type does not know; far
// above every code curses hands out itself.
constexpr int kOwnCtrlHome = 0x7000;
constexpr int kOwnCtrlEnd = 0x7001;

// The cursor styles of the terminal's cursor-style control.
constexpr int kStyleReset = 0;
constexpr int kStyleBlock = 2;
constexpr int kStyleUnderline = 4;

// Curses' number of each PC colour, in the PC's order (black, blue, green,
// cyan, red, magenta, yellow, white).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// How attributes become curses colours: 16 foregrounds, 8 foregrounds with
// bold for the bright ones, or no colour at all.
enum class Palette { kSixteen, kEight, kMonochrome };

// One attribute byte as curses draws it.
struct CellStyle {
  attr_t attrs = A_NORMAL;
  short pair = 0;
  bool blank = false;  // foreground = background on a terminal without colour
};

// Colour pairs are numbered so that light grey on black, the terminal's
// fixed pair 0, needs no pair of its own: the foreground's bits are
// flipped.
short PairFor(int fg, int bg, int fg_count) { return static_cast<short>(bg * fg_count + (fg ^ 7)); }

std::string CapString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// The code curses gives a sequence, binding it to own_code when the
// terminal type does not know it.
int LookUpOrBind(const char* capability, const char* fallback, int own_code) {
  const std::string known = CapString(capability);
  if (!known.empty()) {
    const int code = key_defined(known.c_str());
    if (code > 0) return code;
  }
  const int code = key_defined(fallback);
  if (code > 0) return code;
  if (code == 0 && define_key(fallback, own_code) == OK) return own_code;
  return 0;
}

// The least the program's screen needs: 80 columns and at least 25 rows.
constexpr int kLeastRows = 25;
// A window one row short of a 25-row screen (80 x 24, the usual default)
// shows every row but the first, the title row, which goes to the
// window's title instead.
constexpr int kRowsWithoutTitle = kLeastRows - 1;

// The screen's first row as a window title: its text without the blanks
// around it, as UTF-8.
std::string TitleText(const Screen& screen) {
  const std::string text = Cp437ToUtf8(screen.RowText(1));
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// What a window too small for the screen shows instead of it.
std::string SizeNotice(int needed_rows, int columns, int rows) {
  return "needs " + std::to_string(kScreenColumns) + " x " + std::to_string(needed_rows) +
         ", this window is " + std::to_string(columns) + " x " + std::to_string(rows) +
         ": enlarge it, or ESC to quit";
}

// The words of text in lines of at most width characters (a longer word
// is cut).
std::vector<std::string> WrapWords(const std::string& text, int width) {
  std::vector<std::string> lines;
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at).substr(0, limit);
    at = end + 1;
    if (!line.empty() && line.size() + 1 + word.size() > limit) {
      lines.push_back(line);
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Makes the character type UTF-8, as the glyphs and typed text need; a
// non-UTF-8 user locale falls back to C.UTF-8.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

struct NcursesTerminal::State {
  std::unique_ptr<TerminalGuard> guard;  // the real terminal only
  bool colour_wanted = true;             // false: draw without colour
  bool report_refused = false;           // see Terminal::ReportRefused
  SCREEN* screen = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  int rows = 25;
  int columns = 80;
  bool colour = false;
  std::array<CellStyle, 256> styles{};
  RuntimeKeyCodes runtime;
  std::string style_format;  // the terminal's cursor-style control, if any
  int cursor_style = -1;     // the style last sent; -1: the terminal's own
  int cursor_visible = -1;   // as last sent; -1: unknown
  std::string reset_bytes;   // what the guard writes on a fatal way out
  std::optional<Screen> last;
  std::vector<cchar_t> line;
  bool notice_shown = false;  // the window is too small: the size notice shows
  bool quit_at_notice = false;
  // How the window's title is set: the terminal's status-line controls
  // (tsl, fsl, dsl), else the xterm title control where the type says it
  // understands it (XT); neither: no title.
  std::string title_start;
  std::string title_end;
  std::string title_clear;
  bool title_pushed = false;         // xterm: the user's title was saved first
  std::optional<std::string> title;  // the title last sent

  void Start(const char* type, std::FILE* out, std::FILE* in);
  void SignalKeysOn();
  void SetUpColours();
  std::string StyleBytes(int style) const;
  void SendCursorStyle(int style);
  void WriteOut(const std::string& bytes);
  // Sends the title row's text as the window title, when it changed.
  void SendTitle(const std::string& text);
  // Gives the window back the title it had before the program set one.
  void RestoreTitle();
  void Draw(const Screen& screen);
  void DrawNotice(int needed_rows);
  // The terminal's modes and the whole screen back after another program
  // (the shell, or whatever ran while this process was stopped) had them.
  void TakeBack();
  void LeaveToShell();
  // Answers a stop or continue request noted by the guard.
  void AnswerJobControl();
  void TakeNewSize();
  int EndRequestNow() const;
  bool EndRequested() const { return EndRequestNow() != 0; }
  // kEmpty: readable, but nothing is waiting (a read would meet the end).
  enum class InputState { kNothing, kReady, kEmpty, kHungUp };
  InputState AwaitInput();
  KeyCode Next(bool wait);
  KeyCode NextKey(bool wait);
  // Reads the rest of a control sequence that began with Esc and opener;
  // its key, or 0 for one the program has no use for.
  KeyCode ReadEscapeSequence(char32_t opener);
};

void NcursesTerminal::State::Start(const char* type, std::FILE* out, std::FILE* in) {
  UseUtf8Locale();
  screen = newterm(type, out, in);
  if (screen == nullptr) throw std::runtime_error("cannot drive this type of terminal");
  set_term(screen);
  in_fd = fileno(in);
  out_fd = fileno(out);
  raw();
  noecho();
  nonl();
  if (guard) SignalKeysOn();
  keypad(stdscr, TRUE);
  meta(stdscr, TRUE);
  // curses' own default waits a whole second before a lone Esc counts.
  set_escdelay(25);
  rows = LINES;
  columns = COLS;
  SetUpColours();
  // The program's modes, fixed now: whenever the terminal comes back, they
  // are the ones restored, whatever it was left in meanwhile.
  def_prog_mode();

  runtime.ctrl_home = LookUpOrBind("kHOM5", "\033[1;5H", kOwnCtrlHome);
  runtime.ctrl_end = LookUpOrBind("kEND5", "\033[1;5F", kOwnCtrlEnd);
  // Keypad Enter in application mode.
  if (key_defined("\033OM") == 0) define_key("\033OM", KEY_ENTER);

  style_format = CapString("Ss");
  title_start = CapString("tsl");
  title_end = CapString("fsl");
  title_clear = CapString("dsl");
  if (title_start.empty() || title_end.empty()) {
    title_start.clear();
    title_end.clear();
    title_clear.clear();
    if (tigetflag("XT") > 0) {
      title_start = "\033]2;";
      title_end = "\007";
    }
  }
  reset_bytes = StyleBytes(kStyleReset);
  for (const char* cap : {"sgr0", "cnorm", "rmkx", "rmcup"}) reset_bytes += CapString(cap);
  line.resize(static_cast<std::size_t>(std::max<int>(columns, kScreenColumns)));
}

// raw() turns the terminal's signal keys off; the interrupt and suspend
// keys (Ctrl-C, Ctrl-Z, or what the user set with stty) are wanted as
// signals, so that they work as in every terminal program, even while the
// program is busy. The quit key stays off: it would end the run without
// saving.
void NcursesTerminal::State::SignalKeysOn() {
  termios modes{};
  if (tcgetattr(in_fd, &modes) != 0) return;
  modes.c_lflag |= ISIG;
  modes.c_cc[VQUIT] = _POSIX_VDISABLE;
  tcsetattr(in_fd, TCSANOW, &modes);
}

void NcursesTerminal::State::SetUpColours() {
  colour = colour_wanted && has_colors();
  Palette palette = Palette::kMonochrome;
  if (colour && start_color() == OK) {
    if (COLORS >= 16 && COLOR_PAIRS >= 128)
      palette = Palette::kSixteen;
    else if (COLOR_PAIRS >= 64)
      palette = Palette::kEight;
  }
  const int fg_count = palette == Palette::kSixteen ? 16 : 8;
  if (palette != Palette::kMonochrome) {
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < fg_count; ++fg) {
        const short pair = PairFor(fg, bg, fg_count);
        if (pair == 0) continue;
        const short fg_colour = static_cast<short>(kCursesColour[fg & 7] + (fg & 8));
        init_pair(pair, fg_colour, kCursesColour[bg]);
      }
    }
  }
  for (int attr = 0; attr < 256; ++attr) {
    // Bit 7 (blink on the PC) has no counterpart and is dropped.
    const int fg = attr & 0x0F;
    const int bg = (attr >> 4) & 0x07;
    CellStyle& style = styles[static_cast<std::size_t>(attr)];
    switch (palette) {
      case Palette::kSixteen: style.pair = PairFor(fg, bg, 16); break;
      case Palette::kEight:
        style.pair = PairFor(fg & 7, bg, 8);
        if (fg & 8) style.attrs |= A_BOLD;
        break;
      case Palette::kMonochrome:
        // As a monochrome adapter shows attributes: black on a colour is
        // reversed, blue is underlined, text in its own background colour
        // is hidden, bright is bold, everything else is plain.
        if ((fg & 7) == bg) {
          style.blank = true;
          if (bg != 0) style.attrs |= A_REVERSE;
          break;
        }
        if ((fg & 7) == 0) style.attrs |= A_REVERSE;
        if ((fg & 7) == 1) style.attrs |= A_UNDERLINE;
        if (fg & 8) style.attrs |= A_BOLD;
        break;
    }
  }
}

std::string NcursesTerminal::State::StyleBytes(int style) const {
  if (!style_format.empty()) {
    const char* bytes = tiparm(style_format.c_str(), style);
    if (bytes != nullptr) return bytes;
  }
  return "\033[" + std::to_string(style) + " q";
}

void NcursesTerminal::State::WriteOut(const std::string& bytes) {
  // Straight to the terminal: curses has flushed its own output by now
  // (after doupdate or endwin), and its putp would write to stdout
  // whatever the screen's stream is.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(out_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

void NcursesTerminal::State::SendCursorStyle(int style) {
  WriteOut(StyleBytes(style));
  cursor_style = style;
}

void NcursesTerminal::State::SendTitle(const std::string& text) {
  if (title_start.empty() || title == text) return;
  // xterm keeps a stack of titles: the user's goes on it, to come back.
  if (title_clear.empty() && !title_pushed) {
    WriteOut("\033[22;2t");
    title_pushed = true;
  }
  WriteOut(title_start + text + title_end);
  title = text;
}

void NcursesTerminal::State::RestoreTitle() {
  if (!title) return;
  WriteOut(title_clear.empty() ? std::string("\033[23;2t") : title_clear);
  title.reset();
  title_pushed = false;
}

void NcursesTerminal::State::Draw(const Screen& shown) {
  const int needed_rows = std::max(shown.Rows(), kLeastRows);
  // One row short of a 25-row screen: every row but the title row, each
  // one row up, and the title row in the window's title.
  const bool without_title = shown.Rows() == kLeastRows && rows == kRowsWithoutTitle;
  if ((rows < needed_rows && !without_title) || columns < kScreenColumns) {
    DrawNotice(needed_rows);
    return;
  }
  if (notice_shown) {
    // Nothing of the notice may stay, on the screen or in curses' picture.
    notice_shown = false;
    werase(stdscr);
    clearok(curscr, TRUE);
  }
  const int skipped = without_title ? 1 : 0;
  const int draw_rows = std::min(shown.Rows() - skipped, rows);
  const int draw_columns = std::min<int>(kScreenColumns, columns);
  for (int row = 0; row < draw_rows; ++row) {
    // A two-column glyph is one entry of the line, its tail cell none.
    int entries = 0;
    for (int col = 0; col < draw_columns; ++col) {
      const Cell cell = shown.At(row + 1 + skipped, col + 1);
      const CellStyle& style = styles[cell.attr];
      char32_t shown_char = Cp437ToUnicode(cell.ch);
      if (cell.glyph == kGlyphTail) {
        const Cell head = shown.At(row + 1, col);
        if (col > 0 && head.glyph != 0 && head.glyph != kGlyphTail &&
            DisplayWidth(head.glyph) == 2) {
          continue;
        }
      } else if (cell.glyph != 0) {
        const int width = DisplayWidth(cell.glyph);
        const bool whole = width == 1 || (width == 2 && col + 1 < draw_columns &&
                                          shown.At(row + 1, col + 2).glyph == kGlyphTail);
        if (whole) shown_char = cell.glyph;
      }
      wchar_t glyph[2] = {static_cast<wchar_t>(style.blank ? U' ' : shown_char), 0};
      setcchar(&line[static_cast<std::size_t>(entries++)], glyph, style.attrs, style.pair, nullptr);
    }
    // The bottom-right cell may answer ERR though it is written.
    mvwadd_wchnstr(stdscr, row, 0, line.data(), entries);
  }

  const bool visible = !shown.cursor_shape.Hidden();
  wmove(stdscr, std::clamp(shown.cursor_row - 1 - skipped, 0, rows - 1),
        std::clamp(shown.cursor_col - 1, 0, columns - 1));
  if ((visible ? 1 : 0) != cursor_visible) {
    curs_set(visible ? 1 : 0);
    cursor_visible = visible ? 1 : 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
  if (without_title) SendTitle(TitleText(shown));
  if (visible) {
    const int style = shown.cursor_shape.Tall() ? kStyleBlock : kStyleUnderline;
    if (style != cursor_style) SendCursorStyle(style);
  }
}

void NcursesTerminal::State::DrawNotice(int needed_rows) {
  if (!notice_shown) clearok(curscr, TRUE);
  notice_shown = true;
  werase(stdscr);
  const std::vector<std::string> lines = WrapWords(SizeNotice(needed_rows, columns, rows), columns);
  for (int row = 0; row < rows && row < static_cast<int>(lines.size()); ++row) {
    mvwaddnstr(stdscr, row, 0, lines[static_cast<std::size_t>(row)].c_str(), columns);
  }
  if (cursor_visible != 0) {
    curs_set(0);
    cursor_visible = 0;
  }
  wnoutrefresh(stdscr);
  doupdate();
}

void NcursesTerminal::State::LeaveToShell() {
  if (guard) guard->Disarm();
  endwin();
  RestoreTitle();
  // The shell gets the terminal's own cursor.
  if (cursor_style >= 0) SendCursorStyle(kStyleReset);
  cursor_style = -1;
  cursor_visible = -1;
}

void NcursesTerminal::State::TakeBack() {
  reset_prog_mode();
  if (guard) guard->Arm(out_fd, reset_bytes);
  // The window may have changed size meanwhile.
  TakeNewSize();
  // Whatever the other program left on the screen is unknown to curses.
  clearok(curscr, TRUE);
  if (last) {
    Draw(*last);
  } else {
    refresh();
  }
}

void NcursesTerminal::State::AnswerJobControl() {
  if (!guard) return;
  if (guard->TakeStopRequest()) {
    {
      // A shell that ran the program from a script has taken the terminal
      // back already (the script stopped at once); the screen and modes
      // are put back all the same, not stopped half way for it.
      const TerminalGuard::BackgroundWrites allowed;
      LeaveToShell();
    }
    guard->StopProcessGroup();
    guard->TakeContinued();
    TakeBack();
    return;
  }
  // Stopped by a signal that cannot be caught (SIGSTOP): the shell may
  // have set its own modes and drawn over the screen meanwhile.
  if (guard->TakeContinued()) TakeBack();
}

void NcursesTerminal::State::TakeNewSize() {
  winsize size{};
  if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0 &&
      (size.ws_row != LINES || size.ws_col != COLS)) {
    resizeterm(size.ws_row, size.ws_col);
  }
  rows = LINES;
  columns = COLS;
  line.resize(static_cast<std::size_t>(std::max<int>(columns, kScreenColumns)));
}

int NcursesTerminal::State::EndRequestNow() const {
  if (guard && EndRequestSignal() != 0) return EndRequestSignal();
  return quit_at_notice ? kQuitRequest : 0;
}

// Sleeps until the input has something to read or an end request comes
// (the guard's pipe turns readable, so a request that came just before the
// sleep is not missed). A signal (a resize, a request) ends the sleep
// early: the caller looks again.
NcursesTerminal::State::InputState NcursesTerminal::State::AwaitInput() {
  pollfd watched[2] = {{in_fd, POLLIN, 0}, {guard ? guard->EndRequestFd() : -1, POLLIN, 0}};
  if (poll(watched, 2, -1) <= 0) return InputState::kNothing;
  // Bytes that curses reads and gives no key for (invalid UTF-8) leave
  // the input readable with more behind them, also where its other end
  // has gone: that is no end of the input yet.
  int waiting = 0;
  const bool more = ioctl(in_fd, FIONREAD, &waiting) == 0 && waiting > 0;
  if (watched[0].revents & (POLLERR | POLLNVAL)) return InputState::kHungUp;
  if (watched[0].revents & POLLHUP) return more ? InputState::kReady : InputState::kHungUp;
  if (!(watched[0].revents & POLLIN)) return InputState::kNothing;
  return more ? InputState::kReady : InputState::kEmpty;
}

KeyCode NcursesTerminal::State::ReadEscapeSequence(char32_t opener) {
  // A sequence arrives in one burst; what is not there at once does not
  // belong to it. Parameters and intermediates run up to the final byte.
  constexpr std::size_t kLongestSequence = 16;
  std::string body(1, static_cast<char>(opener));
  while (body.size() < kLongestSequence) {
    wtimeout(stdscr, 0);
    wint_t ch = 0;
    const int got = wget_wch(stdscr, &ch);
    if (got != OK) {
      if (got == KEY_CODE_YES) ungetch(static_cast<int>(ch));
      break;
    }
    if (ch > 0x7E || ch < 0x20) {
      unget_wch(static_cast<wchar_t>(ch));
      break;
    }
    body += static_cast<char>(ch);
    // "O" takes exactly one more character; "[" runs to its final byte.
    if (opener == 'O' || EndsEscapeSequence(static_cast<char32_t>(ch))) {
      if (opener == '[' && body.size() == 2 && ch == '[') continue;  // the linux console's "[[A"
      break;
    }
  }
  return DecodeEscapeSequence(body);
}

KeyCode NcursesTerminal::State::Next(bool wait) {
  for (;;) {
    const KeyCode key = NextKey(wait);
    // While the notice shows, the program's screen is not seen: its keys
    // would be typed blind. ESC there ends the run in order.
    if (!notice_shown || key == KeyNone) return key;
    if (key == KeyEsc) {
      quit_at_notice = true;
      return KeyNone;
    }
    if (!wait) return KeyNone;
  }
}

KeyCode NcursesTerminal::State::NextKey(bool wait) {
  // Input that keeps saying it is ready and holds nothing has ended too.
  constexpr int kEmptyReadsAtEnd = 64;
  InputState input = InputState::kNothing;
  int empty_reads = 0;
  for (;;) {
    AnswerJobControl();
    if (wait && EndRequested()) return KeyNone;
    // curses reads only what is there; the waiting itself is done by
    // AwaitInput, which also watches for end requests. A key sequence that
    // has begun is still read whole within the Esc delay.
    wtimeout(stdscr, 0);
    wint_t ch = 0;
    const int got = wget_wch(stdscr, &ch);
    if (got == ERR) {
      if (!wait) return KeyNone;
      // A closed or hung-up input gives no key any more; waiting on would
      // spin.
      if (input == InputState::kHungUp ||
          (input == InputState::kEmpty && ++empty_reads >= kEmptyReadsAtEnd)) {
        // An end request that came first (the hang-up's SIGHUP) is answered
        // as such; an input that ended without one is a hang-up too, so the
        // run still ends in order and saves.
        if (!guard) throw std::runtime_error("the terminal's input has ended");
        NoteHangUp();
        return KeyNone;
      }
      input = AwaitInput();
      continue;
    }
    input = InputState::kNothing;
    empty_reads = 0;
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) {
        // The screen keeps its size; show it again on what the terminal
        // now is (or the notice, while the window is too small for it).
        TakeNewSize();
        clearok(curscr, TRUE);
        if (last) Draw(*last);
        continue;
      }
      const KeyCode key = DecodeFunctionKey(static_cast<int>(ch), runtime);
      if (key != KeyNone) return key;
      continue;
    }
    if (ch == KeyEsc) {
      // Alt-letter arrives as Esc and the letter at once; curses has
      // already waited its Esc delay, so whatever follows is waiting now.
      wtimeout(stdscr, 0);
      wint_t next = 0;
      const int followed = wget_wch(stdscr, &next);
      if (followed == OK && OpensEscapeSequence(static_cast<char32_t>(next))) {
        // A key the terminal type did not decode: read the sequence whole,
        // so that none of its characters is taken as typed text.
        const KeyCode key = ReadEscapeSequence(static_cast<char32_t>(next));
        if (key != KeyNone) return key;
        continue;
      }
      if (followed == OK) {
        const KeyCode alt = DecodeEscapePair(static_cast<char32_t>(next));
        if (alt != KeyNone) return alt;
        unget_wch(static_cast<wchar_t>(next));
      } else if (followed == KEY_CODE_YES) {
        ungetch(static_cast<int>(next));
      }
      return KeyEsc;
    }
    const KeyCode key = DecodeCharacter(static_cast<char32_t>(ch));
    if (key != KeyNone) return key;
    if (report_refused && ch >= 0x80) return KeyRefusedCharacter;
  }
}

NcursesTerminal::NcursesTerminal(bool colour) : state_(std::make_unique<State>()) {
  state_->guard = std::make_unique<TerminalGuard>(STDIN_FILENO);
  state_->colour_wanted = colour;
  // The size comes from the terminal itself, as the start-up check saw it,
  // even where LINES and COLUMNS are exported.
  use_tioctl(TRUE);
  state_->Start(nullptr, stdout, stdin);
  state_->guard->Arm(state_->out_fd, state_->reset_bytes);
}

NcursesTerminal::NcursesTerminal(const std::string& type, std::FILE* out, std::FILE* in, int rows,
                                 int columns)
    : state_(std::make_unique<State>()) {
  state_->Start(type.c_str(), out, in);
  resizeterm(rows, columns);
  state_->rows = LINES;
  state_->columns = COLS;
  state_->line.resize(static_cast<std::size_t>(std::max<int>(COLS, kScreenColumns)));
}

NcursesTerminal::~NcursesTerminal() {
  if (state_->guard) state_->guard->Disarm();
  set_term(state_->screen);
  endwin();
  state_->RestoreTitle();
  if (state_->cursor_style >= 0) state_->SendCursorStyle(kStyleReset);
  delscreen(state_->screen);
}

int NcursesTerminal::Rows() const { return state_->rows; }
int NcursesTerminal::Columns() const { return state_->columns; }
bool NcursesTerminal::IsColour() const { return state_->colour; }

void NcursesTerminal::Present(const Screen& screen) {
  // What the terminal shows already is not sent again: a long print looks
  // at the keys after every line, with the screen unchanged. A resize and
  // a resume draw the last screen themselves.
  if (state_->last && *state_->last == screen) return;
  state_->last = screen;
  state_->Draw(screen);
}

KeyCode NcursesTerminal::ReadKey() { return state_->Next(true); }
KeyCode NcursesTerminal::PollKey() { return state_->Next(false); }
int NcursesTerminal::EndRequest() const { return state_->EndRequestNow(); }
void NcursesTerminal::ReportRefused(bool on) { state_->report_refused = on; }

void NcursesTerminal::FlushInput() {
  flushinp();
  // flushinp empties only a real terminal's queue; read off whatever else
  // is already waiting (input that is not a terminal, a key curses holds).
  while (state_->Next(false) != KeyNone) {
  }
}
void NcursesTerminal::Beep() { beep(); }

void NcursesTerminal::Suspend() { state_->LeaveToShell(); }

void NcursesTerminal::Resume() {
  // A Ctrl-Z typed to the command interpreter was the interpreter's.
  if (state_->guard) {
    state_->guard->TakeStopRequest();
    state_->guard->TakeContinued();
  }
  state_->TakeBack();
}

}  // namespace qb
