// The archive readers against the archivers themselves: archives made by
// zip, 7-Zip, tar, arj, arc and gcab from one small tree list the members,
// sizes, dates and directories that the tools' own listings give; an LHA
// archive (Debian has no LHA maker) is built here and judged by lhasa.
// Damaged and hostile archives end their listing with what could be read.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// What a listing says of one member: size, time "YYYY-MM-DD HH:MM:SS" (as
// precise as the tool shows it), and whether it is a directory.
struct Seen {
  std::uint64_t size = 0;
  std::string time;
  bool directory = false;
  bool operator==(const Seen&) const = default;
};
using Listing = std::map<std::string, Seen>;

void PrintTo(const Seen& seen, std::ostream* out) {
  *out << seen.size << " " << seen.time << (seen.directory ? " dir" : "");
}

std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  const int status = pclose(pipe);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << "\n" << out;
  return out;
}

std::string TimeText(const MemberTime& t) {
  char text[32] = "";
  if (t.kind == MemberTime::Kind::kLocal) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
  } else if (t.kind == MemberTime::Kind::kEpoch) {
    const std::time_t seconds = t.epoch;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  }
  return text;
}

struct Read {
  ArchiveStatus status;
  std::vector<ArchiveMember> members;
};

Read ReadBytes(const std::string& bytes, const ArchiveLimits& limits = {}) {
  MemoryBytes source(bytes);
  Read read;
  read.status = ReadArchive(source, limits, [&](const ArchiveMember& m, MemberContent*) {
    read.members.push_back(m);
    return true;
  });
  return read;
}

// Our listing in the tools' terms; time_length cuts the time to what the
// tool shows.
Listing Ours(const std::vector<ArchiveMember>& members, std::size_t time_length, bool directories) {
  Listing listing;
  for (const ArchiveMember& m : members) {
    if (m.directory && !directories) continue;
    listing[m.path] = {m.size, TimeText(m.time).substr(0, time_length), m.directory};
  }
  return listing;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// "zipinfo -l -T": mode, version, system, size, type, packed, method,
// yyyymmdd.hhmmss, name.
Listing ZipInfo(const std::string& out) {
  Listing listing;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string mode, version, system, type, packed, method, stamp, name;
    std::uint64_t size = 0;
    if (!(in >> mode >> version >> system >> size >> type >> packed >> method >> stamp)) continue;
    std::getline(in >> std::ws, name);
    if (stamp.size() != 15) continue;
    const bool directory = name.ends_with('/');
    if (directory) name.pop_back();
    listing[name] = {size,
                     stamp.substr(0, 4) + "-" + stamp.substr(4, 2) + "-" + stamp.substr(6, 2) +
                         " " + stamp.substr(9, 2) + ":" + stamp.substr(11, 2) + ":" +
                         stamp.substr(13, 2),
                     directory};
  }
  return listing;
}

// "7zz l -slt": blocks of "Key = value" lines.
Listing SevenZip(const std::string& out) {
  Listing listing;
  std::string path;
  Seen seen;
  bool in_members = false;
  for (const std::string& line : Lines(out)) {
    if (line == "----------") in_members = true;
    if (!in_members) continue;
    if (line.starts_with("Path = ")) path = line.substr(7);
    if (line.starts_with("Size = ")) seen.size = std::stoull("0" + line.substr(7));
    if (line.starts_with("Modified = ")) seen.time = line.substr(11, 19);
    if (line.starts_with("Attributes = ")) seen.directory = line.substr(13, 1) == "D";
    if (line.empty() && !path.empty()) {
      listing[path] = seen;
      path.clear();
      seen = {};
    }
  }
  if (!path.empty()) listing[path] = seen;
  return listing;
}

// "tar --full-time -tv": mode, owner, size, date, time, name.
Listing Tar(const std::string& out) {
  Listing listing;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string mode, owner, date, time, name;
    std::uint64_t size = 0;
    if (!(in >> mode >> owner >> size >> date >> time)) continue;
    std::getline(in >> std::ws, name);
    if (name.starts_with("./")) name = name.substr(2);
    if (name.ends_with('/')) name.pop_back();
    if (name.empty() || name == ".") continue;
    listing[name] = {size, date + " " + time, mode[0] == 'd'};
  }
  return listing;
}

// "arj v": "NNN) path", then a line with revision, system, original size,
// packed size, ratio, yy-mm-dd and hh:mm:ss.
Listing Arj(const std::string& out) {
  Listing listing;
  std::string path;
  for (const std::string& line : Lines(out)) {
    const std::size_t mark = line.find(") ");
    if (mark == 3 && std::isdigit(static_cast<unsigned char>(line[0]))) {
      path = line.substr(5);
      continue;
    }
    if (path.empty()) continue;
    std::istringstream in(line);
    std::string revision, system, packed, ratio, date, time;
    std::uint64_t size = 0;
    if (in >> revision >> system >> size >> packed >> ratio >> date >> time) {
      const int yy = std::stoi(date.substr(0, 2));
      listing[path] = {
          size, std::to_string(yy < 80 ? 2000 + yy : 1900 + yy) + date.substr(2) + " " + time,
          false};
    }
    path.clear();
  }
  return listing;
}

// "arc v": name, length, stowage, ratio, size now, day, month, yy, h:mmp,
// crc. The tool shows minutes only.
Listing Arc(const std::string& out) {
  static const std::map<std::string, int> kMonths = {
      {"Jan", 1}, {"Feb", 2}, {"Mar", 3}, {"Apr", 4},  {"May", 5},  {"Jun", 6},
      {"Jul", 7}, {"Aug", 8}, {"Sep", 9}, {"Oct", 10}, {"Nov", 11}, {"Dec", 12}};
  Listing listing;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string name, stowage, ratio, month, time, crc;
    std::uint64_t size = 0, now = 0;
    int day = 0, yy = 0;
    if (!(in >> name >> size >> stowage >> ratio >> now >> day >> month >> yy >> time >> crc))
      continue;
    if (!kMonths.contains(month)) continue;
    int hour = std::stoi(time.substr(0, time.find(':')));
    const int minute = std::stoi(time.substr(time.find(':') + 1, 2));
    if (time.back() == 'p' && hour != 12) hour += 12;
    if (time.back() == 'a' && hour == 12) hour = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", yy < 80 ? 2000 + yy : 1900 + yy,
                  kMonths.at(month), day, hour, minute);
    listing[name] = {size, text, false};
  }
  return listing;
}

// "gcab -l -v": name (with "\"), size, date, time, attributes.
Listing Cab(const std::string& out) {
  Listing listing;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string name, date, time;
    std::uint64_t size = 0;
    if (!(in >> name >> size >> date >> time)) continue;
    for (char& c : name) {
      if (c == '\\') c = '/';
    }
    listing[name] = {size, date + " " + time, false};
  }
  return listing;
}

class ArchiveTools : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tree = dir_.path() / "tree";
    WriteFile(tree / "README.TXT", "hello\n");
    WriteFile(tree / "DOCS" / "MANUAL.DOC", std::string(3000, 'm'));
    WriteFile(tree / "long folder" / "A long file name.text", "a long one\n");
    for (const char* path : {"README.TXT", "DOCS/MANUAL.DOC", "long folder/A long file name.text",
                             "DOCS", "long folder"}) {
      Touch(tree / path);
    }
  }
  static void Touch(const fs::path& path) {
    Shell("touch -d '1994-03-09 14:22:36' '" + path.string() + "'");
  }
  // Runs the maker in the tree; the archive's bytes.
  std::string Make(const std::string& command, const std::string& archive) {
    Shell("cd '" + (dir_.path() / "tree").string() + "' && " + command + " >/dev/null 2>&1");
    return ReadFile(dir_.path() / archive);
  }
  std::string Path(const std::string& archive) const { return (dir_.path() / archive).string(); }

  TempDir dir_;
};

TEST_F(ArchiveTools, ListEveryMemberAsTheArchiversDo) {
  struct Case {
    const char* archive;
    const char* make;
    const char* list;
    Listing (*parse)(const std::string&);
    std::size_t time_length;
    bool directories;  // the tool lists directories as members
  } cases[] = {
      {"t.zip", "zip -qr ../t.zip .", "zipinfo -l -T", ZipInfo, 19, true},
      {"t.7z", "7zz a -bd ../t.7z .", "7zz l -slt", SevenZip, 19, true},
      {"t.tgz", "tar czf ../t.tgz .", "tar --full-time -tvf", Tar, 19, true},
      {"t.tar.bz2", "tar cjf ../t.tar.bz2 .", "tar --full-time -tvf", Tar, 19, true},
      {"t.tar.xz", "tar cJf ../t.tar.xz .", "tar --full-time -tvf", Tar, 19, true},
      {"t.arj", "arj a -r ../t.arj '*'", "arj v", Arj, 19, false},
      {"t.arc", "arc a ../t.arc README.TXT DOCS/MANUAL.DOC", "arc v", Arc, 16, false},
      {"t.cab", "gcab -c ../t.cab README.TXT DOCS/MANUAL.DOC", "gcab -l -v", Cab, 19, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const Read read = ReadBytes(Make(c.make, c.archive));
    EXPECT_EQ(ArchiveStatus::kListed, read.status);
    const Listing theirs = c.parse(Shell(std::string(c.list) + " '" + Path(c.archive) + "'"));
    EXPECT_FALSE(theirs.empty());
    EXPECT_EQ(theirs, Ours(read.members, c.time_length, c.directories));
  }
}

// A stored -lh0- member behind a level-0 header; the archive ends with a
// zero byte.
std::string LhaMember(const std::string& name, const std::string& data, std::uint16_t date,
                      std::uint16_t time) {
  std::string header;
  auto put32 = [&header](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) header += static_cast<char>(v >> (8 * k) & 0xFF);
  };
  header += "-lh0-";
  put32(static_cast<std::uint32_t>(data.size()));
  put32(static_cast<std::uint32_t>(data.size()));
  put32(static_cast<std::uint32_t>(date) << 16 | time);
  header += '\x20';  // attribute
  header += '\0';    // level 0
  header += static_cast<char>(name.size());
  header += name;
  std::uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int k = 0; k < 8; ++k)
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001) : crc >> 1;
  }
  header += static_cast<char>(crc & 0xFF);
  header += static_cast<char>(crc >> 8);
  unsigned sum = 0;
  for (unsigned char byte : header) sum += byte;
  return std::string(1, static_cast<char>(header.size())) + static_cast<char>(sum & 0xFF) + header +
         data;
}

TEST_F(ArchiveTools, ListsAnLhaArchiveAsLhasaDoes) {
  // 1994-03-09 14:22:36 in DOS words.
  const std::uint16_t date = (1994 - 1980) << 9 | 3 << 5 | 9;
  const std::uint16_t time = 14 << 11 | 22 << 5 | 18;
  const std::string bytes = LhaMember("README.TXT", "hello\n", date, time) +
                            LhaMember("DOCS\\MANUAL.DOC", std::string(3000, 'm'), date, time) +
                            std::string(1, '\0');
  WriteFile(Path("t.lzh"), bytes);
  // lhasa: "[generic]  size  ratio  Mon dd  yyyy  name" lines for old
  // dates; it shows DOS names in lower case, with "/".
  Listing theirs;
  for (const std::string& line : Lines(Shell("lha -l '" + Path("t.lzh") + "'"))) {
    std::istringstream in(line);
    std::string kind, ratio, month, day, year, name;
    std::uint64_t size = 0;
    if ((in >> kind >> size >> ratio >> month >> day >> year >> name) && kind == "[generic]") {
      theirs[name] = {size, year, false};
    }
  }
  const Read read = ReadBytes(bytes);
  EXPECT_EQ(ArchiveStatus::kListed, read.status);
  Listing ours;
  for (const auto& [path, seen] : Ours(read.members, 4, false)) {
    std::string lower = path;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ours[lower] = seen;
  }
  EXPECT_EQ(theirs, ours);
  ASSERT_EQ(2u, read.members.size());
  EXPECT_EQ("1994-03-09 14:22:36", TimeText(read.members[0].time));
}

TEST_F(ArchiveTools, ListsEncryptedMembersWithTheirNames) {
  const Read zip = ReadBytes(Make("zip -q -P secret ../e.zip README.TXT", "e.zip"));
  const Read arj = ReadBytes(Make("arj a -gsecret ../e.arj README.TXT", "e.arj"));
  for (const Read* read : {&zip, &arj}) {
    ASSERT_EQ(1u, read->members.size());
    EXPECT_EQ("README.TXT", read->members[0].path);
    EXPECT_EQ(6u, read->members[0].size);
    EXPECT_TRUE(read->members[0].encrypted);
  }
}

// "unzip -v": length, method, size, ratio, date, time, CRC-32, name.
std::map<std::string, std::uint32_t> UnzipCrcs(const std::string& out) {
  std::map<std::string, std::uint32_t> crcs;
  for (const std::string& line : Lines(out)) {
    std::istringstream in(line);
    std::string length, method, size, ratio, date, time, crc, name;
    if (!(in >> length >> method >> size >> ratio >> date >> time >> crc)) continue;
    std::getline(in >> std::ws, name);
    if (crc.size() != 8 || crc.find_first_not_of("0123456789abcdef") != std::string::npos ||
        name.empty() || name.back() == '/') {
      continue;
    }
    crcs[name] = static_cast<std::uint32_t>(std::stoul(crc, nullptr, 16));
  }
  return crcs;
}

TEST_F(ArchiveTools, ZipMembersCarryTheCrcUnzipLists) {
  WriteFile(dir_.path() / "tree" / "BIG.BIN", std::string(300000, 'b') + "end");
  // Members too large for the reading's bound, encrypted, in zip64 form,
  // and behind a program whose offsets the archive does not count.
  ArchiveLimits small;
  small.unpacked_bytes = 1000;
  const struct {
    std::string make, archive;
    std::string prefix;
  } cases[] = {{"zip -qr ../p.zip .", "p.zip", ""},
               {"zip -qr -P secret ../e.zip .", "e.zip", ""},
               {"zip -qr -fz ../z.zip .", "z.zip", ""},
               {"zip -qr ../s.zip .", "s.zip", std::string(4096, '\x90')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.archive);
    const std::string bytes = c.prefix + Make(c.make, c.archive);
    const std::map<std::string, std::uint32_t> want =
        UnzipCrcs(Shell("unzip -v '" + Path(c.archive) + "'"));
    ASSERT_EQ(4u, want.size());
    std::map<std::string, std::uint32_t> got;
    std::map<std::string, std::uint64_t> sizes;
    MemoryBytes source(bytes);
    ReadArchive(source, small, [&](const ArchiveMember& m, MemberContent*) {
      if (m.directory) return true;
      EXPECT_TRUE(m.crc32.has_value()) << m.path;
      if (m.crc32) got[m.path] = *m.crc32;
      return true;
    });
    EXPECT_EQ(want, got);
    // The directory read alone gives the sizes too.
    MemoryBytes again(bytes);
    EXPECT_EQ(ArchiveStatus::kListed, archive_formats::ReadZipDirectory(
                                          again, {}, [&](const ArchiveMember& m, MemberContent*) {
                                            if (!m.directory) sizes[m.path] = m.size;
                                            return true;
                                          }));
    EXPECT_EQ(300003u, sizes["BIG.BIN"]);
    EXPECT_EQ(6u, sizes["README.TXT"]);
  }
}

TEST_F(ArchiveTools, HandsOutTheBytesOfMembers) {
  // Stored members of our own readers and packed ones through libarchive.
  for (const auto& [make, archive] : std::vector<std::pair<std::string, std::string>>{
           {"zip -q -9 ../b.zip README.TXT DOCS/MANUAL.DOC", "b.zip"},
           {"arj a -m0 ../b.arj README.TXT DOCS/MANUAL.DOC", "b.arj"},
           {"arc a ../b.arc README.TXT DOCS/MANUAL.DOC", "b.arc"}}) {
    SCOPED_TRACE(archive);
    const std::string bytes = Make(make, archive);
    MemoryBytes source(bytes);
    std::map<std::string, std::string> contents;
    ReadArchive(source, {}, [&](const ArchiveMember& m, MemberContent* content) {
      if (content != nullptr)
        contents[m.path.substr(m.path.rfind('/') + 1)] = *ReadContent(*content, 1 << 20);
      return true;
    });
    EXPECT_EQ("hello\n", contents["README.TXT"]);
    // arc packs the repeated bytes; only stored members are handed out.
    if (archive != "b.arc") {
      EXPECT_EQ(std::string(3000, 'm'), contents["MANUAL.DOC"]);
    }
  }
}

TEST_F(ArchiveTools, DamagedArchivesListWhatComesBeforeTheDamage) {
  WriteFile(dir_.path() / "tree" / "MORE.TXT", std::string(5000, 'x'));
  for (const char* archive : {"d.zip", "d.7z", "d.tgz", "d.arj", "d.arc", "d.cab"}) {
    SCOPED_TRACE(archive);
    const std::string name = archive;
    const std::string ext = name.substr(name.find('.') + 1);
    const std::string make = ext == "zip"   ? "zip -q -0 ../d.zip README.TXT MORE.TXT"
                             : ext == "7z"  ? "7zz a -bd ../d.7z README.TXT MORE.TXT"
                             : ext == "tgz" ? "tar czf ../d.tgz README.TXT MORE.TXT"
                             : ext == "arj" ? "arj a -m0 ../d.arj README.TXT MORE.TXT"
                             : ext == "arc" ? "arc a ../d.arc README.TXT MORE.TXT"
                                            : "gcab -c ../d.cab README.TXT MORE.TXT";
    const std::string whole = Make(make, archive);
    ASSERT_EQ(ArchiveStatus::kListed, ReadBytes(whole).status);
    // Cut every hundred bytes or so: never a crash, and a listing called
    // whole has every member (a cabinet's directory comes before the
    // members' bytes, so cut in those it is still whole).
    for (std::size_t cut = 1; cut + 1 < whole.size(); cut += 97) {
      const Read read = ReadBytes(whole.substr(0, cut));
      EXPECT_LE(read.members.size(), 2u) << cut;
      if (read.status == ArchiveStatus::kListed) {
        EXPECT_EQ(2u, read.members.size()) << cut;
      }
    }
  }
}

// A ZIP whose second member's local header is damaged: the files its
// central directory names past the damage are listed from it with the
// CRC-32s unzip lists, sizes and dates, and no bytes handed out; the first
// member is read as before, and the archive is still damaged.
TEST_F(ArchiveTools, AZipDamagedInAMemberListsTheRestFromItsDirectory) {
  std::string bytes = Make(
      "zip -q -0 ../d.zip README.TXT DOCS/MANUAL.DOC 'long folder/A long file name.text'", "d.zip");
  const std::map<std::string, std::uint32_t> want =
      UnzipCrcs(Shell("unzip -v '" + Path("d.zip") + "'"));
  ASSERT_EQ(3u, want.size());
  const std::size_t second = bytes.find("PK\x03\x04", 4);
  ASSERT_NE(std::string::npos, second);
  bytes[second] = 'X';

  std::map<std::string, std::uint32_t> got;
  std::map<std::string, bool> offered;
  MemoryBytes source(bytes);
  EXPECT_EQ(ArchiveStatus::kDamaged,
            ReadArchive(source, {}, [&](const ArchiveMember& m, MemberContent* content) {
              if (m.directory) return true;
              EXPECT_TRUE(m.crc32.has_value()) << m.path;
              EXPECT_FALSE(got.count(m.path)) << m.path << " listed twice";
              got[m.path] = m.crc32.value_or(0);
              offered[m.path] = content != nullptr;
              if (m.path == "DOCS/MANUAL.DOC") {
                EXPECT_EQ(3000u, m.size);
                EXPECT_EQ(MemberTime::Kind::kLocal, m.time.kind);
                EXPECT_EQ(1994, m.time.year);
              }
              return true;
            }));
  EXPECT_EQ(want, got);
  EXPECT_EQ((std::map<std::string, bool>{{"DOCS/MANUAL.DOC", false},
                                         {"README.TXT", true},
                                         {"long folder/A long file name.text", false}}),
            offered);
}

// The members of a compressed stream are charged to the bound once: as
// they are unpacked to be passed over, or to be read. Read, two members
// that fit the bound together still list whole, with all their bytes.
TEST_F(ArchiveTools, AStreamsMembersReadAreChargedOnce) {
  WriteFile(dir_.path() / "tree" / "ONE.BIN", std::string(400, '1'));
  WriteFile(dir_.path() / "tree" / "TWO.BIN", std::string(400, '2'));
  const std::string bytes = Make("tar czf ../s.tgz ONE.BIN TWO.BIN", "s.tgz");
  ArchiveLimits limits;
  limits.unpacked_bytes = 1000;
  std::map<std::string, std::string> contents;
  MemoryBytes source(bytes);
  EXPECT_EQ(ArchiveStatus::kListed,
            ReadArchive(source, limits, [&](const ArchiveMember& m, MemberContent* content) {
              EXPECT_NE(nullptr, content) << m.path;
              if (content != nullptr)
                contents[m.path] = ReadContent(*content, 1 << 20).value_or("failed");
              return true;
            }));
  EXPECT_EQ((std::map<std::string, std::string>{{"ONE.BIN", std::string(400, '1')},
                                                {"TWO.BIN", std::string(400, '2')}}),
            contents);
}

TEST(ArchiveReader, HostileHeadersEndTheListing) {
  // An ARC member claiming 4 GB of packed bytes, then nothing.
  std::string arc = "\x1A\x02README.TXT";
  arc.resize(15, '\0');
  arc += std::string("\xFF\xFF\xFF\xFF", 4) + std::string(6, '\0') + std::string("\x06\0\0\0", 4);
  const Read huge = ReadBytes(arc + "hello\n");
  EXPECT_EQ(ArchiveStatus::kDamaged, huge.status);
  ASSERT_EQ(1u, huge.members.size());
  EXPECT_EQ("README.TXT", huge.members[0].path);

  // A member whose name is no name ("\\") is left out, the rest listed.
  std::string nameless = "\x1A\x02\\";
  nameless.resize(15, '\0');
  nameless += std::string(4, '\0') + std::string(6, '\0') + std::string(4, '\0');
  std::string named = "\x1A\x02NOTE.TXT";
  named.resize(15, '\0');
  named +=
      std::string("\x02\0\0\0", 4) + std::string(6, '\0') + std::string("\x02\0\0\0", 4) + "ok";
  const Read no_name = ReadBytes(nameless + named + std::string("\x1A\0", 2));
  EXPECT_EQ(ArchiveStatus::kDamaged, no_name.status);
  ASSERT_EQ(1u, no_name.members.size());
  EXPECT_EQ("NOTE.TXT", no_name.members[0].path);

  // A name longer than the limit is left out, the rest listed.
  TempDir dir;
  WriteFile(dir.path() / std::string(200, 'n'), "x");
  WriteFile(dir.path() / "SHORT.TXT", "y");
  Shell("cd '" + dir.path().string() + "' && zip -q t.zip " + std::string(200, 'n') + " SHORT.TXT");
  ArchiveLimits limits;
  limits.name_bytes = 100;
  const Read long_name = ReadBytes(ReadFile(dir.path() / "t.zip"), limits);
  EXPECT_EQ(ArchiveStatus::kDamaged, long_name.status);
  ASSERT_EQ(1u, long_name.members.size());
  EXPECT_EQ("SHORT.TXT", long_name.members[0].path);
}

TEST(ArchiveReader, LimitsEndTheListingOfHugeArchives) {
  TempDir dir;
  for (int k = 0; k < 30; ++k) WriteFile(dir.path() / "many" / ("F" + std::to_string(k)), "x");
  // A stream that unpacks to far more than it holds (a "bomb").
  Shell("cd '" + dir.path().string() +
        "' && zip -qr many.zip many && head -c 8000000 /dev/zero > "
        "ZEROS && tar czf bomb.tgz many/F1 ZEROS many/F2");
  ArchiveLimits limits;
  limits.members = 10;
  limits.unpacked_bytes = 1 << 20;
  const Read many = ReadBytes(ReadFile(dir.path() / "many.zip"), limits);
  EXPECT_EQ(ArchiveStatus::kTooLarge, many.status);
  EXPECT_EQ(10u, many.members.size());
  const Read bomb = ReadBytes(ReadFile(dir.path() / "bomb.tgz"), limits);
  EXPECT_EQ(ArchiveStatus::kTooLarge, bomb.status);
  ASSERT_EQ(1u, bomb.members.size());
  EXPECT_EQ("many/F1", bomb.members[0].path);
}

TEST(ArchiveReader, TellsOtherBytesFromArchives) {
  for (const std::string& bytes :
       {std::string(), std::string("plain text, no archive\n"), std::string("\x1F\x8B", 2)}) {
    EXPECT_NE(ArchiveStatus::kListed, ReadBytes(bytes).status) << bytes;
  }
  EXPECT_EQ(ArchiveStatus::kNotArchive, ReadBytes("plain text, no archive\n").status);
  struct Case {
    const char* name;
    bool top, nested;
  } cases[] = {{"GAME.ZIP", true, true},     {"a.tar.gz", true, true}, {"DISK.ISO", false, true},
               {"README.TXT", false, false}, {"ZIP", false, false},    {"x.Arj", true, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.top, IsArchiveName(c.name, false)) << c.name;
    EXPECT_EQ(c.nested, IsArchiveName(c.name, true)) << c.name;
  }
}

}  // namespace
}  // namespace qb::testing
