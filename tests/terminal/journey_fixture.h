// Whole journeys through the built program in tmux, as a person makes them:
// every step waits until the screen shows the state it needs and only then
// sends its keys, since the program empties the keyboard buffer at every key
// wait. The first step that does not see its screen in time fails the test
// with the pane as it was; the steps after it do nothing.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/program_harness.h"
#include "terminal/tmux_session.h"

namespace qb::testing {

// A cell's colours as the terminal shows them: colour numbers 0-15 (the PC
// order: 0 black, 7 light grey, 15 white), -1 for the terminal's default.
struct CellColours {
  int fg = -1;
  int bg = -1;
  bool operator==(const CellColours&) const = default;
};

// The colours of the default scheme that tell which field or item waits.
inline constexpr CellColours kInputColours{0, 7};       // a field being edited
inline constexpr CellColours kSelectionColours{15, 0};  // the highlighted item

// The text and colours of one captured row, one entry per column.
struct StyledCells {
  std::u32string text;
  std::vector<CellColours> colours;
};
StyledCells ParseStyledRow(std::string_view captured);

// One file of a generated volume.
struct VolumeFile {
  std::string path;  // below the drive's root, "/"-separated
  std::size_t size;
  int year, month, day;
};

// Writes the files below root with their dates (noon UTC; the program runs
// with TZ=UTC).
void PutFiles(const std::filesystem::path& root, const std::vector<VolumeFile>& files);

class Journey : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The host directories of the drives: A: and B: for volumes, D: the
  // working directory where the index and print files go.
  std::filesystem::path DriveA() const { return dir_.path() / "a"; }
  std::filesystem::path DriveB() const { return dir_.path() / "b"; }
  std::filesystem::path Work() const { return dir_.path() / "work"; }
  std::filesystem::path PrinterOut() const { return dir_.path() / "printer.out"; }
  // What the command interpreter of the shell leaves behind when it ran.
  std::filesystem::path ShellMark() const { return dir_.path() / "shell-ran"; }

  // A: seven files in three directories, labelled GAMES_1993; B: six files,
  // no label.
  void PutSampleVolumes();

  // Starts the program at 80 x 25 in Work(), with A:, B: and D: mapped;
  // adjust changes the session's options first (its size, variables, job
  // control) and extra_args come after the drive options.
  void Start(const std::function<void(TmuxSession::Options&)>& adjust = nullptr,
             const std::vector<std::string>& extra_args = {});
  // Starts the program the same way with only these drive mappings ("L=PATH",
  // each given as --drive).
  void StartWithDrives(const std::vector<std::string>& mappings);
  // Starts a shell command line in the session instead of the program, in
  // the given directory, with the options adjusted.
  void StartCommand(const std::string& command, const std::string& directory,
                    const std::function<void(TmuxSession::Options&)>& adjust = nullptr);
  TmuxSession& Session() { return *session_; }
  // False once a step has failed.
  bool Ok() const { return !stopped_; }

  // Steps: waits. Each fails the journey with the pane when its screen does
  // not come in time.
  void See(std::string_view text);
  void SeeOnRow(int row, std::string_view text);
  void SeeGone(std::string_view text);
  // Waits until the cells from (row, col) show the text in the colours.
  void SeeColoured(int row, int col, std::string_view text, CellColours colours);
  // Waits until the cell (row, col) has the input colours, whatever it shows.
  void SeeInputAt(int row, int col);

  // Steps: keys, as tmux names them ("Enter", "Down", "M-c").
  void Press(std::initializer_list<std::string_view> keys);
  void Type(std::string_view text);

  // Journeys shared by the tests.
  // From the index selection: moves to the entry and chooses it.
  void ChooseIndexEntry(std::string_view entry);
  void CreateIndex(std::string_view name);
  void OpenIndex(std::string_view file_name);
  // The setup of a new index: Drive 1 A, Drive 2 B, print file, automatic
  // labels from the starter, Epson; ends on the main menu.
  void SetUpDrivesAB(std::string_view starter);
  // The same with other letters for Drive 1 and Drive 2 ("a", "b", ...).
  void SetUpDrives(std::string_view drive1, std::string_view drive2, std::string_view starter);
  // Chooses the main menu item (1-8) from the main menu.
  void MainMenu(int item);
  // Add Volume up to its first drive prompt; answer is "y" or "n".
  void StartAdding(std::string_view answer);
  // At the drive prompt on row 10 (Drive 1) or 18 (Drive 2): takes the disk.
  void TakeUpDisk(int row);
  // At the drive prompt: ESC, back to the main menu.
  void StopAdding(int row);
  void Describe(std::string_view shown_name, std::string_view description);
  void StopDescribing(std::string_view shown_name);
  // A search from the Sort/Selection menu of Search/View/Edit (item 1 File
  // Name, 2 Extension, 3 Volume) with the entry typed.
  void Search(int by, std::string_view entry);
  void StatusIs(int volumes, int files, int records);
  void QuitIndex();
  // ESC at the index selection; the program must end with status 0 and the
  // terminal restored.
  void QuitProgram();

  // A new index CAT.!21 with A: and B: catalogued, no descriptions.
  void CatalogueSampleVolumes();

 private:
  // Starts the session with the options adjusted and the arguments.
  void Launch(const std::function<void(TmuxSession::Options&)>& adjust,
              const std::vector<std::string>& args);
  void WaitUntil(const std::string& what, const std::function<bool(const std::string&)>& seen);
  TempDir dir_;
  std::unique_ptr<TmuxSession> session_;
  bool stopped_ = false;
};

// The status box's line for the counts, as the main menu shows it.
std::string StatusLine(int volumes, int files, int records);

}  // namespace qb::testing
