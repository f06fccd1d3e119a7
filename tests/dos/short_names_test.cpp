#include <gtest/gtest.h>

#include "dos/short_names.h"

namespace qb {
namespace {

// Each case is one directory: its host names in byte order and the DOS
// names they get.
TEST(AssignShortNames, GivesDeterministicAliases) {
  struct Case {
    const char* what;
    std::vector<std::string> host;
    std::vector<std::string> dos;
  } cases[] = {
      {"8.3 names keep their name, upper-cased",
       {"AUTOEXEC.BAT", "a.b", "readme"},
       {"AUTOEXEC.BAT", "A.B", "README"}},
      {"long names", {"longfilename.txt", "longfilename2.txt"}, {"LONGFI~1.TXT", "LONGFI~2.TXT"}},
      {"case-only collision: the first in byte order keeps it",
       {"README.TXT", "ReadMe.txt", "readme.txt"},
       {"README.TXT", "README~1.TXT", "README~2.TXT"}},
      {"leading dots are dropped", {".bashrc", ".config"}, {"BASHRC~1", "CONFIG~1"}},
      {"blanks dropped, refused characters become _",
       {"my file.txt", "a+b[1].c", "x;y=z"},
       {"MYFILE~1.TXT", "A_B_1_~1.C", "X_Y_Z~1"}},
      {"extension after the last dot, cut to 3", {"archive.tar.gzip"}, {"ARCHIV~1.GZI"}},
      {"non-ASCII bytes become _", {"caf\xc3\xa9"}, {"CAF__~1"}},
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

TEST(AssignShortNames, ShortensTheBasisAsTheTailGrows) {
  std::vector<std::string> host;
  for (int i = 0; i < 12; ++i) host.push_back("longname" + std::to_string(100 + i) + ".dat");
  std::vector<std::string> dos = AssignShortNames(host);
  EXPECT_EQ("LONGNA~1.DAT", dos[0]);
  EXPECT_EQ("LONGNA~9.DAT", dos[8]);
  EXPECT_EQ("LONGN~10.DAT", dos[9]);
  EXPECT_EQ("LONGN~12.DAT", dos[11]);
}

TEST(NormalizeName, CutsToEightThreeOrRefuses) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.want, NormalizeName(c.text, c.wildcards));
  }
}

TEST(MatchesTemplate, FollowsDosWildcards) {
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
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    EXPECT_EQ(c.match, MatchesTemplate(PatternTemplate(c.pattern), c.name));
  }
}

}  // namespace
}  // namespace qb
