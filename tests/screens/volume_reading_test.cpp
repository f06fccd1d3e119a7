// Reading a volume as the add screen shows it: a failing directory and a
// directory that cannot be entered.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"
#include "screens/session.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

bool ScreenShowed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

bool EndsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// A directory that fails while the volume is read: the reading is given up
// whole. A new volume is not indexed, a known one keeps its old records,
// the user is told, and the next diskette is asked for; ESC at the message
// ends the adding instead.
TEST(ReadVolume, AFailingDirectoryLeavesNoHalfReadVolume) {
  struct Case {
    const char* what;
    bool known;
    bool root_vanishes;  // else the listing of DIR fails with EIO
    const char* message;
    bool esc_at_message = false;
  };
  const Case cases[] = {
      {"EIO, new volume", false, false, "Can't read the disk: Device I/O error"},
      {"EIO, known volume", true, false, "Can't read the disk: Device I/O error"},
      {"drive root gone", false, true, "Can't read the disk: Drive not ready"},
      {"EIO, ESC at the message", false, false, "Can't read the disk: Device I/O error", true},
  };
  for (const Case& c : cases) {
    PosixHostFs real;
    FaultFs host{real};
    ProgramHarness h(&host);
    Session& p = BuildForAdding(h);
    const fs::path a = h.DriveA();
    SetLabel(a, "SHAKY");
    WriteFile(a / "ROOT.TXT", "");
    WriteFile(a / "DIR" / "IN.TXT", "");
    if (c.root_vanishes) {
      host.on_list = [a](const std::string& path) {
        if (EndsWith(path, "/DIR")) fs::remove_all(a);
      };
    } else {
      Fault fault(HostCall::kListDirectory, 1, EIO, true);
      fault.path_end = "/DIR";
      host.Add(fault);
    }
    std::vector<Record> records = {FileRecord("A", "", "X", ""), ControlRecord("A")};
    if (c.known) {
      records.insert(records.begin() + 1, FileRecord("SHAKY", "", "ROOT", "TXT", "precious"));
      records.insert(records.begin() + 2, FileRecord("SHAKY", "OLD", "GONE", "TXT", "kept"));
      records.push_back(ControlRecord("SHAKY", 2));
    }
    LoadTable(p, 100, records);
    const std::vector<std::string> before = Identities(p);
    h.terminal.RecordScreens(true);
    if (c.esc_at_message) {
      h.terminal.Keys({KeyEnter, KeyEnter, KeyEsc});  // the question, A:, the message
    } else {
      h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});  // ... the message, B:
    }
    AddVolumes(p);
    EXPECT_EQ(Identities(p), before) << c.what;
    if (c.known) {
      EXPECT_EQ(Field(p.index.At(2), fields::Description), "precious");
      EXPECT_EQ(Field(p.index.At(3), fields::Description), "kept");
    }
    EXPECT_TRUE(ScreenShowed(h.terminal, 25, 10, c.message)) << c.what;
    EXPECT_TRUE(ScreenShowed(h.terminal, 23, 10, "Current diskette is NOT indexed")) << c.what;
    EXPECT_EQ(ScreenShowed(h.terminal, 18, 5, " Place disk in drive "), !c.esc_at_message)
        << c.what;
    EXPECT_EQ(h.terminal.KeysLeft(), 0u) << c.what;
  }
}

// A subdirectory that is gone by the time the scan enters it is skipped:
// the scan must not read the directory it is still in a second time.
TEST(ReadVolume, SkipsADirectoryThatCannotBeEntered) {
  PosixHostFs real;
  FaultFs host{real};
  ProgramHarness h(&host);
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "MOVING");
  WriteFile(a / "ONE" / "A.TXT", "");
  WriteFile(a / "TWO" / "B.TXT", "");
  WriteFile(a / "THREE" / "C.TXT", "");
  // Subdirectories come in byte order (ONE, THREE, TWO); listing THREE
  // removes TWO behind the scan's back.
  host.on_list = [a](const std::string& path) {
    if (EndsWith(path, "/THREE")) fs::remove_all(a / "TWO");
  };
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  EXPECT_EQ(Identities(p),
            (std::vector<std::string>{"MOVING|ONE|A.TXT", "MOVING|THREE|C.TXT", "MOVING|~"}));
}

}  // namespace
}  // namespace qb::testing
