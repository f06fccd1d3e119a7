// Files held by one program against others: the lock, the check that a
// file did not change under the program, read-only files, and the
// temporary files that killed saves leave behind.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// The tests here plant files under Root(), build a Dos over that directory, take a hold with
// LockFile and then call SaveArray. They judge each step by the return value, by DosErrorNumber
// and by the bytes or names left on the host disk. The hold has to come before the save, because
// it decides whether the save may write and what counts as a change. Tests with a case table empty
// Root() for each case, so no file carries over.
const std::vector<std::uint8_t> kTable(1000, 'n');

std::string TableText() { return std::string(kTable.begin(), kTable.end()); }

// Names in the directory, sorted.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  // directory_iterator promises no order, so unsorted names could not be compared with fixed
  // lists.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(DosTest, SavesGetPastLeftoversOfKilledSavesAndRemoveThem) {
  struct Case {
    const char* what;
    bool held;
    // Read in the held case only; the other case checks just the number of names.
    std::vector<std::string> left;  // besides CAT.!21
  } cases[] = {
      {"held: every leftover goes", true, {"other.quillbox-tmp"}},
      {"not held: the save still succeeds", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    Put("CAT.!21", "old");
    Put("other.quillbox-tmp", "not a leftover of CAT.!21");
    // n = 0 gives the bare name and 1 to 99 add ".1" to ".99", so 100 leftovers occupy the names a
    // save might try first.
    for (int n = 0; n < 100; ++n) {
      Put(".CAT.!21.quillbox-tmp" + (n == 0 ? std::string() : "." + std::to_string(n)), "left");
    }
    Dos& d = Make();
    if (c.held) {
      ASSERT_EQ(Dos::FileLock::kLocked, d.LockFile("CAT.!21", false));
    }
    ASSERT_TRUE(d.SaveArray("CAT.!21", kTable, 1, 1000)) << d.DosErrorNumber();
    EXPECT_EQ(TableText(), ReadFile(Root() / "CAT.!21"));
    if (c.held) {
      std::vector<std::string> want = c.left;
      want.push_back("CAT.!21");
      // "CAT.!21" was appended last but sorts before "other.quillbox-tmp", as Names() returns it.
      std::sort(want.begin(), want.end());
      EXPECT_EQ(want, Names(Root()));
    } else {
      // 100 leftovers, other.quillbox-tmp and CAT.!21 make 102; a 103rd name would be the save's
      // own.
      EXPECT_EQ(102u, Names(Root()).size()) << "the save's own temporary file stayed";
    }
  }
}

TEST_F(DosTest, LockingRemovesLeftoversOfTheFileOnly) {
  Put("CAT.!21", "old");
  Put(".CAT.!21.quillbox-tmp.7", "left");
  Put(".CAT.!21.quillbox-tmp.x", "kept: not a save's name");
  Put(".DOG.!21.quillbox-tmp", "kept: another file's");
  // The host names saved beside the index are the holder's files too.
  Put(".CAT.!HN.quillbox-tmp", "left");
  Put(".CAT.!HN.quillbox-tmp.12", "left");
  // CATS begins with CAT, so matching a bare prefix would wrongly remove this one.
  Put(".CATS.!HN.quillbox-tmp", "kept: another index's");
  Put(".CAT.A.B.quillbox-tmp", "kept: not a save's name");
  Dos& d = Make();
  ASSERT_EQ(Dos::FileLock::kLocked, d.LockFile("CAT.!21", false));
  EXPECT_EQ(
      (std::vector<std::string>{".CAT.!21.quillbox-tmp.x", ".CAT.A.B.quillbox-tmp",
                                ".CATS.!HN.quillbox-tmp", ".DOG.!21.quillbox-tmp", "CAT.!21"}),
      Names(Root()));
  EXPECT_EQ("old", ReadFile(Root() / "CAT.!21"));
}

TEST_F(DosTest, SecondProgramSeesTheFileInUseAndNeverWritesIt) {
  Put("CAT.!21", "old");
  Dos& first = Make();
  // Both objects live in one process, so the lock must belong to its holder: classic POSIX record
  // locks, owned by the process, would let the second one in.
  Dos second(host, {{'D', Root().string()}}, Root().string(), std::nullopt);
  ASSERT_EQ(Dos::FileLock::kLocked, first.LockFile("CAT.!21", false));
  EXPECT_EQ(Dos::FileLock::kInUse, second.LockFile("CAT.!21", false));
  EXPECT_FALSE(second.SaveArray("CAT.!21", kTable, 1, 1000));
  EXPECT_EQ(87, second.DosErrorNumber());
  EXPECT_EQ("old", ReadFile(Root() / "CAT.!21"));

  // The lock goes over to the file a save writes.
  ASSERT_TRUE(first.SaveArray("CAT.!21", kTable, 1, 1000)) << first.DosErrorNumber();
  EXPECT_EQ(Dos::FileLock::kInUse, second.LockFile("CAT.!21", false));
  // The holder's own previous save must not count as a change by someone else, or this one would
  // be refused.
  ASSERT_TRUE(first.SaveArray("CAT.!21", kTable, 1, 500)) << first.DosErrorNumber();

  // Opened read-only on purpose, it never writes either.
  EXPECT_EQ(Dos::FileLock::kLocked, second.LockFile("CAT.!21", true));
  // kLocked does not by itself allow writing: a hold taken with true is granted beside the first
  // program's, yet its saves fail.
  EXPECT_FALSE(second.SaveArray("CAT.!21", kTable, 1, 1000));
  EXPECT_EQ(87, second.DosErrorNumber());
  EXPECT_EQ(std::string(500, 'n'), ReadFile(Root() / "CAT.!21"));

  first.UnlockFile();
  // Asking again with false turns the read-only hold into one that can save.
  EXPECT_EQ(Dos::FileLock::kLocked, second.LockFile("CAT.!21", false));
  EXPECT_TRUE(second.SaveArray("CAT.!21", kTable, 1, 1000));
  EXPECT_EQ(TableText(), ReadFile(Root() / "CAT.!21"));
}

TEST_F(DosTest, SaveRefusesToReplaceAFileThatChangedSinceItWasHeld) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
  } cases[] = {
      {"written by another program", [](const fs::path& f) { WriteFile(f, "theirs, longer"); }},
      {"replaced by another program",
       [](const fs::path& f) {
         // The replacement has the same three bytes, so comparing length or content would miss it.
         WriteFile(f.string() + ".new", "old");
         fs::rename(f.string() + ".new", f);
       }},
      {"removed", [](const fs::path& f) { fs::remove(f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    Put("CAT.!21", "old");
    Dos& d = Make();
    ASSERT_EQ(Dos::FileLock::kLocked, d.LockFile("CAT.!21", false));
    c.change(Root() / "CAT.!21");
    // An empty string stands for the removed file, which leaves nothing to compare below.
    const std::string after = fs::exists(Root() / "CAT.!21") ? ReadFile(Root() / "CAT.!21") : "";
    EXPECT_FALSE(d.SaveArray("CAT.!21", kTable, 1, 1000));
    // 86 means the file changed while held, unlike 87, which the other tests expect when this
    // program may not write it.
    EXPECT_EQ(86, d.DosErrorNumber());
    if (!after.empty()) {
      EXPECT_EQ(after, ReadFile(Root() / "CAT.!21"));
    }
  }
}

TEST_F(DosTest, ReadOnlyFilesAndDirectories) {
  const fs::path file = Root() / "CAT.!21";
  // clang-format off
  struct Case {
    const char* what;
    Fault fault;
    Dos::FileLock lock;
    bool saved;
    int error;
  } cases[] = {
      {"file that may not be written", {HostCall::kOpen, 1, EACCES, false, file.string()},
       Dos::FileLock::kReadOnly, false, 87},
      {"read-only file system", {HostCall::kOpen, 1, EROFS, false, file.string()},
       Dos::FileLock::kReadOnly, false, 87},
      {"directory that may not be written: saved in place",
       {HostCall::kOpen, 1, EACCES, true, (Root() / ".CAT.!21.quillbox-tmp").string()},
       Dos::FileLock::kLocked, true, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    // Longer than the 1000 bytes saved, so a save in place that failed to cut the file would leave
    // 2000 old bytes at its end.
    Put("CAT.!21", std::string(3000, 'o'));
    Dos& d = Make();
    host.Clear();
    // Added after Make, so that building the drives cannot meet the fault.
    host.Add(c.fault);
    EXPECT_EQ(c.lock, d.LockFile("CAT.!21", false));
    EXPECT_EQ(c.saved, d.SaveArray("CAT.!21", kTable, 1, 1000));
    EXPECT_EQ(c.error, d.DosErrorNumber());
    EXPECT_EQ(c.saved ? TableText() : std::string(3000, 'o'), ReadFile(file));
    // Saved in place, the file is still held: a second save goes too.
    if (c.saved) {
      // The first save shrank the file from 3000 to 1000 bytes; the hold must take that as its new
      // state, or this save would be refused as a change.
      EXPECT_TRUE(d.SaveArray("CAT.!21", kTable, 1, 10)) << d.DosErrorNumber();
    }
    host.Clear();
  }
}

}  // namespace
}  // namespace qb::testing
