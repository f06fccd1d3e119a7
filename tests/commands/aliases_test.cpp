// Aliases per character: what code page 437 has stays in the 8.3 name,
// judged through add and find, and against the console's own code page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/command_fixture.h"
#include "commands/command_words.h"
#include "console/code_page.h"
#include "dos/short_names.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// Every character of the code page's upper half, as the console draws its
// byte, is that byte in a name (or its upper-case letter there).
TEST(Aliases, KnowEveryCharacterOfTheConsolesCodePage) {
  const std::string upper_letters = "\x80\x8E\x8F\x90\x92\x99\x9A\xA5\xE4\xE8";
  for (int byte = 0x80; byte < 0xFF; ++byte) {
    SCOPED_TRACE(byte);
    const std::string name =
        EncodeUtf8(std::u32string(1, Cp437ToUnicode(static_cast<std::uint8_t>(byte))));
    const std::string dos = AssignShortNames({name}).front();
    ASSERT_EQ(1u, dos.size()) << dos;
    const auto got = static_cast<unsigned char>(dos[0]);
    EXPECT_TRUE(got == byte || upper_letters.find(static_cast<char>(got)) != std::string::npos)
        << static_cast<int>(got);
  }
}

TEST(Aliases, NamesOnBothSidesOfTheCodePageAreCataloguedAndFound) {
  TempDir dir;
  const fs::path d = dir.path();
  WriteFile(d / "s" / ".quillbox-label", "NAMES\n");
  for (const char* name : {"café.txt", "日本語.txt", "Ölçü 5€.txt", "plain.txt"}) {
    WriteFile(d / "s" / name, "x");
  }
  ASSERT_EQ(kExitFound, RunWord(d, {"add", "DISKS", "s"}).status);
  // find shows the 8.3 names, code page 437 bytes in the records, in
  // UTF-8 as it shows the host names beside them.
  struct Case {
    const char* pattern;
    std::string dos_name;
    const char* host;
  } cases[] = {
      {"café*", "\\CAFÉ.TXT", "/café.txt"},
      {"日本*", "\\___~1.TXT", "/日本語.txt"},
      {"*5€*", "\\ÖLÇÜ5_~1.TXT", "/Ölçü 5€.txt"},
      {"plain", "\\PLAIN.TXT", "/plain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const std::vector<std::string> lines = RunWord(d, {"find", c.pattern, "DISKS"}).Lines();
    ASSERT_EQ(1u, lines.size());
    EXPECT_TRUE(lines[0].starts_with("NAMES\t" + c.dos_name + "\t")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(c.host)) << lines[0];
  }
}

}  // namespace
}  // namespace qb::testing
