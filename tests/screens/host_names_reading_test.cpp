// Reading and re-reading volumes with host names: every file record gets
// its host path and the volume's source, a re-read finds files by host path
// (aliases that shift, cut paths, renames), and the room a re-read needs is
// only that of its new files.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "catalogue/removal.h"
#include "console/key_codes.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"
#include "screens/remove_volumes.h"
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

// Answer N to the description question, take up the diskette in A:, Esc
// at the prompt for B:.
void AddOnce(ScriptedTerminal& t) { t.Keys({KeyEnter, KeyEnter, KeyEsc}); }

int PositionOf(const Session& p, const Record* r) { return static_cast<int>(r - &p.index.At(0)); }

// The host path of the file record of that directory and 8.3 name.
std::string HostOf(const Session& p, std::string_view directory, std::string_view name,
                   std::string_view ext) {
  const Record* r = FindFile(p, directory, name, ext);
  if (r == nullptr) return "(no record)";
  return p.index.HostNames.Path(PositionOf(p, r));
}

// Every file record's host path -> its description; fails on a record
// without a host name or with a host path twice.
std::map<std::string, std::string> DescriptionsByHost(const Session& p) {
  std::map<std::string, std::string> out;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    if (p.index.At(i)[fields::Mark.offset] != MarkFile) continue;
    const std::string& host = p.index.HostNames.Path(i);
    EXPECT_FALSE(host.empty()) << Identity(p.index.At(i));
    EXPECT_TRUE(out.emplace(host, Field(p.index.At(i), fields::Description)).second) << host;
  }
  return out;
}

// Gives every file record the description named by its host path (the
// last 40 characters, so that deep paths differ).
void DescribeByHost(Session& p) {
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    if (p.index.At(i)[fields::Mark.offset] != MarkFile) continue;
    const std::string& host = p.index.HostNames.Path(i);
    StoreField(p.index.At(i), fields::Description,
               host.size() > 40 ? host.substr(host.size() - 40) : host);
  }
}

int FileRecords(const Session& p) {
  int n = 0;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    n += p.index.At(i)[fields::Mark.offset] == MarkFile ? 1 : 0;
  }
  return n;
}

TEST(HostNamesReading, EveryFileRecordGetsItsHostPathAndTheVolumeSource) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  const fs::path a = h.DriveA();
  SetLabel(a, "USB");
  WriteFile(a / "résumé.docx", "cv");
  WriteFile(a / "Photos" / "IMG_20230801_120000.jpg", "");
  WriteFile(a / "README.TXT", "");
  AddOnce(h.terminal);
  AddVolumes(p);

  EXPECT_EQ((a / "résumé.docx").string(), HostOf(p, "", "R\x90SUM\x90~1", "DOC"));
  EXPECT_EQ((a / "Photos" / "IMG_20230801_120000.jpg").string(),
            HostOf(p, "PHOTOS", "IMG_20~1", "JPG"));
  EXPECT_EQ((a / "README.TXT").string(), HostOf(p, "", "README", "TXT"));
  const Record* readme = FindFile(p, "", "README", "TXT");
  EXPECT_EQ(p.dos.DriveRoot('A'), p.index.HostNames.Source(PositionOf(p, readme)));
  // The control record has none.
  EXPECT_FALSE(p.index.HostNames.Known(p.index.RecordsInUse));
}

TEST(HostNamesReading, ReReadKeepsEachDescriptionWithItsOwnFile) {
  // clang-format off
  struct Case {
    const char* what;
    std::vector<std::string> before;  // host files at the first reading
    std::vector<std::string> after;   // host files at the re-read
    bool asks = false;                // a described file is not read again
  } cases[] = {
      // longname_b.txt is LONGNA~1.TXT at first, LONGNA~2.TXT once
      // longname_a.txt takes the first alias.
      {"aliases shift", {"longname_b.txt", "longname_c.txt"},
       {"longname_a.txt", "longname_b.txt", "longname_c.txt"}},
      // The alias the renamed file had goes to another file; the renamed
      // file's old record is dropped once the user takes the new reading.
      {"renamed on the host", {"longname_a.txt", "longname_b.txt"},
       {"longname_b.txt", "longname_z.txt"}, true},
      {"files in cut paths",
       {"a_long_directory/another_long_one/and_a_third/x.txt",
        "a_long_directory/another_long_one/and_a_third/y.txt"},
       {"a_long_directory/another_long_one/and_a_third/x.txt",
        "a_long_directory/another_long_one/and_a_third/y.txt",
        "a_long_directory/another_long_one/and_a_third/w.txt"}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProgramHarness h;
    Session& p = BuildForAdding(h);
    const fs::path a = h.DriveA();
    SetLabel(a, "VOL");
    for (const std::string& f : c.before) WriteFile(a / f, "");
    AddOnce(h.terminal);
    AddVolumes(p);
    DescribeByHost(p);
    std::map<std::string, std::string> described = DescriptionsByHost(p);

    for (const std::string& f : c.before) fs::remove(a / f);
    for (const std::string& f : c.after) WriteFile(a / f, "");
    if (c.asks) {
      h.terminal.Keys({KeyEnter, KeyEnter, KeyEsc, KeyEsc});
    } else {
      AddOnce(h.terminal);
    }
    AddVolumes(p);

    const std::map<std::string, std::string> now = DescriptionsByHost(p);
    ASSERT_EQ(c.after.size(), now.size());
    for (const std::string& f : c.after) {
      const std::string host = (a / f).string();
      SCOPED_TRACE(host);
      ASSERT_TRUE(now.count(host));
      // A file read before keeps its description; a new one has none.
      EXPECT_EQ(described.count(host) ? described[host] : "", now.at(host));
    }
    EXPECT_EQ(static_cast<int>(c.after.size()), FileRecords(p));
    EXPECT_EQ(1, p.index.VolumeCount);
  }
}

TEST(HostNamesReading, AVolumeMountedElsewhereIsFoundAgainBelowItsSource) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "STICK");
  WriteFile(h.DriveA() / "holiday photo.jpg", "");
  fs::create_directories(h.DriveA() / "trips" / "2019");
  WriteFile(h.DriveA() / "trips" / "2019" / "route map.png", "");
  AddOnce(h.terminal);
  AddVolumes(p);
  ASSERT_EQ(2, FileRecords(p));
  const auto described = [&](std::string_view name) {
    for (int i = 1; i <= FileRecords(p); ++i) {
      if (p.index.HostNames.Path(i).ends_with(name)) return i;
    }
    return 0;
  };
  StoreField(p.index.At(described("/holiday photo.jpg")), fields::Description, "the beach");
  StoreField(p.index.At(described("/route map.png")), fields::Description, "the way there");

  // The same files, now in drive B:. A folder is its path, so this is
  // another medium of the label (a stick's own UUID would say it is the
  // same one): it is read in place of the volume.
  fs::rename(h.DriveA(), h.DriveB());
  p.index.setup.Drive1 = 'B';
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, 'r', KeyEsc});
  AddVolumes(p);
  ASSERT_EQ(2, FileRecords(p));
  const int photo = described("/holiday photo.jpg");
  const int map = described("/route map.png");
  EXPECT_EQ("the beach", Field(p.index.At(photo), fields::Description));
  EXPECT_EQ((h.DriveB() / "holiday photo.jpg").string(), p.index.HostNames.Path(photo));
  EXPECT_EQ("the way there", Field(p.index.At(map), fields::Description));
  EXPECT_EQ((h.DriveB() / "trips" / "2019" / "route map.png").string(),
            p.index.HostNames.Path(map));
}

TEST(HostNamesReading, AReReadOfADirectoryTooLargeToReadTwiceFits) {
  // 20,000 files of one directory: the old reading and the new one would
  // not fit the table side by side.
  constexpr int kFiles = 20000;
  ProgramHarness h;
  Session& p = BuildForAdding(h, 32766);
  const fs::path dir = h.DriveA() / "many";
  SetLabel(h.DriveA(), "MANY");
  for (int i = 0; i < kFiles; ++i) WriteFile(dir / ("photo_" + std::to_string(i) + ".jpeg"), "");
  AddOnce(h.terminal);
  AddVolumes(p);
  ASSERT_EQ(kFiles, FileRecords(p));
  DescribeByHost(p);
  const std::map<std::string, std::string> described = DescriptionsByHost(p);

  // One file more: the re-read has to take it in, not give up.
  WriteFile(dir / "photo_new.jpeg", "");
  AddOnce(h.terminal);
  AddVolumes(p);
  EXPECT_EQ(kFiles + 1, FileRecords(p));
  EXPECT_EQ(kFiles + 2, p.index.RecordsInUse);
  std::map<std::string, std::string> now = DescriptionsByHost(p);
  EXPECT_EQ("", now[(dir / "photo_new.jpeg").string()]);
  now.erase((dir / "photo_new.jpeg").string());
  EXPECT_EQ(described, now);
}

TEST(HostNamesReading, ADeepTreeOf30000FilesIsReadAndReadAgainWithItsDescriptions) {
  // Ten branches of deep, long directory names (every path cut), 3,000
  // files at the bottom of each.
  constexpr int kBranches = 10;
  constexpr int kFilesPerBranch = 3000;
  ProgramHarness h;
  Session& p = BuildForAdding(h, 32766);
  SetLabel(h.DriveA(), "DEEP");
  for (int b = 0; b < kBranches; ++b) {
    const fs::path bottom = h.DriveA() / ("project number " + std::to_string(b)) /
                            "source material" / "recordings of the sessions" / "final takes" /
                            "mixed and mastered" / "for release";
    fs::create_directories(bottom);
    for (int f = 0; f < kFilesPerBranch; ++f) {
      WriteFile(bottom / ("take " + std::to_string(f) + ".flac"), "");
    }
  }
  AddOnce(h.terminal);
  AddVolumes(p);
  ASSERT_EQ(kBranches * kFilesPerBranch, FileRecords(p));
  EXPECT_EQ(kPathCutMark, p.index.At(1)[fields::PathCut.offset]);
  DescribeByHost(p);
  const std::map<std::string, std::string> described = DescriptionsByHost(p);

  // One file more at the bottom of the first branch: the re-read has to
  // take it in, not give up.
  const fs::path added = h.DriveA() / "project number 0" / "source material" /
                         "recordings of the sessions" / "final takes" / "mixed and mastered" /
                         "for release" / "encore.flac";
  WriteFile(added, "");
  AddOnce(h.terminal);
  AddVolumes(p);
  EXPECT_EQ(kBranches * kFilesPerBranch + 1, FileRecords(p));
  std::map<std::string, std::string> now = DescriptionsByHost(p);
  EXPECT_EQ("", now[added.string()]);
  now.erase(added.string());
  EXPECT_EQ(described, now);
  EXPECT_EQ(0u, h.terminal.KeysLeft());
}

TEST(HostNamesReading, AReadingGivenUpPutsTheHostNamesBack) {
  PosixHostFs real;
  FaultFs host(real);
  ProgramHarness h(&host);
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "VOL");
  WriteFile(h.DriveA() / "first file.txt", "");
  WriteFile(h.DriveA() / "second file.txt", "");
  WriteFile(h.DriveA() / "sub" / "third file.txt", "");
  AddOnce(h.terminal);
  AddVolumes(p);
  const std::vector<Record> records = InUse(p);
  std::vector<std::string> names;
  for (int i = 1; i <= p.index.RecordsInUse; ++i) names.push_back(p.index.HostNames.Path(i));

  // A new file sorts first and shifts the aliases; then the subdirectory
  // cannot be listed.
  WriteFile(h.DriveA() / "a new file.txt", "");
  host.Add(Fault(HostCall::kListDirectory, 1, EIO, true, (h.DriveA() / "sub").string()));
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  ASSERT_EQ(records, InUse(p));
  for (int i = 1; i <= p.index.RecordsInUse; ++i) {
    EXPECT_EQ(names[static_cast<std::size_t>(i - 1)], p.index.HostNames.Path(i)) << i;
  }
}

TEST(HostNamesReading, RemovalAndMopUpKeepTheRestInStep) {
  ProgramHarness h;
  Session& p = BuildForAdding(h);
  SetLabel(h.DriveA(), "ZZZ");
  WriteFile(h.DriveA() / "zebra file.txt", "");
  SetLabel(h.DriveB(), "AAA");
  WriteFile(h.DriveB() / "aardvark file.txt", "");
  WriteFile(h.DriveB() / "another file.txt", "");
  h.terminal.Keys({KeyEnter, KeyEnter, KeyEnter, KeyEsc});
  AddVolumes(p);
  ASSERT_EQ(3, FileRecords(p));
  const std::map<std::string, std::string> before = DescriptionsByHost(p);

  MarkVolumeRemoved(p.index, "AAA");
  MopUp(p.console, p.index);
  ASSERT_EQ(1, FileRecords(p));
  EXPECT_EQ((h.DriveA() / "zebra file.txt").string(), p.index.HostNames.Path(1));
  // The places past the table's end hold no name a later record could take.
  EXPECT_FALSE(p.index.HostNames.Known(3));
  EXPECT_FALSE(p.index.HostNames.Known(4));
}

}  // namespace
}  // namespace qb::testing
