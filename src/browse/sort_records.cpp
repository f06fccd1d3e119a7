#include "browse/sort_records.h"

#include <cstring>
#include <utility>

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
    }
  }

 private:
  // <0, 0 or >0 as the key of position a compares with that of b, bytes
  // taken as unsigned.
  int Compare(int a, int b) const {
    if (a == b) return 0;
    const Record& ra = index_.At(a + 1);
    const Record& rb = index_.At(b + 1);
    return std::memcmp(ra.data() + key_.start, rb.data() + key_.start,
                       static_cast<std::size_t>(key_.length));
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
