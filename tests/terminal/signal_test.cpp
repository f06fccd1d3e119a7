// The built program ended from outside: SIGHUP, SIGTERM and SIGINT save a
// changed index and close the run as the user's quit does, wherever the
// program was waiting; a crash signal restores the terminal and kills.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "catalogue/record_fields.h"
#include "support/program_harness.h"
#include "terminal/tmux_session.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kRecord = 128;

class SignalEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
    for (const char* drive : {"a", "b", "work"}) fs::create_directories(dir_.path() / drive);
    WriteFile(dir_.path() / "a" / ".quillbox-label", "DISK1\n");
    WriteFile(dir_.path() / "a" / "readme.txt", "hello\n");
  }
  fs::path Work() const { return dir_.path() / "work"; }
  TmuxSession::Options Options() const {
    TmuxSession::Options options;
    options.directory = Work().string();
    options.environment = {{"QUILLBOX_DRIVES", ""},
                           {"QUILLBOX_PRINTER", (dir_.path() / "printer.out").string()}};
    return options;
  }
  std::vector<std::string> Args() const {
    return {"--drive", "A=" + (dir_.path() / "a").string(),
            "--drive", "B=" + (dir_.path() / "b").string(),
            "--drive", "D=" + Work().string()};
  }

  // Sends the signal to the program and waits until it has ended; checks
  // that the terminal is as it was found and the print file is gone.
  static void EndBy(TmuxSession& session, int sig, int expected_status, const fs::path& work) {
    const int pid = session.ProgramPid();
    ASSERT_NE(0, pid);
    ASSERT_EQ(0, kill(pid, sig));
    TmuxSession::Ending ending;
    ASSERT_TRUE(session.WaitForEnd(ending));
    EXPECT_EQ(expected_status, ending.status);
    EXPECT_TRUE(ending.modes_restored) << "the terminal modes were left changed";
    const TmuxSession::Cursor cursor = session.ReadCursor();
    EXPECT_FALSE(cursor.alternate_screen) << "still on the program's screen";
    EXPECT_TRUE(cursor.visible) << "the cursor is still hidden";
    EXPECT_FALSE(fs::exists(work / "QUILLBOX.PRN")) << "the empty print file is left";
  }

  TempDir dir_;
};

// Creates MINE.!21 and goes as far as the prompt for the first diskette.
::testing::AssertionResult StartAdding(TmuxSession& session, bool prompt_descriptions) {
  auto step = [&](std::string_view wait_for, const std::function<void()>& then) {
    ::testing::AssertionResult seen = session.WaitFor(wait_for);
    if (seen) then();
    return seen;
  };
  if (auto r = step("Select Index File to Activate...", [&] { session.Press("Enter"); }); !r)
    return r;
  if (auto r = step("Enter File Name",
                    [&] {
                      session.Type("mine");
                      session.Press("Enter");
                    });
      !r) {
    return r;
  }
  if (auto r = step("S E T   U P", [&] { session.Press("Escape"); }); !r) return r;
  if (auto r = step("M A I N   M E N U",
                    [&] {
                      session.Press("Down");
                      session.Press("Enter");
                    });
      !r) {
    return r;
  }
  if (auto r = step("Prompt for File Descriptions?",
                    [&] {
                      if (prompt_descriptions) session.Press("BSpace"), session.Type("Y");
                      session.Press("Enter");
                    });
      !r) {
    return r;
  }
  return session.WaitFor("Place disk in drive");
}

// The records of the index file, header first.
std::vector<std::string> Records(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  std::vector<std::string> records;
  for (std::size_t at = 0; at + kRecord <= bytes.size(); at += kRecord) {
    records.push_back(bytes.substr(at, kRecord));
  }
  EXPECT_EQ(0u, bytes.size() % kRecord) << "a part record";
  return records;
}

TEST_F(SignalEnd, SavesTheChangedIndexWhereverItWaits) {
  enum class Stage { kMainMenu, kNextDiskette, kDescription };
  struct Case {
    int sig;
    Stage stage;
    bool volume_saved;  // a reading under way is put back, not saved half
  } cases[] = {
      {SIGHUP, Stage::kMainMenu, true},
      {SIGTERM, Stage::kNextDiskette, true},
      {SIGINT, Stage::kDescription, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    fs::remove_all(Work());
    fs::create_directories(Work());
    TmuxSession session(Args(), Options());
    ASSERT_TRUE(StartAdding(session, c.stage == Stage::kDescription));
    session.Press("Enter");
    ASSERT_TRUE(session.WaitFor("Enter DOS label:"));
    session.Press("Enter");
    switch (c.stage) {
      case Stage::kMainMenu:
        ASSERT_TRUE(session.WaitFor("Finish"));
        session.Press("Escape");
        ASSERT_TRUE(session.WaitFor("M A I N   M E N U"));
        break;
      case Stage::kNextDiskette: ASSERT_TRUE(session.WaitFor("Finish")); break;
      case Stage::kDescription:
        ASSERT_TRUE(session.WaitFor("Edit description for: README"));
        session.Type("half typed");
        break;
    }
    EndBy(session, c.sig, 128 + c.sig, Work());

    const std::vector<std::string> records = Records(Work() / "MINE.!21");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ("Config v.!21", records[0].substr(1, 12));
    if (!c.volume_saved) {
      EXPECT_EQ(1u, records.size()) << "the half-read volume was saved";
      continue;
    }
    ASSERT_EQ(3u, records.size());
    EXPECT_EQ(" DISK1       ", records[1].substr(0, 13));
    EXPECT_EQ("README   TXT", records[1].substr(51, 12));
    EXPECT_EQ("~DISK1       ~", records[2].substr(0, 14)) << "the volume's control record";
  }
}

// Waits until the process has ended (gone, or a zombie nobody reaps).
::testing::AssertionResult WaitUntilGone(int pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return ::testing::AssertionSuccess();
    const std::size_t state = line.rfind(')');
    if (state != std::string::npos && line.compare(state, 3, ") Z") == 0) {
      return ::testing::AssertionSuccess();
    }
    if (std::chrono::steady_clock::now() >= until) {
      return ::testing::AssertionFailure() << "process " << pid << " still runs: " << line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The bytes of an index file with the free space of each volume's control
// record blanked: the free space of the disk changes between two runs.
std::string WithoutFreeSpace(std::string bytes) {
  for (std::size_t at = kRecord; at + kRecord <= bytes.size(); at += kRecord) {
    if (static_cast<std::uint8_t>(bytes[at + fields::Mark.offset]) != MarkControl) continue;
    bytes.replace(at + fields::FreeBytes.offset, fields::FreeBytes.width,
                  std::string(fields::FreeBytes.width, ' '));
  }
  return bytes;
}

// Adds the volume of A: to the new MINE.!21 and goes back to the main menu.
::testing::AssertionResult AddOneVolume(TmuxSession& session) {
  if (auto r = StartAdding(session, false); !r) return r;
  session.Press("Enter");
  if (auto r = session.WaitFor("Enter DOS label:"); !r) return r;
  session.Press("Enter");
  if (auto r = session.WaitFor("Finish"); !r) return r;
  session.Press("Escape");
  return session.WaitFor("M A I N   M E N U");
}

TEST_F(SignalEnd, ClosingTheTerminalSavesTheChangedIndex) {
  // What quitting the index writes, for the file the hung-up runs leave.
  std::string quit_bytes;
  {
    TmuxSession session(Args(), Options());
    ASSERT_TRUE(AddOneVolume(session));
    session.Press("Escape");
    ASSERT_TRUE(session.WaitFor("Select Index File to Activate..."));
    quit_bytes = WithoutFreeSpace(ReadFile(Work() / "MINE.!21"));
    ASSERT_EQ(3u * kRecord, quit_bytes.size());
  }
  // From an interactive bash the hang-up comes twice (the kernel's and the
  // one bash passes on) after the input has already ended.
  for (bool interactive : {true, false}) {
    SCOPED_TRACE(interactive ? "interactive bash" : "sh -c");
    fs::remove_all(Work());
    fs::create_directories(Work());
    TmuxSession::Options options = Options();
    options.interactive_bash = interactive;
    TmuxSession session(Args(), options);
    ASSERT_TRUE(AddOneVolume(session));
    const int pid = session.ProgramPid();
    ASSERT_NE(0, pid);
    session.KillServer();
    ASSERT_TRUE(WaitUntilGone(pid));
    EXPECT_EQ(quit_bytes, WithoutFreeSpace(ReadFile(Work() / "MINE.!21")));
    EXPECT_FALSE(fs::exists(Work() / "QUILLBOX.PRN")) << "the empty print file is left";
  }
}

TEST_F(SignalEnd, LeavesAnUnchangedIndexAlone) {
  // An index written before, in a state the program would not write it in
  // itself: a save would show.
  std::string index(kRecord, ' ');
  index.replace(0, 13, std::string("\0Config v.!21", 13));
  const fs::path file = Work() / "OLD.!21";
  WriteFile(file, index);
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TmuxSession session(Args(), Options());
    ASSERT_TRUE(session.WaitFor("OLD.!21"));
    session.Press("Enter");
    ASSERT_TRUE(session.WaitFor("S E T   U P"));
    session.Press("Escape");
    ASSERT_TRUE(session.WaitFor("M A I N   M E N U"));
    EndBy(session, sig, 128 + sig, Work());
    EXPECT_EQ(index, ReadFile(file));
  }
}

TEST_F(SignalEnd, WaitsForTheCommandInterpreter) {
  TmuxSession::Options options = Options();
  options.environment.emplace_back("COMSPEC", "/bin/sh");
  options.environment.emplace_back("PS1", "shell> ");
  TmuxSession session(Args(), options);
  ASSERT_TRUE(session.WaitFor("Select Index File to Activate..."));
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("Enter File Name"));
  session.Type("mine");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("S E T   U P"));
  session.Press("Escape");
  ASSERT_TRUE(session.WaitFor("M A I N   M E N U"));
  for (int i = 0; i < 6; ++i) session.Press("Down");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("Hit [ENTER] for DOS"));
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("shell> "));
  const int pid = session.ProgramPid();
  ASSERT_NE(0, pid);

  // Ctrl-C at the interpreter is the interpreter's; the request to end
  // waits until the interpreter is left.
  session.Press("C-c");
  ASSERT_EQ(0, kill(pid, SIGTERM));
  session.Type("echo still-$((20+1))");
  session.Press("Enter");
  ASSERT_TRUE(session.WaitFor("still-21"));
  EXPECT_EQ(0, kill(pid, 0)) << "the program did not wait for the interpreter";
  session.Type("exit");
  session.Press("Enter");

  TmuxSession::Ending ending;
  ASSERT_TRUE(session.WaitForEnd(ending));
  EXPECT_EQ(128 + SIGTERM, ending.status);
  EXPECT_TRUE(ending.modes_restored);
  EXPECT_FALSE(session.ReadCursor().alternate_screen);
  EXPECT_EQ(1u, Records(Work() / "MINE.!21").size());
}

TEST_F(SignalEnd, CrashSignalsStillRestoreTheTerminal) {
  for (int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(strsignal(sig));
    TmuxSession session(Args(), Options());
    ASSERT_TRUE(session.WaitFor("Select Index File to Activate..."));
    const int pid = session.ProgramPid();
    ASSERT_EQ(0, kill(pid, sig));
    TmuxSession::Ending ending;
    ASSERT_TRUE(session.WaitForEnd(ending));
    EXPECT_EQ(128 + sig, ending.status);
    EXPECT_TRUE(ending.modes_restored);
    EXPECT_FALSE(session.ReadCursor().alternate_screen);
  }
}

}  // namespace
}  // namespace qb::testing
