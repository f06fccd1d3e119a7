// find with the name index beside the index files: it is used only when it
// was built from the bytes on disk, and the answer is the same with it,
// without it, or with it damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/host_names_fixture.h"
#include "catalogue/index_file.h"
#include "catalogue/name_index.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/index_files.h"
#include "commands/output_formats.h"
#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// A host whose clock runs a minute ahead (files written by the test are
// old enough to be stamped) and that counts the bytes read from each file,
// by its name.
class LaterFs : public FaultFs {
 public:
  using FaultFs::FaultFs;
  std::int64_t Now() override { return FaultFs::Now() + 60; }
  int Open(const std::string& path, HostOpen mode, std::uint32_t permissions, int& fd) override {
    const int err = FaultFs::Open(path, mode, permissions, fd);
    if (err == 0) opened_[fd] = fs::path(path).filename().string();
    return err;
  }
  int OpenAt(int dir_fd, const std::string& name, HostOpen mode, std::uint32_t permissions,
             int& fd) override {
    const int err = FaultFs::OpenAt(dir_fd, name, mode, permissions, fd);
    if (err == 0) opened_[fd] = name;
    return err;
  }
  std::int64_t Read(int fd, void* data, std::size_t size, std::uint64_t offset) override {
    if (before_read) before_read(opened_[fd]);
    const std::int64_t got = FaultFs::Read(fd, data, size, offset);
    if (got > 0) bytes_read[opened_[fd]] += got;
    return got;
  }
  std::map<std::string, std::int64_t> bytes_read;
  // Called with the file's name before each read.
  std::function<void(const std::string&)> before_read;

 private:
  std::map<int, std::string> opened_;
};

struct File {
  Record record;
  std::string host;         // "" for none
  std::uint64_t exact = 0;  // an exact size the record holds only rounded; 0 for none
};

// A directory of index files written by the program's own save.
struct Shelf {
  TempDir dir;
  PosixHostFs real;
  LaterFs host{real};

  // Saves the files (volume labels from their records, a control record
  // after each volume's files) as NAME.!21 with their host names.
  void Save(std::string_view name, const std::vector<File>& files) {
    Dos dos(host, {}, dir.path().string(), std::nullopt);
    Catalogue index;
    index.RecordCapacity = 4000;
    index.IndexFileName = std::string(name) + ".!21";
    index.IndexFileName.resize(12, ' ');
    index.setup.PcName = "TESTPC  ";
    index.RecordTable.assign(static_cast<std::size_t>(index.RecordCapacity) + 1, Record{});
    index.HostNames.Reset(index.RecordTable.size());
    int i = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
      index.At(++i) = files[k].record;
      if (!files[k].host.empty()) index.HostNames.Set(i, "/srv", files[k].host);
      if (files[k].exact != 0) {
        StoreField(index.At(i), fields::Size,
                   FormatNumber8(static_cast<std::int64_t>(files[k].exact)));
        index.HostNames.SetExactSize(i, files[k].exact);
      }
      const std::string label = ReadField(files[k].record, fields::Volume);
      if (k + 1 == files.size() || ReadField(files[k + 1].record, fields::Volume) != label) {
        index.At(++i) = ControlRec(TrimmedRight(label));
      }
    }
    index.RecordsInUse = index.RecordsInFile = i;
    ASSERT_TRUE(SaveIndexFile(dos, index).ok());
  }

  CommandRun Find(std::vector<std::string> args) {
    args.insert(args.begin(), "find");
    return RunWordOn(host, dir.path(), args);
  }
  CommandRun Run(const std::vector<std::string>& args) { return RunWordOn(host, dir.path(), args); }

  // The same search with no name index: the full scan. The name indexes
  // are put back as they were after it (it builds its own).
  CommandRun FindWithout(std::vector<std::string> args) {
    std::vector<std::pair<fs::path, std::string>> kept;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() != ".!NX") continue;
      kept.emplace_back(entry.path(), ReadFile(entry.path()));
      fs::remove(entry.path());
    }
    CommandRun run = Find(std::move(args));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".!NX") fs::remove(entry.path());
    }
    for (const auto& [path, bytes] : kept) WriteFile(path, bytes);
    return run;
  }

  // The same search where no name index is beside the indexes and none
  // can be built (a directory stands in the place of each): the indexes
  // are searched a piece at a time. The name indexes are put back after.
  CommandRun FindScanned(std::vector<std::string> args) {
    std::vector<std::pair<fs::path, std::string>> kept;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() != ".!21") continue;
      fs::path name_index = entry.path();
      name_index.replace_extension(".!NX");
      if (fs::is_regular_file(name_index)) {
        kept.emplace_back(name_index, ReadFile(name_index));
        fs::remove(name_index);
      }
      fs::create_directory(name_index);
    }
    CommandRun run = Find(std::move(args));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().extension() == ".!NX") fs::remove_all(entry.path());
    }
    for (const auto& [path, bytes] : kept) WriteFile(path, bytes);
    return run;
  }

  fs::path Path(std::string_view name) const { return dir.path() / std::string(name); }
};

void ExpectSameRun(const CommandRun& want, const CommandRun& got) {
  EXPECT_EQ(want.status, got.status);
  EXPECT_EQ(want.out, got.out);
  EXPECT_EQ(want.err, got.err);
}

// Overwrites bytes of a file in place, its size and modification time
// kept, as a program that edits it and covers its tracks would.
void Patch(const fs::path& path, std::size_t offset, std::string_view bytes) {
  const fs::file_time_type when = fs::last_write_time(path);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(offset));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  fs::last_write_time(path, when);
}

std::vector<File> Disks() {
  return {{FileRec("PHOTOS", "\\", "HOLIDAY", "JPG"), "/srv/photos/holiday.jpg"},
          {FileRec("PHOTOS", "\\", "ZEBRA~1", "JPG"), "/srv/photos/zebra crossing.jpg"},
          {FileRec("WORK", "\\", "README", ""), ""},
          {FileRec("WORK", "\\", "ZZTOP", "TXT"), "/srv/work/zztop.txt"}};
}

// Disks with a volume of fillers after them: a name index of several
// blocks, its last ones (ZZTOP.TXT's) beyond what a search reads first.
std::vector<File> DisksAndFillers() {
  std::vector<File> files = Disks();
  char name[16];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(name, sizeof name, "FL%06d", i);
    files.push_back({FileRec("FILLER", "\\", name, "DAT"),
                     "/srv/fill/fill-" + std::to_string(i) + "-a-longer-name-for-the-blocks.dat"});
  }
  return files;
}

// Where the directory of the name index's blocks begins (after the N
// line).
std::size_t DirectoryStart(const std::string& text) {
  return text.find('\n', text.find("\nN\t") + 1) + 1;
}

// Where the filter of the name index's blocks begins, and its bytes.
std::pair<std::size_t, std::string> FilterOf(Shelf& s) {
  const std::string text = ReadFile(s.Path("DISKS.!NX"));
  const std::optional<NameIndex> index = ParseNameIndex(text);
  EXPECT_TRUE(index && index->buckets > 0);
  const std::size_t offset = index ? static_cast<std::size_t>(index->filter_offset) : text.size();
  return {offset, text.substr(offset)};
}

TEST(NameIndex, IsBuiltBySavesAndUsedOnlyForTheBytesItWasBuiltFrom) {
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(Shelf&)> change;
    std::vector<std::string> args;
    const char* found;  // a piece of the line the search must give
    bool mended = true;  // made again, where the search needed what was changed
  } cases[] = {
      {"none: a name only the index knows is found through it", [](Shelf&) {}, {"zebra*"},
       "zebra crossing.jpg"},
      {"a record renamed in place by another program, size and time kept",
       [](Shelf& s) { Patch(s.Path("DISKS.!21"), 128 + fields::FileName.offset, "RARENAME"); },
       {"rarename*"}, "RARENAME"},
      {"the index replaced by another with the same size",
       [](Shelf& s) {
         std::vector<File> files = DisksAndFillers();
         StoreField(files[0].record, fields::FileName, "OTHER");
         Shelf other;
         other.Save("DISKS", files);
         fs::copy_file(other.Path("DISKS.!21"), s.Path("DISKS.!21"),
                       fs::copy_options::overwrite_existing);
       },
       {"other.jpg"}, "OTHER"},
      {"the companion replaced by one with other host names",
       [](Shelf& s) {
         std::vector<File> files = DisksAndFillers();
         files[3].host = "/srv/work/quokka.txt";
         Shelf other;
         other.Save("DISKS", files);
         fs::copy_file(other.Path("DISKS.!HN"), s.Path("DISKS.!HN"),
                       fs::copy_options::overwrite_existing);
       },
       {"*quokka*"}, "quokka.txt"},
      {"the companion removed", [](Shelf& s) { fs::remove(s.Path("DISKS.!HN")); }, {"zztop*"},
       "ZZTOP"},
      {"the name index cut within its filter",
       [](Shelf& s) {
         fs::resize_file(s.Path("DISKS.!NX"), fs::file_size(s.Path("DISKS.!NX")) - 30);
       },
       {"*top*"}, "zztop.txt"},
      {"a list of the name index changed (the last: ZZTOP.TXT's)",
       [](Shelf& s) {
         Patch(s.Path("DISKS.!NX"), FilterOf(s).first - 12, "\x01");
       },
       {"zztop*"}, "zztop.txt"},
      {"a host name of the companion changed in place, size and time kept",
       [](Shelf& s) {
         const std::string text = ReadFile(s.Path("DISKS.!HN"));
         Patch(s.Path("DISKS.!HN"), text.find("zztop.txt"), "zztoq");
       },
       {"zztoq*"}, "zztoq.txt"},
      {"a name of the name index changed (in the first block)",
       [](Shelf& s) {
         const std::string text = ReadFile(s.Path("DISKS.!NX"));
         Patch(s.Path("DISKS.!NX"), text.find("HOLIDAY.JPG"), "HOLIDAX");
       },
       {"holiday.*"}, "HOLIDAY"},
      {"a block changed beyond the first read (the last, ZZTOP.TXT's)",
       [](Shelf& s) {
         const std::string text = ReadFile(s.Path("DISKS.!NX"));
         ASSERT_GT(text.rfind("ZZTOP.TXT"), std::size_t{64 << 10});
         Patch(s.Path("DISKS.!NX"), text.rfind("ZZTOP.TXT") + 2, "Q");
       },
       {"zztop*"}, "zztop.txt"},
      {"a block cut: bytes taken out of HOLIDAY.JPG's, the rest moved up",
       [](Shelf& s) {
         std::string text = ReadFile(s.Path("DISKS.!NX"));
         text.erase(text.find("HOLIDAY.JPG"), 4);
         WriteFile(s.Path("DISKS.!NX"), text);
       },
       {"holiday.*"}, "HOLIDAY"},
      {"the directory of the blocks changed (the second block's first name)",
       [](Shelf& s) {
         const std::string text = ReadFile(s.Path("DISKS.!NX"));
         Patch(s.Path("DISKS.!NX"), text.find('\n', DirectoryStart(text)) + 1, "Z");
       },
       {"fill-5*"}, "fill-5-a-longer"},
      {"a block the search needs not changed (the first): the answer does not wait for it",
       [](Shelf& s) {
         const std::string text = ReadFile(s.Path("DISKS.!NX"));
         ASSERT_LT(text.find("FILL-10-"), ParseNameIndex(text)->blocks[1].offset);
         Patch(s.Path("DISKS.!NX"), text.find("FILL-10-") + 2, "Q");
       },
       {"holiday.*"}, "HOLIDAY", /*mended=*/false},
      {"the name index cut after its lists: the filter gone",
       [](Shelf& s) { fs::resize_file(s.Path("DISKS.!NX"), FilterOf(s).first); },
       {"*top*"}, "zztop.txt"},
      {"the filter's bits cleared, its checksums kept",
       [](Shelf& s) {
         auto [offset, filter] = FilterOf(s);
         const std::optional<NameIndex> index = ParseNameIndex(ReadFile(s.Path("DISKS.!NX")));
         for (std::size_t at = 0; at < filter.size(); at += index->group_bytes) {
           std::fill_n(filter.begin() + at, index->group_bytes - 8, '\0');
         }
         Patch(s.Path("DISKS.!NX"), offset, filter);
       },
       {"*top*"}, "zztop.txt"},
      {"the filter's groups of buckets each moved one place on, checksums and all",
       [](Shelf& s) {
         auto [offset, filter] = FilterOf(s);
         const std::optional<NameIndex> index = ParseNameIndex(ReadFile(s.Path("DISKS.!NX")));
         std::rotate(filter.begin(), filter.end() - index->group_bytes, filter.end());
         Patch(s.Path("DISKS.!NX"), offset, filter);
       },
       {"*top*"}, "zztop.txt"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shelf s;
    s.Save("DISKS", DisksAndFillers());
    ASSERT_TRUE(fs::exists(s.Path("DISKS.!NX")));
    // The first search checks what the save wrote by its bytes and stamps
    // it; the change comes after.
    s.Find({"nothing-like-it"});
    ASSERT_EQ(std::string::npos, ReadFile(s.Path("DISKS.!NX")).find("\nS\t\n"));
    c.change(s);
    const CommandRun want = s.FindWithout(c.args);
    ASSERT_EQ(kExitFound, want.status);
    ASSERT_NE(std::string::npos, want.out.find(c.found)) << want.out;
    ExpectSameRun(want, s.Find(c.args));
    // And again with the name index it rebuilt.
    ExpectSameRun(want, s.Find(c.args));
    EXPECT_EQ(c.mended, ParseNameIndex(ReadFile(s.Path("DISKS.!NX"))).has_value());
  }
}

// The companion sections the name index names are those a load of the
// files beside it takes: as the save wrote it, and as find builds it anew.
TEST(NameIndex, NamesTheCompanionSectionsALoadTakes) {
  std::vector<File> three = Disks();
  three.push_back({FileRec("EMPTY", "\\", "NOHOST", "TXT"), ""});  // a volume left out
  three.push_back({FileRec("BIG", "\\", "HUGE", "ISO"), "", 5'000'000'000});
  auto sections = [](Shelf& s) {
    const std::optional<NameIndex> index = ParseNameIndex(ReadFile(s.Path("DISKS.!NX")));
    EXPECT_TRUE(index.has_value());
    return index ? index->sections : std::vector<std::uint32_t>{1};
  };
  for (const std::vector<File>& files : {Disks(), three}) {
    Shelf s;
    s.Save("DISKS", files);
    Dos dos(s.host, {}, s.dir.path().string(), std::nullopt);
    const IndexContents loaded = ReadIndexWithHostNames(dos, "DISKS.!21");
    ASSERT_EQ(loaded.companion.volumes_matched, static_cast<int>(loaded.companion.sections.size()));
    const std::string text = ReadFile(s.Path("DISKS.!HN"));
    for (std::uint32_t offset : loaded.companion.sections) {
      EXPECT_EQ("\nV\t", text.substr(offset - 1, 3));
    }
    EXPECT_EQ(files.size() == 4 ? 2u : 3u, loaded.companion.sections.size());
    EXPECT_EQ(loaded.companion.sections, sections(s));
    fs::remove(s.Path("DISKS.!NX"));
    s.Find({"nothing-like-it"});
    EXPECT_EQ(loaded.companion.sections, sections(s));
  }
}

TEST(NameIndex, AnIndexWithoutAMatchingNameIsNotRead) {
  Shelf s;
  s.Save("DISKS", Disks());
  s.Save("MORE", {{FileRec("TAPES", "\\", "ZEBRA", "TXT"), ""}});
  s.Find({"x"});  // stamps both
  Fault unopenable(HostCall::kOpen, 1, EACCES, /*persistent=*/true);
  unopenable.path_end = "DISKS.!21";
  s.host.Add(unopenable);
  const CommandRun run = s.Find({"zebra.txt"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("", run.err);
  EXPECT_NE(std::string::npos, run.out.find("ZEBRA.TXT"));
  // A name it may hold makes it read (and its trouble told).
  EXPECT_EQ(kExitTrouble, s.Find({"zebra*"}).status);
}

TEST(NameIndex, AHitReadsOnlyItsOwnRecordsAndHostNames) {
  Shelf s;
  std::vector<File> files;
  for (int i = 0; i < 3000; ++i) {
    const std::string name = "F" + std::to_string(i);
    files.push_back({FileRec("DISK", "\\", name, "DAT"), "/srv/disk/file " + name + ".dat"});
  }
  files.push_back({FileRec("DISK", "\\", "QUOKKA~1", "ODS"), "/srv/disk/quokka-budget.ods"});
  s.Save("DISKS", files);
  s.Find({"x"});  // stamps it
  const std::uintmax_t name_index = fs::file_size(s.Path("DISKS.!NX"));
  ASSERT_GT(name_index, std::uintmax_t{4 * (64 << 10)});
  s.host.bytes_read.clear();
  const CommandRun run = s.Find({"quokka*"});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("/srv/disk/quokka-budget.ods")) << run.out;
  EXPECT_LT(s.host.bytes_read["DISKS.!21"], fs::file_size(s.Path("DISKS.!21")) / 4);
  EXPECT_LT(s.host.bytes_read["DISKS.!HN"], fs::file_size(s.Path("DISKS.!HN")) / 4);
  EXPECT_GT(s.host.bytes_read["DISKS.!21"], 0);
  // A pattern that begins with plain characters reads the directory of
  // the name index's blocks and the blocks that can hold its names; one
  // that begins with a wild card, the blocks whose trigrams can hold its
  // run of plain characters: all of them for a run every name holds, or
  // one too short for a trigram.
  struct Case {
    const char* pattern;
    bool whole;  // all the name index's blocks read
    bool hit;
  } cases[] = {{"quokka*", false, true},        {"wombat*", false, false},
               {"file f2999.dat", false, true}, {"*okka*", false, true},
               {"?uokka*", false, true},        {"*ombat*", false, false},
               {"*-budget.ods", false, true},   {"\xc3\xa9*ombat*", false, false},
               {"*.dat", true, true},           {"*ok*", true, true},
               {"*uo?ka*", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    s.host.bytes_read.clear();
    EXPECT_EQ(c.hit ? kExitFound : kExitNothingFound, s.Find({c.pattern}).status);
    EXPECT_EQ(c.hit, s.host.bytes_read["DISKS.!21"] > 0);
    if (c.whole) {
      EXPECT_GT(s.host.bytes_read["DISKS.!NX"], static_cast<std::int64_t>(name_index / 2));
    } else {
      EXPECT_LT(s.host.bytes_read["DISKS.!NX"], static_cast<std::int64_t>(name_index / 4));
    }
  }
}

// A block's first name changed in the directory so that the blocks still
// read in order: only the directory's checksum tells that a search for
// that name would look in the block before.
TEST(NameIndex, ADirectoryChangedInOrderIsNotTrusted) {
  Shelf s;
  s.Save("DISKS", DisksAndFillers());
  s.Find({"x"});  // stamps it
  const std::string text = ReadFile(s.Path("DISKS.!NX"));
  const std::size_t second = text.find('\n', DirectoryStart(text)) + 1;
  const std::string first_name = text.substr(second, text.find('\t', second) - second);
  ASSERT_GT(first_name.size(), 2u);
  Patch(s.Path("DISKS.!NX"), second + first_name.size() - 1,
        std::string(1, static_cast<char>(first_name.back() + 1)));
  const CommandRun want = s.FindWithout({first_name});
  ASSERT_EQ(kExitFound, want.status) << first_name;
  ExpectSameRun(want, s.Find({first_name}));
}

TEST(NameIndex, OneOfAnEarlierVersionIsMadeAgain) {
  // The versions before: the names not in blocks; in blocks without the
  // filter.
  for (const char* earlier :
       {"QUILLBOX NAME INDEX 3\nI\t0\t0\t6\nA\tcbf29ce484222325\t\nS\t\nN\t0\t0\t0\t0\n",
        "QUILLBOX NAME INDEX 4\nI\t0\t0\t6\nA\tcbf29ce484222325\t\nS\t\n"
        "N\t0\t0\t0\t0\t0\tcbf29ce484222325\n"}) {
    SCOPED_TRACE(earlier);
    Shelf s;
    s.Save("DISKS", Disks());
    WriteFile(s.Path("DISKS.!NX"), earlier);
    const CommandRun run = s.Find({"zebra*"});
    EXPECT_EQ(kExitFound, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("zebra crossing.jpg"));
    EXPECT_TRUE(ReadFile(s.Path("DISKS.!NX")).starts_with(std::string(kNameIndexFirstLine) + "\n"));
  }
}

TEST(NameIndex, AnIndexChangedWhileItsRecordsAreReadIsReadWhole) {
  Shelf s;
  s.Save("DISKS", Disks());
  s.Find({"x"});  // stamps it
  // Once the records are read, another program gives the hit another
  // description in place (size and time kept) before its host name is
  // read.
  bool changed = false;
  s.host.before_read = [&](const std::string& name) {
    if (name != "DISKS.!HN" || changed) return;
    changed = true;
    Patch(s.Path("DISKS.!21"), 2 * 128 + fields::Description.offset, "CHANGED");
  };
  const CommandRun run = s.Find({"zebra*"});
  ASSERT_TRUE(changed);
  s.host.before_read = nullptr;
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_NE(std::string::npos, run.out.find("CHANGED")) << run.out;
  ExpectSameRun(s.FindWithout({"zebra*"}), run);
}

TEST(NameIndex, FindBuildsNoneWhereTheIndexOrItCouldNotBeSaved) {
  struct Case {
    const char* what;
    std::function<void(Shelf&)> make;
  } cases[] = {
      {"the index is read-only",
       [](Shelf& s) {
         fs::permissions(s.Path("DISKS.!21"),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
       }},
      {"a directory stands in its place",
       [](Shelf& s) { fs::create_directory(s.Path("DISKS.!NX")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shelf s;
    s.Save("DISKS", Disks());
    fs::remove(s.Path("DISKS.!NX"));
    c.make(s);
    const CommandRun run = s.Find({"zebra*", "DISKS"});
    EXPECT_EQ(kExitFound, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("zebra crossing.jpg"));
    EXPECT_FALSE(fs::is_regular_file(s.Path("DISKS.!NX")));
  }
}

// Every run of three bytes or more of every name is found through the
// filter of the blocks' trigrams, whatever block the name fell in, and a
// run only one name holds reads few blocks.
TEST(NameIndex, EveryPieceOfEveryNameIsFoundThroughTheFilter) {
  static constexpr const char* kWords[] = {"amber",     "heron",       "quill",
                                           "Raven",     "x",           "caf\xc3\xa9",
                                           "tab\there", "back\\slash", "\xff\xfe"};
  std::mt19937 random(5);
  std::vector<Record> records{Record{}};
  std::vector<std::string> hosts{""};
  for (int i = 1; i <= 150; ++i) {
    std::string host = kWords[random() % std::size(kWords)];
    host += "-" + std::string(kWords[random() % std::size(kWords)]) + "." +
            std::to_string(random() % 1000);
    if (i == 77) host = "quokka-budget.ods";
    char name[16];
    std::snprintf(name, sizeof name, "F%05d", i * 37);
    records.push_back(FileRec("VOL", "\\", name, i % 2 == 0 ? "TXT" : ""));
    hosts.push_back(host);
  }
  HostNameTable names;
  names.Reset(records.size());
  for (std::size_t i = 1; i < records.size(); ++i)
    names.Set(static_cast<int>(i), "/h", "/h/" + hosts[i]);
  for (std::size_t block_bytes : {std::size_t{1}, std::size_t{90}, std::size_t{700}}) {
    SCOPED_TRACE(block_bytes);
    const std::string text = FormatNameIndex(records, names, {}, {}, 1, 2, "", block_bytes);
    const std::optional<NameIndex> index = ParseNameIndex(text);
    ASSERT_TRUE(index.has_value());
    ASSERT_GT(index->buckets, 0u);
    for (std::size_t i = 1; i < records.size(); ++i) {
      const std::string dos = TrimmedRight(ReadField(records[i], fields::FileName)) + "." +
                              TrimmedRight(ReadField(records[i], fields::Ext));
      for (const std::string& key : {NameIndexKey(dos), NameIndexKey(hosts[i])}) {
        for (std::size_t from = 0; from + 3 <= key.size(); ++from) {
          for (std::size_t length = 3; from + length <= key.size() && length <= 5; ++length) {
            const std::string piece = key.substr(from, length);
            const std::optional<std::vector<int>> found =
                NameIndexCandidates(text, *index, {"", piece});
            ASSERT_TRUE(found.has_value()) << piece;
            EXPECT_TRUE(std::find(found->begin(), found->end(), static_cast<int>(i)) !=
                        found->end())
                << piece << " of " << key;
          }
        }
      }
    }
    // Read from the head on, as a search reads it.
    const std::optional<std::uint64_t> head = NameIndexHeadSize(text);
    ASSERT_TRUE(head.has_value());
    const std::optional<NameIndex> head_only =
        ParseNameIndex(std::string_view(text).substr(0, *head), text.size());
    ASSERT_TRUE(head_only.has_value());
    std::uint64_t names_read = 0;
    const auto entries = NameIndexEntries(
        *head_only, {"", "QUOKKA"}, [&](std::uint64_t offset, std::size_t size, std::string& out) {
          if (offset >= head_only->names_offset && offset < head_only->lists_offset)
            names_read += size;
          out.assign(text.substr(offset, size));
          return true;
        });
    ASSERT_TRUE(entries.has_value());
    ASSERT_EQ(1u, entries->size());
    EXPECT_EQ(77, (*entries)[0].position);
    EXPECT_LT(names_read, head_only->names_bytes / 4);
  }
}

// Writes the name index of the index NAME.!21 again, its names in blocks of
// about block_bytes, for the same bytes and with the same stamp.
void Reblock(Shelf& s, const std::string& name, std::size_t block_bytes) {
  const fs::path path = s.Path(name + ".!NX");
  const std::string text = ReadFile(path);
  const std::optional<NameIndex> index = ParseNameIndex(text);
  ASSERT_TRUE(index.has_value()) << name;
  Dos dos(s.real, {}, s.dir.path().string(), std::nullopt);
  CompanionLines lines;
  const IndexContents contents =
      ReadIndexWithHostNames(dos, name + ".!21", /*with_hashes=*/false,
                             /*companion_hash=*/false, /*host_names=*/true, &lines);
  const auto again = [&](std::size_t bytes) {
    return FormatNameIndex(contents.records, contents.names, lines, index->sections,
                           index->index_hash, index->companion_hash, index->stamp, bytes);
  };
  ASSERT_EQ(text, again(kNameBlockBytes)) << name;
  WriteFile(path, again(block_bytes));
}

// A companion older than its index: the volume before was removed from
// the index by hand, so that the section of the one after names each of
// its records one place too far on. A text that does not name these very
// index bytes gives the moved records their names; one that names them
// (its I line made to) gives none, and the piece-by-piece search takes the
// hash of the index bytes only to tell the two apart.
TEST(NameIndex, AMovedSectionGivesNamesOnlyWhereTheTextNamesOtherBytes) {
  for (const bool names_these_bytes : {false, true}) {
    SCOPED_TRACE(names_these_bytes);
    Shelf s;
    s.Save("DISKS", {{FileRec("FIRST", "\\", "A", "TXT"), "/srv/first/a.txt"},
                     {FileRec("MOVED", "\\", "ZEBRA~1", "JPG"), "/srv/moved/zebra crossing.jpg"},
                     {FileRec("MOVED", "\\", "B", "TXT"), "/srv/moved/b.txt"}});
    // The header, FIRST's file and control record, then MOVED's.
    const std::string bytes = ReadFile(s.Path("DISKS.!21"));
    ASSERT_EQ(6 * kRecordLength, bytes.size());
    const std::string moved = bytes.substr(0, kRecordLength) + bytes.substr(3 * kRecordLength);
    WriteFile(s.Path("DISKS.!21"), moved);
    if (names_these_bytes) {
      std::string text = ReadFile(s.Path("DISKS.!HN"));
      const std::size_t line = text.find("\nI\t") + 3;
      char hash[17];
      std::snprintf(hash, sizeof hash, "%016llx",
                    static_cast<unsigned long long>(IndexHash(
                        {reinterpret_cast<const std::uint8_t*>(moved.data()), moved.size()})));
      text.replace(line, 16, hash);
      WriteFile(s.Path("DISKS.!HN"), text);
    }
    const CommandRun whole = s.FindWithout({"zebra cr*"});
    EXPECT_EQ(names_these_bytes ? kExitNothingFound : kExitFound, whole.status) << whole.err;
    ExpectSameRun(whole, s.FindScanned({"zebra cr*"}));
    ExpectSameRun(s.FindWithout({"*.txt"}), s.FindScanned({"*.txt"}));
  }
}

// A companion of the earliest version, whose fingerprints take every byte
// of a record but its mark: its sections are checked by those, searched
// piece by piece as read whole.
TEST(NameIndex, AnEarliestCompanionGivesNamesSearchedPieceByPiece) {
  Shelf s;
  const std::vector<File> files = Disks();
  s.Save("DISKS", files);
  const std::string bytes = ReadFile(s.Path("DISKS.!21"));
  std::vector<Record> records(bytes.size() / kRecordLength);
  std::memcpy(records.data(), bytes.data(), records.size() * kRecordLength);
  std::string text = std::string(kCompanionFirstLineV1) + "\n";
  std::size_t next_file = 0;
  for (std::size_t first = 1; first < records.size();) {
    // A volume's records end at its control record.
    std::size_t end = first;
    while (!IsControlRecord(records[end])) ++end;
    VolumeFingerprint whole;
    for (std::size_t i = first; i <= end; ++i) whole.AddWhole(records[i]);
    char fingerprint[17];
    std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                  static_cast<unsigned long long>(whole.Value()));
    text += "V\t" + std::to_string(end - first) + "\t" + fingerprint + "\t" +
            TrimmedRight(ReadField(records[first], fields::Volume)) + "\t/srv\n";
    for (std::size_t i = first; i < end; ++i) {
      text += "F\t" + std::to_string(i) + "\t" + files[next_file++].host + "\n";
    }
    first = end + 1;
  }
  WriteFile(s.Path("DISKS.!HN"), text);
  const CommandRun whole = s.FindWithout({"zebra cr*"});
  EXPECT_EQ(kExitFound, whole.status) << whole.err;
  ExpectSameRun(whole, s.FindScanned({"zebra cr*"}));
  ExpectSameRun(s.FindWithout({"*"}), s.FindScanned({"*"}));
}

// Random shelves and patterns (fixed seed): the same answer with the name
// index (as the save wrote it; then as the first search stamped it, its
// names in blocks of a few lines so that names fall at the blocks' edges;
// then with a byte of it changed), and searched a piece at a time where
// none can be built, as read whole without it. Host names hold escapes
// and letters whose case folds; some volumes' sections do not apply (a
// record changed after the save); searches take regular expressions,
// size and date bounds, limits and counts.
TEST(NameIndex, FindAnswersAsWithoutItOverRandomIndexesAndPatterns) {
  std::mt19937 random(28);
  auto pick = [&](std::string_view from, int most) {
    std::string out;
    const int n = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int k = 0; k < n; ++k) out += from[random() % from.size()];
    return out;
  };
  // Letters of both cases, a code page 437 é (0x82), digits, a dot.
  const std::string dos_letters = "AB\x82_1";
  const std::vector<std::string> host_pieces = {"a", "B", "b",  "\xc3\xa9", "\xc3\x89", ".",
                                                "_", "1", "\t", "\\",       "\xff"};
  const std::vector<std::string> pattern_pieces = {"a",        "B",        "*", "?", ".",
                                                   "\xc3\xa9", "\xc3\x89", "_", "1", "\\"};
  const std::vector<std::string> regex_pieces = {"a", "B",    ".", "\xc3\xa9", "^",
                                                 "$", "[ab]", "1", "_"};
  for (int shelf = 0; shelf < 4; ++shelf) {
    SCOPED_TRACE(shelf);
    Shelf s;
    std::vector<std::string> names_seen;  // DOS names and the last parts of host paths
    for (int i = 0; i < 3; ++i) {
      std::vector<File> files;
      const int volumes = 1 + static_cast<int>(random() % 3);
      for (int v = 0; v < volumes; ++v) {
        const std::string label = "VOL" + std::to_string(v);
        const int count = 1 + static_cast<int>(random() % 25);
        for (int f = 0; f < count; ++f) {
          std::string name = pick(dos_letters, 8);
          if (name.empty()) name = "N";
          File file{FileRec(label, "\\", name, pick("TXAB", 3), pick("ab ", 6)), ""};
          static constexpr const char* kDates[] = {" 1-05-94", "12-31-99", " 6-15-03", "  -  -  "};
          StoreField(file.record, fields::Date, kDates[random() % std::size(kDates)]);
          names_seen.push_back(TrimmedRight(ReadField(file.record, fields::FileName)) + "." +
                               TrimmedRight(ReadField(file.record, fields::Ext)));
          // Some too large for the record to hold exactly.
          if (random() % 5 == 0) file.exact = 100'000'000 + random() % 5'000'000'000ull;
          if (random() % 3 != 0) {
            std::string base;
            const int parts = static_cast<int>(random() % 7);
            for (int p = 0; p < parts; ++p) base += host_pieces[random() % host_pieces.size()];
            file.host = "/srv/" + label + "/" + base;
            names_seen.push_back(base);
          }
          files.push_back(file);
        }
      }
      s.Save("IDX" + std::to_string(i), files);
      // Saved again without the host names of its first volume: a load
      // takes them from the section the save carries over from the
      // companion before.
      if (i == 2 && shelf % 2 == 0) {
        for (File& file : files) {
          if (ReadField(file.record, fields::Volume).starts_with("VOL0 ")) file.host.clear();
        }
        s.Save("IDX2", files);
      }
      // A byte of a record changed after the save: the section of its
      // volume no longer applies, and its host names must give no hits.
      if (i == 1 && shelf % 2 == 1) {
        const fs::path index = s.Path("IDX1.!21");
        Patch(index, kRecordLength + fields::Directory.offset + 1, "Q");
      }
    }
    for (int round = 0; round < 3; ++round) {
      if (round == 1) {
        for (int i = 0; i < 3; ++i) Reblock(s, "IDX" + std::to_string(i), 1 + random() % 120);
      }
      // The last round after one byte of a name index is changed, its size
      // and time kept.
      if (round == 2) {
        const fs::path damaged = s.Path("IDX" + std::to_string(random() % 3) + ".!NX");
        const std::string bytes = ReadFile(damaged);
        ASSERT_FALSE(bytes.empty());
        Patch(damaged, random() % bytes.size(), std::string(1, static_cast<char>(random())));
        // And a byte of a companion: a section may fit until a damaged
        // line, whose names are then taken back.
        const fs::path companion = s.Path("IDX" + std::to_string(random() % 3) + ".!HN");
        const std::string text = ReadFile(companion);
        if (!text.empty()) {
          Patch(companion, random() % text.size(), std::string(1, static_cast<char>(random())));
        }
      }
      for (int p = 0; p < 25; ++p) {
        const bool regex = random() % 5 == 0;
        const std::vector<std::string>& pieces = regex ? regex_pieces : pattern_pieces;
        std::string pattern;
        const int parts = static_cast<int>(random() % 5);
        for (int k = 0; k < parts; ++k) pattern += pieces[random() % pieces.size()];
        std::vector<std::string> args{pattern};
        if (regex) args.push_back("--regex");
        if (random() % 4 == 0) args.insert(args.end(), {"--ext", pick("TXAB", 2)});
        if (random() % 4 == 0) args.insert(args.end(), {"--desc", "a"});
        if (random() % 4 == 0) {
          args.insert(args.end(), {"--size", random() % 2 == 0 ? "+2000000000" : "-150"});
        }
        if (random() % 5 == 0) args.insert(args.end(), {"--newer", "1999-12-30"});
        if (random() % 5 == 0) args.insert(args.end(), {"--older", "2000-01-01"});
        if (random() % 5 == 0)
          args.insert(args.end(), {"--limit", std::to_string(1 + random() % 4)});
        if (random() % 5 == 0) {
          args.push_back("--count");
        } else if (random() % 5 == 0) {
          args.push_back("--null");
        }
        SCOPED_TRACE(::testing::PrintToString(args));
        const CommandRun whole = s.FindWithout(args);
        ExpectSameRun(whole, s.Find(args));
        ExpectSameRun(whole, s.FindScanned(args));
      }
      // Infix and suffix patterns of a piece of a name that is there, so
      // that the blocks' trigrams decide which blocks are read.
      for (int p = 0; p < 15; ++p) {
        const std::string& name = names_seen[random() % names_seen.size()];
        if (name.size() < 3) continue;
        const std::size_t length = 3 + random() % std::min<std::size_t>(name.size() - 2, 5);
        const std::size_t from = random() % (name.size() - std::min(length, name.size()) + 1);
        const std::string piece = name.substr(from, length);
        const std::string pattern = random() % 3 == 0   ? "*" + piece
                                    : random() % 2 == 0 ? "?*" + piece + "*"
                                                        : "*" + piece + "*";
        SCOPED_TRACE(pattern);
        ExpectSameRun(s.FindWithout({pattern}), s.Find({pattern}));
      }
    }
  }
}

// ---- export through the name index ----

// The export of an index as a whole load gives it: every record read at
// once with the host names the companion gives them, each file written
// through the formatters one after another (the ncdu time stamp as 0).
std::string WholeExport(Shelf& s, std::string_view name, std::string_view format) {
  Dos dos(s.host, {}, s.dir.path().string(), std::nullopt);
  const IndexContents contents = ReadIndexWithHostNames(dos, std::string(name) + ".!21", false);
  EXPECT_EQ(IndexReadStatus::kRead, contents.status);
  std::string out = format == "csv" ? FileCsvHeader() : "";
  std::vector<NcduVolume> volumes;
  for (std::size_t i = 1; i < contents.records.size(); ++i) {
    if (IsControlRecord(contents.records[i])) {
      volumes.push_back({FileEntryOf(contents.records[i]).volume, {}});
    }
  }
  for (std::size_t i = 1; i < contents.records.size(); ++i) {
    if (!IsFileRecord(contents.records[i])) continue;
    const FileEntry file = FileEntryOf(contents.records[i], contents.names, static_cast<int>(i));
    if (format == "csv") out += FileCsvRecord(file);
    if (format == "json") out += FileJson(file, "");
    if (format != "ncdu") continue;
    auto volume = std::find_if(volumes.begin(), volumes.end(),
                               [&](const NcduVolume& v) { return v.volume == file.volume; });
    if (volume == volumes.end()) volume = volumes.insert(volumes.end(), {file.volume, {}});
    volume->files.push_back(file);
  }
  if (format == "ncdu") out = NcduExport(std::string(name) + ".!21", volumes, 0);
  return out;
}

// The export's output with its ncdu time stamp as 0.
std::string Exported(Shelf& s, std::string_view name, std::string_view format) {
  const CommandRun run = s.Run({"export", "--format", std::string(format), std::string(name)});
  EXPECT_EQ(kExitFound, run.status) << run.err;
  EXPECT_EQ("", run.err);
  std::string out = run.out;
  const std::size_t stamp = out.find("\"timestamp\":");
  if (stamp != std::string::npos) {
    const std::size_t digits = stamp + std::string_view("\"timestamp\":").size();
    out.replace(digits, out.find('}', digits) - digits, "0");
  }
  return out;
}

// Whether the name index beside NAME.!21 is stamped for the files now (the
// export then takes the companion sections from it).
bool Stamped(Shelf& s, std::string_view name) {
  const IndexLocation location{s.dir.path().string(), std::string(name) + ".!21",
                               std::string(name) + ".!21"};
  return StampedCompanionSections(s.host, location, std::string(name) + ".!21").has_value();
}

void ExpectExportsAsAWholeLoad(Shelf& s, std::string_view name) {
  for (std::string_view format : {"csv", "json", "ncdu"}) {
    SCOPED_TRACE(format);
    EXPECT_EQ(WholeExport(s, name, format), Exported(s, name, format));
  }
}

// What a byte-for-byte export rests on beyond the goldens: several volumes,
// their records interleaved, removed records, descriptions, host names
// that need escapes, exact sizes, a section of the companion that no
// longer applies, none at all; each with the name index stamped for the
// files, without one, and with one that no longer fits.
TEST(ExportStream, GivesWhatAWholeLoadGivesWithAndWithoutTheNameIndex) {
  auto removed = [](Record r) {
    r[fields::Mark.offset] = MarkRemoved;
    return r;
  };
  const std::vector<File> files = {
      {FileRec("PHOTOS", "\\", "HOLIDAY", "JPG", "Summer, \"94\""), "/srv/p/holiday.jpg"},
      {FileRec("WORK", "DOCS", "README", ""), "/srv/w/read\tme\\x"},
      {FileRec("PHOTOS", "\\", "ZEBRA~1", "JPG"), "/srv/p/zebra\ncrossing\xff.jpg"},
      {removed(FileRec("WORK", "DOCS", "GONE", "TXT")), "/srv/w/gone.txt"},
      {FileRec("WORK", "DOCS\\OLD", "BIG", "ISO", "caf\x82"), "/srv/w/big.iso", 5'000'000'000},
      {FileRec("", "\\", "NOLABEL", "TXT"), ""},
      {FileRec("EMPTY", "A", "NOHOST", "TXT"), ""},
  };
  // clang-format off
  struct Case {
    const char* what;
    std::function<void(Shelf&)> change;  // after the name index was stamped
    bool stamped;                        // the name index fits the files after it
  } cases[] = {
      {"nothing changed", [](Shelf&) {}, true},
      {"no name index", [](Shelf& s) { fs::remove(s.Path("DISKS.!NX")); }, false},
      {"no companion", [](Shelf& s) { fs::remove(s.Path("DISKS.!HN")); }, false},
      {"a record changed in place: its section no longer applies",
       [](Shelf& s) { Patch(s.Path("DISKS.!21"), 2 * 128 + fields::FileName.offset, "RENAMED"); },
       false},
      {"a host name of the companion changed in place",
       [](Shelf& s) {
         Patch(s.Path("DISKS.!HN"), ReadFile(s.Path("DISKS.!HN")).find("holiday"), "HOLIDAY");
       },
       false},
      {"the name index cut",
       [](Shelf& s) {
         fs::resize_file(s.Path("DISKS.!NX"), 40);
       },
       false},
      {"the name index's section offsets changed",
       [](Shelf& s) {
         // The last digit of the last offset, one up or down.
         const std::string text = ReadFile(s.Path("DISKS.!NX"));
         const std::size_t at = text.find("\nS\t") - 1;
         Patch(s.Path("DISKS.!NX"), at, text[at] == '7' ? "8" : "7");
       },
       false},
      {"another spelling of the companion",
       [](Shelf& s) {
         fs::copy_file(s.Path("DISKS.!HN"), s.Path("disks.!hn"));
       },
       false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Shelf s;
    s.Save("DISKS", files);
    s.Find({"nothing-like-it"});  // stamps the name index
    ASSERT_TRUE(Stamped(s, "DISKS"));
    c.change(s);
    EXPECT_EQ(c.stamped, Stamped(s, "DISKS"));
    ExpectExportsAsAWholeLoad(s, "DISKS");
  }
}

// A save that replaces the files after the export took the companion's
// sections from the name index, and before it opened them: the records of
// the new index would be read against the lines the old name index names.
// The export says so and fails; it never passes the mixture off.
TEST(ExportStream, FilesReplacedAfterTheStampWasTakenAreTold) {
  Shelf s;
  s.Save("DISKS", Disks());
  s.Find({"nothing-like-it"});  // stamps the name index
  ASSERT_TRUE(Stamped(s, "DISKS"));
  std::vector<File> other = Disks();
  other.insert(other.begin(), {FileRec("PHOTOS", "\\", "AAAAAA", "JPG"), "/srv/photos/a.jpg"});
  for (File& file : other) {
    if (!file.host.empty()) file.host += ".with-a-longer-name";
  }
  bool replaced = false;
  s.host.before_read = [&](const std::string& name) {
    if (name != "DISKS.!NX" || replaced) return;
    replaced = true;
    s.Save("DISKS", other);
  };
  const CommandRun run = s.Run({"export", "--format", "csv", "DISKS"});
  s.host.before_read = nullptr;
  ASSERT_TRUE(replaced);
  EXPECT_EQ(kExitTrouble, run.status) << run.out;
  EXPECT_NE(std::string::npos, run.err.find("DISKS.!21: changed while it was exported")) << run.err;
  // Exported again, it gives the new files.
  ExpectExportsAsAWholeLoad(s, "DISKS");
}

// Random indexes (fixed seed), their volumes' records in any order, some
// removed, saved once or twice (with sections carried over): the export
// is that of a whole load as the save left them, with the name index
// stamped, and with a byte of it or of the companion changed.
TEST(ExportStream, GivesWhatAWholeLoadGivesOverRandomIndexes) {
  std::mt19937 random(4);
  auto pick = [&](std::string_view from, int most) {
    std::string out;
    const int n = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int k = 0; k < n; ++k) out += from[random() % from.size()];
    return out;
  };
  const std::vector<std::string> host_pieces = {"a",  "B",  "\xc3\xa9", "/",    ",", "\"",
                                                "\t", "\\", "\xff",     "\x1b", "\n"};
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    Shelf s;
    std::vector<File> files;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int f = 0; f < count; ++f) {
      const std::string label = "VOL" + std::to_string(random() % 3);
      std::string name = pick("AB\x82_1", 8);
      if (name.empty()) name = "N";
      File file{FileRec(label, pick("AB\\\x82", 6), name, pick("TX", 3), pick("ab ,\"", 6)), ""};
      if (random() % 5 == 0) file.exact = 100'000'000 + random() % 5'000'000'000ull;
      if (random() % 3 != 0) {
        std::string base;
        const int parts = static_cast<int>(random() % 6);
        for (int p = 0; p < parts; ++p) base += host_pieces[random() % host_pieces.size()];
        file.host = "/srv/" + label + "/" + base;
      }
      if (random() % 8 == 0) file.record[fields::Mark.offset] = MarkRemoved;
      files.push_back(file);
    }
    s.Save("IDX", files);
    if (round % 3 == 0) {
      // Saved again without the host names of one volume: the companion
      // carries its old section over.
      for (File& file : files) {
        if (ReadField(file.record, fields::Volume).starts_with("VOL0 ")) file.host.clear();
      }
      s.Save("IDX", files);
    }
    ExpectExportsAsAWholeLoad(s, "IDX");
    s.Find({"nothing-like-it"});
    ExpectExportsAsAWholeLoad(s, "IDX");
    const fs::path changed = s.Path(round % 2 == 0 ? "IDX.!NX" : "IDX.!HN");
    if (fs::exists(changed)) {
      const std::string bytes = ReadFile(changed);
      Patch(changed, random() % bytes.size(), std::string(1, static_cast<char>(random())));
      ExpectExportsAsAWholeLoad(s, "IDX");
    }
  }
}

}  // namespace
}  // namespace qb::testing
