#include "catalogue/sort_records.h"
#include "catalogue/record_fields.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>

namespace qb {
namespace {

// The partition steps written out as plainly as possible: recursion on the
// left range, then on the right one. SortRecords must give the very same
// table, equal keys included.
class PlainQuicksort {
 public:
  PlainQuicksort(Catalogue& index, SortKey key) : index_(index), key_(key) {}

  void Run() {
    if (index_.RecordsInUse > 1) Range(0, index_.RecordsInUse - 1);
  }

 private:
  int Compare(int a, int b) {
    return std::memcmp(index_.At(a + 1).data() + key_.start, index_.At(b + 1).data() + key_.start,
                       static_cast<std::size_t>(key_.length));
  }

  void Range(int lo, int hi) {
    if (lo == hi) return;
    int i = lo;
    int j = hi;
    int p = (lo + hi) / 2;
    for (;;) {
      while (Compare(i, p) < 0 && i < hi) ++i;
      while (Compare(j, p) > 0 && j > lo) --j;
      if (i > j) break;
      if (i < j) {
        if (i == p) {
          p = j;
        } else if (j == p) {
          p = i;
        }
        std::swap(index_.At(i + 1), index_.At(j + 1));
      }
      ++i;
      --j;
      if (i > j) break;
    }
    if (lo < j) Range(lo, j);
    if (i < hi) Range(i, hi);
  }

  Catalogue& index_;
  SortKey key_;
};

// Every record carries its starting position in Description, so records
// with equal keys can be told apart afterwards.
Catalogue MakeTable(int n) {
  Catalogue index;
  index.RecordTable.assign(static_cast<std::size_t>(n) + 1, Record{});
  index.RecordCapacity = n;
  index.RecordsInUse = n;
  index.At(0).fill(0x55);
  for (int i = 1; i <= n; ++i) {
    index.At(i).fill(' ');
    StoreField(index.At(i), fields::Description, std::to_string(i));
  }
  return index;
}

// Keys drawn from a small alphabet, so that many records share a key.
Catalogue RandomTable(int n, std::mt19937& rng) {
  Catalogue index = MakeTable(n);
  const std::string marks = {static_cast<char>(MarkFile), static_cast<char>(MarkControl),
                             static_cast<char>(MarkPending), static_cast<char>(MarkRemoved)};
  std::uniform_int_distribution<int> pick(0, 2);
  std::uniform_int_distribution<int> mark(0, 3);
  for (int i = 1; i <= n; ++i) {
    Record& r = index.At(i);
    r[0] =
        static_cast<std::uint8_t>(marks[static_cast<std::size_t>(mark(rng) == 0 ? mark(rng) : 0)]);
    StoreField(r, fields::Volume, std::string("VOL") + static_cast<char>('A' + pick(rng)));
    StoreField(r, fields::Directory, pick(rng) == 0 ? "" : "DOCS");
    StoreField(r, fields::FileName, std::string(1, static_cast<char>('A' + pick(rng))));
    StoreField(r, fields::Ext, std::string(1, static_cast<char>(pick(rng) == 2 ? 0xE1 : 'X')));
  }
  return index;
}

bool IsAscending(const Catalogue& index, SortKey key) {
  for (int i = 2; i <= index.RecordsInUse; ++i) {
    if (std::memcmp(index.At(i - 1).data() + key.start, index.At(i).data() + key.start,
                    static_cast<std::size_t>(key.length)) > 0) {
      return false;
    }
  }
  return true;
}

TEST(SortRecords, GivesTheSameTableAsThePlainStepsOnRandomTables) {
  std::mt19937 rng(20240611);
  const SortKey keys[] = {VolumeKey, FileNameKey, ExtensionKey, FileIdentityKey};
  for (int round = 0; round < 400; ++round) {
    const int n = static_cast<int>(rng() % 200);
    const SortKey key = keys[round % 4];
    Catalogue ours = RandomTable(n, rng);
    Catalogue plain = ours;
    SortRecords(ours, key);
    PlainQuicksort(plain, key).Run();
    ASSERT_EQ(ours.RecordTable, plain.RecordTable) << "round " << round << ", " << n << " records";
    ASSERT_TRUE(IsAscending(ours, key));
  }
}

// A full-sized table in the shapes that break naive quicksorts: it must
// finish, come out sorted, and still match the plain steps.
TEST(SortRecords, HandlesAFullTableSortedReversedAndAllEqual) {
  constexpr int kRecords = 32766;
  // Sorted in pairs of equal keys (which the steps do exchange); sorted but
  // for a few small keys at the end, as a table in one order looks when it
  // is sorted by a neighbouring key.
  enum Shape { kSorted, kReversed, kAllEqual, kSortedPairs, kSortedButTheTail };
  for (Shape shape : {kSorted, kReversed, kAllEqual, kSortedPairs, kSortedButTheTail}) {
    Catalogue ours = MakeTable(kRecords);
    for (int i = 1; i <= kRecords; ++i) {
      int value = shape == kSorted ? i : shape == kReversed ? kRecords - i : 7;
      if (shape == kSortedPairs) value = i / 2;
      if (shape == kSortedButTheTail) value = i > kRecords - 5 ? (kRecords - i) * 1000 : i;
      char name[10];
      std::snprintf(name, sizeof name, "%08d", value);
      StoreField(ours.At(i), fields::FileName, name);
    }
    Catalogue plain = ours;
    SortRecords(ours, FileNameKey);
    PlainQuicksort(plain, FileNameKey).Run();
    EXPECT_TRUE(IsAscending(ours, FileNameKey)) << shape;
    EXPECT_EQ(ours.RecordTable, plain.RecordTable) << shape;
  }
}

TEST(SortRecords, ComparesUnsignedBytesAndLeavesTheHeaderAlone) {
  Catalogue index = MakeTable(4);
  StoreField(index.At(1), fields::FileName, "\xE1LPHA");  // above "~" as unsigned
  StoreField(index.At(2), fields::FileName, "~~~~~~~~");
  StoreField(index.At(3), fields::FileName, "ZETA");
  StoreField(index.At(4), fields::FileName, "ALPHA");
  const Record header = index.At(0);
  SortRecords(index, FileNameKey);
  EXPECT_EQ(ReadField(index.At(1), fields::FileName), "ALPHA    ");
  EXPECT_EQ(ReadField(index.At(2), fields::FileName), "ZETA     ");
  EXPECT_EQ(ReadField(index.At(3), fields::FileName), "~~~~~~~~ ");
  EXPECT_EQ(ReadField(index.At(4), fields::FileName), "\xE1LPHA    ");
  EXPECT_EQ(index.At(0), header);

  // Records outside 1..RecordsInUse never move; one record stays as it is.
  Catalogue one = MakeTable(3);
  one.RecordsInUse = 1;
  StoreField(one.At(2), fields::FileName, "AAA");
  const auto before = one.RecordTable;
  SortRecords(one, FileNameKey);
  EXPECT_EQ(one.RecordTable, before);
}

// Equal keys come out in the order the steps give, not in their starting
// order: three records of the same name on three volumes.
TEST(SortRecords, OrdersEqualKeysAsThePartitionLeavesThem) {
  Catalogue index = MakeTable(3);
  for (int i = 1; i <= 3; ++i) StoreField(index.At(i), fields::FileName, "README");
  SortRecords(index, FileNameKey);
  // The middle record is the pivot; the ends are exchanged around it.
  EXPECT_EQ(ReadField(index.At(1), fields::Description).substr(0, 1), "3");
  EXPECT_EQ(ReadField(index.At(2), fields::Description).substr(0, 1), "2");
  EXPECT_EQ(ReadField(index.At(3), fields::Description).substr(0, 1), "1");
}

}  // namespace
}  // namespace qb
