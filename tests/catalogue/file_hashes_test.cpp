// The hash file against the records: written for the records as they
// stand, read back onto the same records wherever they moved, and ignored
// section by section when it is stale or damaged.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "support/records.h"

namespace qb::testing {
namespace {

// The seed goes into all three hashes, and the SHA-1 bytes are one higher than the MD5 bytes, so a
// mix-up of files or of fields shows. Hashes(2) has the CRC 01020302, MD5 bytes of 02 and SHA-1
// bytes of 03.
FileHashes Hashes(std::uint8_t seed) {
  FileHashes h;
  h.crc32 = 0x01020300u + seed;
  h.md5.fill(seed);
  h.sha1.fill(static_cast<std::uint8_t>(seed + 1));
  return h;
}

// GAMES: DOOM.EXE and TETRIS.EXE; WORK: MAIN.C; a control record each.
std::vector<Record> Table() {
  // Element 0 stands in for the header, so the records sit at positions 1 to 5. The number given
  // to each control record agrees with the files of its volume.
  return {Record{},
          FileRecord("GAMES", "", "DOOM", "EXE"),
          FileRecord("GAMES", "", "TETRIS", "EXE"),
          ControlRecord("GAMES", 2),
          FileRecord("WORK", "SRC", "MAIN", "C"),
          ControlRecord("WORK", 1)};
}

// The hash file text of Table with hashes for DOOM (1) and MAIN (4).
std::string Written(const std::vector<Record>& table) {
  // No host name is set, so the keys are made without a path, from the same records and names that
  // FormatHashFile is given.
  HostNameTable names;
  names.Reset(table.size());
  HashStore store;
  store.Put(HashKey(table[1], names.At(1)), Hashes(1));
  store.Put(HashKey(table[4], names.At(4)), Hashes(4));
  // The last position, 5, is passed rather than the size, since element 0 is not counted.
  return FormatHashFile(table, static_cast<int>(table.size()) - 1, names, store);
}

TEST(HashFile, ReadsBackOntoTheSameRecordsWhereverTheyStand) {
  const std::vector<Record> table = Table();
  const std::string text = Written(table);
  EXPECT_TRUE(text.starts_with("QUILLBOX HASHES 1\nV\t2\t")) << text;

  // The volumes in the other order, as another sort leaves them.
  const std::vector<Record> moved = {table[0], table[4], table[5], table[1], table[2], table[3]};
  HashesByPosition got;
  const HashFileOutcome outcome = ApplyHashFile(text, moved, 5, got);
  EXPECT_TRUE(outcome.readable);
  EXPECT_EQ(2, outcome.volumes_matched);
  EXPECT_EQ(2, outcome.files);
  ASSERT_EQ(2u, got.size());
  // WORK's two records now come first, so MAIN.C has moved from position 4 to 1 and DOOM.EXE from
  // 1 to 3. TETRIS.EXE was written without hashes and gets no entry.
  EXPECT_EQ(Hashes(4), got.at(1));  // MAIN.C
  EXPECT_EQ(Hashes(1), got.at(3));  // DOOM.EXE
}

// With two volumes of one hash each, damage to one section must leave exactly one match. Only a
// wrong or missing first line makes the whole text unreadable.
TEST(HashFile, IgnoresEachStaleOrDamagedSectionAlone) {
  const std::vector<Record> table = Table();
  const std::string text = Written(table);
  // GAMES has two files and WORK one, so the count in the V line tells their sections apart.
  const std::size_t work = text.find("V\t1\t");
  ASSERT_NE(std::string::npos, work);
  auto replaced = [&](std::size_t at, std::size_t length, std::string with) {
    std::string t = text;
    t.replace(at, length, with);
    return t;
  };
  std::vector<Record> renamed = table;
  // TETRIS has no hash of its own, yet its new description drops the GAMES section: the check of a
  // section covers descriptions, which a HashKey leaves out.
  StoreField(renamed[2], fields::Description, "described since");
  // The offsets are bytes of the text. 17 is the length of the first line without its newline;
  // work + 4 + 17 steps over "V\t1\t", then sixteen digits and a tab, to the label WORK.
  struct Case {
    const char* what;
    std::string text;
    std::vector<Record> records;
    int matched;
    bool readable;
  } cases[] = {
      {"another first line", replaced(0, 17, "QUILLBOX HASHES 2"), table, 0, false},
      {"a volume changed since", text, renamed, 1, true},
      {"a digit that is none", replaced(text.find("\t", work + 30) + 1, 1, "z"), table, 1, true},
      {"a file number past the volume", replaced(text.find("H\t1\t"), 3, "H\t3"), table, 1, true},
      {"the last line cut short", text.substr(0, text.size() - 1), table, 1, true},
      {"a line of no kind", replaced(work, 0, "X\tY\n"), table, 1, true},
      {"a volume of no record", replaced(work + 4 + 17, 4, "GONE"), table, 1, true},
      {"empty", "", table, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HashesByPosition got;
    const HashFileOutcome outcome = ApplyHashFile(c.text, c.records, 5, got);
    EXPECT_EQ(c.readable, outcome.readable);
    EXPECT_EQ(c.matched, outcome.volumes_matched);
    // A section carries one hash here, so a dropped one must leave nothing behind in got.
    EXPECT_EQ(static_cast<std::size_t>(c.matched), got.size());
  }
}

TEST(HashFile, KeepsACrcAloneWithEmptyMd5AndSha1Fields) {
  const std::vector<Record> table = Table();
  HostNameTable names;
  names.Reset(table.size());
  HashStore store;
  store.Put(HashKey(table[1], names.At(1)), FileHashes::CrcOnly(0xCAFEF00Du));
  store.Put(HashKey(table[2], names.At(2)), Hashes(2));
  const std::string text = FormatHashFile(table, 5, names, store);
  EXPECT_NE(std::string::npos, text.find("\nH\t1\tcafef00d\t\t\nH\t2\t010203")) << text;

  HashesByPosition got;
  EXPECT_EQ(1, ApplyHashFile(text, table, 5, got).volumes_matched);
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ(FileHashes::CrcOnly(0xCAFEF00Du), got.at(1));
  EXPECT_EQ(Hashes(2), got.at(2));
  EXPECT_FALSE(got.at(2).crc_only);

  // One of the two fields empty is no form of either: the section is dropped.
  const std::size_t sha1 = text.find(HexText(Hashes(2).sha1));
  ASSERT_NE(std::string::npos, sha1);
  // The 40 hex digits of the 20 SHA-1 bytes are cut out while the MD5 stays. DOOM's sound line
  // shares the section and is lost with it.
  const std::string half = text.substr(0, sha1) + text.substr(sha1 + 40);
  EXPECT_EQ(0, ApplyHashFile(half, table, 5, got).volumes_matched);
}

TEST(HashKey, FollowsSizeDateAndPathButNotTheDescription) {
  const Record doom = FileRecord("GAMES", "", "DOOM", "EXE");
  // Source and path are both given because only the part below the source may count:
  // /media/a/doom.exe and /mnt/b/doom.exe both leave /doom.exe.
  const std::string key = HashKey(doom, "/media/a", "/media/a/doom.exe");
  Record described = doom;
  StoreField(described, fields::Description, "the game");
  EXPECT_EQ(key, HashKey(described, "/media/a", "/media/a/doom.exe"));
  // The same volume mounted elsewhere.
  EXPECT_EQ(key, HashKey(doom, "/mnt/b", "/mnt/b/doom.exe"));
  Record bigger = doom;
  StoreField(bigger, fields::Size, FormatNumber8(101));
  Record newer = doom;
  StoreField(newer, fields::Date, FormatFileDate(1994, 1, 1));
  for (const Record& changed : {bigger, newer}) {
    EXPECT_NE(key, HashKey(changed, "/media/a", "/media/a/doom.exe"));
  }
  EXPECT_NE(key, HashKey(doom, "/media/a", "/media/a/other.exe"));
  EXPECT_NE(key, HashKey(doom, "", ""));
}

}  // namespace
}  // namespace qb::testing
