// add --hash: the content hashes kept beside the index, judged by md5sum,
// sha1sum and Python's zlib.crc32 over the same files, for a directory,
// for FAT and ISO images made by their own tools and for ZIP members; a re-read that
// hashes only what changed; a stop that leaves the index as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/file_hashes.h"
#include "catalogue/record_fields.h"
#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "commands/index_files.h"
#include "commands/run_command.h"
#include "dos/posix_host_fs.h"
#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// CRC-32, MD5 and SHA-1 in hex, as the tools write them.
using Triple = std::tuple<std::string, std::string, std::string>;

std::string FirstWord(const std::string& command) {
  const ToolRun run = RunTool(command);
  EXPECT_EQ(0, run.status) << command;
  return run.output.substr(0, run.output.find_first_of(" \n"));
}

Triple ToolHashes(const fs::path& file) {
  return {FirstWord("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], "
                    "\"rb\").read()))' " +
                    Quoted(file)),
          FirstWord("md5sum " + Quoted(file)), FirstWord("sha1sum " + Quoted(file))};
}

// The tools' hashes of every file below folder.
std::multiset<Triple> ToolHashesBelow(const fs::path& folder) {
  std::multiset<Triple> all;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().filename() != ".quillbox-label") {
      all.insert(ToolHashes(entry.path()));
    }
  }
  return all;
}

IndexContents ReadIndex(const fs::path& directory, const std::string& name) {
  PosixHostFs host;
  const LocatedIndex located = LocateIndex(host, directory.string(), name, IndexLink::kReadThrough);
  EXPECT_TRUE(located.location.has_value()) << located.trouble;
  IndexReadOutcome read = ReadIndexFile(host, *located.location);
  EXPECT_TRUE(read.contents.has_value()) << read.trouble;
  return std::move(*read.contents);
}

// The hashes the index keeps, of every file record that has them.
std::multiset<Triple> KeptHashes(const IndexContents& contents) {
  std::multiset<Triple> all;
  for (const auto& [position, h] : contents.hashes) {
    all.insert({Crc32Text(h.crc32), HexText(h.md5), HexText(h.sha1)});
  }
  return all;
}

// The sample tree and a file larger than one block of the reading, of
// bytes no two runs share.
void MakeTree(const fs::path& folder) {
  MakeSampleTree(folder);
  std::mt19937 random(std::random_device{}());
  std::string bytes(1536 * 1024 + 7, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFile(folder / "sub" / "random.bin", bytes);
  WriteFile(folder / "empty", "");
}

TEST(AddHash, KeepsTheHashesTheToolsGiveForDirectoriesAndImages) {
  TempDir dir;
  const fs::path d = dir.path();
  MakeTree(d / "tree");
  const std::multiset<Triple> expected = ToolHashesBelow(d / "tree");
  ASSERT_EQ(5u, expected.size());
  MakeFatImage(d / "disk.img", 16, "FATDISK", d / "tree");
  MakeIsoImage(d / "disk.iso", "CDROM", d / "tree");
  // The tree's files as members of a ZIP archive, read with --archives:
  // the archive is hashed as a file, and each member as its bytes.
  fs::create_directories(d / "zipped");
  ASSERT_EQ(0, RunTool("cd " + Quoted(d / "tree") + " && zip -qr " +
                       Quoted(d / "zipped" / "tree.zip") + " .")
                   .status);
  WriteFile(d / "zipped" / ".quillbox-label", "ZIPPED\n");
  std::multiset<Triple> with_zip = expected;
  with_zip.insert(ToolHashes(d / "zipped" / "tree.zip"));
  WriteFile(d / "tree" / ".quillbox-label", "FOLDER\n");

  const struct {
    std::vector<std::string> args;
    const std::multiset<Triple>& want;
  } cases[] = {{{"TREE", "tree"}, expected},
               {{"FAT", "disk.img"}, expected},
               {{"ISO", "disk.iso"}, expected},
               {{"--archives", "ZIP", "zipped"}, with_zip}};
  for (const auto& [args, want] : cases) {
    SCOPED_TRACE(args.back());
    std::vector<std::string> words = {"add", "--hash"};
    words.insert(words.end(), args.begin(), args.end());
    const CommandRun run = RunWord(d, words);
    ASSERT_EQ(kExitFound, run.status) << run.err;
    EXPECT_NE(std::string::npos, run.out.find("\t" + std::to_string(want.size()) + " hashed\n"))
        << run.out;
    const IndexContents contents = ReadIndex(d, args[args.size() - 2]);
    EXPECT_EQ(1, contents.hash_file.volumes_matched);
    EXPECT_EQ(want, KeptHashes(contents));
    // The medium read again, its archive's members too, matches.
    const CommandRun verified = RunWord(d, {"verify", args[args.size() - 2], args.back()});
    EXPECT_EQ(kExitFound, verified.status) << verified.out << verified.err;
  }
}

// A member that is not unpacked (here encrypted) keeps the CRC-32 its ZIP
// stores, as unzip -v lists it; the hash file keeps it alone and reads it
// back; dat finds the member by CRC-32 and size, dups by CRC-32 only among
// files known by it alone.
TEST(AddHash, AnEncryptedZipMemberKeepsItsStoredCrc) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "tree" / "secret.bin", "the secret bytes\n");
  WriteFile(d / "tree" / "open.txt", "open\n");
  WriteFile(d / "disk" / ".quillbox-label", "LOCKED\n");
  ASSERT_EQ(0, RunTool("cd " + Quoted(d / "tree") + " && zip -q -P pw " +
                       Quoted(d / "disk" / "locked.zip") + " secret.bin && zip -q " +
                       Quoted(d / "disk" / "open.zip") + " open.txt")
                   .status);
  const ToolRun listed = RunTool("unzip -v " + Quoted(d / "disk" / "locked.zip") +
                                 " | awk '$8 == \"secret.bin\" {print $7}'");
  ASSERT_EQ(0, listed.status);
  const std::string crc = listed.output.substr(0, 8);
  ASSERT_EQ(8u, crc.size());

  const CommandRun run = RunWord(d, {"add", "--hash", "--archives", "DISKS", "disk"});
  ASSERT_EQ(kExitFound, run.status) << run.err;
  // The two archives and the open member are hashed; the locked member is
  // counted apart.
  EXPECT_NE(std::string::npos, run.out.find("\t3 hashed\t1 CRC-32 only\n")) << run.out;
  const IndexContents contents = ReadIndex(d, "DISKS");
  std::multiset<Triple> kept;
  int crc_only = 0;
  for (const auto& [position, h] : contents.hashes) {
    crc_only += h.crc_only ? 1 : 0;
    if (h.crc_only) kept.insert({Crc32Text(h.crc32), "", ""});
  }
  EXPECT_EQ(1, crc_only);
  EXPECT_EQ(std::multiset<Triple>{Triple(crc, "", "")}, kept);
  // The two archives and the open member have all three.
  EXPECT_EQ(4u, contents.hashes.size());
  EXPECT_NE(std::string::npos, ReadFile(d / "DISKS.!HS").find("\t" + crc + "\t\t\n"));

  // A DAT names the member with all its hashes, as published: held by its
  // CRC-32 and size.
  WriteFile(d / "set.dat",
            "<?xml version=\"1.0\"?>\n<datafile><game name=\"Locked\"><rom name=\"secret.bin\" "
            "size=\"17\" crc=\"" +
                crc + "\" sha1=\"" + std::get<2>(ToolHashes(d / "tree" / "secret.bin")) +
                "\"/></game></datafile>\n");
  const CommandRun dat = RunWord(d, {"dat", "set.dat", "DISKS"});
  EXPECT_EQ(kExitFound, dat.status) << dat.err;
  EXPECT_NE(std::string::npos, dat.out.find("complete\tLocked\t1 of 1 files\n")) << dat.out;
  // One size too many: not held.
  WriteFile(d / "other.dat",
            "<?xml version=\"1.0\"?>\n<datafile><game name=\"Locked\"><rom name=\"secret.bin\" "
            "size=\"18\" crc=\"" +
                crc + "\"/></game></datafile>\n");
  EXPECT_NE(std::string::npos,
            RunWord(d, {"dat", "other.dat", "DISKS"}).out.find("missing\tLocked\t0 of 1 files\n"));

  // The archive again on another volume beside the member's bytes as a
  // plain file: the two members known by their CRC-32 alone are copies by
  // it, the plain file (all three known) is not one of them by hash.
  fs::create_directories(d / "copy");
  fs::copy_file(d / "disk" / "locked.zip", d / "copy" / "locked.zip");
  fs::copy_file(d / "tree" / "secret.bin", d / "copy" / "plain.bin");
  WriteFile(d / "copy" / ".quillbox-label", "COPY\n");
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "--hash", "--archives", "DISKS", "copy"}).status);
  const CommandRun dups = RunWord(d, {"dups", "--json", "DISKS"});
  EXPECT_NE(std::string::npos, dups.out.find("\"crc32\":\"" + crc + "\",\"size\":17,\"copies\":2,"))
      << dups.out;
  EXPECT_EQ(std::string::npos, dups.out.find("PLAIN.BIN")) << dups.out;
}

TEST(AddHash, ReadingAgainHashesOnlyWhatChangedAndAStaleFileIsIgnored) {
  TempDir dir;
  const fs::path d = dir.path();
  MakeTree(d / "s");
  WriteFile(d / "s" / ".quillbox-label", "HASHED\n");
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "--hash", "DISKS", "s"}).status);

  WriteFile(d / "s" / "readme.txt", "hello, disk, longer now\n");
  const CommandRun again = RunWord(d, {"add", "--hash", "DISKS", "s"});
  EXPECT_EQ("HASHED\ts\t5 files\t1 directories\tread again\t1 hashed\n", again.out);
  EXPECT_EQ(ToolHashesBelow(d / "s"), KeptHashes(ReadIndex(d, "DISKS")));

  // Read again without --hash, the unchanged files keep their hashes; the
  // changed one has none, its old hashes being of other bytes.
  WriteFile(d / "s" / "readme.txt", "and again\n");
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "DISKS", "s"}).status);
  EXPECT_EQ(4u, ReadIndex(d, "DISKS").hashes.size());

  // A hash file out of step with its index (a description typed by an
  // older program) gives no hashes, and the index reads as before.
  std::string index = ReadFile(d / "DISKS.!21");
  index[kRecordLength + fields::Description.offset] = 'X';
  WriteFile(d / "DISKS.!21", index);
  const IndexContents stale = ReadIndex(d, "DISKS");
  EXPECT_TRUE(stale.hashes.empty());
  // Its own section, and the one it keeps for the index the last save
  // replaced.
  EXPECT_EQ(2, stale.hash_file.volumes_dropped);
  EXPECT_EQ(kExitFound, RunWord(d, {"find", "readme", "DISKS"}).status);
}

// A file of 100,000,000 bytes or more has its size in the record only
// rounded to the K: one that grew by a byte, its date put back, is still
// hashed again, and one left as it was is not.
TEST(AddHash, ReadingAgainTellsLargeFilesApartByTheirExactSize) {
  TempDir dir;
  const fs::path d = dir.path();
  fs::create_directories(d / "s");
  WriteFile(d / "s" / ".quillbox-label", "LARGE\n");
  const std::string grown = Quoted(d / "s" / "grown.bin");
  const std::string kept = Quoted(d / "s" / "kept.bin");
  const std::string date = " -d '2020-05-17 12:00' ";
  ASSERT_EQ(0, RunTool("truncate -s 100000001 " + grown + " " + kept + " && touch" + date + grown +
                       " " + kept)
                   .status);
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "--hash", "DISKS", "s"}).status);

  ASSERT_EQ(0, RunTool("truncate -s 100000002 " + grown + " && touch" + date + grown).status);
  const CommandRun again = RunWord(d, {"add", "--hash", "DISKS", "s"});
  EXPECT_NE(std::string::npos, again.out.find("\tread again\t1 hashed\n")) << again.out;
  EXPECT_EQ(ToolHashesBelow(d / "s"), KeptHashes(ReadIndex(d, "DISKS")));
}

// An archive file made by Python's zipfile or tarfile from (name, bytes)
// pairs, every member and the archive itself dated 2020-05-17 12:00, so
// that two archives of members of the same name lengths and sizes are of
// one size and date.
void MakeArchive(const fs::path& archive, const std::string& kind,
                 const std::vector<std::pair<std::string, std::string>>& members) {
  std::string script =
      "import io, os, sys, tarfile, time, zipfile\n"
      "path, kind, members = sys.argv[1], sys.argv[2], sys.argv[3:]\n"
      "stamp = time.mktime((2020, 5, 17, 12, 0, 0, 0, 0, -1))\n"
      "pairs = list(zip(members[0::2], members[1::2]))\n"
      "if kind == 'zip':\n"
      "  with zipfile.ZipFile(path, 'w') as z:\n"
      "    for name, text in pairs: z.writestr(zipfile.ZipInfo(name, (2020, 5, 17, 12, 0, 0)), "
      "text)\n"
      "else:\n"
      "  with tarfile.open(path, 'w') as t:\n"
      "    for name, text in pairs:\n"
      "      info = tarfile.TarInfo(name); info.size = len(text); info.mtime = stamp\n"
      "      t.addfile(info, io.BytesIO(text.encode()))\n"
      "os.utime(path, (stamp, stamp))\n";
  std::string command = "python3 -c " + Quoted(script) + " " + Quoted(archive) + " " + kind;
  for (const auto& [name, text] : members) command += " " + Quoted(name) + " " + Quoted(text);
  ASSERT_EQ(0, RunTool(command).status) << command;
}

// A volume read again keeps the hashes of an archive's members while the
// archive is as it was hashed; one of the same size and date whose members
// were renamed or swapped, or one grown, has all its members hashed again,
// its own content too. Whatever was read, the index keeps the hashes the
// tools give of the archive and of its members' bytes.
TEST(AddHash, AnArchiveReadAgainHashesItsMembersOnlyWhenItChanged) {
  using Members = std::vector<std::pair<std::string, std::string>>;
  const Members first = {{"a.txt", "one\n"}, {"b.txt", "two\n"}, {"c.txt", "333\n"}};
  const struct {
    const char* what;
    const char* kind;
    Members now;
    int hashed;
  } cases[] = {
      {"unchanged", "zip", first, 0},
      {"two members swapped names",
       "zip",
       {{"a.txt", "two\n"}, {"b.txt", "one\n"}, {"c.txt", "333\n"}},
       4},
      {"a member renamed", "zip", {{"a.txt", "one\n"}, {"d.txt", "two\n"}, {"c.txt", "333\n"}}, 4},
      {"a member grown",
       "zip",
       {{"a.txt", "one more\n"}, {"b.txt", "two\n"}, {"c.txt", "333\n"}},
       4},
      {"unchanged", "tar", first, 0},
      {"a member renamed", "tar", {{"a.txt", "one\n"}, {"d.txt", "two\n"}, {"c.txt", "333\n"}}, 4},
  };
  for (const auto& [what, kind, now, hashed] : cases) {
    SCOPED_TRACE(std::string(kind) + ", " + what);
    TempDir dir;
    const fs::path d = dir.path();
    const fs::path archive = d / "disk" / (std::string("set.") + kind);
    WriteFile(d / "disk" / ".quillbox-label", "SET\n");
    MakeArchive(archive, kind, first);
    const std::uintmax_t size = fs::file_size(archive);
    ASSERT_EQ(kExitFound, RunWord(d, {"add", "--hash", "--archives", "SETS", "disk"}).status);

    MakeArchive(archive, kind, now);
    if (std::string(what) != "a member grown") {
      ASSERT_EQ(size, fs::file_size(archive));
    }
    const CommandRun again = RunWord(d, {"add", "--hash", "--archives", "SETS", "disk"});
    ASSERT_EQ(kExitFound, again.status) << again.err;
    EXPECT_NE(std::string::npos, again.out.find("\t" + std::to_string(hashed) + " hashed\n"))
        << again.out;

    std::multiset<Triple> want = {ToolHashes(archive)};
    for (const auto& [name, text] : now) {
      WriteFile(d / "unpacked" / name, text);
      want.insert(ToolHashes(d / "unpacked" / name));
    }
    EXPECT_EQ(want, KeptHashes(ReadIndex(d, "SETS")));
  }
}

TEST(AddHash, AStopWhileHashingLeavesTheIndexAsItWas) {
  TempDir dir;
  const fs::path d = dir.path();
  MakeTree(d / "s");
  WriteFile(d / "s" / ".quillbox-label", "FIRST\n");
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "DISKS", "s"}).status);
  const std::string before = ReadFile(d / "DISKS.!21");

  // The two directories pass; the first question of the hashing stops it.
  int asked = 0;
  const CommandRun stopped = RunWord(d, {"add", "--hash", "DISKS", "s"}, [&](CommandContext& c) {
    c.stop_requested = [&] { return ++asked > 2; };
  });
  EXPECT_EQ(kExitTrouble, stopped.status);
  EXPECT_NE(std::string::npos, stopped.err.find("stopped; DISKS is as it was")) << stopped.err;
  EXPECT_EQ(before, ReadFile(d / "DISKS.!21"));
  EXPECT_FALSE(fs::exists(d / "DISKS.!HS"));
}

}  // namespace
}  // namespace qb::testing
