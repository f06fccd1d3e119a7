#include "screens/volume_labels.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Opening the drive's label file (or the file it is written through) for
// reading or for writing fails, the first time or every time.
Fault LabelFault(OpenFor open, int err, bool persistent) {
  Fault fault(HostCall::kOpen, 1, err, persistent);
  fault.path_part = ".quillbox-label";
  fault.open_for = open;
  return fault;
}

bool ScreenShowed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

TEST(HandleVolumeLabel, MakesAutomaticLabelsFromTheStarterAndTheCounter) {
  struct Case {
    const char* starter;
    int counter;
    const char* label;
    int counter_after;
  };
  const Case cases[] = {
      {"ARCHIVE ", 6, "ARCHIVE007", 7},
      {" ARCHIVE", 6, "ARCHIVE007", 7},  // blanks around the starter are dropped
      {"ARCHIVE ", 999, "ARCHIVE001", 1},
      {"ABCDEFGH", 41, "ABCDEFGH042", 42},  // the longest a label holds
  };
  for (const Case& c : cases) {
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    p.index.setup.LabelStarter = c.starter;
    p.index.LabelCounter = c.counter;
    const LabelAnswer answer = HandleVolumeLabel(p, 'A');
    EXPECT_EQ(answer.label, (c.label + std::string(12, ' ')).substr(0, 12));
    EXPECT_EQ(LabelOf(h.DriveA()), c.label);
    EXPECT_EQ(p.index.LabelCounter, c.counter_after);
    EXPECT_EQ(answer.choice, LabelChoice::kRead);
    EXPECT_TRUE(answer.written);
    const Screen& s = p.console.screen;
    EXPECT_EQ(s.Text(17, 10, 32), "Disk in drive A: has no Label ..");
    EXPECT_EQ(s.Text(18, 15, 34), "Creating Label > " + answer.label + " on A");
  }
}

TEST(HandleVolumeLabel, KeepsAnExistingLabelInAutomaticMode) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  p.index.LabelCounter = 6;
  WriteFile(h.DriveA() / ".quillbox-label", "WORK\nsecond line stays\n");
  const LabelAnswer answer = HandleVolumeLabel(p, 'A');
  EXPECT_EQ(answer.label, "WORK        ");
  EXPECT_FALSE(answer.written);
  EXPECT_EQ(ReadFile(h.DriveA() / ".quillbox-label"), "WORK\nsecond line stays\n");
  EXPECT_EQ(p.index.LabelCounter, 6);
}

// Manual labelling: the label read is offered; the user keeps it, or types
// a new one (letters go upper case), and a blank or unusable entry is
// asked for again.
TEST(HandleVolumeLabel, TakesTheLabelTypedInManualMode) {
  struct Case {
    const char* what;
    const char* on_disk;  // "" for none
    std::vector<std::vector<KeyCode>> keys;
    const char* label;
    const char* message;  // shown on the way, "" for none
    bool written;         // the label is written to the diskette
  };
  auto typed = [](std::string_view text) {
    std::vector<KeyCode> keys = {KeyAltC};
    for (char c : text) keys.push_back(static_cast<unsigned char>(c));
    keys.push_back(KeyEnter);
    return keys;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"accepted as read", "WORK", {{KeyEnter}}, "WORK", "", false},
      {"changed", "WORK", {typed("play")}, "PLAY", "", true},
      {"typed in lower case", "", {typed("disk 1")}, "DISK 1", "", true},
      {"blank refused", "", {{KeyEnter}, {KeyEnter}, typed("x")}, "X", "Label can't be blank",
       true},
      {"unusable characters refused",
       "",
       {typed("a*b"), {KeyEnter}, typed("ab")},
       "AB",
       "Not in a label: * ? . , ; : + = < > [ ] / \\ | \"",
       true},
  };
  // clang-format on
  for (const Case& c : cases) {
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    p.index.setup.AutoLabel = false;
    if (*c.on_disk) SetLabel(h.DriveA(), c.on_disk);
    for (const auto& keys : c.keys) {
      for (KeyCode k : keys) h.terminal.Keys({k});
    }
    h.terminal.RecordScreens(true);
    const LabelAnswer answer = HandleVolumeLabel(p, 'A');
    EXPECT_EQ(answer.label, (c.label + std::string(12, ' ')).substr(0, 12)) << c.what;
    EXPECT_EQ(answer.written, c.written) << c.what;
    EXPECT_EQ(LabelOf(h.DriveA()), c.label) << c.what;
    if (*c.message) {
      EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, c.message)) << c.what;
      EXPECT_LE(std::string_view(c.message).size(), 48u) << "longer than the message line";
    }
    EXPECT_TRUE(ScreenShowed(h.terminal, 18, 15, "Enter DOS label:")) << c.what;
    EXPECT_EQ(p.console.screen.Text(18, 15, 17) == "Creating Label > ", c.written) << c.what;
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.what;
  }
}

// A labelled diskette already in the index gets a new label: its records
// follow, the table is sorted again, and the diskette is then read as that
// volume again.
TEST(HandleVolumeLabel, RelabelsTheRecordsOfAKnownVolume) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  p.index.setup.AutoLabel = false;
  SetLabel(h.DriveA(), "AAA");
  WriteFile(h.DriveA() / "F.TXT", "");
  LoadTable(p, 50,
            {FileRecord("AAA", "", "F", "TXT", "described"), FileRecord("MMM", "", "G", ""),
             ControlRecord("AAA", 1), ControlRecord("MMM", 1)});
  h.terminal.Keys({KeyEnter, KeyEnter, KeyAltC});
  h.terminal.Type("zzz").Keys({KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(LabelOf(h.DriveA()), "ZZZ");
  EXPECT_EQ(Identities(p), (std::vector<std::string>{"MMM||G.", "ZZZ||F.TXT", "MMM|~", "ZZZ|~"}));
  EXPECT_EQ(Field(p.index.At(2), fields::Description), "described");

  // When the index's AAA was read from another disk, that volume keeps its
  // label, and this disk is read as a volume of its own.
  ProgramHarness other;
  Session& q = BuildForAdding(other);
  q.index.setup.AutoLabel = false;
  SetLabel(other.DriveA(), "AAA");
  WriteFile(other.DriveA() / "F.TXT", "");
  LoadTable(q, 50, {FileRecord("AAA", "", "F", "TXT", "described"), ControlRecord("AAA", 1)});
  q.index.HostNames.SetMedium("AAA", {"/elsewhere", "fat:1234-5678"});
  other.terminal.Keys({KeyEnter, KeyEnter, KeyAltC});
  other.terminal.Type("zzz").Keys({KeyEnter, KeyEsc});
  AddVolumes(q);
  EXPECT_EQ(Identities(q),
            (std::vector<std::string>{"AAA||F.TXT", "ZZZ||F.TXT", "AAA|~", "ZZZ|~"}));
}

// A label that cannot be written: the options after the message decide.
TEST(HandleVolumeLabel, OffersOptionsWhenTheLabelCannotBeWritten) {
  struct Case {
    int error;
    std::vector<KeyCode> choice;  // after the message is acknowledged
    const char* message;
    bool indexed;
    int counter_after;
    const char* label_on_disk;
  };
  const Case cases[] = {
      {EROFS, {'s'}, "Write protect violation  -  Options follow", false, 6, ""},
      {EACCES, {KeySpace}, "Access denied  -  Options follow", true, 7, ""},
      {EROFS, {KeyEsc}, "Write protect violation  -  Options follow", false, 6, ""},
      // Try again: the second write goes through.
      {EROFS, {KeyEnter}, "Write protect violation  -  Options follow", true, 7, "ARCHIVE007"},
  };
  for (const Case& c : cases) {
    PosixHostFs real;
    FaultFs host{real};
    host.Add(LabelFault(OpenFor::kWriting, c.error, false));
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    p.index.setup.LabelStarter = "ARCHIVE ";
    p.index.LabelCounter = 6;
    WriteFile(h.DriveA() / "F.TXT", "");
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter});  // question, drive A, the message
    for (KeyCode k : c.choice) h.terminal.Keys({k});
    if (c.choice[0] != KeyEsc) h.terminal.Keys({KeyEsc});  // at the prompt for B
    AddVolumes(p);
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, c.message)) << c.error;
    EXPECT_TRUE(
        ScreenShowed(h.terminal, 22, 10, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  "));
    EXPECT_TRUE(ScreenShowed(h.terminal, 24, 10, "[SPACEBAR]-Index, but don't write label"));
    const std::vector<std::string> indexed = {"ARCHIVE007||F.TXT", "ARCHIVE007|~"};
    EXPECT_EQ(Identities(p), c.indexed ? indexed : std::vector<std::string>{}) << c.choice[0];
    EXPECT_EQ(p.index.LabelCounter, c.counter_after) << c.choice[0];
    EXPECT_EQ(fs::exists(h.DriveA() / ".quillbox-label") ? LabelOf(h.DriveA()) : "",
              c.label_on_disk);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.choice[0];
  }
}

// The drive is not ready when the label is written: the message, then a
// new try; ESC at the message gives up the write and stops adding.
TEST(HandleVolumeLabel, WritesAgainWhileTheDriveIsNotReady) {
  struct Case {
    KeyCode at_message;
    bool indexed;
    int counter_after;
    const char* label_on_disk;
  };
  const Case cases[] = {{KeyEnter, true, 7, "ARCHIVE007"}, {KeyEsc, false, 6, ""}};
  for (const Case& c : cases) {
    PosixHostFs real;
    FaultFs host{real};
    host.Add(LabelFault(OpenFor::kWriting, ENOENT, false));  // the drive root is not there once
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    p.index.setup.LabelStarter = "ARCHIVE";
    p.index.LabelCounter = 6;
    WriteFile(h.DriveA() / "F.TXT", "");
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter, c.at_message});
    if (c.indexed) h.terminal.Keys({KeyEsc});  // at the prompt for B
    AddVolumes(p);
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Drive not ready")) << c.at_message;
    const std::vector<std::string> indexed = {"ARCHIVE007||F.TXT", "ARCHIVE007|~"};
    EXPECT_EQ(Identities(p), c.indexed ? indexed : std::vector<std::string>{}) << c.at_message;
    EXPECT_EQ(p.index.LabelCounter, c.counter_after) << c.at_message;
    EXPECT_EQ(fs::exists(h.DriveA() / ".quillbox-label") ? LabelOf(h.DriveA()) : "",
              c.label_on_disk);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.at_message;
  }
}

// ESC at a message on the way stops adding once the label is settled. A
// label already written stays counted, so that the next unlabelled
// diskette does not get the same one.
TEST(HandleVolumeLabel, ALabelWrittenBeforeAddingStopsStaysCounted) {
  PosixHostFs real;
  FaultFs host{real};
  host.Add(LabelFault(OpenFor::kReading, EIO, false));
  ProgramHarness h(&host);
  Session& p = BuildForAdding(h);
  p.index.setup.LabelStarter = "ARCHIVE";
  p.index.LabelCounter = 6;
  WriteFile(h.DriveA() / "F.TXT", "");
  // The question, drive A, "Device I/O error ...", ESC at "Remove this disk
  // and try another"; the next reading finds no label and writes one.
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(LabelOf(h.DriveA()), "ARCHIVE007");
  EXPECT_EQ(p.index.LabelCounter, 7);
  EXPECT_EQ(p.index.RecordsInUse, 0);  // not read
  EXPECT_EQ(h.terminal.KeysLeft(), 0u);
}

// Reading the label: a drive that is not ready, a diskette that cannot be
// read, an error nobody expects.
TEST(HandleVolumeLabel, ReportsLabelsThatCannotBeRead) {
  {
    // Not ready until the user gives up with Esc: adding ends, the run goes
    // on and keeps what it holds.
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    fs::remove_all(h.DriveA());
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});
    AddVolumes(p);
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Drive not ready"));
    EXPECT_EQ(p.index.RecordsInUse, 0);
    EXPECT_EQ(h.terminal.KeysLeft(), 0u);
  }
  {
    // Unreadable once: two messages, then the next try reads the label.
    PosixHostFs real;
    FaultFs host{real};
    host.Add(LabelFault(OpenFor::kReading, EIO, false));
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    SetLabel(h.DriveA(), "GOOD");
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, KeyEnter});
    const LabelAnswer answer = HandleVolumeLabel(p, 'A');
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Device I/O error - probably not formatted"));
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, "Remove this disk and try another"));
    EXPECT_EQ(answer.label, "GOOD        ");
    EXPECT_EQ(answer.choice, LabelChoice::kRead);
  }
}

// A label that cannot be read for an ordinary reason (a label file that is
// a directory, a fifo or unreadable, a drive letter that is no drive) or
// written (a full disk): the options follow, and nothing ends the run.
TEST(HandleVolumeLabel, OrdinaryLabelProblemsOfferTheOptions) {
  enum class Problem { kUnreadable, kDirectory, kFifo, kFullDisk, kNoDrive };
  struct Case {
    const char* what;
    Problem problem;
    KeyCode choice;
    std::string message;
    LabelChoice answer;  // what the add loop is told
  };
  const Case cases[] = {
      {"unreadable, skipped", Problem::kUnreadable, 's', "Access denied - label not read",
       LabelChoice::kSkip},
      {"a directory, adding stopped", Problem::kDirectory, KeyEsc, "Access denied - label not read",
       LabelChoice::kStop},
      {"a fifo, skipped", Problem::kFifo, 'S', "Device unavailable - label not read",
       LabelChoice::kSkip},
      {"a full disk, adding stopped", Problem::kFullDisk, KeyEsc, "Disk is full  -  Options follow",
       LabelChoice::kStop},
      {"a drive byte that is no drive", Problem::kNoDrive, KeyEsc,
       DosErrorText(kErrInvalidDrive) + " - label not read", LabelChoice::kStop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixHostFs real;
    FaultFs host{real};
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    p.index.setup.LabelStarter = "ARCHIVE";
    p.index.LabelCounter = 6;
    const fs::path label_file = h.DriveA() / ".quillbox-label";
    switch (c.problem) {
      case Problem::kUnreadable: host.Add(LabelFault(OpenFor::kReading, EACCES, true)); break;
      case Problem::kDirectory: fs::create_directories(label_file / "x"); break;
      case Problem::kFifo: ASSERT_EQ(0, mkfifo(label_file.c_str(), 0666)); break;
      case Problem::kFullDisk: host.Add(LabelFault(OpenFor::kWriting, ENOSPC, true)); break;
      case Problem::kNoDrive: break;
    }
    h.terminal.RecordScreens(true);
    h.terminal.Keys({KeyEnter, c.choice});  // the message, the option
    const LabelAnswer answer = HandleVolumeLabel(p, c.problem == Problem::kNoDrive ? '\0' : 'A');
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, c.message));
    EXPECT_LE(std::string_view(c.message).size(), 48u);
    EXPECT_TRUE(
        ScreenShowed(h.terminal, 22, 10, "[ENTER]-Try again     [S]-skip     [ESC]-Quit  "));
    EXPECT_EQ(c.answer, answer.choice);
    EXPECT_EQ(0u, h.terminal.KeysLeft());
  }
}

// A new label typed for a known diskette and not written in the end (ESC
// at "Drive not ready", skip, quit): the index keeps the diskette's records
// under the label the diskette really carries.
TEST(HandleVolumeLabel, ALabelWriteGivenUpLeavesTheRecordsAsTheyWere) {
  struct Case {
    const char* what;
    int error;
    std::vector<KeyCode> answer;
  };
  const Case cases[] = {
      {"ESC at Drive not ready", ENOENT, {KeyEsc}},
      {"skipped at the options", EROFS, {KeyEnter, 's'}},
      {"quit at the options", EROFS, {KeyEnter, KeyEsc}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PosixHostFs real;
    FaultFs host{real};
    host.Add(LabelFault(OpenFor::kWriting, c.error, true));
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    p.index.setup.AutoLabel = false;
    SetLabel(h.DriveA(), "AAA");
    WriteFile(h.DriveA() / "F.TXT", "");
    LoadTable(p, 50, {FileRecord("AAA", "", "F", "TXT", "described"), ControlRecord("AAA", 1)});
    const std::vector<std::string> before = Identities(p);
    h.terminal.Keys({KeyEnter, KeyEnter, KeyAltC});  // question, drive A, clear the label
    h.terminal.Type("zzz").Keys({KeyEnter});
    for (KeyCode k : c.answer) h.terminal.Keys({k});
    if (c.answer.back() == 's') h.terminal.Keys({KeyEsc});  // at the prompt for B
    AddVolumes(p);
    EXPECT_EQ(LabelOf(h.DriveA()), "AAA");
    EXPECT_EQ(before, Identities(p));
    EXPECT_EQ(0u, h.terminal.KeysLeft());
  }
}

}  // namespace
}  // namespace qb::testing
