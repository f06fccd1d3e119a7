// An index file read a piece at a time, each record with the host name and
// exact size its companion gives it, in memory that does not grow with the
// records: for the words that go through every record once (export).
//
// The companion is matched against the records as a load matches it (the
// one reader, CompanionReader), a section at a time, unless the caller
// knows which of its sections apply (a name index stamped for these very
// files names them): then only those are read, and the fingerprints,
// which take every byte of the index, are not taken at all. Either way a
// record gets what a whole load would give it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/record_fields.h"
#include "catalogue/record_window.h"
#include "dos/dos.h"

namespace qb {

// One record of the index with what the companion gives it.
struct StreamedRecord {
  int position = 0;  // 1 is the first record after the header
  const Record* record = nullptr;
  std::string_view host_path;    // "" when none is known
  std::uint64_t exact_size = 0;  // 0 where the record's own size is the file's
};

class IndexStream {
 public:
  // Opens the index file (a DOS name in dos's current directory) and reads
  // its header. sections: where the companion sections that apply begin
  // (NameIndex::sections of a name index stamped for the index and the
  // companion as they are now); without it each section is checked
  // against the records.
  IndexStream(Dos& dos, std::string_view index_name,
              std::optional<std::vector<std::uint32_t>> sections);
  ~IndexStream();
  IndexStream(const IndexStream&) = delete;
  IndexStream& operator=(const IndexStream&) = delete;

  // kRead once the header is read; dos_error for kFailed.
  IndexReadStatus Status() const { return status_; }
  int DosError() const { return dos_error_; }
  const Record& Header() const { return header_; }
  // The records after the header (as a whole read counts them).
  int Records() const { return records_; }

  // Gives take every record after the header in file order (control and
  // removed records too, without host names). False when the index or its
  // companion could not be read on (DosError tells; the records given so
  // far stand).
  bool ForEach(const std::function<void(const StreamedRecord&)>& take);

  // The records of positions first to first + count - 1 read again, in
  // order, for a writer that wants them in another order than the file's;
  // false when they could not be read.
  bool Reread(int first, int count, const std::function<void(int, const Record&)>& take);

  class Lines;

 private:
  // The sections that apply, by label: where each begins.
  bool CheckedSections(std::vector<std::pair<std::string, std::uint64_t>>& found);

  Dos& dos_;
  std::string companion_name_;
  std::optional<std::vector<std::uint32_t>> sections_;
  IndexReadStatus status_ = IndexReadStatus::kFailed;
  int dos_error_ = 0;
  Record header_{};
  int records_ = 0;
  int handle_ = -1;
  int companion_handle_ = -1;
  std::unique_ptr<RecordWindow> window_;
};

}  // namespace qb
