/*
 * Checks the parsing of one LETTER=path mapping and of a semicolon-separated list of them, where
 * failure is an empty optional.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"

namespace qb {
namespace {

TEST(ParseDriveMapping, TakesLetterEqualsPath) {
  struct Case {
    const char* text;
    bool ok;
    // Lower case is accepted but comes back as a capital: "b=rel/dir" gives 'B'.
    char letter;
    // Only the first equals sign separates, so "Z=/a=b" keeps "/a=b" as its path.
    const char* path;
  } cases[] = {{"A=/media/disk", true, 'A', "/media/disk"},
               {"b=rel/dir", true, 'B', "rel/dir"},
               {"Z=/a=b", true, 'Z', "/a=b"},
               {"A=", false, 0, ""},
               {"=/x", false, 0, ""},
               {"AB=/x", false, 0, ""},
               {"1=/x", false, 0, ""},
               {"A:/x", false, 0, ""},
               {"", false, 0, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<DriveMapping> m = ParseDriveMapping(c.text);
    ASSERT_EQ(c.ok, m.has_value());
    if (c.ok) {
      EXPECT_EQ(c.letter, m->letter);
      EXPECT_EQ(c.path, m->path);
    }
  }
}

TEST(ParseDriveList, SplitsOnSemicolons) {
  // The trailing semicolon adds no third entry.
  std::optional<std::vector<DriveMapping>> list = ParseDriveList("A=/fd0;b=/fd1;");
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(2u, list->size());
  EXPECT_EQ('A', (*list)[0].letter);
  EXPECT_EQ("/fd0", (*list)[0].path);
  EXPECT_EQ('B', (*list)[1].letter);
  EXPECT_EQ("/fd1", (*list)[1].path);

  // An empty list is valid and holds no mappings, whereas one bad entry rejects the whole list.
  ASSERT_TRUE(ParseDriveList("").has_value());
  EXPECT_TRUE(ParseDriveList("")->empty());
  EXPECT_FALSE(ParseDriveList("A=/fd0;oops").has_value());
}

}  // namespace
}  // namespace qb
