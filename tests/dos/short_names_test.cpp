/*
 * Pins how host file names become DOS 8.3 names and how DOS wildcards match them. AssignShortNames
 * takes a whole directory at once, since the alias of one name depends on the names already given
 * out before it, and its results are checked by position against the input. Small tables cover the
 * naming rules, while digests and sample names cover directories of up to 10,000 files.
 * NormalizeName, which cuts or refuses a single typed name, and MatchesTemplate, which needs its
 * pattern expanded by PatternTemplate first, have tables of their own.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "dos/short_names.h"

namespace qb {
namespace {

// Each case is one directory: its host names in byte order and the DOS
// names they get.
TEST(AssignShortNames, GivesDeterministicAliases) {
  struct Case {
    const char* what;
    std::vector<std::string> host;
    // The name expected for host[i] stands at dos[i]. Host names are read as UTF-8, but these are
    // code page bytes, so é is two bytes there and the single byte 0x90 here.
    std::vector<std::string> dos;
  } cases[] = {
      {"8.3 names keep their name, upper-cased",
       {"AUTOEXEC.BAT", "a.b", "readme"},
       {"AUTOEXEC.BAT", "A.B", "README"}},
      {"long names", {"longfilename.txt", "longfilename2.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {"case-only collision: the first in byte order keeps it",
       {"README.TXT", "ReadMe.txt", "readme.txt"},
       {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {"a case twin far from its twin among plain names",
       {"A.TXT", "B.TXT", "C", "a.txt"},
       {"A.TXT", "B.TXT", "C", "A~1.TXT"}},
      {"leading dots are dropped", {".bashrc", ".config"}, {"BASHRC~1", "CONFIG~1"}},
      {"leading dots are dropped across blanks, later ones kept",
       {" . .my notes. txt", ". a . b"},
       {"MYNOTE~1.TXT", "A~1.B"}},
      {"blanks dropped, refused characters become _",
       {"my file.txt", "a+b[1].c", "x;y=z"},
       {"MYFILE~1.TXT", "A_B_1_~1.C", "X_Y_Z~1"}},
      {"extension after the last dot, cut to 3", {"archive.tar.gzip"}, {"ARCHIV~1.GZI"}},
      // Code page 437 bytes: 0x90 is É, 0x8B ï (which has no upper case
      // there), 0x99 Ö, 0x80 Ç, 0x9A Ü, 0xE4 Σ.
      {"a character of the code page is kept, in upper case where it has one",
       {"caf\xc3\xa9.txt", "na\xc3\xafve", "\xc3\xb6l\xc3\xa7\xc3\xbc.\xcf\x83"},
       {"CAF\x90.TXT", "NA\x8BVE", "\x99L\x80\x9A.\xE4"}},
      {"each character the code page lacks is one _, and the name an alias",
       {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "5\xe2\x82\xac.txt",
        "\xc3\xa9t\xc3\xa9 \xe2\x82\xac\xf0\x9f\x8e\xb5.mp3"},
       {"___~1.TXT", "5_~1.TXT", "\x90T\x90__~1.MP3"}},
      {"a byte that is no UTF-8 is one _", {"caf\xe9.txt", "\xff\xfe"}, {"CAF_~1.TXT", "__~1"}},
      {"a long name keeps its code page characters in the alias",
       {"r\xc3\xa9sum\xc3\xa9.docx"},
       {"R\x90SUM\x90~1.DOC"}},
      {"a name taken by an earlier alias gets the next",
       {"LONGFI~1.TXT", "longfilename.txt"},
       {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {"a later 8.3 name that an alias took gets an alias itself",
       {"AAAAAAAAAA", "aaaaaa~1"},
       {"AAAAAA~1", "AAAAAA~2"}},
      {"nothing left of the name", {"...", "a."}, {"_~1", "A~1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.dos, AssignShortNames(c.host));
  }
}

// A tail of ~1 to ~9 leaves six characters of the name, and ~10 leaves only five, so that the part
// before the dot stays within eight: the tenth name turns LONGNA into LONGN.
TEST(AssignShortNames, ShortensTheBasisAsTheTailGrows) {
  std::vector<std::string> host;
  // Counting from 100 keeps the numbers at three digits, so numeric order is also byte order and
  // name i gets tail i + 1.
  for (int i = 0; i < 12; ++i) host.push_back("longname" + std::to_string(100 + i) + ".dat");
  std::vector<std::string> dos = AssignShortNames(host);
  EXPECT_EQ("LONGNA~1.DAT", dos[0]);
  EXPECT_EQ("LONGNA~9.DAT", dos[8]);
  EXPECT_EQ("LONGN~10.DAT", dos[9]);
  EXPECT_EQ("LONGN~12.DAT", dos[11]);
}

// FNV-1a over the names, each ended by a newline: one number stands for
// a whole directory's aliases.
std::uint64_t Digest(const std::vector<std::string>& names) {
  std::uint64_t hash = 1469598103934665603ull;
  // The exclusive or comes before the multiplication, and the product wraps at 64 bits; changing
  // either changes the pinned digests. Taking an unsigned char makes a byte such as 0x90 count as
  // 144 whether or not char is signed.
  auto mix = [&](unsigned char c) {
    hash ^= c;
    hash *= 1099511628211ull;
  };
  for (const std::string& name : names) {
    for (char c : name) mix(static_cast<unsigned char>(c));
    // Without the newline, the lists {"AB", "C"} and {"A", "BC"} would feed the same bytes and
    // give the same digest.
    mix('\n');
  }
  return hash;
}

// Makes count names, numbered from 0. The format must hold exactly one conversion, for an int, and
// a name of more than 63 characters would be cut.
std::vector<std::string> Numbered(const char* format, int count) {
  std::vector<std::string> names;
  char buffer[64];
  for (int i = 0; i < count; ++i) {
    std::snprintf(buffer, sizeof buffer, format, i);
    names.emplace_back(buffer);
  }
  return names;
}

// The aliases of large directories of similar names are pinned: a faster
// search must find exactly the names it always found. Each case holds the
// digest of every alias and a few of them spelled out.
TEST(AssignShortNames, KeepsTheAliasesOfLargeDirectories) {
  // A sample whose host name must occur in the case's list; it shows where a result went wrong,
  // which the digest alone cannot.
  struct Spot {
    const char* host;
    const char* dos;
  };
  struct Case {
    const char* what;
    std::vector<std::string> host;
    std::uint64_t digest;
    std::vector<Spot> spots;
  };
  // These names already look like aliases, so the search has to step over them. FILE00~2 has no
  // extension and therefore does not block FILE00~2.TXT, which file00000.txt gets.
  std::vector<std::string> colliding = {
      "FILE00~1.TXT", "FILE00~3.TXT", "FILE0~12.TXT",  "FILE~100.TXT", "FILE00~2", "FI~10000.TXT",
      "file00~5.txt", "file0~20.txt", "file00000.doc", "file~1",       "file long"};
  for (std::string& name : Numbered("file%05d.txt", 150)) colliding.push_back(name);
  for (std::string& name : Numbered("File Copy %d.txt", 30)) colliding.push_back(name);
  // Byte order puts the upper-case literal names first, so they keep their names and the later
  // ones must go round them. It also puts "File Copy 10.txt" before "File Copy 2.txt", which is
  // why number 17 is the tenth of its kind and gets ~10.
  std::sort(colliding.begin(), colliding.end());
  // In the first case the tails of two digits and more are shared by all ten thousands.
  // file00999.txt takes FIL~1000; each of the nine thousands after it has 9 names with one-digit
  // tails and 991 that carry on the shared count, so file09999.txt ends at 1000 + 9 * 991 = 9919.
  const Case cases[] = {
      {"10,000 names of one pattern",
       Numbered("file%05d.txt", 10000),
       0x0da9c512fe300897ull,
       {{"file00000.txt", "FILE00~1.TXT"},
        {"file00008.txt", "FILE00~9.TXT"},
        {"file00009.txt", "FILE0~10.TXT"},
        {"file00099.txt", "FILE~100.TXT"},
        {"file00999.txt", "FIL~1000.TXT"},
        {"file01000.txt", "FILE01~1.TXT"},
        {"file09999.txt", "FIL~9919.TXT"}}},
      {"names beside literal ~N names",
       colliding,
       0x31ce9fb4541c3f97ull,
       {{"FILE00~1.TXT", "FILE00~1.TXT"},
        {"FILE00~2", "FILE00~2"},
        {"file00000.txt", "FILE00~2.TXT"},
        {"file00001.txt", "FILE00~4.TXT"},
        {"file00009.txt", "FILE0~13.TXT"},
        {"file00097.txt", "FILE~102.TXT"},
        {"file00149.txt", "FILE~154.TXT"},
        {"file00~5.txt", "FILE~155.TXT"},
        {"file0~20.txt", "FILE0~~1.TXT"},
        {"file00000.doc", "FILE00~1.DOC"},
        {"File Copy 17.txt", "FILEC~10.TXT"},
        {"file~1", "FILE~1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> dos = AssignShortNames(c.host);
    // The samples below index dos by a position found in host, so the sizes must agree first.
    ASSERT_EQ(c.host.size(), dos.size());
    EXPECT_EQ(c.digest, Digest(dos));
    for (const Spot& spot : c.spots) {
      const auto at = std::find(c.host.begin(), c.host.end(), spot.host);
      ASSERT_NE(c.host.end(), at) << spot.host;
      EXPECT_EQ(spot.dos, dos[static_cast<std::size_t>(at - c.host.begin())]) << spot.host;
    }
  }
}

// No alias is made here: a name too long is simply cut, and nullopt means refused. A second dot, a
// blank, an empty name, or a wildcard where none is allowed is refused, while a dot with nothing
// after it is dropped.
TEST(NormalizeName, CutsToEightThreeOrRefuses) {
  // clang-format off
  struct Case {
    const char* text;
    bool wildcards;
    std::optional<std::string> want;
  } cases[] = {
      {"readme.txt", false, "README.TXT"}, {"verylongname.text", false, "VERYLONG.TEX"},
      {"A B", false, std::nullopt},       {"a.b.c", false, std::nullopt},
      {"*.*", true, "*.*"},               {"*.*", false, std::nullopt},
      {"", false, std::nullopt},          {"NAME.", false, "NAME"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, NormalizeName(c.text, c.wildcards));
  }
}

TEST(MatchesTemplate, FollowsDosWildcards) {
  // clang-format off
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*.*", "README.TXT", true},  {"*.*", "README", true},     {"*", "README", true},
      {"*", "README.TXT", false},   {"*.!21", "CAT.!21", true},  {"*.!21", "CAT.!2", false},
      {"R?AD*.T?T", "READ.TXT", true}, {"???", "AB", true},      {"???", "ABCD", false},
      {"A*B.*", "AXYZ.C", true},    {"README.TXT", "README.TXT", true},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(c.match, MatchesTemplate(PatternTemplate(c.pattern), c.name));
  }
}

}  // namespace
}  // namespace qb
