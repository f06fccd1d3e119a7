#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/record_fields.h"

namespace qb {

class Dos;

// A run of an index file's records held at once, read a piece at a time
// from a file open for reading: a walk in order reads each piece once, and
// a record outside the piece held reads the piece from there.
class RecordWindow {
 public:
  // count: the records of the file, its header included; piece: how many
  // are read at once.
  RecordWindow(Dos& dos, int handle, std::int64_t count, std::int64_t piece);

  // The record at position (0: the header); nullptr when it is beyond the
  // file or cannot be read (Error tells why).
  const Record* At(std::int64_t position);

  // The DOS error of the last At that gave nullptr: the file's own, or 62
  // (input past end) for a position beyond the file or a file that ends
  // before it.
  int Error() const { return error_; }

 private:
  bool Fill(std::int64_t position);

  Dos& dos_;
  int handle_;
  std::int64_t count_;
  std::int64_t piece_;
  std::vector<Record> records_;
  std::int64_t first_ = 0;
  std::int64_t held_ = 0;
  int error_ = 0;
};

}  // namespace qb
