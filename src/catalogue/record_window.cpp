/*
 * Serves records by position out of one buffer, refilled from the asked position on when that lies
 * outside it. A refill overwrites the buffer and may move it, so a pointer from At holds only
 * until a later call misses.
 */
#include "catalogue/record_window.h"

#include <algorithm>
#include <cstddef>

#include "dos/dos.h"
#include "dos/dos_errors.h"

namespace qb {

RecordWindow::RecordWindow(Dos& dos, int handle, std::int64_t count, std::int64_t piece)
    : dos_(dos), handle_(handle), count_(count), piece_(std::max<std::int64_t>(piece, 1)) {}

const Record* RecordWindow::At(std::int64_t position) {
  if (position < first_ || position >= first_ + held_) {
    if (!Fill(position)) return nullptr;
  }
  return &records_[static_cast<std::size_t>(position - first_)];
}

bool RecordWindow::Fill(std::int64_t position) {
  first_ = position;
  // Emptied before the read, so after a failure no position counts as held and the next At reads
  // again.
  held_ = 0;
  error_ = kErrInputPastEnd;
  if (position < 0 || position >= count_) return false;
  // The last piece is shorter: with count_ 10 and piece_ 4, position 8 reads 2 records.
  const std::int64_t count = std::min(piece_, count_ - position);
  records_.resize(static_cast<std::size_t>(count));
  const std::size_t want = static_cast<std::size_t>(count) * kRecordLength;
  auto* bytes = reinterpret_cast<std::uint8_t*>(records_.data());
  std::size_t done = 0;
  while (done < want) {
    const std::int64_t got =
        dos_.ReadBytes(handle_, {bytes + done, want - done},
                       static_cast<std::uint64_t>(position) * kRecordLength + done);
    if (got < 0) {
      error_ = dos_.DosErrorNumber() != 0 ? dos_.DosErrorNumber() : kErrInputPastEnd;
      return false;
    }
    if (got == 0) return false;  // a file that shrank meanwhile is cut short
    done += static_cast<std::size_t>(got);
  }
  error_ = 0;
  held_ = count;
  return true;
}

}  // namespace qb
