#include "catalogue/sort_records.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"

namespace qb {

namespace {

// The quicksort over table positions 0..N-1 (position 0 is record 1). The
// order in which equal keys come out is what users see when they browse
// and print, so the partition steps are kept exactly as they are: the
// pivot is the record at the middle position and its position follows it
// through the exchanges.
class RecordSorter {
 public:
  RecordSorter(Catalogue& index, SortKey key) : index_(index), key_(key) {}

  void Sort(int lo, int hi) {
    // The table is mostly in order already when it is sorted (the standing
    // order, or the file order after a re-read), so ranges whose keys
    // strictly ascend are common. On such a range the partition steps find
    // i and j meeting at the pivot every time and exchange nothing, down
    // to the last sub-range: the range comes out as it went in. One walk
    // tells, instead of the n log n comparisons that would prove it. Equal
    // neighbours do get exchanged by the steps, so only a strict ascent
    // counts.
    if (lo < hi && StrictlyAscending(lo, hi)) return;
    // The two ranges a partition leaves are disjoint, so sorting them in
    // either order gives the same table. Sorting the smaller one by a call
    // and the larger one by the loop keeps the stack at log2(N) frames
    // even when the partitions come out lopsided.
    while (lo < hi) {
      int i = lo;
      int j = hi;
      Partition(lo, hi, i, j);
      const bool left = lo < j;
      const bool right = i < hi;
      if (left && right) {
        if (j - lo < hi - i) {
          Sort(lo, j);
          lo = i;
        } else {
          Sort(i, hi);
          hi = j;
        }
      } else if (left) {
        hi = j;
      } else if (right) {
        lo = i;
      } else {
        return;
      }
      if (StrictlyAscending(lo, hi)) return;
    }
  }

 private:
  // <0, 0 or >0 as the key of position a compares with that of b, bytes
  // taken as unsigned.
  int Compare(int a, int b) const {
    if (a == b) return 0;
    return CompareKeyBytes(index_.At(a + 1).data() + key_.start,
                           index_.At(b + 1).data() + key_.start,
                           static_cast<std::size_t>(key_.length));
  }

  // memcmp's answer, eight bytes at a time: the keys of one table share
  // long beginnings (the label, the directory), and most comparisons end
  // in the first few words without a call.
  static int CompareKeyBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if constexpr (std::endian::native == std::endian::little) {
      while (n >= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
          // The lowest differing bit lies in the first differing byte.
          const int at = std::countr_zero(x ^ y) / 8;
          return static_cast<int>(a[at]) - static_cast<int>(b[at]);
        }
        a += 8;
        b += 8;
        n -= 8;
      }
    }
    for (; n > 0; --n, ++a, ++b) {
      if (*a != *b) return static_cast<int>(*a) - static_cast<int>(*b);
    }
    return 0;
  }

  bool StrictlyAscending(int lo, int hi) const {
    for (int k = lo; k < hi; ++k) {
      if (Compare(k, k + 1) >= 0) return false;
    }
    return true;
  }

  void Partition(int lo, int hi, int& i, int& j) {
    int p = (lo + hi) / 2;
    do {
      while (i < hi && Compare(i, p) < 0) ++i;
      while (j > lo && Compare(j, p) > 0) --j;
      if (i > j) return;
      if (i < j) {
        if (i == p) {
          p = j;
        } else if (j == p) {
          p = i;
        }
        std::swap(index_.At(i + 1), index_.At(j + 1));
        index_.HostNames.Swap(i + 1, j + 1);
      }
      ++i;
      --j;
    } while (i <= j);
  }

  Catalogue& index_;
  SortKey key_;
};

}  // namespace

void SortRecords(Catalogue& index, SortKey key) {
  const int n = index.RecordsInUse;
  if (n <= 1) return;
  RecordSorter(index, key).Sort(0, n - 1);
}

}  // namespace qb
