// The lines of the listings and the volume summary, written to a
// recording sink and compared with their whole text: no console, no print
// file, no Session.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "report/line_sink.h"
#include "report/listing.h"
#include "report/print_state.h"
#include "report/volume_summary.h"
#include "support/records.h"

namespace qb::testing {
namespace {

// Keeps every line; interrupts after the given number of records.
class RecordingSink : public LineSink {
 public:
  std::vector<std::string> lines;
  int interrupt_after = -1;  // records; -1: never

  // Keeps a copy, since the view need not outlive the call.
  void Line(std::string_view text) override { lines.emplace_back(text); }
  // Each call counts as one record, so the writer has to ask once per record. Only the call whose
  // number equals interrupt_after answers true; the count starts at 1 and so never meets -1.
  bool Interrupted() override { return ++records_ == interrupt_after; }

 private:
  int records_ = 0;
};

// The text blank-padded to the width of a report line.
std::string W(std::string text, std::size_t width = 80) {
  // Also cuts a text longer than the width, so an expected line typed too long would lose its end
  // here.
  text.resize(width, ' ');
  return text;
}

// One volume with two files of 100 bytes, one in a directory and one in the root, followed by the
// volume's control record. The tests list records 1 to 3, which takes in all of them.
struct Fixture {
  Catalogue index;
  PrintState print;

  Fixture() {
    LoadTable(index, 10,
              {FileRecord("VOL1", "GAMES\\DOOM", "DOOM", "EXE", "The game"),
               FileRecord("VOL1", "", "README", "TXT", ""), ControlRecord("VOL1", 2, 1)});
    // Blank-padded to 12 characters, the full length of an 8.3 name with its dot.
    index.IndexFileName = "CATALOG.!21 ";
    index.setup.PrinterType = 1;  // Epson codes
    print.TitleText80 = "Date : 01-05-1994" + std::string(43, '-') + "Page";
    print.TitleText129 = "Date : 01-05-1994" + std::string(96, '=') + "Page";
  }
};

TEST(WriteListing, EachLayoutLineForLine) {
  // Four blanks, the title text and the page number right-aligned in four columns.
  const std::string title80 = W("    Date : 01-05-1994" + std::string(43, '-') + "Page   1");
  const std::string names80 = W("    CATALOG.!21         Sel: DOOM");
  // Needs no padding, being 80 columns already: 12 for the volume, 38 for the directory, 12 for
  // the file name, 9 for the size and 9 for the date.
  const std::string doom_dir =
      "VOL1        GAMES\\DOOM                            DOOM     EXE      100 12-21-93";
  const std::string readme_dir =
      "VOL1                                              README   TXT      100 12-21-93";
  // The control record gets no line of its own and is not counted as a file: 2 files of 100 bytes
  // make 200.
  const std::string totals = W("         1 Volumes      2 Files         200 Bytes");
  // The spacer lines are a single blank, not padded, whereas the empty description in layout 3 is
  // a full line of 80 blanks. Layout 4 alone begins with printer codes, a reset and condensed
  // print, and is 129 columns wide except for its totals; all four end with a form feed and a
  // reset.
  struct Case {
    int layout;
    std::vector<std::string> want;
  } cases[] = {
      {1,
       {title80, names80, " ",
        W("Volume      FileName      Description                             Size   Date"), " ",
        W("VOL1        DOOM     EXE The game                                  100 12-21-93"),
        W("VOL1        README   TXT                                           100 12-21-93"), " ",
        totals, "\f", "\x1b@"}},
      {2,
       {title80, names80, " ",
        W("Volume      Directory                             FileName         Size   Date"), " ",
        doom_dir, readme_dir, " ", totals, "\f", "\x1b@"}},
      {3,
       {title80, names80, " ",
        W("Volume      Directory/Description                 FileName         Size   Date"), " ",
        doom_dir, W("                      The game"), readme_dir, W(""), " ", totals, "\f",
        "\x1b@"}},
      {4,
       {"\x1b@\x0f", W("    Date : 01-05-1994" + std::string(96, '=') + "Page   1", 129),
        W("    CATALOG.!21                                  Sel: DOOM", 129), " ",
        W("Volume      Directory                             FileName     Description        "
          "                                  Size   Date",
          129),
        " ",
        W("VOL1        GAMES\\DOOM                            DOOM     EXE The game          "
          "                                    100 12-21-93",
          129),
        W("VOL1                                              README   TXT                    "
          "                                   100 12-21-93",
          129),
        " ", totals, "\f", "\x1b@"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Made anew for each layout, so that nothing one listing leaves in the print state can reach
    // the next.
    Fixture f;
    RecordingSink sink;
    const ListingOutcome outcome =
        WriteListing(f.index, 1, 3, "Sel: DOOM", c.layout, f.print, sink);
    EXPECT_EQ(ListingStatus::kPrinted, outcome.status);
    EXPECT_EQ(1, outcome.pages);
    EXPECT_EQ(c.want, sink.lines);
  }
}

// Takes long names: keeps each named line's text and the name's place.
class NameTakingSink : public RecordingSink {
 public:
  struct Named {
    std::string line;
    int col;
    int width;
    std::string name;
    bool operator==(const Named&) const = default;
  };
  std::vector<Named> named;
  bool TakesLongNames() const override { return true; }
  // A line given here does not also go to lines, so a test can tell named records from plain ones
  // by where they end up.
  int NamedLine(std::string_view text, const LongName& name) override {
    named.push_back({std::string(text), name.col, name.width, std::string(name.name)});
    return 1;
  }
};

TEST(WriteListing, LongNamesGoOnlyToASinkThatTakesThem) {
  Fixture plain;
  Fixture f;
  // Only record 1 gets a host name. The first path is the volume's root, which is left off the
  // name shown: /media/usb/Games/Doom II/doom.exe becomes /Games/Doom II/doom.exe.
  f.index.HostNames.Set(1, "/media/usb", "/media/usb/Games/Doom II/doom.exe");
  for (int layout = 1; layout <= 4; ++layout) {
    SCOPED_TRACE(layout);
    // A code page 437 sink gets the lines of an index without host names.
    RecordingSink want;
    RecordingSink got;
    WriteListing(plain.index, 1, 3, "Sel", layout, plain.print, want);
    WriteListing(f.index, 1, 3, "Sel", layout, f.print, got);
    EXPECT_EQ(want.lines, got.lines);

    // One that takes them gets the named record's line with the columns of
    // its name; the record without a host name comes as a plain line.
    NameTakingSink names;
    WriteListing(f.index, 1, 3, "Sel", layout, f.print, names);
    ASSERT_EQ(1u, names.named.size());
    const NameTakingSink::Named& named = names.named[0];
    // Columns count from 1, so 13 is offset 12, just after the volume. Layout 1 has only the 12
    // columns of the file name there and gets the bare name; the others give directory and file
    // name together, 38 + 12 = 50 columns, to the whole path.
    EXPECT_EQ(13, named.col);
    EXPECT_EQ(layout == 1 ? 12 : 50, named.width);
    EXPECT_EQ(layout == 1 ? "doom.exe" : "/Games/Doom II/doom.exe", named.name);
    // The line still carries the DOS name in its usual place, beside the long one.
    EXPECT_EQ("DOOM     EXE", named.line.substr(layout == 1 ? 12 : 50, 12));
    // One fewer than the plain listing, because the named line was kept apart.
    EXPECT_EQ(want.lines.size() - 1, names.lines.size());
  }
}

TEST(WriteListing, InterruptedOrRefusedListingsEndEarly) {
  {
    // Interrupted after the first record: no totals, but the printer is
    // still reset.
    Fixture f;
    RecordingSink sink;
    sink.interrupt_after = 1;
    const ListingOutcome outcome = WriteListing(f.index, 1, 3, "Sel", 2, f.print, sink);
    EXPECT_EQ(ListingStatus::kInterrupted, outcome.status);
    // Title, names, blank, headings, blank, one record and the reset make seven; the form feed is
    // left out along with the totals. The check also guards the index 5 below.
    ASSERT_EQ(7u, sink.lines.size());
    EXPECT_EQ("VOL1        GAMES\\DOOM", sink.lines[5].substr(0, 22));
    EXPECT_EQ("\x1b@", sink.lines.back());
  }
  {
    // Condensed on a printer without codes writes nothing at all.
    Fixture f;
    // Layout 4 is the condensed one, and the refusal must come before the first line is sent.
    f.index.setup.PrinterHasCodes = false;
    RecordingSink sink;
    EXPECT_EQ(ListingStatus::kCondensedRefused,
              WriteListing(f.index, 1, 3, "Sel", 4, f.print, sink).status);
    EXPECT_TRUE(sink.lines.empty());
  }
}

TEST(WriteVolumeSummary, LineForLine) {
  Fixture f;
  std::vector<std::string> lines;
  // Fills lines and returns the number of volumes; the summary needs both.
  const int v = BuildVolumeList(f.index, lines);
  ASSERT_EQ(1, v);
  RecordingSink sink;
  EXPECT_EQ(1, WriteVolumeSummary(f.index, lines, v, f.print, sink));
  // Dirs and Files agree with the control record's 1 and 2, but Used is 0 although the files hold
  // 200 bytes, so it is not the sum of their sizes. Unlike a listing, the summary ends with the
  // form feed and sends no reset.
  const std::vector<std::string> want = {
      W("    Date : 01-05-1994" + std::string(43, '-') + "Page   1"),
      W("    CATALOG.!21                  Volume List"),
      " ",
      W("              Volume            Dirs     Files        Used    Est Free"),
      " ",
      W("              VOL1                 1         2           0           0"),
      W(""),
      W("            1 Volumes Total        1         2           0           0"),
      "\f",
  };
  EXPECT_EQ(want, sink.lines);
}

}  // namespace
}  // namespace qb::testing
