// The scan with --archives and --descriptions over temporary trees holding
// archives made by zip and arj: members as file records under the
// archive's path, nested archives, damaged ones, the room check, re-reads,
// and the descriptions the medium carries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "archive/archive_reader.h"
#include "catalogue/catalogue.h"
#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "catalogue/removal.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "scan/media_descriptions.h"
#include "scan/scan_directory.h"
#include "support/disk_images.h"
#include "support/records.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Checks what a directory scan records when it looks inside archives. A test packs files in the
// fixture's work folder, puts the result in the tree that stands for drive A:, runs one or more
// scans, and then looks records up by identity, size, date or host path. The scan reports as it
// goes through an observer: this one keeps damaged and over-limit archives in the order told, a
// second one further down follows the hashing. The closing test calls the description parsers
// directly, with no scan.
class TroubleObserver : public ScanObserver {
 public:
  std::vector<std::string> troubles;
  void ArchiveTrouble(std::string_view path, ArchiveStatus status) override {
    troubles.push_back(std::string(path) +
                       (status == ArchiveStatus::kTooLarge ? " too large" : " damaged"));
  }
};

// Members are destroyed in reverse order, so dos goes before the host it was built on, and the
// temporary folder goes last. Keep that order when adding fields.
struct Fixture {
  TempDir dir;
  PosixHostFs host;
  std::optional<Dos> dos;
  Catalogue index;
  VolumeState volume;

  // The folder for A: is made before dos is built with it as both the drive's root and the
  // starting directory. The capacity is the table's size in records; the room check test passes a
  // small one.
  explicit Fixture(int capacity = 200) {
    fs::create_directories(A());
    dos.emplace(host, std::vector<DriveMapping>{{'A', A().string()}}, A().string(), std::nullopt);
    LoadTable(index, capacity, {});
    // Labels are padded with blanks to 12 characters; identities show this one as plain DISK1.
    volume.CurrentVolumeLabel = "DISK1       ";
    volume.ReadArchives = true;
  }
  fs::path A() const { return dir.path() / "a"; }
  fs::path Work() const { return dir.path() / "work"; }
  void Put(const std::string& relative, std::string_view bytes = "x") {
    WriteFile(A() / relative, bytes);
  }
  // Runs a maker in the work folder, where files to pack are put.
  void Make(const std::string& command) {
    // Needed here too, since a test may call Make without having put a file in the work folder
    // first, as the large member test does.
    fs::create_directories(Work());
    const std::string line = "cd '" + Work().string() + "' && " + command + " >/dev/null 2>&1";
    // A failed assertion returns from Make only, so the test that called it runs on, already
    // marked as failed.
    ASSERT_EQ(0, std::system(line.c_str())) << command;
  }
  void PutWork(const std::string& relative, std::string_view bytes) {
    WriteFile(Work() / relative, bytes);
  }
  // Does one whole reading: the table is prepared first, then A: is made current at its root,
  // because the scan starts from the current directory. It can be called again on the same fixture
  // for a re-read.
  ScanOutcome Scan(ScanObserver& observer) {
    PrepareVolumeReading(index, volume);
    dos->ChangeDrive("A");
    dos->ChangeDirectory("\\");
    const ScanOutcome outcome = ScanDirectory(*dos, index, volume, observer);
    volume.old.appended.clear();
    // Only a completed reading is finished off. After a stop or a full table the tests see the
    // index as ScanDirectory left it.
    if (outcome.status == ScanStatus::kDone) FinishVolumeReading(index, volume, 0);
    return outcome;
  }
  // The file records by identity, with their size, date and host path.
  std::vector<std::string> Files() const {
    std::vector<std::string> out;
    // Slots count from 1, and RecordsInUse is itself the last slot in use.
    for (int i = 1; i <= index.RecordsInUse; ++i) {
      const Record& r = index.At(i);
      // Leaves out control records and records marked pending or removed.
      if (r[fields::Mark.offset] != MarkFile) continue;
      const std::string host = index.HostNames.Path(i);
      // Sizes are stored right-aligned, so the leading blanks are cut; a wholly blank size would
      // make substr throw. The host path is cut after its first "/a/", so a path ending in
      // /a/GAMES/DOOM.ZIP is given as GAMES/DOOM.ZIP.
      out.push_back(Identity(r) + " " +
                    Field(r, fields::Size).substr(Field(r, fields::Size).find_first_not_of(' ')) +
                    " " + Field(r, fields::Date) + " " + host.substr(host.find("/a/") + 3));
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Gives the slot of the first live file record with this identity, or 0 when there is none,
  // which no record can have as its slot.
  int Find(const std::string& identity) const {
    for (int i = 1; i <= index.RecordsInUse; ++i) {
      if (index.At(i)[fields::Mark.offset] == MarkFile && Identity(index.At(i)) == identity)
        return i;
    }
    return 0;
  }
};

TEST(ArchiveScan, MembersAreFilesUnderTheArchivesPath) {
  Fixture f;
  f.PutWork("README.TXT", "hello\n");
  f.PutWork("DATA/LEVEL1.WAD", std::string(2000, 'w'));
  f.PutWork("long folder/A long file name.text", "long\n");
  // The files get a fixed date before they are packed, which is why members show 3-09-94.
  // INNER.ZIP is made after the touch and so carries today's date as a member.
  f.Make(
      "touch -d '1994-03-09 14:22:36' README.TXT DATA/LEVEL1.WAD 'long folder/A long file "
      "name.text'"
      " && zip -qr INNER.ZIP README.TXT && zip -qr DOOM.ZIP README.TXT DATA 'long folder' "
      "INNER.ZIP");
  f.Put("GAMES/DOOM.ZIP", ReadFile(f.Work() / "DOOM.ZIP"));
  // The name ends like an archive's but the 21 bytes are plain text: it must get an ordinary
  // record and no trouble event.
  f.Put("PLAIN.GZ", "not an archive at all");
  TroubleObserver observer;

  const ScanOutcome outcome = f.Scan(observer);

  ASSERT_EQ(ScanStatus::kDone, outcome.status);
  EXPECT_TRUE(observer.troubles.empty());
  // The archive's own files carry today's date; the members theirs.
  const std::string today = Field(f.index.At(f.Find("DISK1|GAMES|DOOM.ZIP")), fields::Date);
  const std::string inner_size = std::to_string(fs::file_size(f.Work() / "INNER.ZIP"));
  std::vector<std::string> expected = {
      "DISK1||PLAIN.GZ 21 " + today + " PLAIN.GZ",
      "DISK1|GAMES|DOOM.ZIP " + std::to_string(fs::file_size(f.A() / "GAMES/DOOM.ZIP")) + " " +
          today + " GAMES/DOOM.ZIP",
      "DISK1|GAMES\\DOOM.ZIP|README.TXT 6  3-09-94 GAMES/DOOM.ZIP/README.TXT",
      "DISK1|GAMES\\DOOM.ZIP\\DATA|LEVEL1.WAD 2000  3-09-94 GAMES/DOOM.ZIP/DATA/LEVEL1.WAD",
      "DISK1|GAMES\\DOOM.ZIP\\LONGFO~1|ALONGF~1.TEX 5  3-09-94 "
      "GAMES/DOOM.ZIP/long folder/A long file name.text",
      "DISK1|GAMES\\DOOM.ZIP|INNER.ZIP " + inner_size + " " + today + " GAMES/DOOM.ZIP/INNER.ZIP",
      "DISK1|GAMES\\DOOM.ZIP\\INNER.ZIP|README.TXT 6  3-09-94 GAMES/DOOM.ZIP/INNER.ZIP/README.TXT"};
  // Files() sorts whole lines, so the expected ones are sorted the same way, which also holds
  // whatever today's date and the archive sizes are.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(expected, f.Files());
  // Members count as files; the archive, its folders and the archive in it
  // as directories; the bytes stay those of the disk's own files.
  EXPECT_EQ(7, outcome.totals.files);
  // GAMES on the disk is the 1; the 4 are DOOM.ZIP, DATA, the long folder and INNER.ZIP.
  EXPECT_EQ(1 + 4, outcome.totals.directories);
  EXPECT_EQ(21 + fs::file_size(f.A() / "GAMES/DOOM.ZIP"), outcome.totals.bytes);

  // Off (the default), an archive is one file.
  Fixture plain;
  // The fixture turns archive reading on, so it has to be turned off by hand here.
  plain.volume.ReadArchives = false;
  plain.Put("GAMES/DOOM.ZIP", ReadFile(f.Work() / "DOOM.ZIP"));
  ASSERT_EQ(ScanStatus::kDone, plain.Scan(observer).status);
  // DISK1|~ is the volume's control record, which Identities lists and Files() leaves out.
  EXPECT_EQ((std::vector<std::string>{"DISK1|GAMES|DOOM.ZIP", "DISK1|~"}), Identities(plain.index));
}

// An archive among the members is read one level further, an ISO 9660
// image too; an archive inside that one is a file only.
TEST(ArchiveScan, ArchivesInsideArchivesAreReadOneLevelFurther) {
  QB_NEEDS_TOOLS("xorriso");
  Fixture f;
  f.PutWork("in/SUB/HELLO.TXT", "hi\n");
  f.PutWork("DEEPEST.TXT", "deep\n");
  // CD.ZIP holds DISK.ISO and INNER.ZIP, and INNER.ZIP holds DEEP.ZIP. That puts DEEPEST.TXT three
  // archives down, one more than is read.
  f.Make(
      "xorriso -as mkisofs -quiet -o DISK.ISO in && zip -q DEEP.ZIP DEEPEST.TXT && "
      "zip -q INNER.ZIP DEEP.ZIP && zip -q CD.ZIP DISK.ISO INNER.ZIP");
  f.Put("CD.ZIP", ReadFile(f.Work() / "CD.ZIP"));
  TroubleObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  // HELLO.TXT shows that the image was opened. DEEP.ZIP has a record but DEEPEST.TXT has none.
  EXPECT_EQ((std::vector<std::string>{
                "DISK1||CD.ZIP", "DISK1|CD.ZIP|DISK.ISO", "DISK1|CD.ZIP\\DISK.ISO\\SUB|HELLO.TXT",
                "DISK1|CD.ZIP|INNER.ZIP", "DISK1|CD.ZIP\\INNER.ZIP|DEEP.ZIP", "DISK1|~"}),
            Identities(f.index));
}

TEST(ArchiveScan, ADamagedArchiveKeepsItsRecordAndIsToldOnce) {
  Fixture f;
  f.PutWork("ONE.TXT", std::string(3000, '1'));
  f.PutWork("TWO.TXT", std::string(3000, '2'));
  // Both archives store without packing, so each member takes up its full 3000 bytes and the cuts
  // below can be worked out. The zip is cut at 4600 bytes, past the first member and inside the
  // second; the arj loses its last 1500 bytes, again from the second.
  f.Make("zip -q -0 WHOLE.ZIP ONE.TXT TWO.TXT && arj a -m0 WHOLE.ARJ ONE.TXT TWO.TXT");
  const std::string zip = ReadFile(f.Work() / "WHOLE.ZIP");
  const std::string arj = ReadFile(f.Work() / "WHOLE.ARJ");
  // Cut inside the second member's bytes.
  f.Put("CUT.ZIP", zip.substr(0, 3000 + 3000 / 2 + 100));
  f.Put("CUT.ARJ", arj.substr(0, arj.size() - 1500));
  // Just two bytes, too few for any header. The file keeps its record and must not show up among
  // the troubles.
  f.Put("NOTHING.ARJ", "\x60\xEA");
  TroubleObserver observer;

  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);

  // Compared unsorted, so this also fixes the order of the events and that each damaged archive
  // gives exactly one.
  EXPECT_EQ((std::vector<std::string>{"\\CUT.ARJ damaged", "\\CUT.ZIP damaged"}),
            observer.troubles);
  for (const char* kept : {"DISK1||CUT.ZIP", "DISK1||CUT.ARJ", "DISK1||NOTHING.ARJ",
                           "DISK1|CUT.ZIP|ONE.TXT", "DISK1|CUT.ARJ|ONE.TXT"}) {
    EXPECT_NE(0, f.Find(kept)) << kept;
  }
}

// A tar header: the name, a size in octal, and its checksum.
std::string TarHeader(const std::string& name, const std::string& octal_size) {
  std::string h(512, '\0');
  // Replaces as many bytes as it writes, so the header stays 512 bytes long. Each text must fit
  // its field; the zero fill behind it ends it.
  auto put = [&h](std::size_t at, std::string_view text) { h.replace(at, text.size(), text); };
  put(0, name);
  put(100, "0000644");
  put(124, octal_size);
  put(136, "05440000000");
  put(156, "0");
  // The length is given because the text holds a zero byte that would otherwise end it. The
  // literal is split so that "\0" and "00" are not read as one octal escape.
  put(257, std::string_view("ustar\0"
                            "00",
                            8));
  // The checksum is taken with its own field filled with eight blanks, so this must come before
  // the sum.
  put(148, "        ");
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  char text[8];
  std::snprintf(text, sizeof text, "%06o", sum);
  // Writes six octal digits and a zero byte, leaving the last of the eight blanks in place. Six
  // digits are enough: 512 bytes of 255 add up to 130560, or 377000 in octal.
  put(148, std::string_view(text, 7));
  return h;
}

TEST(ArchiveScan, AStreamThatWouldUnpackPastTheLimitEndsItsListing) {
  Fixture f;
  // A small member, then one whose header claims 8 GB: passing it would
  // unpack them all.
  const std::string tar = TarHeader("SMALL.TXT", "00000000005") + "hello" + std::string(507, '\0') +
                          TarHeader("HUGE.BIN", "77777777777");
  // The tar is only 1536 bytes: a header, "hello" filled up to a 512-byte block, and a second
  // header with no data after it. The size that header claims, 77777777777 in octal, is 8589934591
  // bytes.
  f.PutWork("BOMB.TAR", tar);
  f.Make("gzip -9 BOMB.TAR");
  f.Put("BOMB.TGZ", ReadFile(f.Work() / "BOMB.TAR.gz"));
  TroubleObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  EXPECT_EQ(std::vector<std::string>{"\\BOMB.TGZ too large"}, observer.troubles);
  EXPECT_NE(0, f.Find("DISK1||BOMB.TGZ"));
  EXPECT_NE(0, f.Find("DISK1|BOMB.TGZ|SMALL.TXT"));
  // The member before the limit is kept, the one that would pass it gets no record.
  EXPECT_EQ(0, f.Find("DISK1|BOMB.TGZ|HUGE.BIN"));
}

// The hashing as an observer sees it: the last progress, and a stop asked
// for once so many bytes are done.
class HashingObserver : public ScanObserver {
 public:
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  // The default is never reached in practice, so a test that leaves it alone hashes to the end.
  std::uint64_t stop_at = UINT64_MAX;
  bool stop_asked_after_stop = false;
  void Hashing(std::uint64_t d, std::uint64_t t) override {
    done = d;
    total = t;
  }
  bool StopHashing() override {
    // Looks at stopped_ before it is updated, so the call that first answers yes does not count,
    // only a later one. Once given, the yes stays.
    stop_asked_after_stop = stop_asked_after_stop || stopped_;
    stopped_ = stopped_ || done >= stop_at;
    return stopped_;
  }

 private:
  bool stopped_ = false;
};

// The tool prints the 40 hex digits first and the file name after them. It gives a digest worked
// out apart from the code under test.
std::string Sha1Sum(const fs::path& file) {
  return RunTool("sha1sum " + Quoted(file)).output.substr(0, 40);
}

// Members are hashed as their bytes are, an archive among them and its
// members too, each counted in the progress with the bytes it unpacks to.
TEST(ArchiveScan, MembersAreHashedAndCountInTheProgress) {
  Fixture f;
  f.volume.HashFiles = true;
  f.PutWork("README.TXT", "hello\n");
  f.PutWork("DATA/LEVEL1.WAD", std::string(300000, 'w') + "end");
  f.Make("zip -q INNER.ZIP README.TXT && zip -qr DOOM.ZIP README.TXT DATA INNER.ZIP");
  f.Put("DOOM.ZIP", ReadFile(f.Work() / "DOOM.ZIP"));
  HashingObserver observer;
  const ScanOutcome outcome = f.Scan(observer);
  ASSERT_EQ(ScanStatus::kDone, outcome.status);
  // DOOM.ZIP itself, its README.TXT, LEVEL1.WAD and INNER.ZIP, and the README.TXT inside
  // INNER.ZIP.
  EXPECT_EQ(5, outcome.hashed);
  EXPECT_EQ(0, outcome.crc_only);
  const struct {
    const char* identity;
    fs::path bytes;
  } cases[] = {{"DISK1||DOOM.ZIP", f.A() / "DOOM.ZIP"},
               {"DISK1|DOOM.ZIP|README.TXT", f.Work() / "README.TXT"},
               {"DISK1|DOOM.ZIP\\DATA|LEVEL1.WAD", f.Work() / "DATA/LEVEL1.WAD"},
               {"DISK1|DOOM.ZIP|INNER.ZIP", f.Work() / "INNER.ZIP"},
               {"DISK1|DOOM.ZIP\\INNER.ZIP|README.TXT", f.Work() / "README.TXT"}};
  std::uint64_t bytes = 0;
  for (const auto& [identity, file] : cases) {
    SCOPED_TRACE(identity);
    const int slot = f.Find(identity);
    ASSERT_NE(0, slot);
    const FileHashes* kept =
        f.index.Hashes.Find(HashKey(f.index.At(slot), f.index.HostNames.At(slot)));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(Sha1Sum(file), HexText(kept->sha1));
    // An archive counts with its own size and its members count again with theirs, so the 6 bytes
    // of README.TXT are added twice.
    bytes += fs::file_size(file);
  }
  EXPECT_EQ(bytes, observer.total);
  EXPECT_EQ(bytes, observer.done);
}

// A stop asked for while one large member is unpacked is answered within
// it: nothing more is hashed, and the index is as it was.
TEST(ArchiveScan, AStopComesWithinALargeMember) {
  Fixture f;
  f.volume.HashFiles = true;
  constexpr std::uint64_t kMember = std::uint64_t{96} << 20;
  f.Make(
      "python3 -c \"import zipfile\nwith zipfile.ZipFile('BIG.ZIP', 'w', zipfile.ZIP_DEFLATED) as "
      "z:"
      "\n with z.open('ZEROS.BIN', 'w') as m:\n  for k in range(96): m.write(bytes(1 << 20))\"");
  f.Put("BIG.ZIP", ReadFile(f.Work() / "BIG.ZIP"));
  // Zeros pack to far less than a hundredth. This makes sure that nearly all the work lies in
  // unpacking the member, not in hashing the archive file.
  ASSERT_LT(fs::file_size(f.A() / "BIG.ZIP"), kMember / 100);
  HashingObserver observer;
  // The archive file is hashed in full, then the stop falls due 4 MB into the 96 MB member.
  observer.stop_at = fs::file_size(f.A() / "BIG.ZIP") + (std::uint64_t{4} << 20);
  EXPECT_EQ(ScanStatus::kStopped, f.Scan(observer).status);
  EXPECT_EQ(fs::file_size(f.A() / "BIG.ZIP") + kMember, observer.total);
  // The stop may be noticed late, but by less than 1 MB of unpacked bytes.
  EXPECT_LT(observer.done, observer.stop_at + (std::uint64_t{1} << 20));
  EXPECT_FALSE(observer.stop_asked_after_stop);
  // The records the reading made are dropped, and no hashes kept.
  for (int i = f.volume.FirstNewRecord; i <= f.index.RecordsInUse; ++i) {
    EXPECT_EQ(MarkRemoved, f.index.At(i)[fields::Mark.offset]) << i;
  }
  EXPECT_TRUE(f.index.Hashes.Empty());
}

TEST(ArchiveScan, ALinkToAnArchiveIsNotFollowed) {
  Fixture f;
  f.PutWork("README.TXT", "hello\n");
  f.Make("zip -q PACK.ZIP README.TXT");
  f.Put("PACK.ZIP", ReadFile(f.Work() / "PACK.ZIP"));
  // The target is relative, so it is looked up in the link's own folder.
  fs::create_symlink("PACK.ZIP", f.A() / "LINK.ZIP");
  TroubleObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  // The link has a file record of its own, but no members are listed under it.
  EXPECT_EQ((std::vector<std::string>{"DISK1||LINK.ZIP", "DISK1||PACK.ZIP",
                                      "DISK1|PACK.ZIP|README.TXT", "DISK1|~"}),
            Identities(f.index));
}

TEST(ArchiveScan, TheRoomCheckCountsMembers) {
  // The tree gives seven file records, the archive and six members, and that must already be too
  // many for a table of 8.
  Fixture f(8);
  for (int k = 0; k < 6; ++k) f.PutWork("F" + std::to_string(k), "x");
  f.Make("zip -q SIX.ZIP F0 F1 F2 F3 F4 F5");
  f.Put("SIX.ZIP", ReadFile(f.Work() / "SIX.ZIP"));
  TroubleObserver observer;
  // One file fits; with its six members it does not.
  EXPECT_EQ(ScanStatus::kTableFull, f.Scan(observer).status);
  EXPECT_EQ(0, f.index.FileRecordCount);
  // The same fixture is scanned again, so a reading refused for lack of room must leave the table
  // fit for another.
  f.volume.ReadArchives = false;
  EXPECT_EQ(ScanStatus::kDone, f.Scan(observer).status);
}

TEST(ArchiveScan, AReReadKeepsTheDescriptionsOfMembers) {
  Fixture f;
  f.PutWork("README.TXT", "hello\n");
  f.PutWork("SUB/NOTE.TXT", "note\n");
  f.Make("zip -qr PACK.ZIP README.TXT SUB");
  f.Put("PACK.ZIP", ReadFile(f.Work() / "PACK.ZIP"));
  TroubleObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  // Written straight into the record, as if typed by a user between the two readings.
  StoreField(f.index.At(f.Find("DISK1|PACK.ZIP\\SUB|NOTE.TXT")), fields::Description, "a note");
  const int files = f.index.FileRecordCount;

  // A new member sorting first shifts nothing: the note is found by its
  // host path.
  f.PutWork("AAA.TXT", "new\n");
  // Adds to the existing archive, so the second reading meets the old members and one new one.
  f.Make("zip -q PACK.ZIP AAA.TXT");
  f.Put("PACK.ZIP", ReadFile(f.Work() / "PACK.ZIP"));
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  MopUpRecords(f.index);
  // PACK.ZIP, README.TXT and NOTE.TXT were there before; AAA.TXT makes four.
  EXPECT_EQ(files + 1, f.index.FileRecordCount);
  EXPECT_EQ("a note",
            Field(f.index.At(f.Find("DISK1|PACK.ZIP\\SUB|NOTE.TXT")), fields::Description));
}

TEST(ArchiveScan, BlankDescriptionsComeFromTheMedium) {
  Fixture f;
  f.volume.TakeDescriptions = true;
  f.PutWork("FILE_ID.DIZ",
            "\xC9\xCD\xCD\xCD\xBB\r\n\xBA Doom v1.9 \xBA\r\n\xBA shareware\x07 "
            "\xBA\r\n\xC8\xCD\xCD\xCD\xBC\r\n");
  f.PutWork("DOOM.EXE", "MZ");
  // Only DOOM.ZIP carries a FILE_ID.DIZ. QUAKE.ZIP has none, so its description has to come from
  // DESCRIPT.ION beside it.
  f.Make("zip -q DOOM.ZIP FILE_ID.DIZ DOOM.EXE && zip -q QUAKE.ZIP DOOM.EXE");
  f.Put("DOOM.ZIP", ReadFile(f.Work() / "DOOM.ZIP"));
  f.Put("QUAKE.ZIP", ReadFile(f.Work() / "QUAKE.ZIP"));
  f.Put("A long name.txt", "x");
  f.Put("README.TXT", "x");
  f.Put("TYPED.TXT", "x");
  // The long name is quoted because it holds blanks, and its text must reach the record with the
  // short name ALONGN~1.TXT. The entry for README.TXT must not replace what is typed over it
  // below.
  f.Put("DESCRIPT.ION",
        "\"A long name.txt\" The long-named one\r\nreadme.txt Read me first\x04\xC2 extra\r\n"
        "QUAKE.ZIP From the list\r\n");
  // This list describes the files of its own folder, BBS. GAME.ZIP has size and date columns to be
  // skipped and a second line to be joined on; the heading is no entry.
  f.Put("BBS/FILES.BBS",
        "GAME.ZIP    1234  01-02-93  A game of\n           | many levels\n"
        "---- heading ----\nTOOL.ARJ  Tools\n");
  f.Put("BBS/GAME.ZIP", "");
  f.Put("BBS/TOOL.ARJ", "");
  TroubleObserver observer;
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  StoreField(f.index.At(f.Find("DISK1||TYPED.TXT")), fields::Description, "typed by hand");
  StoreField(f.index.At(f.Find("DISK1||README.TXT")), fields::Description, "mine now");
  // Read again: typed descriptions stay.
  ASSERT_EQ(ScanStatus::kDone, f.Scan(observer).status);
  MopUpRecords(f.index);

  struct Case {
    const char* identity;
    const char* description;
  } cases[] = {
      {"DISK1||ALONGN~1.TXT", "The long-named one"},
      {"DISK1||README.TXT", "mine now"},
      {"DISK1||TYPED.TXT", "typed by hand"},
      {"DISK1||DOOM.ZIP", "Doom v1.9 shareware"},
      {"DISK1||QUAKE.ZIP", "From the list"},
      {"DISK1|BBS|GAME.ZIP", "A game of many levels"},
      {"DISK1|BBS|TOOL.ARJ", "Tools"},
      {"DISK1|DOOM.ZIP|DOOM.EXE", ""},
  };
  // DOOM.EXE inside the archive stays blank: neither list names it, and FILE_ID.DIZ describes the
  // archive, not its members.
  for (const Case& c : cases) {
    EXPECT_EQ(c.description, Field(f.index.At(f.Find(c.identity)), fields::Description))
        << c.identity;
  }
}

TEST(MediaDescriptions, CleansAndParsesWhatTheMediaCarry) {
  struct Case {
    const char* text;
    const char* cleaned;
  } cleans[] = {
      {"  two   blanks\tand a tab ", "two blanks and a tab"},
      {"\xDA\xC4\xC4\xBF\n\xB3 framed \xB3\n\xC0\xC4\xC4\xD9", "framed"},
      {"----------\nThe game\n==========\n  v1.0", "The game v1.0"},
      {"bell\x07here\x1B", "bell here"},
      {"0123456789012345678901234567890123456789 0123456789",
       "0123456789012345678901234567890123456789 0123456"},
  };
  // Frames and ruled lines go, control bytes count as blanks and runs of blanks become one. The
  // last case is cut from 51 characters to 48.
  for (const Case& c : cleans) EXPECT_EQ(c.cleaned, CleanDescription(c.text)) << c.text;

  // Names become upper-case keys. A name without a description and a quote that is never closed
  // give no entry.
  const auto ion =
      ParseDescriptIon("\"My File.txt\" quoted\nPLAIN.TXT  plain one\nNODESC.TXT\n\"unclosed x\n");
  EXPECT_EQ(
      (std::map<std::string, std::string>{{"MY FILE.TXT", "quoted"}, {"PLAIN.TXT", "plain one"}}),
      ion);
  // Sizes and dates in either form are skipped, and lines starting with + or | continue the entry
  // above. The indented line after the comment belongs to no entry, so B.ZIP stays "second line".
  const auto bbs = ParseFilesBbs(
      "A.ZIP 12,345 1993-01-02 first\n  + and more\nB.ZIP second\n |  line\n"
      "; comment\n   orphan line\nC.ZIP 10/12/93 dated\n");
  EXPECT_EQ((std::map<std::string, std::string>{
                {"A.ZIP", "first and more"}, {"B.ZIP", "second line"}, {"C.ZIP", "dated"}}),
            bbs);
}

}  // namespace
}  // namespace qb::testing
