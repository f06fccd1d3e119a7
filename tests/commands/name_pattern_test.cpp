#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/name_pattern.h"

namespace qb {
namespace {

TEST(NamePattern, DosNamesAgainstPatterns) {
  struct Case {
    std::string_view pattern;
    std::string_view name;
    std::string_view ext;
    bool want;
  } cases[] = {
      // A plain pattern is a prefix, as in the full-screen search.
      {"READ", "README", "", true},
      {"READ", "READ", "ME", true},
      {"READ", "XREAD", "", false},
      {"README.T", "README", "TXT", true},
      {"readme", "README", "", true},
      // Wild cards match the whole name.
      {"*.TXT", "README", "TXT", true},
      {"*.TXT", "README", "TXTX", false},
      {"*.txt", "NOTES", "DOC", false},
      {"DOOM*", "DOOM2", "WAD", true},
      {"DOOM*", "XDOOM", "EXE", false},
      {"D??M.EXE", "DOOM", "EXE", true},
      {"D??M.EXE", "DOM", "EXE", false},
      {"?", "A", "", true},
      {"?", "AB", "", false},
      {"*A*B*C", "XAYBZC", "", true},
      {"*A*B*C", "XAYBZ", "", false},
      // As in DOS, *.* and NAME. take names without an extension too.
      {"*.*", "README", "", true},
      {"*.*", "AUTOEXEC", "BAT", true},
      {"README.", "README", "", true},
      {"README.", "README", "TXT", false},
      {"READ.", "README", "", false},
      {"*.", "AUTOEXEC", "BAT", false},
      // Code page 437 letters in the record, typed as UTF-8, in either case.
      {"caf\xC3\xA9*", "CAF\x90", "TXT", true},
      {"CAF\xC3\x89", "CAF\x82", "", true},
      {"\xE6\x97\xA5*", "CAFE", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + std::string(c.name) + "." + std::string(c.ext));
    EXPECT_EQ(c.want, NamePattern(c.pattern).MatchesDosName(c.name, c.ext));
  }
}

TEST(NamePattern, HostNamesAndWholeTexts) {
  // Host names are UTF-8 and may hold any character; a byte that is not
  // UTF-8 is one unknown character.
  EXPECT_TRUE(NamePattern("*long name*").MatchesUtf8("A Long Name.txt"));
  EXPECT_TRUE(NamePattern("\xE6\x97\xA5*").MatchesUtf8("\xE6\x97\xA5\xE6\x9C\xAC.txt"));
  EXPECT_TRUE(
      NamePattern("a?b").MatchesUtf8("a\xFF"
                                     "b"));
  EXPECT_FALSE(
      NamePattern("node_modules", NamePattern::Plain::kWhole).MatchesUtf8("node_modules2"));
  EXPECT_TRUE(NamePattern("NODE_MODULES", NamePattern::Plain::kWhole).MatchesUtf8("node_modules"));
  EXPECT_TRUE(NamePattern("TXT", NamePattern::Plain::kWhole).MatchesCp437("txt"));
  EXPECT_FALSE(NamePattern("TX", NamePattern::Plain::kWhole).MatchesCp437("TXT"));
  EXPECT_TRUE(NamePattern("", NamePattern::Plain::kPrefix).MatchesCp437("ANY"));
}

TEST(NamePattern, ManyStarsStayQuick) {
  // A pattern that makes a naive matcher try every split of the text.
  const std::string text(4000, 'A');
  EXPECT_FALSE(NamePattern("*A*A*A*A*A*A*A*A*B").MatchesUtf8(text));
}

// --exclude: a pattern without "/" is a name at any depth; one with "/" a
// path below the root, part by part, "*" never crossing a "/".
TEST(HostPathExclusion, NamesAnywherePathsFromTheRoot) {
  struct Case {
    std::string pattern;
    std::string_view path;
    bool excluded;
  } cases[] = {
      {"man", "man", true},
      {"man", "share/man", true},
      {"man", "share/manual", false},
      {"share/man", "share/man", true},
      {"share/man", "usr/share/man", false},
      {"share/man", "share/man/man1", false},  // its contents go with it, unlisted
      {"share/man", "man", false},
      {"/share/man/", "share/man", true},
      {"SHARE/Man", "share/man", true},
      {"*/cache", "home/cache", true},
      {"*/cache", "cache", false},
      {"*/cache", "home/user/cache", false},
      {"*/*/cache", "home/user/cache", true},
      {"s?are/m*", "share/manual", true},
      {"node_*", "src/node_modules", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " : " + std::string(c.path));
    EXPECT_EQ(c.excluded, HostPathExclusion({c.pattern})(c.path));
  }
  const auto both = HostPathExclusion({".git", "share/doc"});
  EXPECT_TRUE(both("src/.git"));
  EXPECT_TRUE(both("share/doc"));
  EXPECT_FALSE(both("share/info"));
}

TEST(DescriptionWords, EveryWordAnywhereInAnyCase) {
  struct Case {
    std::vector<std::string> texts;
    std::string_view description;  // code page 437
    bool want;
  } cases[] = {
      {{"shareware"}, "Doom SHAREWARE 1.9", true},
      {{"doom 1.9"}, "Doom shareware 1.9", true},
      {{"doom", "registered"}, "Doom shareware 1.9", false},
      {{"  doom   shareware "}, "shareware doom", true},
      {{"\xC3\xA9t\xC3\xA9"}, "r\x90sum\x82 \x90T\x90", true},
      {{}, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.description));
    EXPECT_EQ(c.want, DescriptionWords(c.texts).Matches(c.description));
  }
}

}  // namespace
}  // namespace qb
