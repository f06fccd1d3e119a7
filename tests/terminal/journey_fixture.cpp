/*
 * Runs the program in a tmux session and steers it by what the pane shows. Start, StartWithDrives
 * or StartCommand must make the session before any step, since session_ is null until then. Waits
 * go through WaitUntil, which polls until a predicate holds; keys go through Press and Type. A
 * wait that times out sets stopped_, which turns later waits and keys into no-ops, so one missed
 * screen does not set off a chain of failures. The longer journeys are built from these steps, and
 * each relies on the screen on which the step before it ended.
 */
#include "terminal/journey_fixture.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace qb::testing {

namespace {

// Long enough for a slow machine; a journey that waits this long has failed.
constexpr std::chrono::seconds kDeadline(30);
// With the 30 s deadline this allows at most about 1500 looks at the pane per wait.
constexpr std::chrono::milliseconds kPollInterval(20);

// The rows of the file picker's echo and of the status box's counts.
constexpr int kEchoRow = 19;
constexpr int kStatusRow = 24;

// Gives one char32_t per UTF-8 character, so that an index into the result can serve as a column.
// The input must be well-formed UTF-8; nothing is validated.
std::u32string Decode(std::string_view utf8) {
  std::u32string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    int length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // Thus E2 94 80 starts as 2, becomes 0x94 and ends as 0x2500.
    char32_t code = length == 1 ? byte : byte & (0x3F >> (length - 1));
    // The second bound keeps a sequence cut off at the end of the text from being read past it.
    for (int k = 1; k < length && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out += code;
    i += length;
  }
  return out;
}

// Right-aligns n, so 13 in width 5 gets three blanks before it. n must not need more than width
// characters, since the pad length is the difference.
std::string Padded(int n, int width) {
  std::string digits = std::to_string(n);
  return std::string(width - digits.size(), ' ') + digits;
}

}  // namespace

// Colour sequences change the running colours and take up no cell; each character then gets a copy
// of the colours in force. "ESC[30;47mAB" gives the text AB and twice {0, 7}. text and colours
// grow together, so one index serves both. Every "ESC[" sequence is taken to be a colour one that
// ends in 'm'.
StyledCells ParseStyledRow(std::string_view captured) {
  StyledCells cells;
  CellColours now;
  std::size_t i = 0;
  while (i < captured.size()) {
    if (captured[i] == '\x1b' && i + 1 < captured.size() && captured[i + 1] == '[') {
      const std::size_t end = captured.find('m', i);
      // A sequence without its end stops the parse; the cells read so far are returned.
      if (end == std::string_view::npos) break;
      std::vector<int> codes;
      std::istringstream params(std::string(captured.substr(i + 2, end - i - 2)));
      for (std::string part; std::getline(params, part, ';');) {
        // An empty parameter counts as 0, so "ESC[;31m" resets and then sets colour 1.
        codes.push_back(part.empty() ? 0 : std::atoi(part.c_str()));
      }
      // "ESC[m" yields no parameter at all, yet it is a reset as well.
      if (codes.empty()) codes.push_back(0);
      for (std::size_t k = 0; k < codes.size(); ++k) {
        const int c = codes[k];
        if (c == 0) {
          now = CellColours{};
        } else if (c >= 30 && c <= 37) {
          now.fg = c - 30;
        } else if (c >= 90 && c <= 97) {
          // The bright colours follow the eight normal ones: 97 becomes 15.
          now.fg = c - 90 + 8;
        } else if (c == 39) {
          now.fg = -1;
        } else if (c >= 40 && c <= 47) {
          now.bg = c - 40;
        } else if (c >= 100 && c <= 107) {
          now.bg = c - 100 + 8;
        } else if (c == 49) {
          now.bg = -1;
        } else if ((c == 38 || c == 48) && k + 2 < codes.size() && codes[k + 1] == 5) {
          (c == 38 ? now.fg : now.bg) = codes[k + 2];
          // Steps over the 5 and the colour number. Otherwise the 0 in "38;5;0" would be read as a
          // reset.
          k += 2;
        }
      }
      i = end + 1;
      continue;
    }
    std::size_t next = i + 1;
    // Bytes of the form 10xxxxxx continue a character; taking them along makes each round add
    // exactly one cell.
    while (next < captured.size() && (static_cast<unsigned char>(captured[next]) & 0xC0) == 0x80)
      ++next;
    cells.text += Decode(captured.substr(i, next - i));
    cells.colours.push_back(now);
    i = next;
  }
  return cells;
}

// The padding is part of the text to match: "    2 Volumes" is not found in "   12 Volumes".
std::string StatusLine(int volumes, int files, int records) {
  return Padded(volumes, 5) + " Volumes   " + Padded(files, 5) + " Files    " + Padded(records, 5) +
         " Records";
}

// A skip here keeps the test body from running, so no step meets a missing session for want of
// tmux.
void Journey::SetUp() {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  for (const auto& dir : {DriveA(), DriveB(), Work()}) std::filesystem::create_directories(dir);
}

// Lets go of the session while dir_ still exists, since Launch runs it in a directory below dir_.
// After a skip there is no session and this does nothing.
void Journey::TearDown() { session_.reset(); }

void PutFiles(const std::filesystem::path& root, const std::vector<VolumeFile>& files) {
  using namespace std::chrono;
  for (const VolumeFile& file : files) {
    const std::filesystem::path path = root / file.path;
    WriteFile(path, std::string(file.size, 'x'));
    const sys_days day = year{file.year} / month{static_cast<unsigned>(file.month)} /
                         std::chrono::day{static_cast<unsigned>(file.day)};
    // Must follow the write, which sets the time to now. last_write_time wants a file_clock time,
    // whose epoch may differ from the system clock's, hence from_sys.
    std::filesystem::last_write_time(
        path, file_clock::from_sys(time_point_cast<system_clock::duration>(day + hours(12))));
  }
}

// The tests expect totals worked out from these sizes: 608682 bytes on A:, 134176 on B:, 742858
// together. A change here must be carried over to them.
void Journey::PutSampleVolumes() {
  PutFiles(DriveA(), {{"README.TXT", 1440, 1993, 12, 21},
                      {"AUTOEXEC.BAT", 212, 1993, 1, 5},
                      {"GAMES/TETRIS.EXE", 65536, 1992, 6, 14},
                      {"GAMES/DOOM/DOOM.EXE", 70990, 1993, 12, 10},
                      {"GAMES/DOOM/DOOM1.WAD", 419602, 1993, 12, 10},
                      {"UTIL/PKZIP.EXE", 42166, 1993, 2, 1},
                      {"UTIL/LIST.COM", 8736, 1991, 7, 4}});
  WriteFile(DriveA() / ".quillbox-label", "GAMES_1993\n");
  PutFiles(DriveB(), {{"README.TXT", 512, 1994, 1, 5},
                      {"DOCS/MANUAL.DOC", 120320, 1994, 3, 9},
                      {"DOCS/LETTERS/MOM.TXT", 2048, 1994, 5, 1},
                      {"DOCS/LETTERS/BANK.TXT", 1536, 1994, 5, 2},
                      {"SRC/MAIN.C", 9120, 1994, 2, 28},
                      {"SRC/MAKEFILE", 640, 1994, 2, 28}});
}

void Journey::Start(const std::function<void(TmuxSession::Options&)>& adjust,
                    const std::vector<std::string>& extra_args) {
  std::vector<std::string> args = {"--drive", "A=" + DriveA().string(),
                                   "--drive", "B=" + DriveB().string(),
                                   "--drive", "D=" + Work().string()};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  Launch(adjust, args);
}

void Journey::StartWithDrives(const std::vector<std::string>& mappings) {
  std::vector<std::string> args;
  for (const std::string& mapping : mappings) {
    args.push_back("--drive");
    args.push_back(mapping);
  }
  Launch(nullptr, args);
}

// Puts a small script in the place of the command interpreter: it leaves ShellMark() behind and
// ends at once, so a test can tell that it ran without having to leave a shell.
void Journey::Launch(const std::function<void(TmuxSession::Options&)>& adjust,
                     const std::vector<std::string>& args) {
  const std::filesystem::path shell = dir_.path() / "shell.sh";
  WriteFile(shell, "#!/bin/sh\necho ran >" + ShellQuote(ShellMark().string()) + "\nexit 0\n");
  std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
  TmuxSession::Options options;
  options.directory = Work().string();
  options.environment = {{"QUILLBOX_DRIVES", ""},
                         {"QUILLBOX_PRINTER", PrinterOut().string()},
                         {"COMSPEC", shell.string()},
                         {"PCNAME", "TESTBOX"},
                         {"TZ", "UTC"}};
  // Comes after the defaults and before the session is made, so adjust can replace any of them.
  if (adjust) adjust(options);
  session_ = std::make_unique<TmuxSession>(args, options);
}

// Sets none of the variables that Launch sets; a caller that needs them adds them through adjust.
void Journey::StartCommand(const std::string& command, const std::string& directory,
                           const std::function<void(TmuxSession::Options&)>& adjust) {
  TmuxSession::Options options;
  options.directory = directory;
  options.command = command;
  if (adjust) adjust(options);
  session_ = std::make_unique<TmuxSession>(std::vector<std::string>{}, options);
}

// The predicate may ignore the screen it is given and read single rows or their colours itself.
void Journey::WaitUntil(const std::string& what,
                        const std::function<bool(const std::string&)>& seen) {
  if (stopped_) return;
  const auto until = std::chrono::steady_clock::now() + kDeadline;
  for (;;) {
    const std::string screen = session_->Screen();
    if (seen(screen)) return;
    // The clock is read after the look at the screen, so a screen that came during the last sleep
    // still counts.
    if (std::chrono::steady_clock::now() >= until) {
      stopped_ = true;
      ADD_FAILURE() << what << " did not show in time; the pane:\n" << screen;
      return;
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

void Journey::See(std::string_view text) {
  WaitUntil("\"" + std::string(text) + "\"",
            [&](const std::string& screen) { return screen.find(text) != std::string::npos; });
}

void Journey::SeeOnRow(int row, std::string_view text) {
  WaitUntil("\"" + std::string(text) + "\" on row " + std::to_string(row),
            [&](const std::string&) { return session_->Row(row).find(text) != std::string::npos; });
}

// A text that has not appeared yet passes at once, so this shows a change only after a step that
// saw the text.
void Journey::SeeGone(std::string_view text) {
  WaitUntil("the screen without \"" + std::string(text) + "\"",
            [&](const std::string& screen) { return screen.find(text) == std::string::npos; });
}

// row and col count from 1: column 27 is index 26. Both colours of every cell must match, blanks
// included.
void Journey::SeeColoured(int row, int col, std::string_view text, CellColours colours) {
  const std::u32string wanted = Decode(text);
  WaitUntil("\"" + std::string(text) + "\" coloured " + std::to_string(colours.fg) + " on " +
                std::to_string(colours.bg) + " at row " + std::to_string(row) + ", column " +
                std::to_string(col),
            [&](const std::string&) {
              const StyledCells cells = ParseStyledRow(session_->StyledRow(row));
              const std::size_t from = static_cast<std::size_t>(col - 1);
              // Guards the compare, which throws when from lies beyond the end of the text.
              if (cells.text.size() < from + wanted.size()) return false;
              if (cells.text.compare(from, wanted.size(), wanted) != 0) return false;
              for (std::size_t k = 0; k < wanted.size(); ++k) {
                if (!(cells.colours[from + k] == colours)) return false;
              }
              return true;
            });
}

void Journey::SeeInputAt(int row, int col) {
  WaitUntil("the input colours at row " + std::to_string(row) + ", column " + std::to_string(col),
            [&](const std::string&) {
              const StyledCells cells = ParseStyledRow(session_->StyledRow(row));
              return cells.colours.size() >= static_cast<std::size_t>(col) &&
                     cells.colours[col - 1] == kInputColours;
            });
}

void Journey::Press(std::initializer_list<std::string_view> keys) {
  if (stopped_) return;
  for (std::string_view key : keys) session_->Press(key);
}

void Journey::Type(std::string_view text) {
  if (stopped_) return;
  session_->Type(text);
}

void Journey::ChooseIndexEntry(std::string_view entry) {
  See("Select Index File to Activate...");
  // The picker echoes the highlighted entry after "Filename : "; it does
  // not empty the keyboard buffer, but each move is waited for so that the
  // echo tells where the highlight is.
  for (int moves = 0; moves < 35 && Ok(); ++moves) {
    if (session_->Row(kEchoRow).find(entry) != std::string::npos) {
      Press({"Enter"});
      return;
    }
    // Read before the key goes out; read afterwards, it might already hold the new entry, and the
    // wait would then see no change.
    const std::string before = session_->Row(kEchoRow);
    Press({"Down"});
    WaitUntil("the highlight moving on",
              [&](const std::string&) { return session_->Row(kEchoRow) != before; });
  }
  // A wait that timed out has already reported its failure, so only a search that ran out of moves
  // adds one here.
  if (Ok())
    ADD_FAILURE() << "no entry " << entry << " in the index selection:\n" << session_->Screen();
  stopped_ = true;
}

// Ends on the setup screen, which SetUpDrives must then fill in. The program makes the file name:
// "cat" becomes CAT.!21.
void Journey::CreateIndex(std::string_view name) {
  ChooseIndexEntry(" New Index. ");
  See("Enter File Name (NO Ext)");
  Type(name);
  Press({"Enter"});
  See("[  S E T   U P  ]");
}

void Journey::OpenIndex(std::string_view file_name) {
  ChooseIndexEntry(file_name);
  See("[  M A I N   M E N U  ]");
}

void Journey::SetUpDrivesAB(std::string_view starter) { SetUpDrives("a", "b", starter); }

void Journey::SetUpDrives(std::string_view drive1, std::string_view drive2,
                          std::string_view starter) {
  // Each letter field waits for a key in the input colours.
  SeeInputAt(8, 53);
  Press({drive1});
  SeeInputAt(9, 53);
  Press({drive2});
  SeeInputAt(12, 53);
  Press({"f"});
  SeeInputAt(13, 53);
  Press({"a"});
  SeeInputAt(14, 53);
  Press({"1"});
  See("Edit & [ENTER]");
  Type(starter);
  Press({"Enter"});
  SeeGone("Edit & [ENTER]");
  // Once the starter is entered, the first field waits again, and only there does Escape leave the
  // setup.
  SeeInputAt(8, 53);
  Press({"Escape"});
  See("[  M A I N   M E N U  ]");
}

void Journey::MainMenu(int item) {
  See("[  M A I N   M E N U  ]");
  // The moves are counted from the first item, so it must be highlighted before they start; item 5
  // takes four.
  SeeColoured(8, 27, "     Search/View/Edit       ", kSelectionColours);
  // The picker does not empty the keyboard buffer: the moves may follow
  // each other at once.
  for (int k = 1; k < item; ++k) Press({"Down"});
  Press({"Enter"});
  // Without this, a later wait for the main menu could be met by the one just being left.
  SeeGone("[  M A I N   M E N U  ]");
}

void Journey::StartAdding(std::string_view answer) {
  MainMenu(2);
  See("Prompt for File Descriptions? (Y/N)");
  Type(answer);
  Press({"Enter"});
}

void Journey::TakeUpDisk(int row) {
  SeeOnRow(row, "Place disk in drive");
  // The next prompt may follow at once: the step after this one waits for
  // what it needs.
  Press({"Enter"});
}

void Journey::StopAdding(int row) {
  SeeOnRow(row, "Place disk in drive");
  Press({"Escape"});
  See("[  M A I N   M E N U  ]");
}

// shown_name is the padded form on the screen, such as "README   .TXT". Waiting for the prompt to
// go keeps the next step from taking it for a new one.
void Journey::Describe(std::string_view shown_name, std::string_view description) {
  See("Edit description for: " + std::string(shown_name));
  Type(description);
  Press({"Enter"});
  SeeGone("Edit description for: " + std::string(shown_name));
}

// Escape ends the questions, not the reading: the remaining files are still catalogued, without
// descriptions.
void Journey::StopDescribing(std::string_view shown_name) {
  See("Edit description for: " + std::string(shown_name));
  Press({"Escape"});
  SeeGone("Edit description for: " + std::string(shown_name));
}

// Returns without waiting for the result; the caller waits for the screen it expects.
void Journey::Search(int by, std::string_view entry) {
  See("Sort/Selection Options:");
  for (int k = 1; k < by; ++k) Press({"Down"});
  Press({"Enter"});
  See("[ENTER] with no input will get ALL");
  Type(entry);
  Press({"Enter"});
}

void Journey::StatusIs(int volumes, int files, int records) {
  SeeOnRow(kStatusRow, StatusLine(volumes, files, records));
}

void Journey::QuitIndex() {
  See("[  M A I N   M E N U  ]");
  Press({"Escape"});
  See("Select Index File to Activate...");
}

void Journey::QuitProgram() {
  See("Select Index File to Activate...");
  Press({"Escape"});
  // After a failed step the Escape was not sent, and there would be no end to wait for.
  if (!Ok()) return;
  TmuxSession::Ending ending;
  // These checks leave stopped_ alone, so the pane can still be examined after the program has
  // ended.
  EXPECT_TRUE(session_->WaitForEnd(ending));
  EXPECT_EQ(0, ending.status);
  EXPECT_TRUE(ending.modes_restored);
}

void Journey::CatalogueSampleVolumes() {
  PutSampleVolumes();
  Start();
  CreateIndex("cat");
  SetUpDrivesAB("DISK");
  StartAdding("n");
  TakeUpDisk(10);
  TakeUpDisk(18);
  StopAdding(10);
  // Seven and six files make 13; with a record for each of the two volumes that is 15.
  StatusIs(2, 13, 15);
}

}  // namespace qb::testing
