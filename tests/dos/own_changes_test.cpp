// The listing the DOS layer keeps of a directory after its own saves,
// creations and removals there: brought up to date in place, and read
// again whole wherever another program changed the directory meanwhile,
// before a step, between two steps or within one.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<std::uint8_t> kBytes(300, 'b');

// Every file as a DOS program sees it: its DOS name, size and host name.
std::vector<std::string> View(Dos& dos) {
  std::vector<std::string> view;
  for (const std::string& name : dos.ListFileNames("*.*")) {
    const std::string host = dos.HostPathOf(name);
    view.push_back(name + " " + std::to_string(dos.GetFileSize(name)) + " " +
                   host.substr(host.find_last_of('/') + 1));
  }
  return view;
}

class OwnChangesTest : public DosTest {
 protected:
  // What a Dos made afresh sees of the directory now.
  std::vector<std::string> FreshView() {
    PosixHostFs fresh_host;
    Dos fresh(fresh_host, {{'D', Root().string()}}, Root().string(), std::nullopt);
    return View(fresh);
  }
  // Another program's change, its directory stamped with a time of its own
  // (as a change a clock tick later would be).
  void OtherProgramAdds(const std::string& name) {
    Put(name, "another program's");
    timespec times[2] = {{0, UTIME_OMIT}, {1000000000 + ++stamps_, 0}};
    ASSERT_EQ(0, utimensat(AT_FDCWD, Root().c_str(), times, 0));
  }
  int stamps_ = 0;
};

TEST_F(OwnChangesTest, TheProgramsOwnChangesKeepTheListingWithoutReadingItAgain) {
  Put("longname1.txt", "a long name with an alias");
  Put("KEEP.TXT", "kept");
  Dos& d = Make();
  ASSERT_EQ(FreshView(), View(d));
  const int listings = host.Uses(HostCall::kListDirectory);
  // A save over a file, a new file, a new file whose name an alias held,
  // a file made held and one made and removed again.
  ASSERT_TRUE(d.SaveArray("KEEP.TXT", kBytes, 1, 300));
  EXPECT_EQ(FreshView(), View(d));
  ASSERT_TRUE(d.SaveArray("NEW.DAT", kBytes, 1, 120));
  EXPECT_EQ(FreshView(), View(d));
  ASSERT_TRUE(d.SaveArray("LONGNA~1.TXT", kBytes, 1, 7));
  EXPECT_EQ(FreshView(), View(d));
  ASSERT_TRUE(d.CreateHeldFile("HELD.!21", kBytes));
  EXPECT_EQ(FreshView(), View(d));
  ASSERT_TRUE(d.SaveArray("HELD.!21", kBytes, 1, 256));
  EXPECT_EQ(FreshView(), View(d));
  d.UnlockFile();
  ASSERT_TRUE(d.CreateHeldFile("GONE.!21", kBytes));
  ASSERT_TRUE(d.RemoveCreatedFile());
  EXPECT_EQ(FreshView(), View(d));
  EXPECT_EQ(listings, host.Uses(HostCall::kListDirectory));
}

TEST_F(OwnChangesTest, AnotherProgramsChangeIsSeenWheneverItCame) {
  struct Case {
    const char* what;
    // Sets the change up on the host calls of the second save.
    std::function<void()> arrange;
  } cases[] = {
      {"between two saves", [this] { OtherProgramAdds("OTHER.DAT"); }},
      // Within a save the directory's time tells nothing: the program's
      // own change stamps it too, perhaps within the same tick.
      {"within a save, just before its rename",
       [this] {
         host.on_rename = [this, done = false](const std::string&, const std::string&) mutable {
           if (!std::exchange(done, true)) Put("OTHER.DAT", "another program's");
         };
       }},
      {"within a save, as its directory's names are read again",
       [this] {
         host.on_list = [this, done = false](const std::string&) mutable {
           if (!std::exchange(done, true)) Put("OTHER.DAT", "another program's");
         };
       }},
      {"a file removed within a save",
       [this] {
         host.on_rename = [this, done = false](const std::string&, const std::string&) mutable {
           if (!std::exchange(done, true)) fs::remove(Root() / "KEEP.TXT");
         };
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(Root());
    Put("KEEP.TXT", "kept");
    Dos& d = Make();
    ASSERT_TRUE(d.SaveArray("FIRST.DAT", kBytes, 1, 10));
    ASSERT_EQ(FreshView(), View(d));
    c.arrange();
    ASSERT_TRUE(d.SaveArray("SECOND.DAT", kBytes, 1, 20));
    host.on_rename = nullptr;
    host.on_list = nullptr;
    EXPECT_EQ(FreshView(), View(d));
  }
}

}  // namespace
}  // namespace qb::testing
