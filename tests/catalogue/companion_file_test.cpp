// The companion on disk with its index: saved and loaded with it, never in
// the way of a load (missing, cut, older than its index), consistent with
// the index after a fault at any step of the save, and in step with the
// records through the sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/host_names_fixture.h"
#include "catalogue/index_file.h"
#include "catalogue/name_index.h"
#include "catalogue/record_fields.h"
#include "catalogue/removal.h"
#include "catalogue/sort_records.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kIndex = "DISKS.!21";
constexpr std::string_view kCompanion = "DISKS.!HN";

// A table, the host names of its records and their exact sizes, by
// position from 1.
struct State {
  std::vector<Record> records;
  std::vector<std::string> hosts;    // "" for none
  std::vector<std::uint64_t> sizes;  // 0 where the record holds the size
};

// Before: PHOTOS holds longname_b.txt as LONGNA~1.TXT and longname_c.txt
// as LONGNA~2.TXT. After a re-read, with longname_a.txt added and
// longname_c.txt gone, longname_a.txt has taken the first alias and
// longname_b.txt is LONGNA~2.TXT: the same names, dates and sizes as the
// records hold them (4 GiB files, to the K), only the description and
// the exact sizes went with their files. WORK is unchanged.
constexpr std::string_view k4GiB = "4194304K";

State Before() {
  return {{FileRec("PHOTOS", "", "LONGNA~1", "TXT", "about b", k4GiB),
           FileRec("PHOTOS", "", "LONGNA~2", "TXT", "", k4GiB),
           FileRec("WORK", "", "KEEP", "TXT", "keep"), ControlRec("PHOTOS", "~       2"),
           ControlRec("WORK")},
          {"/media/usb/longname_b.txt", "/media/usb/longname_c.txt", "/home/me/keep.txt", "", ""},
          {4294967295, 4294967001, 0, 0, 0}};
}

State After() {
  return {{FileRec("PHOTOS", "", "LONGNA~1", "TXT", "", k4GiB),
           FileRec("PHOTOS", "", "LONGNA~2", "TXT", "about b", k4GiB),
           FileRec("WORK", "", "KEEP", "TXT", "keep"), ControlRec("PHOTOS", "~       2"),
           ControlRec("WORK")},
          {"/media/usb/longname_a.txt", "/media/usb/longname_b.txt", "/home/me/keep.txt", "", ""},
          {4294967100, 4294967295, 0, 0, 0}};
}

std::string SourceOf(const std::string& host) { return host.substr(0, host.find('/', 1)); }

// "LABEL|NAME.EXT" of a file record, "LABEL|~" of a control record.
std::string Identity(const Record& r) {
  std::string text = ReadField(r, fields::Volume) + "|" +
                     (r[fields::Mark.offset] == MarkControl
                          ? std::string("~")
                          : ReadField(r, fields::FileName) + "." + ReadField(r, fields::Ext));
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

struct Fixture {
  TempDir dir;
  PosixHostFs real;
  FaultFs host{real};
  std::optional<Dos> dos;
  Catalogue index;

  Fixture() {
    // D: is the only drive and also the working directory, so the bare index name leads into dir.
    dos.emplace(host, std::vector<DriveMapping>{{'D', dir.path().string()}}, dir.path().string(),
                std::nullopt);
    index.RecordCapacity = 100;
    index.IndexFileName = std::string(kIndex);
    index.IndexFileName.resize(12, ' ');
    index.setup.PcName = "TESTPC  ";
  }

  void Hold(const State& s) {
    index.RecordTable.assign(static_cast<std::size_t>(index.RecordCapacity) + 1, Record{});
    index.HostNames.Reset(index.RecordTable.size());
    for (std::size_t k = 0; k < s.records.size(); ++k) {
      const int i = static_cast<int>(k) + 1;
      index.At(i) = s.records[k];
      index.HostNames.Set(i, SourceOf(s.hosts[k]), s.hosts[k]);
      index.HostNames.SetExactSize(i, s.sizes[k]);
    }
    index.RecordsInUse = index.RecordsInFile = static_cast<int>(s.records.size());
  }
  bool Save() { return SaveIndexFile(*dos, index).ok(); }
  // Loads the index from the directory into the emptied table.
  void Load() {
    Hold({});
    index.HostNames.Set(1, "/stale", "/stale/name");
    ASSERT_TRUE(LoadIndexFile(*dos, index, TooLarge::kRefuse).ok());
  }
  // The header and the records in use.
  std::span<const Record> Table() const {
    return {index.RecordTable.data(), static_cast<std::size_t>(index.RecordsInUse) + 1};
  }
  std::vector<Record> InUse() const {
    return {index.RecordTable.begin() + 1, index.RecordTable.begin() + 1 + index.RecordsInUse};
  }
  std::vector<std::string> Hosts() const {
    std::vector<std::string> out;
    for (int i = 1; i <= index.RecordsInUse; ++i) out.push_back(index.HostNames.Path(i));
    return out;
  }
  std::vector<std::uint64_t> Sizes() const {
    std::vector<std::uint64_t> out;
    for (int i = 1; i <= index.RecordsInUse; ++i) out.push_back(index.HostNames.ExactSize(i));
    return out;
  }
  fs::path Companion() const { return dir.path() / std::string(kCompanion); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// The loaded table is one of the states, and every host name it got is
// that state's name for the record, with that state's exact size.
void ExpectConsistent(const Fixture& f, const std::vector<State>& states) {
  const std::vector<Record> loaded = f.InUse();
  const auto state = std::find_if(states.begin(), states.end(),
                                  [&](const State& s) { return s.records == loaded; });
  ASSERT_NE(state, states.end()) << "the index is neither of the saved tables";
  const std::vector<std::string> hosts = f.Hosts();
  for (std::size_t k = 0; k < hosts.size(); ++k) {
    if (hosts[k].empty()) continue;
    EXPECT_EQ(state->hosts[k], hosts[k]) << Identity(loaded[k]);
    EXPECT_EQ(state->sizes[k], f.Sizes()[k]) << Identity(loaded[k]);
    EXPECT_EQ(SourceOf(hosts[k]), f.index.HostNames.Source(static_cast<int>(k) + 1));
  }
}

TEST(CompanionFile, IsSavedAndLoadedWithTheIndex) {
  Fixture f;
  f.Hold(After());
  ASSERT_TRUE(f.Save());
  EXPECT_EQ((std::vector<std::string>{std::string(kIndex), std::string(kCompanion), "DISKS.!NX"}),
            f.Files());
  EXPECT_EQ(0u, ReadFile(f.Companion()).rfind(std::string(kCompanionFirstLine) + "\n", 0));
  f.Load();
  EXPECT_EQ(After().records, f.InUse());
  EXPECT_EQ(After().hosts, f.Hosts());
  EXPECT_EQ(After().sizes, f.Sizes());
  EXPECT_EQ("/media", f.index.HostNames.Source(1));
}

TEST(CompanionFile, NeverStopsALoadAndNeverMisnamesARecord) {
  struct Case {
    const char* what;
    // Changes the companion of the saved After() table.
    void (*spoil)(Fixture&, const std::string& older);
    std::vector<std::string> hosts;  // what the load gives
  } cases[] = {
      {"missing",
       [](Fixture& f, const std::string&) { fs::remove(f.Companion()); },
       {"", "", "", "", ""}},
      {"cut inside the WORK section",
       [](Fixture& f, const std::string&) {
         const std::string text = ReadFile(f.Companion());
         WriteFile(f.Companion(), text.substr(0, text.find("keep.txt") + 3));
       },
       {"/media/usb/longname_a.txt", "/media/usb/longname_b.txt", "", "", ""}},
      {"cut to nothing",
       [](Fixture& f, const std::string&) { WriteFile(f.Companion(), ""); },
       {"", "", "", "", ""}},
      {"from the older index",
       [](Fixture& f, const std::string& older) { WriteFile(f.Companion(), older); },
       {"", "", "/home/me/keep.txt", "", ""}},
      {"not a companion",
       [](Fixture& f, const std::string&) { WriteFile(f.Companion(), std::string(300, '\xFF')); },
       {"", "", "", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    f.Hold(Before());
    ASSERT_TRUE(f.Save());
    const std::string older = ReadFile(f.Companion());
    f.Hold(After());
    ASSERT_TRUE(f.Save());
    c.spoil(f, older);
    f.Load();
    EXPECT_EQ(After().records, f.InUse());
    EXPECT_EQ(c.hosts, f.Hosts());
    // The next save writes a whole companion again for what is known.
    ASSERT_TRUE(f.Save());
    f.Load();
    EXPECT_EQ(c.hosts, f.Hosts());
  }
}

// PHOTOS is marked first, then the mop-up closes the gaps: KEEP.TXT moves from position 3 to 1 and
// its control record from 5 to 2, and the host name has to move along.
TEST(CompanionFile, FollowsRemovalAndMopUp) {
  Fixture f;
  f.Hold(After());
  MarkVolumeRemoved(f.index, "PHOTOS");
  MopUpRecords(f.index);
  ASSERT_TRUE(f.Save());
  f.Load();
  std::vector<std::string> identities;
  for (const Record& r : f.InUse()) identities.push_back(Identity(r));
  EXPECT_EQ((std::vector<std::string>{"WORK|KEEP.TXT", "WORK|~"}), identities);
  EXPECT_EQ((std::vector<std::string>{"/home/me/keep.txt", ""}), f.Hosts());
}

// What a crash may leave: the companion's bytes are on the disk before it
// takes its name, and its name before the index takes its new bytes (the
// directory is synced between the two renames, which no file system may
// then reorder, unless the host says that the sync of the index's new
// file there takes the companion's rename with it); the index's bytes
// before its rename, and the rename before the save answers. The name
// index is checked before any use and is waited for not at all.
TEST(CompanionFile, TheSaveSyncsTheCompanionAndTheIndexAndNotTheNameIndex) {
  for (const bool carried : {false, true}) {
    SCOPED_TRACE(carried ? "a file's sync takes earlier renames" : "it does not");
    Fixture f;
    f.host.sync_carries_renames = carried;
    f.Hold(Before());
    ASSERT_TRUE(f.Save());
    f.Hold(After());
    std::map<std::string, int> syncs_before;  // by the renamed file's extension
    f.host.on_rename = [&](const std::string&, const std::string& to) {
      syncs_before[fs::path(to).extension().string()] = f.host.Uses(HostCall::kSync);
    };
    const int start = f.host.Uses(HostCall::kSync);
    ASSERT_TRUE(f.Save());
    const int end = f.host.Uses(HostCall::kSync);
    ASSERT_EQ(1u, syncs_before.count(".!HN"));
    ASSERT_EQ(1u, syncs_before.count(".!NX"));
    ASSERT_EQ(1u, syncs_before.count(".!21"));
    EXPECT_EQ(start + 1, syncs_before[".!HN"]);  // the companion's bytes
    // and its directory, nothing of the name index
    EXPECT_EQ(start + (carried ? 1 : 2), syncs_before[".!NX"]);
    EXPECT_EQ(syncs_before[".!NX"] + 1, syncs_before[".!21"]);  // the index's bytes
    EXPECT_EQ(syncs_before[".!21"] + 1, end);                   // and its directory
  }
}

TEST(CompanionFile, EverySavedPairIsConsistentAfterEachFaultOfTheSave) {
  // How often a clean save makes each call.
  const HostCall calls[] = {HostCall::kOpen, HostCall::kWrite, HostCall::kSync, HostCall::kClose,
                            HostCall::kRename};
  std::vector<int> uses;
  {
    Fixture f;
    f.Hold(Before());
    ASSERT_TRUE(f.Save());
    f.Hold(After());
    std::vector<int> before;
    for (HostCall call : calls) before.push_back(f.host.Uses(call));
    ASSERT_TRUE(f.Save());
    for (std::size_t k = 0; k < std::size(calls); ++k) {
      uses.push_back(f.host.Uses(calls[k]) - before[k]);
    }
  }
  int faults = 0;
  for (std::size_t k = 0; k < std::size(calls); ++k) {
    for (int nth = 1; nth <= uses[k]; ++nth) {
      for (int err : {EIO, ENOSPC}) {
        SCOPED_TRACE(::testing::Message()
                     << "call " << static_cast<int>(calls[k]) << " #" << nth << " errno " << err);
        Fixture f;
        f.Hold(Before());
        ASSERT_TRUE(f.Save());
        f.Hold(After());
        f.host.Add(Fault(calls[k], nth, err));
        f.Save();
        f.host.Clear();
        f.Load();
        ExpectConsistent(f, {Before(), After()});
        // A name index left by the stopped save that names the bytes on
        // disk holds the names they load with, and the lines a load takes
        // them from; any other is never used.
        const std::string text = ReadNameIndexText(*f.dos, kIndex);
        if (const std::optional<NameIndex> names = ParseNameIndex(text);
            names && NameIndexBelongs(*f.dos, kIndex, *names)) {
          HostNameTable loaded;
          CompanionLines lines;
          const CompanionOutcome load = LoadHostNames(
              *f.dos, kIndex, f.Table(), f.index.RecordsInUse, loaded, nullptr, &lines);
          EXPECT_EQ(FormatNameIndex(f.Table(), f.index.HostNames, lines, load.sections,
                                    names->index_hash, names->companion_hash, ""),
                    text);
        }
        // No temporary file is left beside the pair.
        std::vector<std::string> files = f.Files();
        std::erase(files, "DISKS.!NX");
        EXPECT_EQ((std::vector<std::string>{std::string(kIndex), std::string(kCompanion)}), files);
        ++faults;
      }
    }
  }
  EXPECT_GT(faults, 0);
}

TEST(CompanionFile, HostNamesFollowTheirRecordsThroughTheSorts) {
  Catalogue index;
  index.RecordTable.assign(12, Record{});
  index.HostNames.Reset(12);
  const char* names[] = {"ZED", "ALPHA", "MID", "ALPHA", "BETA", "ZED", "ALPHA"};
  const char* labels[] = {"V1", "V2", "V1", "V3", "V2", "V3", "V1"};
  // Every other file is one the record holds only rounded, each to
  // another figure.
  for (int i = 0; i < 7; ++i) {
    const std::string host = "/src/" + std::string(labels[i]) + "/" + names[i];
    const std::int64_t size = i % 2 == 0 ? 100 : std::int64_t{1} << (30 + i);
    index.At(i + 1) = FileRec(labels[i], "", names[i], "TXT", host, FormatNumber8(size));
    index.HostNames.Set(i + 1, "/src", host);
    index.HostNames.SetExactSize(i + 1, static_cast<std::uint64_t>(size) + 1);
  }
  index.RecordsInUse = 7;
  for (SortKey key : {FileNameKey, ExtensionKey, VolumeKey, FileIdentityKey}) {
    SortRecords(index, key);
    for (int i = 1; i <= 7; ++i) {
      std::string description = ReadField(index.At(i), fields::Description);
      description.erase(description.find_last_not_of(' ') + 1);
      EXPECT_EQ(description, index.HostNames.Path(i)) << i;
      const std::uint64_t exact = index.HostNames.ExactSize(i);
      EXPECT_EQ(ReadField(index.At(i), fields::Size),
                exact == 0 ? FormatNumber8(100) : FormatNumber8(static_cast<std::int64_t>(exact)))
          << i;
    }
  }
}

// Reads by name through Dos, not from f.index. The two control records are left out of the five,
// and as they stand last in After(), file k is still record k at position k + 1. The companion's
// own name is refused as no index.
TEST(ReadIndexWithHostNames, GivesEachFileRecordWithItsHostName) {
  Fixture f;
  f.Hold(After());
  ASSERT_TRUE(f.Save());
  struct Case {
    const char* name;
    IndexReadStatus status;
  } cases[] = {{"DISKS.!21", IndexReadStatus::kRead},
               {"NONE.!21", IndexReadStatus::kFailed},
               {"DISKS.!HN", IndexReadStatus::kNotAnIndex}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexContents contents = ReadIndexWithHostNames(*f.dos, c.name);
    EXPECT_EQ(c.status, contents.status);
    if (c.status != IndexReadStatus::kRead) continue;
    const std::vector<IndexedFile> files = contents.Files();
    ASSERT_EQ(3u, files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
      EXPECT_EQ(static_cast<int>(k) + 1, files[k].position);
      EXPECT_EQ(After().records[k], files[k].record);
      EXPECT_EQ(After().hosts[k], files[k].host.path);
      EXPECT_EQ(SourceOf(After().hosts[k]), files[k].host.source);
    }
  }
}

}  // namespace
}  // namespace qb::testing
