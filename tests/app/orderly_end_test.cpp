#include "app/orderly_end.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "screens/run_ended.h"
#include "support/fault_fs.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::WriteFile;

// A scripted terminal on which the end request comes when the script runs
// out: the program is then waiting for a key, as it is when a signal comes.
// A key wait after the request still fails the test (ScriptExhausted).
class RequestingTerminal : public testing::ScriptedTerminal {
 public:
  explicit RequestingTerminal(int sig) : sig_(sig) {}
  int EndRequest() const override { return requested_ ? sig_ : 0; }
  KeyCode ReadKey() override {
    if (KeysLeft() == 0 && !requested_) {
      requested_ = true;
      return KeyNone;
    }
    return ScriptedTerminal::ReadKey();
  }

 private:
  int sig_;
  bool requested_ = false;
};

// A terminal on which the end request comes just after the last key has
// been read and looked at: while the program is busy without reading keys
// (a scan), not at a key wait.
class BusyRequestingTerminal : public testing::ScriptedTerminal {
 public:
  explicit BusyRequestingTerminal(int sig) : sig_(sig) {}
  int EndRequest() const override {
    if (KeysLeft() != 0) return 0;
    // The reader's own look right after the last key still sees nothing.
    return ++looks_after_last_key_ > 1 ? sig_ : 0;
  }

 private:
  int sig_;
  mutable int looks_after_last_key_ = 0;
};

// Whole runs on the drives A: (a/) and D: (work/, where the index goes).
class OrderlyEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* drive : {"a", "b", "work"}) fs::create_directories(dir_.path() / drive);
    WriteFile(DriveA() / ".quillbox-label", "DISK1\n");
    WriteFile(DriveA() / "readme.txt", "hello\n");
  }
  fs::path DriveA() const { return dir_.path() / "a"; }
  fs::path Work() const { return dir_.path() / "work"; }
  fs::path IndexFile() const { return Work() / "MINE.!21"; }

  // Runs the program with the keys; the end request comes after them.
  // Returns the exit code.
  int RunUntilRequest(int sig, const std::function<void(testing::ScriptedTerminal&)>& script) {
    RequestingTerminal terminal(sig);
    return RunOn(terminal, script);
  }

  int RunOn(testing::ScriptedTerminal& terminal,
            const std::function<void(testing::ScriptedTerminal&)>& script) {
    script(terminal);
    StartOptions options;
    options.drives = {
        {'A', DriveA().string()}, {'B', (dir_.path() / "b").string()}, {'D', Work().string()}};
    options.working_directory = Work().string();
    options.free_memory = 2000 + 384 * 500;
    Session program = OpenSession(terminal, faults_, options);
    try {
      RunProgram(program);
    } catch (const RunEnded& end) {
      return end.exit_code;
    }
    return -1;
  }

  // From the index list: the first entry (New Index, or the first file).
  static void AddVolumeKeys(testing::ScriptedTerminal& t, bool prompt_descriptions) {
    t.Keys({KeyDown, KeyEnter});  // Add Volume to Index File
    if (prompt_descriptions) t.Keys({KeyBackspace}).Type("Y");
    t.Keys({KeyEnter});            // the description question
    t.Keys({KeyEnter, KeyEnter});  // the diskette in A:, its label
  }

  testing::TempDir dir_;
  PosixHostFs host_;
  testing::FaultFs faults_{host_};
};

TEST_F(OrderlyEnd, SavesWhatAQuitWouldAndPutsBackAVolumeHalfRead) {
  // A new index with the volume added, ended at the prompt for the next
  // diskette: the volume is kept, as ESC and Quit would keep it.
  const int first = RunUntilRequest(SIGTERM, [](testing::ScriptedTerminal& t) {
    t.Keys({KeyEnter}).Type("MINE").Keys({KeyEnter, KeyEsc});
    AddVolumeKeys(t, false);
  });
  EXPECT_EQ(128 + SIGTERM, first);
  const std::string saved = ReadFile(IndexFile());
  ASSERT_EQ(3u * 128, saved.size());
  EXPECT_EQ("README   TXT", saved.substr(128 + 51, 12));
  EXPECT_FALSE(fs::exists(Work() / "QUILLBOX.PRN"));

  // Read again with a new file whose description is being typed when the
  // request comes: the volume goes back to what it was, not half read.
  WriteFile(DriveA() / "new.txt", "new\n");
  const int second = RunUntilRequest(SIGHUP, [](testing::ScriptedTerminal& t) {
    t.Keys({KeyEnter});  // MINE.!21
    AddVolumeKeys(t, true);
    t.Type("half");
  });
  EXPECT_EQ(128 + SIGHUP, second);
  const std::string again = ReadFile(IndexFile());
  ASSERT_EQ(saved.size(), again.size());
  EXPECT_EQ(saved.substr(128), again.substr(128)) << "the records changed";
}

TEST_F(OrderlyEnd, ARequestDuringAScanIsAnsweredBeforeTheScanEnds) {
  for (const char* dir : {"one", "two", "three"}) WriteFile(DriveA() / dir / "f.txt", "x");
  // The request comes once the label is settled and the scan has begun; it
  // is answered at the next directory, and the volume read so far is put
  // back rather than saved as if it were whole: the new index is saved
  // with its header alone.
  BusyRequestingTerminal terminal(SIGTERM);
  const int code = RunOn(terminal, [](testing::ScriptedTerminal& t) {
    t.Keys({KeyEnter}).Type("MINE").Keys({KeyEnter, KeyEsc});
    AddVolumeKeys(t, false);
  });
  EXPECT_EQ(128 + SIGTERM, code);
  EXPECT_EQ(128u, ReadFile(IndexFile()).size());
}

TEST_F(OrderlyEnd, AFailedSaveLeavesTheOldFileWhole) {
  RunUntilRequest(SIGTERM, [](testing::ScriptedTerminal& t) {
    t.Keys({KeyEnter}).Type("MINE").Keys({KeyEnter, KeyEsc});
  });
  const std::string before = ReadFile(IndexFile());
  ASSERT_EQ(128u, before.size());
  // The finished file cannot take the place of the old one; the run ends
  // all the same, with no question asked (the script has no keys for one).
  faults_.Add(testing::Fault(testing::HostCall::kRename, 1, EIO, true));
  const int code = RunUntilRequest(SIGINT, [](testing::ScriptedTerminal& t) {
    t.Keys({KeyEnter});
    AddVolumeKeys(t, false);
  });
  EXPECT_EQ(128 + SIGINT, code);
  EXPECT_EQ(before, ReadFile(IndexFile()));
}

TEST_F(OrderlyEnd, ARefusedSettlingKeepsTheTableAsItIs) {
  // Pending records that the reading's copy does not account for: the
  // table cannot be put back, so it must not be saved.
  testing::ProgramHarness h;
  Session& p = h.Build();
  Catalogue& index = p.index;
  index.RecordTable.resize(10);
  index.RecordsInUse = 2;
  index.RecordsInFile = 2;
  index.At(1)[fields::Mark.offset] = MarkPending;
  index.At(2)[fields::Mark.offset] = MarkControl;
  const Record one = index.At(1);
  EXPECT_FALSE(SettleTable(p));
  EXPECT_EQ(one, index.At(1));
  EXPECT_EQ(2, index.RecordsInUse);
}

}  // namespace
}  // namespace qb
