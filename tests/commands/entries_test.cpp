/*
 * Checks how fixed-width catalogue records are turned into entries fit for output. The tests fill
 * a blank record field by field through StoreField, convert it with FileEntryOf or VolumeEntryOf,
 * and compare the text, sizes and dates that come out.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "commands/entries.h"
#include "dos/dos.h"

namespace qb {
namespace {

// Spaces are how an empty field looks, so whatever a test does not store reads as empty.
Record Blank() {
  Record r;
  r.fill(' ');
  return r;
}

TEST(Entries, RecordDates) {
  // The form is month-day-year, with a one-digit month padded on the left. Two-digit years fall in
  // 1980 or later: 80 and 93 are in the 1900s, 04 is 2004. A blank field, month 13 and a date
  // shifted left by one all give no date.
  struct Case {
    std::string_view text;
    std::optional<DosDate> want;
  } cases[] = {
      {"12-21-93", DosDate{1993, 12, 21}}, {" 1-05-94", DosDate{1994, 1, 5}},
      {" 3-09-04", DosDate{2004, 3, 9}},   {" 1-01-80", DosDate{1980, 1, 1}},
      {"        ", std::nullopt},          {"13-01-93", std::nullopt},
      {"1-05-94 ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    const std::optional<DosDate> got = ParseRecordDate(c.text);
    ASSERT_EQ(c.want.has_value(), got.has_value());
    if (got) {
      EXPECT_EQ(IsoDate(*c.want), IsoDate(*got));
    }
  }
}

TEST(Entries, FileRecordAsText) {
  Record r = Blank();
  StoreField(r, fields::Volume, "GAMES1");
  StoreField(r, fields::Directory, "DOOM\\SAVE");
  StoreField(r, fields::FileName, "CAF\x82");
  StoreField(r, fields::Ext, "TXT");
  StoreField(r, fields::Description, "\x90t\x82, 2 \x01");
  StoreField(r, fields::Date, FormatFileDate(1993, 12, 21));
  // Too large to store exactly: 1500000000 / 1024 is 1464843.75, kept as 1464844, so the size read
  // back is 1500000256.
  StoreField(r, fields::Size, FormatNumber8(1500000000));
  const FileEntry file = FileEntryOf(r);
  EXPECT_EQ("GAMES1", file.volume);
  EXPECT_EQ("\\DOOM\\SAVE\\CAF\xC3\xA9.TXT", file.Path());
  EXPECT_EQ("TXT", file.ext);
  // Control bytes come out as their glyphs, never raw.
  EXPECT_EQ("\xC3\x89t\xC3\xA9, 2 \xE2\x98\xBA", file.description);
  EXPECT_EQ(1464844LL * 1024, file.size);  // the stored, scaled figure
  ASSERT_TRUE(file.date);
  EXPECT_EQ("1993-12-21", IsoDate(*file.date));

  // Both ways the root is stored.
  for (std::string_view root : {"", ".. (root)"}) {
    // Either form must give a single leading backslash, and the empty extension must leave no
    // trailing dot.
    StoreField(r, fields::Directory, root);
    StoreField(r, fields::Ext, "");
    EXPECT_EQ("\\CAF\xC3\xA9", FileEntryOf(r).Path());
  }
}

TEST(Entries, ControlRecordAsVolume) {
  Record r = Blank();
  r[fields::Mark.offset] = MarkControl;
  StoreField(r, fields::Volume, "GAMES1");
  // The directory field of a control record holds the counts, files first and directories second,
  // whereas the printed line shows directories first.
  StoreField(r, fields::Directory,
             "~" + FormatCount(13, 8) + std::string(6, ' ') + FormatCount(2, 8));
  StoreField(r, fields::UsedBytes, FormatNumber8(4096));
  StoreField(r, fields::FreeBytes, FormatNumber8(1457664));
  EXPECT_TRUE(IsControlRecord(r));
  EXPECT_FALSE(IsFileRecord(r));
  const VolumeEntry volume = VolumeEntryOf(r);
  EXPECT_EQ(2, volume.directories);
  EXPECT_EQ(13, volume.files);
  EXPECT_EQ(4096, volume.used);
  EXPECT_EQ(1457664, volume.free);
  EXPECT_EQ("GAMES1               2        13        4096     1457664", volume.line);
}

}  // namespace
}  // namespace qb
