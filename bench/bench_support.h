// What the benchmark's rows share: a terminal that answers from a script
// and presents through ncurses to nowhere (so that presenting costs what it
// costs on a real terminal), the generated trees, and a program made ready
// to catalogue or print.
#pragma once

#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "console/key_codes.h"
#include "console/ncurses_terminal.h"
#include "console/screen.h"
#include "console/terminal.h"
#include "dos/posix_host_fs.h"
#include "screens/session.h"

namespace qb::bench {

namespace fs = std::filesystem;

// A terminal whose keys come from a script. With curses set, every Present
// goes through a real ncurses terminal writing to /dev/null (its input a
// pipe that never has anything to read, so that curses never cuts an
// update short for type-ahead); without it, presenting costs nothing.
class BenchTerminal : public Terminal {
 public:
  explicit BenchTerminal(bool curses = false);
  ~BenchTerminal() override;

  // The keys ReadKey and PollKey hand out, in order. When the script runs
  // out, ReadKey calls on_empty when set (which may throw), else ends the
  // process with a message.
  void Script(std::initializer_list<KeyCode> keys) { keys_.assign(keys); }
  void Append(KeyCode key, int times);
  std::function<KeyCode()> on_empty;
  int presents = 0;

  int Rows() const override { return 25; }
  int Columns() const override { return 80; }
  bool IsColour() const override { return true; }
  void Present(const Screen& screen) override;
  KeyCode ReadKey() override;
  KeyCode PollKey() override;
  void FlushInput() override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}

 private:
  std::deque<KeyCode> keys_;
  std::FILE* out_ = nullptr;
  std::FILE* in_ = nullptr;
  int in_writer_ = -1;
  std::unique_ptr<NcursesTerminal> curses_;
};

struct Tree {
  fs::path root;
  int files = 0;
  int directories = 0;
};

// top directories of sub subdirectories, files_per_dir files in each; a
// tenth of the names long and a tenth lower case, as on a real disk.
Tree MakeWideTree(const fs::path& root, int top, int sub, int files_per_dir);
// Levels of directories with long names, branching[k] of them in each
// directory of level k, and files_per_leaf files with long names in each
// directory of the last level.
Tree MakeDeepTree(const fs::path& root, const std::vector<int>& branching, int files_per_leaf);
// One directory of count names of one pattern ("file%05d.txt").
Tree MakeSimilarNames(const fs::path& root, int count);

// A program with drive E: on a tree, read as a fixed drive, the working
// directory given, and a table of the largest capacity (made as start-up
// makes it).
struct Cataloguer {
  Cataloguer(const fs::path& drive_e, const fs::path& working_directory, bool curses = false,
             Environment environment = {});

  // One add command of drive E:, without description prompts.
  void Add();
  // Forgets every record.
  void Empty();

  BenchTerminal terminal;
  PosixHostFs host;
  std::unique_ptr<Session> program;
};

// Peak resident memory of this process so far, in kilobytes.
long PeakMemoryKb();

// Milliseconds between two moments.
inline double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace qb::bench
