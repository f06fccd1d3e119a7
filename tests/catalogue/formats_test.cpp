/*
 * Checks the fixed-width texts of the catalogue and the 128-byte records built from them. Numbers
 * and dates are formatted against literal texts, and NumericValue then reads formatted numbers
 * back to bound what scaling loses. The header tests go the same way round: BuildNewHeader or
 * StoreHeaderValues fills a record, and DeriveHeaderValues turns it back into counts and settings.
 * RecordsInUse has to be set before deriving, because the file count is limited by it and the
 * volume count is what remains. The tests share no state, and the random ones use fixed seeds, so
 * a failure repeats.
 */
#include "catalogue/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qb {
namespace {

// A number too wide for eight positions is divided by 1024 until it fits together with its unit
// letter, and rounded to the nearest. The width is judged after rounding: the maximum, just under
// 8388608 T, becomes "8388608T". The minimum would need nine positions for "-8388608T" and is held
// at "-999999T" instead.
TEST(NumberText, FormatNumber8RightAlignsAndScalesWhatDoesNotFit) {
  struct Case {
    std::int64_t n;
    const char* want;
  } cases[] = {
      {0, "       0"},
      {1440, "    1440"},
      {99999999, "99999999"},      // the largest that fits unscaled
      {100000000, "  97656K"},     // 97656.25 K
      {1500000000, "1464844K"},    // 1464843.75 K rounds up
      {102399999999, "  97656M"},  // 99999999.999 K would need nine digits
      {-1, "      -1"},
      {-1234567, "-1234567"},
      {-12345678, " -12056K"},  // the sign takes a position
      {std::numeric_limits<std::int64_t>::max(), "8388608T"},
      {std::numeric_limits<std::int64_t>::min(), "-999999T"},  // the largest the positions show
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(c.want, FormatNumber8(c.n));
  }
}

TEST(NumberText, FormatCountUsesItsWidth) {
  struct Case {
    std::int64_t n;
    int width;
    const char* want;
  } cases[] = {
      {12, 5, "   12"},      {0, 5, "    0"},      {32766, 5, "32766"},
      {99999, 5, "99999"},   {100000, 5, "  98K"}, {-5, 5, "   -5"},
      {-123456, 5, "-121K"}, {12, 8, "      12"},  {123456789, 8, " 120563K"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.n) + " in " + std::to_string(c.width));
    EXPECT_EQ(c.want, FormatCount(c.n, c.width));
  }
}

// Blanks replace the leading zeros of month, day and year taken as one run of six digits, up to
// the first digit that is not zero; the last digit stays. So 03 09 04 loses only its first zero,
// 00 07 00 gives "  - 7-00", and 00 00 00 gives "  -  - 0".
TEST(NumberText, FileDateHasABlankForTheMonthsLeadingZero) {
  // clang-format off
  struct Case {
    int year, month, day;
    const char* want;
  } cases[] = {
      {1993, 12, 21, "12-21-93"}, {1994, 1, 5, " 1-05-94"},  {2004, 3, 9, " 3-09-04"},
      {2000, 10, 1, "10-01-00"},  {2107, 12, 31, "12-31-07"}, {1980, 1, 1, " 1-01-80"},
      // A date an image may hold that no calendar has.
      {1999, 0, 0, "  -  -99"},   {2000, 0, 0, "  -  - 0"},   {2000, 0, 7, "  - 7-00"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, FormatFileDate(c.year, c.month, c.day));
  }
}

// Blanks are skipped wherever they stand, one leading minus is taken, and digits are read up to
// the first other character. A K, M, G or T right after digits multiplies by a power of 1024. Junk
// gives 0 rather than an error, and a value too large stops at the 64-bit maximum instead of
// wrapping.
TEST(NumberText, NumericValueReadsWhatTheRuleSays) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    const char* text;
    std::int64_t want;
  } cases[] = {
      {"", 0},
      {"        ", 0},
      {"    1440", 1440},
      {"00000000", 0},
      {"-17", -17},
      {"  - 17", -17},
      {"1 2  3", 123},  // inner blanks are skipped
      {"12ab34", 12},   // up to the first other character
      {"abc", 0},
      {"+5", 0},
      {"-", 0},
      {"--5", 0},
      {"1464844K", 1464844LL * 1024},
      {"  97656M", 97656LL * 1024 * 1024},
      {"3G", 3LL << 30},
      {"-3T", -(3LL << 40)},
      {"  98K   ", 98 * 1024},
      {"12X", 12},  // not a unit
      {"K", 0},     // a unit without digits is no number
      {"99999999999999999999999", kMax},
      {"9999999999T", kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(c.want, NumericValue(c.text));
  }
}

// The size of one unit of a scaled text, 1 when it is not scaled.
std::int64_t UnitOf(const std::string& text) {
  // The position in the list gives the power: K at 0 shifts by 10 bits, T at 3 by 40. The text
  // must not be empty, as back() needs a last character; formatted numbers are padded to their
  // width.
  const std::string units = "KMGT";
  const std::size_t k = units.find(text.back());
  return k == std::string::npos ? 1 : std::int64_t{1} << (10 * (k + 1));
}

TEST(NumberText, FormattedNumbersReadBackWithinHalfAUnit) {
  // The values stay within what five positions can show when scaled, since a number held at its
  // limit would miss by more than half a unit. The largest, 9000000000000000, still fits as
  // "8185T".
  const std::int64_t values[] = {
      0,          1,  1440,   32766,         99999999,         100000000,
      1500000000, -1, -99999, 5000000000000, 9000000000000000, 123456789012};
  for (std::int64_t v : values) {
    for (const std::string& text : {FormatNumber8(v), FormatCount(v, 5), FormatCount(v, 8)}) {
      SCOPED_TRACE(std::to_string(v) + " as \"" + text + "\"");
      const std::int64_t unit = UnitOf(text);
      const std::int64_t back = NumericValue(text);
      if (unit == 1) {
        EXPECT_EQ(v, back);
      } else {
        // Rounding to the nearest unit loses at most half of one. 1500000000 is written
        // "1464844K", which reads back as 1500000256: 256 off, where 512 is allowed.
        EXPECT_LE(std::abs(back - v), unit / 2);
      }
    }
  }
}

// The reserve is 2000 bytes, and only whole blocks of 384 count, so the result is even: one byte
// short of 25 blocks gives 48, not 49. The result is capped at 32766, reached with 16383 blocks.
// Free space is unsigned, so an amount below the reserve must give 0 and not wrap to a huge one.
TEST(Capacity, TwoRecordsPer384BytesAfterTheReserve) {
  struct Case {
    std::uint64_t free;
    int want;
  } cases[] = {
      {0, 0},
      {1000, 0},  // below the reserve
      {2000, 0},
      {2383, 0},
      {2384, 2},
      {2000 + 384 * 25, 50},
      {2000 + 384 * 25 - 1, 48},
      {2000 + 384 * 500, 1000},
      {2000 + 384 * 16383, 32766},
      {1'000'000'000, 32766},
      {std::numeric_limits<std::uint64_t>::max(), 32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.free);
    EXPECT_EQ(c.want, ComputeCapacity(c.free));
  }
}

Record RecordOf(std::string_view bytes) {
  // The record starts as zeros and longer input is cut at its length, so a short text leaves zero
  // bytes after it.
  Record r{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), r.size()), r.begin());
  return r;
}

// The twelve signature bytes stand at 1 to 12 and are compared with case. Byte 0 takes no part: a
// blank there is accepted as well as the zero of a new header.
TEST(Header, SignatureMustMatchExactly) {
  Record header{};
  BuildNewHeader(header, "PC1", DosDate{1994, 1, 5});
  EXPECT_TRUE(IsIndexHeader(header));
  Record lower = header;
  lower[1] = 'c';
  EXPECT_FALSE(IsIndexHeader(lower));
  EXPECT_FALSE(IsIndexHeader(Record{}));
  EXPECT_FALSE(IsIndexHeader(RecordOf("Config v.!21")));  // starts at byte 1, not 0
  EXPECT_TRUE(IsIndexHeader(RecordOf(" Config v.!21")));
}

TEST(Header, NewHeaderBytes) {
  Record header;
  // Filled with a value that the expected text does not contain, so a byte BuildNewHeader left
  // unwritten would show.
  header.fill(0xEE);
  BuildNewHeader(header, "MYPC    ", DosDate{2004, 3, 9});
  std::string want;
  // Appended as a character, because a string literal that begins with a zero byte would append
  // nothing.
  want += '\0';
  want += "Config v.!21";
  want += std::string(8, ' ') + "M" + "MYPC    " + std::string(20, ' ');
  // clang-format off
  want += "1" "03-09-04 " "AAF" " ";
  // The count takes five positions of a field 48 wide, and the rest is blank. The date above keeps
  // the zero of its month, unlike the text of FormatFileDate.
  want += "    0" + std::string(43, ' ');
  want += "00000000" "       0";
  // clang-format on
  ASSERT_EQ(128u, want.size());
  EXPECT_EQ(want, std::string(header.begin(), header.end()));

  Catalogue index;
  DeriveHeaderValues(header, index);
  EXPECT_EQ(0, index.FileRecordCount);
  EXPECT_EQ(0, index.VolumeCount);
  EXPECT_EQ(0, index.LabelCounter);
  EXPECT_EQ(1, index.setup.PrinterType);
  EXPECT_EQ("MYPC    ", index.setup.PcName);
  EXPECT_FALSE(index.setup.HardDiskMode);
  EXPECT_FALSE(index.setup.AutoLabel);
  EXPECT_FALSE(index.setup.PrintToPrinter);
  EXPECT_TRUE(index.setup.PrinterHasCodes);
}

// The cases tie each flag to its stored character: a first drive after B means hard disk mode, P
// means to the printer, A means automatic labels, and printer type 3 has no codes.
TEST(Header, StoredValuesDeriveBackUnchanged) {
  struct Case {
    char drive1, drive2, print_to, label_mode;
    const char* starter;
    int printer_type;
    int files, in_use, label_counter;
    bool hard_disk, to_printer, auto_label, codes;
  } cases[] = {
      {'A', 'B', 'F', 'M', "        ", 1, 0, 0, 0, false, false, false, true},
      {'B', 'A', 'P', 'A', "ARCHIVE ", 2, 12, 15, 6, false, true, true, true},
      {'C', 'C', 'F', 'M', "DISK    ", 3, 32000, 32766, 999, true, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.starter);
    Catalogue saved;
    saved.setup.Drive1 = c.drive1;
    saved.setup.Drive2 = c.drive2;
    saved.setup.PrintTo = c.print_to;
    saved.setup.LabelMode = c.label_mode;
    saved.setup.LabelStarter = c.starter;
    saved.setup.PcName = "WORKSHOP";
    saved.setup.PrinterType = c.printer_type;
    saved.FileRecordCount = c.files;
    saved.RecordsInUse = c.in_use;
    saved.RecordsInFile = c.in_use;
    saved.LabelCounter = c.label_counter;

    Record header;
    // Unlike a new header, a stored one is written over what the record held. The fill shows which
    // bytes survive, 0 and 63, and that bytes 30 to 49 are blanked.
    header.fill(0xAA);
    StoreHeaderValues(header, saved, DosDate{1993, 12, 1});
    EXPECT_TRUE(IsIndexHeader(header));
    EXPECT_EQ(0xAA, header[0]);  // kept as element 0 held it
    EXPECT_EQ(0xAA, header[63]);
    EXPECT_EQ("12-01-93 ", ReadField(header, fields::SavedDate));
    EXPECT_EQ(std::string(20, ' '), std::string(header.begin() + 30, header.begin() + 50));
    EXPECT_EQ(FormatCount(c.files, 5) + std::string(43, ' '),
              ReadField(header, fields::FileCountText));
    EXPECT_EQ(FormatNumber8(c.in_use), ReadField(header, fields::RecordCountText));

    Catalogue loaded;
    // Deriving does not take this from the header here; it must be in place first, because the
    // volumes are the records in use less the files: 15 - 12 = 3.
    loaded.RecordsInUse = c.in_use;
    // Set to the opposite of the expected value, so deriving has to assign it both ways.
    loaded.setup.PrintToPrinter = !c.to_printer;  // must not survive
    DeriveHeaderValues(header, loaded);
    EXPECT_EQ(c.drive1, loaded.setup.Drive1);
    EXPECT_EQ(c.drive2, loaded.setup.Drive2);
    EXPECT_EQ(c.print_to, loaded.setup.PrintTo);
    EXPECT_EQ(c.label_mode, loaded.setup.LabelMode);
    EXPECT_EQ(c.starter, loaded.setup.LabelStarter);
    EXPECT_EQ("WORKSHOP", loaded.setup.PcName);
    EXPECT_EQ(c.printer_type, loaded.setup.PrinterType);
    EXPECT_EQ(c.files, loaded.FileRecordCount);
    EXPECT_EQ(c.in_use - c.files, loaded.VolumeCount);
    EXPECT_EQ(c.label_counter, loaded.LabelCounter);
    EXPECT_EQ(c.hard_disk, loaded.setup.HardDiskMode);
    EXPECT_EQ(c.to_printer, loaded.setup.PrintToPrinter);
    EXPECT_EQ(c.auto_label, loaded.setup.AutoLabel);
    EXPECT_EQ(c.codes, loaded.setup.PrinterHasCodes);
  }
}

// A file count read from the header is held between 0 and the records in use, so neither it nor
// the volume count can go negative. "99999" with 10 records gives 10 files and no volumes. A
// scaled text is still a valid count: "  98K" is 100352, below 200000.
TEST(Header, DamagedHeadersDeriveSafeCounts) {
  struct Case {
    const char* name;
    const char* file_count;
    int in_use;
    int want_files;
  } cases[] = {
      {"blank count", "     ", 7, 0},
      {"junk count", "x12  ", 7, 0},
      {"count above the records loaded", "99999", 10, 10},
      {"negative count", "   -5", 10, 0},
      {"count of a scaled text", "  98K", 200000, 98 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record header{};
    BuildNewHeader(header, "", DosDate{});
    StoreField(header, fields::FileCountText, c.file_count);
    Catalogue index;
    index.RecordsInUse = c.in_use;
    DeriveHeaderValues(header, index);
    EXPECT_EQ(c.want_files, index.FileRecordCount);
    EXPECT_EQ(c.in_use - c.want_files, index.VolumeCount);
  }

  // Headers of any bytes at all derive without harm.
  std::mt19937 random(7);
  // All zeros and all 0xFF are the extremes; fifty random headers follow.
  std::vector<Record> headers = {Record{}};
  headers.emplace_back().fill(0xFF);
  for (int i = 0; i < 50; ++i) {
    Record& r = headers.emplace_back();
    for (auto& b : r) b = static_cast<std::uint8_t>(random());
  }
  for (const Record& header : headers) {
    Catalogue index;
    index.RecordsInUse = 3;
    DeriveHeaderValues(header, index);
    EXPECT_GE(index.FileRecordCount, 0);
    EXPECT_LE(index.FileRecordCount, 3);
    // The texts keep their full width of 8 even when the bytes in them are zeros.
    EXPECT_EQ(8u, index.setup.LabelStarter.size());
    EXPECT_EQ(8u, index.setup.PcName.size());
    EXPECT_EQ(index.setup.PrinterType != 3, index.setup.PrinterHasCodes);
  }
}

// The drive byte compares as unsigned: 0xE0 would be negative as a signed char and wrongly fall
// before B.
TEST(Header, DriveAfterBIsHardDiskMode) {
  struct Case {
    std::uint8_t drive1;
    bool want;
  } cases[] = {{'A', false}, {'B', false}, {'C', true}, {'Z', true}, {0x00, false}, {0xE0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.drive1});
    Record header{};
    BuildNewHeader(header, "", DosDate{});
    // Written straight into the record, since the cases include bytes that are no drive letter.
    header[static_cast<std::size_t>(fields::Drive1.offset)] = c.drive1;
    Catalogue index;
    DeriveHeaderValues(header, index);
    EXPECT_EQ(c.want, index.setup.HardDiskMode);
  }
}

// The three zero bytes and the seven fields, 12 + 37 + 9 + 3 + 48 + 8 + 8 wide, add up to the 128
// bytes of a record, so none goes unchecked.
TEST(HeadingRecord, ColumnTitlesInTheirFields) {
  const Record heading = MakeHeadingRecord();
  EXPECT_EQ(0, heading[0]);
  EXPECT_EQ(0, heading[50]);
  EXPECT_EQ(0, heading[63]);
  EXPECT_EQ("Volume      ", ReadField(heading, fields::Volume));
  EXPECT_EQ("Directory" + std::string(28, ' '), ReadField(heading, fields::Directory));
  EXPECT_EQ("File     ", ReadField(heading, fields::FileName));
  EXPECT_EQ("Ext", ReadField(heading, fields::Ext));
  EXPECT_EQ("Description" + std::string(37, ' '), ReadField(heading, fields::Description));
  EXPECT_EQ("  Date  ", ReadField(heading, fields::Date));
  EXPECT_EQ("    Size", ReadField(heading, fields::Size));
}

// Records compared on bytes 0 to 62 as unsigned bytes, as the standing
// order sorts them.
bool VolumeKeyLess(const Record& a, const Record& b) {
  // The end is exclusive, so begin() + 63 makes byte 62 the last one compared. Byte 0, the mark,
  // decides before anything else.
  return std::lexicographical_compare(a.begin(), a.begin() + 63, b.begin(), b.begin() + 63);
}

TEST(Marks, SortingOnTheFirst63BytesKeepsTheKindsApart) {
  const std::uint8_t marks[] = {MarkFile, MarkControl, MarkPending, MarkRemoved};
  std::mt19937 random(11);
  std::vector<Record> table;
  for (int i = 0; i < 200; ++i) {
    Record r;
    for (auto& b : r) b = static_cast<std::uint8_t>(random());
    // Random bytes everywhere but in the mark, so whatever the other bytes are, they must not move
    // a record out of its kind.
    r[0] = marks[random() % 4];
    table.push_back(r);
  }
  std::sort(table.begin(), table.end(), VolumeKeyLess);
  // Files come first, then control records, then the rest. Pending and removed records share a
  // rank, so their order among themselves is not checked.
  auto rank = [](std::uint8_t mark) { return mark == MarkFile ? 0 : mark == MarkControl ? 1 : 2; };
  for (std::size_t i = 1; i < table.size(); ++i) {
    EXPECT_LE(rank(table[i - 1][0]), rank(table[i][0])) << "at " << i;
  }
}

}  // namespace
}  // namespace qb
