/*
 * Checks how the record table is sized from free memory and how its storage behaves when cleared,
 * copied, moved, swapped and resized. The sizing tests build a session through the harness with a
 * chosen free memory and call CreateRecordTable, which either fills in the capacity, table and
 * limit text or ends the run by throwing RunEnded. The storage test works on RecordVector alone.
 */
#include "app/record_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "report/print_channel.h"
#include "screens/printing.h"
#include "screens/run_ended.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

TEST(RecordTable, SizedFromTheFreeMemory) {
  // Every whole 384 bytes above the first 2000 give two records, so 25 blocks make 50; the last
  // case meets the ceiling of 32766.
  struct Case {
    std::uint64_t free;
    int capacity;
    const char* limit;
  } cases[] = {
      {2000 + 384 * 25, 50, "   50"},
      {2000 + 384 * 500, 1000, " 1000"},
      {4'000'000'000, 32766, "32766"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.capacity);
    testing::ProgramHarness h;
    h.options.free_memory = c.free;
    Session& p = h.Build();
    CreateRecordTable(p);
    EXPECT_EQ(c.capacity, p.index.RecordCapacity);
    // The table holds one element more than its capacity.
    ASSERT_EQ(static_cast<std::size_t>(c.capacity) + 1, p.index.RecordTable.size());
    EXPECT_TRUE(std::all_of(p.index.RecordTable.begin(), p.index.RecordTable.end(),
                            [](const Record& r) { return r == Record{}; }));
    EXPECT_EQ(c.limit, p.app.LimitText);
  }
}

// The table is made and cleared without writing its untouched records;
// records that were written must still come out zero, also where a shrunk
// table grows again over old bytes.
TEST(RecordTable, ClearedAndRegrownRecordsAreZero) {
  RecordVector table(200);
  // Fills records 0, 7, 14 up to 196 with the values 1 to 197, so no written record is zero by
  // chance.
  for (std::size_t i = 0; i < table.size(); i += 7) table[i].fill(static_cast<std::uint8_t>(i + 1));
  RecordVector copy = table;
  ClearRecords(copy);
  EXPECT_TRUE(std::all_of(copy.begin(), copy.end(), [](const Record& r) { return r == Record{}; }));
  // A table moved or swapped into another keeps what its storage holds.
  RecordVector moved(3);
  moved = RecordVector(table);
  RecordVector swapped(3);
  RecordVector other(table);
  swapped.swap(other);
  for (RecordVector* t : {&table, &moved, &swapped}) {
    // Cutting at 10 drops written records such as 14, whose old bytes must not reappear on
    // regrowth; record 7 lies below the cut and keeps its 8.
    t->resize(10);
    t->resize(200);
    EXPECT_TRUE(
        std::all_of(t->begin() + 10, t->end(), [](const Record& r) { return r == Record{}; }));
    EXPECT_EQ(8, (*t)[7][0]);
  }
}

TEST(RecordTable, TooLittleMemoryEndsTheRun) {
  testing::ProgramHarness h;
  // One byte short leaves 24 whole blocks.
  h.options.free_memory = 2000 + 384 * 25 - 1;  // 48 records
  Session& p = h.Build();
  OpenPrintFile(p.dos, p.print);
  h.terminal.RecordScreens(true);
  // The x is refused with a beep; ENTER then answers the message.
  h.terminal.Keys({'x', KeyEnter});
  try {
    CreateRecordTable(p);
    FAIL() << "the run went on";
  } catch (const RunEnded& end) {
    EXPECT_EQ(0, end.exit_code);
  }
  EXPECT_EQ(0u, h.terminal.KeysLeft());
  EXPECT_EQ(2, h.terminal.beeps());  // the message, then the wrong key
  ASSERT_FALSE(h.terminal.Screens().empty());
  EXPECT_EQ("Not enough memory to work with", h.terminal.Screens().front().Text(25, 10, 30));
  EXPECT_TRUE(p.index.RecordTable.empty());
  EXPECT_FALSE(std::filesystem::exists(h.Work() / std::string(kPrintFileName)));
}

}  // namespace
}  // namespace qb
