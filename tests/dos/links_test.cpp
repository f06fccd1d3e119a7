// Links and files another user puts where the program reads or writes a
// file of its own in a folder that user may write: the index, the files
// beside it, the temporary files of a save, the print file, the label
// file. The program runs as root here, as it would for an administrator:
// what the links name is never read as the program's, written, emptied
// or given another mode.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos_fixture.h"
#include "support/other_user.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// A file only root may read or write, outside the shared folder.
struct Secret {
  explicit Secret(const fs::path& dir) : path(dir / "secret") {
    WriteFile(path, "root's own words\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
  }
  bool Intact() const {
    struct stat st {};
    return ReadFile(path) == "root's own words\n" && ::stat(path.c_str(), &st) == 0 &&
           (st.st_mode & 07777) == 0600;
  }
  fs::path path;
};

#define SKIP_UNLESS_ROOT()                                             \
  do {                                                                 \
    if (!CanActAsOtherUser()) {                                        \
      GTEST_SKIP() << "needs root, to make the links as another user"; \
    }                                                                  \
  } while (false)

TEST_F(DosTest, ALinkWhereTheProgramWritesAFileIsRefusedAndWhatItNamesUntouched) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    const char* link;  // the name the other user makes a link
    std::function<bool(Dos&)> write;
    int error;  // 0: the write succeeds without touching the link's file
  } cases[] = {
      {"the index's companion", "CAT.!HN",
       [](Dos& d) {
         const std::vector<std::uint8_t> bytes(10, 'n');
         return d.SaveArray("CAT.!HN", bytes, 1, 10);
       },
       kErrLinkRefused},
      {"the temporary file of a save", ".CAT.!21.quillbox-tmp",
       [](Dos& d) {
         const std::vector<std::uint8_t> bytes(128, 'n');
         return d.SaveArray("CAT.!21", bytes, 128, 1);
       },
       0},
      {"a new index", "NEW.!21",
       [](Dos& d) {
         const std::vector<std::uint8_t> bytes(128, 'n');
         return d.CreateHeldFile("NEW.!21", bytes);
       },
       kErrLinkRefused},
      {"the print file", "QUILLBOX.PRN", [](Dos& d) { return d.CreateFile("QUILLBOX.PRN") >= 0; },
       kErrLinkRefused},
      {"the label file", ".quillbox-label",
       [](Dos& d) {
         d.SetVolumeLabel("D", "NEWLABEL");
         return !d.DosFailed();
       },
       kErrLinkRefused},
      {"the label's temporary file", ".quillbox-label.tmp",
       [](Dos& d) {
         d.SetVolumeLabel("D", "NEWLABEL");
         return !d.DosFailed();
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    Put("CAT.!21", std::string(128, 'o'));
    const Secret secret(Temp());
    ASSERT_TRUE(OtherUserLink(Root(), c.link, secret.path));
    Dos& d = Make();
    EXPECT_EQ(c.error == 0, c.write(d));
    EXPECT_EQ(c.error, d.DosErrorNumber());
    EXPECT_TRUE(secret.Intact());
  }
}

TEST_F(DosTest, AHeldIndexReplacedByALinkIsNeverSavedOver) {
  SKIP_UNLESS_ROOT();
  Put("CAT.!21", std::string(128, 'o'));
  const Secret secret(Temp());
  Dos& d = Make();
  ASSERT_EQ(Dos::FileLock::kLocked, d.LockFile("CAT.!21", false));
  // Moved away and a link put in its place, after the program read it.
  ASSERT_TRUE(AsOtherUserIn(Root(), [&] {
    return std::rename("CAT.!21", "moved") == 0 && ::symlink(secret.path.c_str(), "CAT.!21") == 0;
  }));
  const std::vector<std::uint8_t> bytes(128, 'n');
  EXPECT_FALSE(d.SaveArray("CAT.!21", bytes, 128, 1));
  EXPECT_EQ(kErrSharingConflict, d.DosErrorNumber());
  EXPECT_TRUE(secret.Intact());
  EXPECT_EQ(std::string(128, 'o'), ReadFile(Root() / "moved"));
}

TEST_F(DosTest, AnIndexThatIsALinkIsOnlyRead) {
  SKIP_UNLESS_ROOT();
  WriteFile(Temp() / "elsewhere.!21", std::string(128, 'o'));
  fs::create_directories(Root());
  ASSERT_TRUE(OtherUserLink(Root(), "CAT.!21", Temp() / "elsewhere.!21"));
  Dos& d = Make();
  EXPECT_EQ(Dos::FileLock::kLink, d.LockFile("CAT.!21", false));
  const std::vector<std::uint8_t> bytes(128, 'n');
  EXPECT_FALSE(d.SaveArray("CAT.!21", bytes, 128, 1));
  EXPECT_EQ(std::string(128, 'o'), ReadFile(Temp() / "elsewhere.!21"));
}

TEST_F(DosTest, ALabelFileIsReadOnlyWhenItIsTheUsersOrRoots) {
  SKIP_UNLESS_ROOT();
  struct Case {
    const char* what;
    std::function<bool(const fs::path& root, const Secret& secret)> make;
    const char* label;
    int error;
  } cases[] = {
      {"root's own",
       [](const fs::path& root, const Secret&) {
         WriteFile(root / ".quillbox-label", "MINE\n");
         return true;
       },
       "MINE       ", 0},
      {"a link to a file only root may read",
       [](const fs::path& root, const Secret& secret) {
         return OtherUserLink(root, ".quillbox-label", secret.path);
       },
       "", kErrLinkRefused},
      {"a file another user wrote",
       [](const fs::path& root, const Secret&) {
         return AsOtherUserIn(root, [] {
           std::FILE* f = std::fopen(".quillbox-label", "w");
           return f != nullptr && std::fputs("THEIRS\n", f) >= 0 && std::fclose(f) == 0;
         });
       },
       "", kErrForeignOwner},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    fs::create_directories(Root());
    const Secret secret(Temp());
    ASSERT_TRUE(c.make(Root(), secret));
    Dos& d = Make();
    EXPECT_EQ(c.label, d.GetVolumeLabel("D"));
    EXPECT_EQ(c.error, d.DosErrorNumber());
  }
}

}  // namespace
}  // namespace qb::testing
