// Whole runs of the program where the files around it are not what a
// program expects: another program holding the index, a read-only index,
// temporary files of killed saves, a directory that may not be read, names
// that are directories, fifos or links to nothing. Nothing of the
// session's work and nothing of another program's is lost, nothing hangs,
// and the index file afterwards holds exactly what it should.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "console/screen.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/other_user.h"
#include "support/program_harness.h"
#include "support/records.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"
#include "support/volume_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndexName = "DISKS.!21";

bool Showed(const ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

// A run over drives A and B with the index DISKS.!21 (one volume, OLDVOL)
// in the work directory, on a host that fails where a test says.
struct HostileRun {
  PosixHostFs real;
  FaultFs host{real};
  ProgramHarness h{&host};

  HostileRun() { h.terminal.RecordScreens(true); }
  fs::path Index() const { return h.Work() / kIndexName; }

  void WriteIndex() {
    Record header{};
    BuildNewHeader(header, "TESTPC  ", DosDate{1994, 1, 5});
    StoreField(header, fields::LabelMode, "A");
    StoreField(header, fields::LabelStarter, "ARCHIVE");
    StoreField(header, fields::Drive2, "B");
    StoreField(header, fields::FileCountText, FormatCount(1, 5));
    StoreField(header, fields::LabelCounterText, FormatNumber8(6));
    std::string bytes;
    for (const Record& r : {header, FileRecord("OLDVOL", "", "KEEP", "TXT", "precious words"),
                            ControlRecord("OLDVOL", 1)}) {
      bytes.append(reinterpret_cast<const char*>(r.data()), kRecordLength);
    }
    WriteFile(Index(), bytes);
  }
  // Adding the volume of drive A from the main menu: Add Volume, no
  // descriptions, the diskette in drive A.
  void AddDriveA() { h.terminal.Keys({KeyDown, KeyEnter, KeyEnter, KeyEnter}); }

  // The identities of the saved records after the header.
  std::vector<std::string> Saved() const {
    const std::string bytes = ReadFile(Index());
    std::vector<std::string> out;
    for (std::size_t at = kRecordLength; at + kRecordLength <= bytes.size(); at += kRecordLength) {
      Record r;
      std::copy(bytes.begin() + static_cast<long>(at),
                bytes.begin() + static_cast<long>(at + kRecordLength), r.begin());
      out.push_back(Identity(r));
    }
    return out;
  }
  std::vector<std::string> WorkFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(h.Work())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST(HostileFiles, AnUnreadableDirectoryIsSkippedAndTheRestOfTheVolumeRead) {
  HostileRun r;
  r.WriteIndex();
  SetLabel(r.h.DriveA(), "HOME");
  WriteFile(r.h.DriveA() / "ROOT.TXT", "root");
  WriteFile(r.h.DriveA() / "LOCKED" / "SECRET.TXT", "hidden");
  WriteFile(r.h.DriveA() / "OPEN" / "IN.TXT", "inside");
  // As a directory of mode 000 answers an unprivileged reader.
  r.host.Add({HostCall::kListDirectory, 1, EACCES, true, (r.h.DriveA() / "LOCKED").string()});
  r.h.terminal.Keys({KeyEnter});
  r.AddDriveA();
  r.h.terminal.Keys({KeyEsc, KeyEsc, KeyEsc});  // drive B, quit the index, end

  EXPECT_EQ(0, r.h.Run());
  EXPECT_EQ(0u, r.h.terminal.KeysLeft());
  EXPECT_TRUE(Showed(r.h.terminal, 22, 10, "Not readable, skipped: \\LOCKED"));
  EXPECT_FALSE(Showed(r.h.terminal, 23, 10, "Current diskette is NOT indexed"));
  EXPECT_EQ((std::vector<std::string>{"HOME||ROOT.TXT", "HOME|OPEN|IN.TXT", "OLDVOL||KEEP.TXT",
                                      "HOME|~", "OLDVOL|~"}),
            r.Saved());
}

TEST(HostileFiles, LeftoversOfKilledSavesNeverStopTheSave) {
  HostileRun r;
  r.WriteIndex();
  for (int n = 0; n < 100; ++n) {
    WriteFile(r.h.Work() / (".DISKS.!21.quillbox-tmp" + (n ? "." + std::to_string(n) : "")),
              std::string(4096, 'x'));
  }
  SetLabel(r.h.DriveA(), "NEWVOL");
  WriteFile(r.h.DriveA() / "NEW.TXT", "four");
  r.h.terminal.Keys({KeyEnter});
  r.AddDriveA();
  r.h.terminal.Keys({KeyEsc, KeyEsc, KeyEsc});

  EXPECT_EQ(0, r.h.Run());
  EXPECT_EQ(0u, r.h.terminal.KeysLeft());
  EXPECT_FALSE(Showed(r.h.terminal, 24, 10, " [Program Loc"));
  EXPECT_EQ(
      (std::vector<std::string>{"NEWVOL||NEW.TXT", "OLDVOL||KEEP.TXT", "NEWVOL|~", "OLDVOL|~"}),
      r.Saved());
  // The leftovers are gone; the index's host names and name index are
  // beside it.
  EXPECT_EQ((std::vector<std::string>{std::string(kIndexName), "DISKS.!HN", "DISKS.!NX"}),
            r.WorkFiles());
}

TEST(HostileFiles, AnIndexHeldElsewhereOrReadOnlyIsNeverWritten) {
  enum class Why { kHeldElsewhere, kReadOnly };
  struct Case {
    const char* what;
    Why why;
    KeyCode answer;  // to the message at opening
    const char* message;
  } cases[] = {
      {"held by another program, opened read-only", Why::kHeldElsewhere, KeyEnter,
       "In use elsewhere: [ENTER] read-only, [ESC] back"},
      {"held by another program, not opened", Why::kHeldElsewhere, KeyEsc,
       "In use elsewhere: [ENTER] read-only, [ESC] back"},
      {"a file that may not be written", Why::kReadOnly, KeyEnter,
       "Read-only index: changes will NOT be saved"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileRun r;
    r.WriteIndex();
    const std::string before = ReadFile(r.Index());
    SetLabel(r.h.DriveA(), "NEWVOL");
    WriteFile(r.h.DriveA() / "NEW.TXT", "four");
    // The other program, with its own view of the same directory.
    Dos other(r.real, {{'D', r.h.Work().string()}}, r.h.Work().string(), std::nullopt);
    if (c.why == Why::kHeldElsewhere) {
      ASSERT_EQ(Dos::FileLock::kLocked, other.LockFile(kIndexName, false));
    } else {
      // As mode 0444 answers an unprivileged writer.
      r.host.Add({HostCall::kOpen, 1, EACCES, false, r.Index().string()});
    }
    r.h.terminal.Keys({KeyEnter, c.answer});
    if (c.answer == KeyEnter) {
      r.AddDriveA();
      // Drive B, quit the index and the message that it was not saved.
      r.h.terminal.Keys({KeyEsc, KeyEsc, KeyEnter});
    }
    r.h.terminal.Keys({KeyEsc});

    EXPECT_EQ(0, r.h.Run());
    EXPECT_EQ(0u, r.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(r.h.terminal, 25, 10, c.message));
    EXPECT_EQ(c.answer == KeyEnter,
              Showed(r.h.terminal, 25, 10, "Opened read-only: changes NOT saved"));
    EXPECT_FALSE(Showed(r.h.terminal, 24, 10, " [Program Loc"));
    EXPECT_EQ(before, ReadFile(r.Index()));
  }
}

TEST(HostileFiles, NamesThatAreNoIndexFileAreRefusedAndTheListComesBack) {
  enum class Kind { kDirectory, kFifo, kDanglingLink };
  struct Case {
    const char* what;
    Kind kind;
    const char* message;
  } cases[] = {
      {"a directory typed as a new index", Kind::kDirectory,
       "A directory has that name: choose another"},
      {"a fifo typed as a new index", Kind::kFifo, "Can't create it: Device unavailable"},
      {"a link to nothing chosen from the list", Kind::kDanglingLink,
       "Can't open it: File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HostileRun r;
    r.h.Build();
    const fs::path name = r.h.Work() / "K.!21";
    switch (c.kind) {
      case Kind::kDirectory: fs::create_directory(name); break;
      case Kind::kFifo: ASSERT_EQ(0, mkfifo(name.c_str(), 0666)); break;
      case Kind::kDanglingLink: fs::create_symlink(r.h.Work() / "gone.!21", name); break;
    }
    // A print file that is a fifo must not hold up the start either.
    ASSERT_EQ(0, mkfifo((r.h.Work() / "QUILLBOX.PRN").c_str(), 0666));
    // " New Index. " is the first entry of an empty list; the link is
    // listed before it.
    if (c.kind == Kind::kDanglingLink) {
      r.h.terminal.Keys({KeyEnter});
    } else {
      r.h.terminal.Keys({KeyEnter, 'K', KeyEnter});
    }
    r.h.terminal.Keys({KeyEnter, KeyEsc});  // the message, then the list again: end

    EXPECT_EQ(0, r.h.Run());
    EXPECT_EQ(0u, r.h.terminal.KeysLeft());
    EXPECT_TRUE(Showed(r.h.terminal, 25, 10, c.message));
    EXPECT_FALSE(Showed(r.h.terminal, 24, 10, " [Program Loc"));
    EXPECT_EQ((std::vector<std::string>{"K.!21", "QUILLBOX.PRN"}), r.WorkFiles());
  }
}

// Another user of the shared folder puts links where the program writes
// its own files: the companion of the index, the print file. Root's run
// saves the index, says the host names were not saved, offers them again,
// and never writes, empties or changes the mode of what the links name.
TEST(HostileFiles, LinksFromAnotherUserAreNeverWrittenThrough) {
  if (!CanActAsOtherUser()) GTEST_SKIP() << "needs root, to make the links as another user";
  HostileRun r;
  r.WriteIndex();
  const fs::path secret = r.h.Work().parent_path() / "secret";
  WriteFile(secret, "root's own words\n");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(OtherUserLink(r.h.Work(), "DISKS.!HN", secret));
  ASSERT_TRUE(OtherUserLink(r.h.Work(), "QUILLBOX.PRN", secret));
  SetLabel(r.h.DriveA(), "NEWVOL");
  WriteFile(r.h.DriveA() / "NEW.TXT", "four");
  r.h.terminal.Keys({KeyEnter});
  r.AddDriveA();
  // Drive B, quit the index (the save), the message, go on without the
  // host names, the end.
  r.h.terminal.Keys({KeyEsc, KeyEsc, KeyEnter, KeyEsc, KeyEsc});

  EXPECT_EQ(0, r.h.Run());
  EXPECT_EQ(0u, r.h.terminal.KeysLeft());
  EXPECT_TRUE(Showed(r.h.terminal, 25, 10, "Host names NOT saved: Symbolic link refused"));
  EXPECT_TRUE(Showed(r.h.terminal, 22, 10, "[ENTER]-Try again     [ESC]-Go on without them"));
  EXPECT_EQ(
      (std::vector<std::string>{"NEWVOL||NEW.TXT", "OLDVOL||KEEP.TXT", "NEWVOL|~", "OLDVOL|~"}),
      r.Saved());
  EXPECT_EQ("root's own words\n", ReadFile(secret));
  EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
            fs::status(secret).permissions() & fs::perms::all);
  EXPECT_TRUE(fs::is_symlink(r.h.Work() / "QUILLBOX.PRN"));
}

// Two programs making the same new index at once: the one that gives it
// its name first holds it; the other finds it made, and held, and says so
// rather than writing over it.
TEST(HostileFiles, ANewIndexMadeMeanwhileByAnotherProgramIsNotWrittenOver) {
  HostileRun r;
  r.h.Build();
  Dos other(r.real, {{'D', r.h.Work().string()}}, r.h.Work().string(), std::nullopt);
  const Record header = [] {
    Record h{};
    BuildNewHeader(h, "OTHERPC ", DosDate{2026, 5, 5});
    return h;
  }();
  bool made = false;
  r.host.on_rename = [&](const std::string&, const std::string& to) {
    if (!made && to.ends_with("/K.!21")) made = other.CreateHeldFile("K.!21", header);
  };
  // " New Index. ", the name K; the message, then back to the list: end.
  r.h.terminal.Keys({KeyEnter, 'K', KeyEnter, KeyEsc, KeyEsc});

  EXPECT_EQ(0, r.h.Run());
  EXPECT_EQ(0u, r.h.terminal.KeysLeft());
  EXPECT_TRUE(made);
  EXPECT_TRUE(Showed(r.h.terminal, 25, 10, "In use elsewhere: [ENTER] read-only, [ESC] back"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(header.data()), kRecordLength),
            ReadFile(r.h.Work() / "K.!21"));
  EXPECT_EQ((std::vector<std::string>{"K.!21"}), r.WorkFiles());
}

}  // namespace
}  // namespace qb::testing
