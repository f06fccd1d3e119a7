// The record table of the active index and everything kept beside it: the
// counters and the setup values of the header.
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "catalogue/file_hashes.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"

namespace qb {

// Setup values of the active index, loaded from and stored into its header.
struct SetupValues {
  char Drive1 = 'A';
  char Drive2 = 'A';
  char PrintTo = 'F';
  char LabelMode = 'M';
  std::string LabelStarter = std::string(8, ' ');
  std::string PcName = std::string(8, ' ');
  int PrinterType = 1;
  bool PrintToPrinter = false;
  bool AutoLabel = false;
  bool HardDiskMode = false;
  bool PrinterHasCodes = true;
};

// Allocates the record table through calloc: the fresh pages of a large
// table are zero already and cost memory only once records are written to
// them. The allocator knows how far into its storage records were ever
// made: a record made without a value beyond that is zero already and its
// page is not even read (nor is it at the end: a record's end does
// nothing), and one made again below it (a table shrunk and grown) is
// cleared where it is not zero. That knowledge goes with the storage when
// a table is moved or swapped.
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  using is_always_equal = std::false_type;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}

  T* allocate(std::size_t n) {
    void* p = std::calloc(n, sizeof(T));
    if (p == nullptr) throw std::bad_alloc();
    made_end_ = reinterpret_cast<std::uintptr_t>(p);
    end_ = made_end_ + n * sizeof(T);
    return static_cast<T*>(p);
  }
  void deallocate(T* p, std::size_t n) {
    if (reinterpret_cast<std::uintptr_t>(p) + n * sizeof(T) == end_) made_end_ = end_ = 0;
    std::free(p);
  }

  template <class U>
  void construct(U* p) {
    static_assert(std::is_trivial_v<U>, "zero bytes are the value of a record made without one");
    if (Fresh(p)) return;
    static const U zero{};
    if (std::memcmp(static_cast<const void*>(p), &zero, sizeof(U)) != 0) {
      ::new (static_cast<void*>(p)) U();
    }
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    Fresh(p);
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  friend bool operator==(const ZeroedAllocator&, const ZeroedAllocator&) { return true; }

 private:
  // Whether the element at p lies beyond every element made in the storage
  // so far; it counts as made from now on.
  template <class U>
  bool Fresh(U* p) {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    if (at < made_end_ || at >= end_) return false;
    made_end_ = at + sizeof(T);
    return true;
  }

  // The storage last allocated (end_ 0 when none): the end of the elements
  // of it ever made, from its start, and its own end.
  std::uintptr_t made_end_ = 0;
  std::uintptr_t end_ = 0;
};

using RecordVector = std::vector<Record, ZeroedAllocator<Record>>;

// Sets every record of the table to zero bytes, writing only those that
// are not (the untouched pages of a fresh table stay unspent).
inline void ClearRecords(RecordVector& table) {
  const Record blank{};
  for (Record& record : table) {
    if (record != blank) record = blank;
  }
}

struct Catalogue {
  // Elements 0 to RecordCapacity; element 0 is the header record.
  RecordVector RecordTable;
  // The host name of each record, position for position with RecordTable:
  // whatever moves or drops a record does the same to its host name.
  HostNameTable HostNames;
  // The content hashes known of the records' files, found by what each
  // record is (HashKey) rather than where it stands.
  HashStore Hashes;
  int RecordCapacity = 0;
  int RecordsInUse = 0;
  int FileRecordCount = 0;
  int VolumeCount = 0;
  int RecordsInFile = 0;
  bool IndexChanged = false;
  bool RecordsRemoved = false;
  int LabelCounter = 0;
  SetupValues setup;
  // The index file while its header is written or read and tested; -1 when
  // none is open. The failure report closes it.
  int IndexFileHandle = -1;

  // The active index file's name, 12 characters blank-padded.
  std::string IndexFileName = std::string(12, ' ');

  Record& At(int i) { return RecordTable[static_cast<std::size_t>(i)]; }
  const Record& At(int i) const { return RecordTable[static_cast<std::size_t>(i)]; }
};

}  // namespace qb
