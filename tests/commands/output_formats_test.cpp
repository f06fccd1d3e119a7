#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "commands/entries.h"
#include "commands/output_formats.h"
#include "dos/dos.h"

namespace qb {
namespace {

// The description holds a comma and double quotes, so that JSON has something to escape, while the
// plain line must leave them as they are.
FileEntry Doom() {
  FileEntry file;
  file.volume = "GAMES1";
  file.directory = "\\DOOM";
  file.name = "DOOM.EXE";
  file.ext = "EXE";
  file.size = 715000;
  file.date = DosDate{1993, 12, 21};
  file.description = "Doom, \"shareware\"";
  return file;
}

TEST(OutputFormats, JsonStringEscapes) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"tab\tline\ncr\r", "\"tab\\tline\\ncr\\r\""},
      {std::string_view("\x01\x1F\x7F", 3), "\"\\u0001\\u001f\\u007f\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      // Bytes that are not UTF-8 (a host name) become U+FFFD.
      {"x\xFFy", "\"x\xEF\xBF\xBDy\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    EXPECT_EQ(c.want, JsonString(c.in));
  }
}

TEST(OutputFormats, CsvQuotesOnlyWhereNeeded) {
  EXPECT_EQ("a,b c,\r\n", CsvRecord({"a", "b c", ""}));
  EXPECT_EQ("\"x,y\",\"say \"\"hi\"\"\",\"two\nlines\"\r\n",
            CsvRecord({"x,y", "say \"hi\"", "two\nlines"}));
}

// A host name's control characters never reach the terminal that shows
// the export: they come out as the pictures of their codes.
TEST(OutputFormats, CsvControlCharactersShowAsPictures) {
  struct Case {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"\x1b]0;owned\x07", "\xE2\x90\x9B]0;owned\xE2\x90\x87"},  // ESC ... BEL
      {"over\rwrite", "over\xE2\x90\x8Dwrite"},
      {"del\x7F", "del\xE2\x90\xA1"},
      {"c1\xC2\x9B", "c1\xEF\xBF\xBD"},  // U+009B, the one-byte CSI
      {"tab\tstays", "tab\tstays"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.in));
    // A record of one field still ends with CR LF, and the pictures alone cause no quoting.
    EXPECT_EQ(std::string(c.want) + "\r\n", CsvRecord({std::string(c.in)}));
  }
}

TEST(OutputFormats, FileLinesAndObjects) {
  FileEntry file = Doom();
  EXPECT_EQ("GAMES1\t\\DOOM\\DOOM.EXE\t715000\t1993-12-21\tDoom, \"shareware\"\n",
            FileLine(file, ""));
  EXPECT_EQ(
      "{\"index\":\"DISKS.!21\",\"volume\":\"GAMES1\",\"path\":\"\\\\DOOM\\\\DOOM.EXE\","
      "\"directory\":\"\\\\DOOM\",\"name\":\"DOOM.EXE\",\"ext\":\"EXE\",\"size\":715000,"
      "\"date\":\"1993-12-21\",\"description\":\"Doom, \\\"shareware\\\"\",\"host_path\":null}\n",
      FileJson(file, "DISKS.!21"));
  // In the root directory the path must come out as \DOOM.EXE with one backslash, not two. A
  // missing date leaves its column empty, and a host path adds a column at the end.
  file.directory = "\\";
  file.date.reset();
  file.host_path = "/media/games/doom.exe";
  EXPECT_EQ("DISKS.!21\tGAMES1\t\\DOOM.EXE\t715000\t\tDoom, \"shareware\"\t/media/games/doom.exe\n",
            FileLine(file, "DISKS.!21"));
  // A host name with a newline, a tab and an escape sequence stays on its
  // line and moves no cursor; JSON keeps it exactly.
  file.host_path = "/x/a\nb\tc\x1b[2J\xC2\x9B";
  EXPECT_EQ("GAMES1\t\\DOOM.EXE\t715000\t\tDoom, \"shareware\"\t/x/a?b?c?[2J?\n",
            FileLine(file, ""));
  EXPECT_NE(std::string::npos,
            FileJson(file, "").find("\"host_path\":\"/x/a\\nb\\tc\\u001b[2J\xC2\x9B\""));
}

TEST(OutputFormats, NcduTreeOfTheVolumes) {
  FileEntry root_file = Doom();
  root_file.directory = "\\";
  root_file.name = "README";
  root_file.size = 10;
  FileEntry deep = Doom();
  deep.directory = "\\DOOM\\SAVE";
  deep.name = "S1.DSG";
  // Without a date the file must get no mtime key at all.
  deep.date.reset();
  // The records are not given in tree order; inside a directory, subdirectories are expected
  // before files. The mtime 756475200 is noon UTC on 1993-12-21.
  const std::string out =
      NcduExport("DISKS.!21", {{"GAMES1", {Doom(), root_file, deep}}, {"", {}}}, 1000);
  EXPECT_EQ(
      "[1,0,{\"progname\":\"quillbox\",\"progver\":\"2.11\",\"timestamp\":1000},\n"
      "[{\"name\":\"DISKS.!21\"},\n"
      "[{\"name\":\"GAMES1\"},\n"
      "[{\"name\":\"DOOM\"},\n"
      "[{\"name\":\"SAVE\"},\n"
      "{\"name\":\"S1.DSG\",\"asize\":715000,\"dsize\":715000}],\n"
      "{\"name\":\"DOOM.EXE\",\"asize\":715000,\"dsize\":715000,\"mtime\":756475200}],\n"
      "{\"name\":\"README\",\"asize\":10,\"dsize\":10,\"mtime\":756475200}],\n"
      "[{\"name\":\"(no label)\"}]]]\n",
      out);
}

}  // namespace
}  // namespace qb
