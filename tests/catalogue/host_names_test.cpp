// The host-name table beside the records, the companion text and its
// matching against the records: names survive a round trip, and a text
// that no longer fits (stale, cut, damaged, foreign) never gives a record
// another file's name.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/host_names.h"
#include "catalogue/host_names_fixture.h"
#include "catalogue/record_fields.h"

namespace qb {
namespace {

using testing::ControlRec;
using testing::FileRec;

// A table as the record table holds it: the header, then the records.
struct Table {
  // Element 0 stands for the header, so record positions start at 1 and the number in use is one
  // less than the size.
  std::vector<Record> records{Record{}};
  HostNameTable names;

  // Returns the new record's position. With the default empty path the record has no known host
  // name.
  int Add(const Record& r, std::string_view source = "", std::string_view path = "") {
    records.push_back(r);
    const int i = static_cast<int>(records.size()) - 1;
    // The name table is never sized beforehand in these tests; Set grows it to reach position i.
    names.Set(i, source, path);
    return i;
  }
  int InUse() const { return static_cast<int>(records.size()) - 1; }
  std::string Companion() const { return FormatCompanion(records, InUse(), names); }
};

// Two volumes read from two sources, one with a file in a cut path.
Table TwoVolumes() {
  // The tests below rely on these positions: 1 and 2 are the PHOTOS files, 3 their control record,
  // 4 the WORK file and 5 its control record. Only the three files have host names.
  Table t;
  t.Add(FileRec("PHOTOS", "", "IMG_20~1", "JPG"), "/media/usb", "/media/usb/IMG_20230801.jpg");
  t.Add(FileRec("PHOTOS", "", "IMG_20~2", "JPG"), "/media/usb", "/media/usb/IMG_20230802.jpg");
  t.Add(ControlRec("PHOTOS"));
  t.Add(FileRec("WORK", "PROJECTS\\CLIENT~1\\ARCHIVE\\2019\\QUARTER~", "R__SUM~1", "DOC"),
        "/home/me/work",
        "/home/me/work/projects/client files/archive/2019/quarter four/résumé.docx");
  t.Add(ControlRec("WORK"));
  return t;
}

TEST(EscapeField, KeepsUtf8AndEscapesEverythingElseReversibly) {
  struct Case {
    // A std::string with an explicit length, since the last case holds a zero byte at which a
    // plain C string would end.
    std::string bytes;
    std::string escaped;
  } cases[] = {
      {"/plain/path.txt", "/plain/path.txt"},
      {"tab\there", "tab\\there"},
      {"new\nline\rcr", "new\\nline\\rcr"},
      {"back\\slash", "back\\\\slash"},
      {"r\xC3\xA9sum\xC3\xA9", "r\xC3\xA9sum\xC3\xA9"},
      {"\xF0\x9F\x8E\xB5 song", "\xF0\x9F\x8E\xB5 song"},
      {"latin1 caf\xE9", "latin1 caf\\xE9"},
      {"stray \x80 cont", "stray \\x80 cont"},
      {"cut \xC3", "cut \\xC3"},
      {"overlong \xC0\xAF", "overlong \\xC0\\xAF"},
      {"surrogate \xED\xA0\x80", "surrogate \\xED\\xA0\\x80"},
      {"past max \xF4\x90\x80\x80", "past max \\xF4\\x90\\x80\\x80"},
      {std::string("nul\0bell\x07\x7F", 10), "nul\\x00bell\\x07\\x7F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.escaped);
    // Escaping works byte by byte on whatever is not valid UTF-8. ED A0 80 would decode to the
    // surrogate U+D800 and F4 90 80 80 to U+110000, one past the last code point, so each of their
    // bytes is escaped.
    EXPECT_EQ(c.escaped, EscapeField(c.bytes));
    std::string back;
    ASSERT_TRUE(UnescapeField(c.escaped, back));
    EXPECT_EQ(c.bytes, back);
  }
}

TEST(UnescapeField, RefusesMalformedText) {
  // Raw tabs and newlines are refused because they separate the fields and lines of the companion
  // text. Inside a field they may occur only in escaped form.
  for (std::string_view text : {"end\\", "\\q", "\\x4", "\\xZ1", "raw\ttab", "raw\nline"}) {
    SCOPED_TRACE(text);
    std::string bytes;
    EXPECT_FALSE(UnescapeField(text, bytes));
  }
}

TEST(HostNameTable, SwapsForgetsAndKeepsEachSource) {
  HostNameTable names;
  names.Reset(4);
  names.Set(1, "/a", "/a/x");
  names.Set(2, "/b", "/b/y");
  names.Set(3, "", "/nowhere");
  // Path and source travel together, as the four checks after this show.
  names.Swap(1, 2);
  EXPECT_EQ("/b/y", names.Path(1));
  EXPECT_EQ("/b", names.Source(1));
  EXPECT_EQ("/a/x", names.Path(2));
  EXPECT_EQ("/a", names.Source(2));
  EXPECT_EQ("", names.Source(3));
  names.Forget(1);
  EXPECT_FALSE(names.Known(1));
  EXPECT_EQ("", names.Source(1));
  names.ForgetFrom(2);
  EXPECT_FALSE(names.Known(2));
  EXPECT_FALSE(names.Known(3));
  // Positions outside the table are unknown, and setting one grows it.
  EXPECT_EQ("", names.Path(99));
  names.Set(9, "/c", "/c/z");
  EXPECT_EQ("/c/z", names.Path(9));
  // Setting position 9 makes positions 0 to 9 exist, hence ten.
  EXPECT_EQ(10u, names.Size());
}

// Paths of every shape come back whole, also after many renames have left
// most of the stored name bytes unused and a copy of the table was taken.
TEST(HostNameTable, KeepsEveryPathThroughRenamesAndCopies) {
  HostNameTable names;
  names.Reset(300);
  const std::vector<std::string> shapes = {
      "plain", "/top", "/", "/dir/", "rel/name", "/a//b", "/long directory name/x"};
  std::vector<std::string> want(300);
  for (int round = 0; round < 20; ++round) {
    for (int i = 1; i < 300; ++i) {
      const std::string& shape = shapes[static_cast<std::size_t>(i) % shapes.size()];
      std::string path =
          shape +
          (round % 2 == 0 ? "" : "-" + std::to_string(round * 1000 + i) + std::string(40, 'n'));
      if (i % 11 == 0 && round == 19) path.clear();
      names.Set(i, "/src", path);
      want[static_cast<std::size_t>(i)] = path;
    }
  }
  const HostNameTable copy = names;
  names.Swap(1, 2);
  std::swap(want[1], want[2]);
  for (int i = 1; i < 300; ++i) {
    EXPECT_EQ(want[static_cast<std::size_t>(i)], names.Path(i)) << i;
    EXPECT_EQ(!want[static_cast<std::size_t>(i)].empty(), names.Known(i)) << i;
  }
  EXPECT_EQ(want[1], copy.Path(2));
  EXPECT_EQ("/src", copy.Source(3));
}

// Saved host names come back as they were, whatever happened to the
// positions meanwhile: renamed (enough to repack the name bytes), forgotten,
// given a name where there was none, or cut off the table.
TEST(HostNameTable, RestoresSavedPositionsWhateverHappenedToThem) {
  HostNameTable names;
  names.Reset(40);
  for (int i = 1; i < 30; ++i) {
    if (i % 5 == 0) continue;
    names.Set(i, i % 2 ? "/odd" : "/even", "/d" + std::to_string(i % 3) + "/f" + std::to_string(i));
  }
  std::vector<HostName> before;
  for (int i = 0; i < 40; ++i) before.push_back(names.At(i));
  HostNameTable::Saved saved;
  names.Save(10, 25, saved);  // runs past the last position set

  for (int round = 0; round < 30; ++round) {
    for (int i = 1; i < 40; ++i)
      names.Set(i, "/new", "/elsewhere/" + std::string(200, 'x') + std::to_string(round));
  }
  names.Forget(12);
  names.ForgetFrom(20);
  names.Restore(saved);
  // Outside the saved run nothing is put back.
  EXPECT_EQ("/elsewhere/" + std::string(200, 'x') + "29", names.Path(9));
  for (int i = 10; i < 40; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(before[static_cast<std::size_t>(i)].path, names.Path(i));
    EXPECT_EQ(before[static_cast<std::size_t>(i)].source, names.Source(i));
    EXPECT_EQ(before[static_cast<std::size_t>(i)].Known(), names.Known(i));
  }
}

// An exact size goes wherever the host name at its position goes: swapped,
// saved and put back, forgotten, cut off; an empty path forgets it too.
TEST(HostNameTable, ExactSizesMoveAndGoWithTheirPositions) {
  HostNameTable names;
  names.Reset(6);
  EXPECT_EQ(0u, names.ExactSize(1));
  names.SetExactSize(7, 99999999);  // the record holds it: nothing to keep
  names.SetExactSize(8, 1ull << 63);
  EXPECT_EQ(6u, names.Size());
  names.Set(1, "/a", "/a/big");
  names.SetExactSize(1, 4294967295);
  names.SetExactSize(3, 5368709120);  // a size without a known path
  HostNameTable::Saved saved;
  names.Save(1, 3, saved);
  names.Swap(1, 2);
  EXPECT_EQ(0u, names.ExactSize(1));
  EXPECT_EQ(4294967295u, names.ExactSize(2));
  names.Swap(3, 9);  // past the end: the table grows to take it
  EXPECT_EQ(5368709120u, names.ExactSize(9));
  EXPECT_EQ(0u, names.ExactSize(3));
  names.Restore(saved);
  EXPECT_EQ(4294967295u, names.ExactSize(1));
  EXPECT_EQ(0u, names.ExactSize(2));
  EXPECT_EQ(5368709120u, names.ExactSize(3));
  names.Set(1, "/a", "");
  EXPECT_EQ(0u, names.ExactSize(1));
  names.Forget(3);
  EXPECT_EQ(0u, names.ExactSize(3));
  names.SetExactSize(4, 100000000);
  names.ForgetFrom(4);
  EXPECT_EQ(0u, names.ExactSize(4));
  EXPECT_EQ(0u, names.ExactSize(9));
  names.Reset(6);
  names.SetExactSize(2, 100000001);
  const HostNameTable copy = names;
  EXPECT_EQ(100000001u, copy.ExactSize(2));
}

TEST(PathBelowSource, IsThePathInsideTheVolume) {
  struct Case {
    const char* source;
    const char* path;
    const char* below;
  } cases[] = {
      {"/media/usb", "/media/usb/DCIM/a.jpg", "/DCIM/a.jpg"},
      {"/media/usb/", "/media/usb/DCIM/a.jpg", "/DCIM/a.jpg"},
      {"/", "/etc/passwd", "/etc/passwd"},
      {"", "/etc/passwd", "/etc/passwd"},
      {"/media/usb", "/media/usb2/a.jpg", "/media/usb2/a.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The source is removed only where it ends at a directory boundary. "/media/usb" begins
    // "/media/usb2/a.jpg" too, but a 2 follows instead of a slash, so that path comes back whole.
    EXPECT_EQ(c.below, PathBelowSource(c.source, c.path));
  }
}

TEST(CompanionFileName, ReplacesTheExtension) {
  struct Case {
    const char* index;
    const char* companion;
  } cases[] = {
      {"DISKS.!21", "DISKS.!HN"},
      {"DISKS.!21   ", "DISKS.!HN"},
      {"disks.!21", "disks.!HN"},
      {"NOEXT", "NOEXT.!HN"},
      {"D:\\OLD.DIR\\CAT.!21", "D:\\OLD.DIR\\CAT.!HN"},
      {"D:\\OLD.DIR\\CAT", "D:\\OLD.DIR\\CAT.!HN"},
  };
  // Trailing blanks go first, and only a dot after the last backslash starts an extension. The dot
  // in OLD.DIR must not cut the path there.
  for (const Case& c : cases) EXPECT_EQ(c.companion, CompanionFileName(c.index)) << c.index;
}

std::string Hex(std::uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return hex;
}

TEST(Companion, TextIsTheDocumentedFormat) {
  Table t;
  t.Add(FileRec("PHOTOS", "", "IMG_20~1", "JPG", "beach"), "/media/usb", "/media/usb/a\tb.jpg");
  t.Add(FileRec("PHOTOS", "", "MOVIE", "MKV", "", "4194304K"), "/media/usb",
        "/media/usb/movie.mkv");
  t.names.SetExactSize(2, 4294967295);
  t.Add(ControlRec("PHOTOS"));
  t.Add(FileRec("OLD", "", "X", "TXT"));  // no host name, no medium: the volume is left out
  t.Add(ControlRec("OLD"));
  t.Add(ControlRec("EMPTY"));  // no files, but its medium is known
  t.names.SetMedium("PHOTOS", {"/media/usb", "uuid:1A2B-3C4D"});
  t.names.SetMedium("EMPTY", {"/srv/empty", "path:/srv/empty"});
  VolumeFingerprint fields;
  VolumeFingerprint descriptions;
  std::uint64_t description_set = 0;
  for (int i : {1, 2, 3}) {
    fields.Add(t.records[static_cast<std::size_t>(i)]);
    descriptions.AddDescription(t.records[static_cast<std::size_t>(i)]);
    VolumeFingerprint one;
    one.AddDescription(t.records[static_cast<std::size_t>(i)]);
    description_set += one.Value();
  }
  // The fingerprint leaves the description out; the description
  // fingerprints take nothing else.
  Record retyped = t.records[1];
  StoreField(retyped, fields::Description, "typed elsewhere");
  VolumeFingerprint again;
  again.Add(retyped);
  again.Add(t.records[2]);
  again.Add(t.records[3]);
  EXPECT_EQ(fields.Value(), again.Value());
  VolumeFingerprint empty;
  empty.Add(t.records[6]);
  VolumeFingerprint empty_description;
  empty_description.AddDescription(t.records[6]);
  EXPECT_EQ(
      "QUILLBOX HOST NAMES 3\n"
      "V\t2\t" +
          Hex(fields.Value()) + "\t" + Hex(descriptions.Value()) + "\t" + Hex(description_set) +
          "\tPHOTOS\t/media/usb\tuuid:1A2B-3C4D\n"
          "F\t1\t/media/usb/a\\tb.jpg\n"
          "F\t2\t/media/usb/movie.mkv\t4294967295\n"
          "V\t0\t" +
          Hex(empty.Value()) + "\t" + Hex(empty_description.Value()) + "\t" +
          Hex(empty_description.Value()) + "\tEMPTY\t/srv/empty\tpath:/srv/empty\n",
      t.Companion());
}

// A companion names the index bytes it was written for; read with the
// records as the index file holds them (a removed record among them, and
// the table longer than the records in use), it belongs to exactly those.
TEST(Companion, BelongsToTheIndexBytesItNames) {
  Table t = TwoVolumes();
  Record removed = FileRec("GONE", "", "OLD", "TXT");
  removed[fields::Mark.offset] = MarkRemoved;
  t.Add(removed);
  const int in_use = t.InUse();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(t.records.data()),
                                            t.records.size() * kRecordLength);
  const std::uint64_t hash = IndexHash(bytes);
  t.records.push_back(FileRec("AFTER", "", "NOT", "USED"));  // past the records in use
  struct Case {
    const char* name;
    std::uint64_t written_for;
    bool belongs;
  } cases[] = {{"these bytes", hash, true}, {"other bytes", hash ^ 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostNameTable loaded;
    const CompanionOutcome outcome = ApplyCompanionToIndex(
        FormatCompanion(t.records, in_use, t.names, c.written_for), t.records, in_use, loaded);
    EXPECT_EQ(c.belongs, outcome.belongs);
    EXPECT_EQ(2, outcome.volumes_matched);
    EXPECT_EQ("/media/usb/IMG_20230802.jpg", loaded.Path(2));
  }
}

TEST(Companion, GivesEachVolumeItsMediumOnlyWhenItsSectionFits) {
  Table t = TwoVolumes();
  t.names.SetMedium("PHOTOS", {"/media/usb", "fat:1234-ABCD"});
  t.names.SetMedium("WORK", {"/home/me/work", "path:/home/me/work"});
  const std::string text = t.Companion();
  t.records[1] = FileRec("PHOTOS", "", "IMG_20~3", "JPG");  // PHOTOS read again since
  HostNameTable loaded;
  ApplyCompanion(text, t.records, t.InUse(), loaded);
  EXPECT_EQ(nullptr, loaded.MediumOf("PHOTOS"));
  ASSERT_NE(nullptr, loaded.MediumOf("WORK       "));
  EXPECT_EQ("path:/home/me/work", loaded.MediumOf("WORK")->identity);
  EXPECT_EQ("/home/me/work", loaded.MediumOf("WORK")->source);
}

TEST(Companion, ReadsTheEarlierVersion) {
  // As the earlier version wrote it: no medium, and a fingerprint over
  // bytes 1 to 127 of each record, the descriptions among them.
  Table t = TwoVolumes();
  t.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", "sunset");
  VolumeFingerprint whole;
  for (int i : {1, 2, 3}) whole.AddWhole(t.records[static_cast<std::size_t>(i)]);
  const std::string text = "QUILLBOX HOST NAMES 1\nV\t2\t" + Hex(whole.Value()) +
                           "\tPHOTOS\t/media/usb\n"
                           "F\t1\t/media/usb/IMG_20230801.jpg\n"
                           "F\t2\t/media/usb/IMG_20230802.jpg\n";
  HostNameTable loaded;
  const CompanionOutcome outcome = ApplyCompanion(text, t.records, t.InUse(), loaded);
  EXPECT_EQ(1, outcome.volumes_matched);
  EXPECT_EQ("/media/usb/IMG_20230801.jpg", loaded.Path(1));
  EXPECT_EQ("/media/usb", loaded.Source(2));
  EXPECT_EQ(nullptr, loaded.MediumOf("PHOTOS"));
  // Its fingerprint still sees the descriptions.
  t.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", "sunrise");
  ApplyCompanion(text, t.records, t.InUse(), loaded);
  EXPECT_FALSE(loaded.Known(1));
}

TEST(Companion, DescriptionsTypedElsewhereKeepTheNamesAndMovedOnesDropThem) {
  Table written = TwoVolumes();
  written.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", "sunset");
  const std::string text = written.Companion();
  struct Case {
    const char* name;
    std::string first, second;  // the descriptions of the two PHOTOS records now
    bool kept;
  } cases[] = {
      {"as written", "sunset", "", true},
      {"one retyped", "sunset at sea", "", true},
      {"one typed", "sunset", "harbour", true},
      {"one cleared", "", "", true},
      // The same descriptions on other records: the files changed places
      // in a reading this text was not written for.
      {"moved", "", "sunset", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = TwoVolumes();
    t.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", c.first);
    t.records[2] = FileRec("PHOTOS", "", "IMG_20~2", "JPG", c.second);
    HostNameTable loaded;
    ApplyCompanion(text, t.records, t.InUse(), loaded);
    EXPECT_EQ(c.kept ? written.names.Path(1) : "", loaded.Path(1));
    EXPECT_EQ(c.kept ? written.names.Path(2) : "", loaded.Path(2));
    EXPECT_EQ(written.names.Path(4), loaded.Path(4));
  }
}

TEST(Companion, RoundTripGivesEveryRecordItsOwnName) {
  const Table t = TwoVolumes();
  HostNameTable loaded;
  const CompanionOutcome outcome = ApplyCompanion(t.Companion(), t.records, t.InUse(), loaded);
  EXPECT_TRUE(outcome.readable);
  EXPECT_EQ(2, outcome.volumes_matched);
  EXPECT_EQ(0, outcome.volumes_dropped);
  EXPECT_EQ(3, outcome.names);
  // The loop includes the control records at 3 and 5, whose names must be empty on both sides.
  for (int i = 1; i <= t.InUse(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(t.names.Path(i), loaded.Path(i));
    EXPECT_EQ(t.names.Source(i), loaded.Source(i));
  }
}

// A volume with files the records hold only to the K: their exact sizes
// come back from the text written for them, and a text that gives a size
// the record cannot stand for drops its section, as any damage does.
TEST(Companion, ExactSizesComeBackOnlyWhereTheyFitTheirRecords) {
  Table t = TwoVolumes();
  t.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", "", "4194304K");
  t.names.SetExactSize(1, 4294967295);
  t.records[4] = FileRec("WORK", "", "BACKUP", "TAR", "", "5242880K");
  t.names.Set(4, "", "");  // a file whose host path is not known keeps its size
  t.names.SetExactSize(4, 5368709120);
  const std::string good = t.Companion();
  {
    HostNameTable loaded;
    const CompanionOutcome outcome = ApplyCompanion(good, t.records, t.InUse(), loaded);
    EXPECT_EQ(2, outcome.volumes_matched);
    EXPECT_EQ(4294967295u, loaded.ExactSize(1));
    EXPECT_EQ(0u, loaded.ExactSize(2));
    EXPECT_EQ(5368709120u, loaded.ExactSize(4));
    EXPECT_EQ(t.names.Path(1), loaded.Path(1));
  }
  const auto with = [&](std::string_view from, std::string_view to) {
    std::string s = good;
    const std::size_t at = s.find(from);
    EXPECT_NE(std::string::npos, at) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
    bool photos;  // the first volume's section is taken
    std::uint64_t size;
  } cases[] = {
      // A companion of the version before has no sizes: the records' own.
      {"the version before, without sizes",
       with("\t4294967295\n", "\n").replace(0, 21, kCompanionFirstLineV2), true, 4194304 * 1024ull},
      {"the version before, with a size", std::string(good).replace(0, 21, kCompanionFirstLineV2),
       false, 0},
      {"no size", with("\t4294967295\n", "\n"), true, 4194304 * 1024ull},
      {"another size that rounds alike", with("\t4294967295\n", "\t4294967000\n"), true,
       4294967000},
      {"a size rounding to another record", with("\t4294967295\n", "\t4294968000\n"), false, 0},
      {"a size the record holds itself", with("\t4294967295\n", "\t99999999\n"), false, 0},
      {"a leading zero", with("\t4294967295\n", "\t04294967295\n"), false, 0},
      {"not a number", with("\t4294967295\n", "\t4294967295x\n"), false, 0},
      {"an empty size", with("\t4294967295\n", "\t\n"), false, 0},
      {"past 64 bits", with("\t4294967295\n", "\t99999999999999999999\n"), false, 0},
      {"a field too many", with("\t4294967295\n", "\t4294967295\t1\n"), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostNameTable loaded;
    ApplyCompanion(c.text, t.records, t.InUse(), loaded);
    EXPECT_EQ(c.photos, loaded.Known(1));
    const std::uint64_t size = loaded.ExactSize(1) != 0 ? loaded.ExactSize(1)
                               : c.photos               ? 4194304 * 1024ull
                                                        : 0;
    EXPECT_EQ(c.size, size);
    // The other volume is as it was written, but for the version before,
    // which cannot carry its size either.
    const bool earlier = c.text.starts_with(kCompanionFirstLineV2);
    EXPECT_EQ(earlier ? 0u : 5368709120u, loaded.ExactSize(4));
  }
}

// A save keeps, after its own sections, those of the old companion that
// the index on disk still needs: one of the version before lends its
// sections too. A carried section serves the index on disk as the old text
// did, never better: one its readers drop (damaged, or of the version
// before with an exact size) is not made whole.
TEST(Companion, CarriesSectionsThatServeTheIndexOnDiskAsTheOldTextDid) {
  Table on_disk = TwoVolumes();
  on_disk.records[1] = FileRec("PHOTOS", "", "IMG_20~1", "JPG", "", "4194304K");
  on_disk.names.SetExactSize(1, 4294967295);
  const std::string written = on_disk.Companion();
  Table now = on_disk;
  now.records[1] = FileRec("PHOTOS", "", "IMG_20~3", "JPG");  // read again this session
  const std::string new_text = now.Companion();
  const auto with = [&](std::string text, std::string_view from, std::string_view to) {
    if (const std::size_t at = text.find(from); at != std::string::npos) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  const std::string v2 =
      with(with(written, "\t4294967295\n", "\n"), kCompanionFirstLine, kCompanionFirstLineV2);
  struct Case {
    const char* name;
    std::string old_text;
    bool photos;  // the old text names PHOTOS's files
  } cases[] = {
      {"this version", written, true},
      {"the version before", v2, true},
      {"the version before with a size", with(written, kCompanionFirstLine, kCompanionFirstLineV2),
       false},
      {"version 1", with(v2, kCompanionFirstLineV2, kCompanionFirstLineV1), false},
      {"a line after the section that is no V line",
       with(written, "\nV\t1\t", "\nV\x01junk\nV\t1\t"), false},
      {"an I line inside the section", with(written, "\nV\t1\t", "\nI\t0\nV\t1\t"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostNameTable old_names;
    ApplyCompanion(c.old_text, on_disk.records, on_disk.InUse(), old_names);
    EXPECT_EQ(c.photos, old_names.Known(1));
    const std::string carried =
        CarriedSections(c.old_text, on_disk.records, on_disk.InUse(), new_text, kCompanionSections);
    HostNameTable loaded;
    ApplyCompanion(new_text + carried, on_disk.records, on_disk.InUse(), loaded);
    // PHOTOS's files; WORK is the same in both tables, named by the new text.
    for (int i : {1, 2}) {
      EXPECT_EQ(old_names.Path(i), loaded.Path(i)) << i;
      EXPECT_EQ(old_names.ExactSize(i), loaded.ExactSize(i)) << i;
    }
  }
}

TEST(Companion, FollowsAVolumeWhoseRecordsMovedTogether) {
  // Another volume removed and the rest moved up: the volume's records are
  // still the same ones in the same order.
  const Table before = TwoVolumes();
  Table after;
  // The WORK file moves from position 4 to 1 and its control record from 5 to 2, so a name tied to
  // the old position would miss.
  after.Add(before.records[4]);
  after.Add(before.records[5]);
  HostNameTable loaded;
  ApplyCompanion(before.Companion(), after.records, after.InUse(), loaded);
  EXPECT_EQ(before.names.Path(4), loaded.Path(1));
  EXPECT_FALSE(loaded.Known(2));
}

TEST(Companion, DropsOnlyTheVolumesThatChanged) {
  const std::string text = TwoVolumes().Companion();
  struct Case {
    const char* name;
    int record;  // the PHOTOS record changed
    Record changed;
  } cases[] = {
      {"alias shifted", 1, FileRec("PHOTOS", "", "IMG_20~3", "JPG")},
      {"size changed", 2, FileRec("PHOTOS", "", "IMG_20~2", "JPG", "", "200")},
      {"relabelled", 1, FileRec("PICTURES", "", "IMG_20~1", "JPG")},
      {"control record changed", 3,
       [] {
         Record r = ControlRec("PHOTOS");
         StoreField(r, fields::FreeBytes, "12345");
         return r;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = TwoVolumes();
    t.records[static_cast<std::size_t>(c.record)] = c.changed;
    HostNameTable loaded;
    const CompanionOutcome outcome = ApplyCompanion(text, t.records, t.InUse(), loaded);
    EXPECT_EQ(1, outcome.volumes_dropped);
    EXPECT_FALSE(loaded.Known(1));
    EXPECT_FALSE(loaded.Known(2));
    EXPECT_EQ(t.names.Path(4), loaded.Path(4));
  }
  // A file more in the volume: its count no longer fits.
  Table grown = TwoVolumes();
  grown.records.insert(grown.records.begin() + 3, FileRec("PHOTOS", "", "NEW", "JPG"));
  HostNameTable loaded;
  ApplyCompanion(text, grown.records, grown.InUse(), loaded);
  for (int i = 1; i <= 3; ++i) EXPECT_FALSE(loaded.Known(i)) << i;
  EXPECT_EQ(TwoVolumes().names.Path(4), loaded.Path(5));
}

TEST(Companion, ATextCutAnywhereNeverMisnamesARecord) {
  const Table t = TwoVolumes();
  const std::string text = t.Companion();
  for (std::size_t length = 0; length <= text.size(); ++length) {
    SCOPED_TRACE(length);
    HostNameTable loaded;
    ApplyCompanion(std::string_view(text).substr(0, length), t.records, t.InUse(), loaded);
    for (int i = 1; i <= t.InUse(); ++i) {
      // A cut text may lose names, so an unknown record is accepted here and only a wrong name
      // fails.
      if (loaded.Known(i)) {
        EXPECT_EQ(t.names.Path(i), loaded.Path(i)) << i;
      }
    }
    // Without this check a loader that never gave a name would pass.
    if (length == text.size()) {
      EXPECT_TRUE(loaded.Known(4));
    }
  }
}

TEST(Companion, DamagedOrForeignTextGivesNoNames) {
  const Table t = TwoVolumes();
  const std::string good = t.Companion();
  struct Case {
    const char* name;
    std::string text;
    bool readable;
  } cases[] = {
      {"empty", "", false},
      {"later version", "QUILLBOX HOST NAMES 4\n" + good.substr(good.find('\n') + 1), false},
      {"not a companion", "hello\nworld\n", false},
      {"bad fingerprint digits",
       [&] {
         std::string s = good;
         s[s.find("\tPHOTOS") - 1] = 'z';
         const std::size_t work = s.find("\tWORK");
         s[work - 1] = 'z';
         return s;
       }(),
       true},
      {"file line with a bad escape",
       [&] {
         std::string s = good;
         const std::size_t at = s.find("IMG_20230801");
         s.insert(at, "\\q");
         const std::size_t other = s.find("r\xC3\xA9sum");
         s.insert(other, "\\q");
         return s;
       }(),
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HostNameTable loaded;
    const CompanionOutcome outcome = ApplyCompanion(c.text, t.records, t.InUse(), loaded);
    EXPECT_EQ(c.readable, outcome.readable);
    EXPECT_EQ(0, outcome.names);
    for (int i = 1; i <= t.InUse(); ++i) EXPECT_FALSE(loaded.Known(i)) << i;
    EXPECT_EQ(t.records.size(), loaded.Size());
  }
}

// Swapped F lines name two files wrongly unless the record numbers are
// checked: a line whose number is not that of the record it would name
// drops its section, and only that one.
TEST(Companion, RecordNumbersThatDoNotFitTheirRecordsDropTheirSection) {
  const Table t = TwoVolumes();
  const std::string good = t.Companion();
  const auto swapped = [&](std::string_view a, std::string_view b) {
    std::string s = good;
    const std::size_t at_a = s.find(a);
    const std::size_t at_b = s.find(b);
    s.replace(at_a, a.size(), b);
    s.replace(at_b, b.size(), a);
    return s;
  };
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"the numbers of two lines swapped", swapped("F\t1\t", "F\t2\t")},
      {"a line naming the other volume's record", swapped("F\t2\t", "F\t4\t")},
      {"a number past the table",
       [&] {
         std::string s = good;
         s.replace(s.find("F\t2\t"), 4, "F\t9\t");
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(good, c.text);
    HostNameTable loaded;
    const CompanionOutcome outcome = ApplyCompanion(c.text, t.records, t.InUse(), loaded);
    EXPECT_FALSE(loaded.Known(1));
    EXPECT_FALSE(loaded.Known(2));
    if (std::string_view(c.name).find("other volume") == std::string_view::npos) {
      EXPECT_EQ(1, outcome.volumes_matched);
      EXPECT_EQ(t.names.Path(4), loaded.Path(4));
    }
  }
}

// The text handed over in pieces as a save writes it is the whole text,
// byte for byte, with the same F lines found at the same offsets and the
// same sections carried after it, whatever the size of a piece.
TEST(Companion, TextInPiecesIsTheWholeText) {
  Table t = TwoVolumes();
  t.Add(FileRec("OLD", "", "X", "TXT"));  // left out: no host name, no medium
  t.Add(ControlRec("OLD"));
  t.Add(FileRec("WORK", "", "BIG", "ISO", "", "4194304K"), "/home/me/work", "/home/me/work/b\tig");
  t.names.SetExactSize(t.InUse(), 4294967295);
  CompanionLayout whole_layout;
  const std::string whole = FormatCompanion(t.records, t.InUse(), t.names, 42, &whole_layout);
  Table on_disk = TwoVolumes();
  on_disk.records[1] = FileRec("PHOTOS", "", "IMG_20~9", "JPG");
  on_disk.names.SetMedium("PHOTOS", {"/media/usb", "uuid:1"});
  const std::string old_text = on_disk.Companion();
  const std::string carried =
      CarriedSections(old_text, on_disk.records, on_disk.InUse(), whole, kCompanionSections);
  ASSERT_FALSE(carried.empty());
  for (std::size_t piece :
       {std::size_t{1}, std::size_t{10}, std::size_t{100}, std::size_t{1 << 20}}) {
    SCOPED_TRACE(piece);
    std::vector<std::string> pieces;
    std::vector<std::string> keys;
    CompanionLayout layout;
    WriteCompanion(
        t.records, t.InUse(), t.names, 42, &layout, piece,
        [&](std::string_view p) { pieces.emplace_back(p); }, &keys);
    std::string joined;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (i + 1 < pieces.size()) {
        EXPECT_GE(pieces[i].size(), piece);
      }
      joined += pieces[i];
    }
    EXPECT_EQ(whole, joined);
    EXPECT_TRUE(whole_layout.omitted && layout.omitted);
    ASSERT_EQ(whole_layout.lines.size(), layout.lines.size());
    for (std::size_t i = 0; i < layout.lines.size(); ++i) {
      EXPECT_EQ(whole_layout.lines[i].offset, layout.lines[i].offset) << i;
      EXPECT_EQ(whole_layout.lines[i].length, layout.lines[i].length) << i;
    }
    EXPECT_EQ(carried, CarriedSections(old_text, on_disk.records, on_disk.InUse(),
                                       kCompanionFirstLine, keys, kCompanionSections));
  }
}

}  // namespace
}  // namespace qb
