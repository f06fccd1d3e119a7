// The standard output of the command words: a buffered stream over a host
// descriptor that keeps the first failed write and reports it with the
// close, so that a full disk, a closed output or a failed close is never
// taken for a result written.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>

namespace qb {

class HostFs;

class HostOutputBuffer : public std::streambuf {
 public:
  // Writes to fd through host; the descriptor is closed by Finish.
  HostOutputBuffer(HostFs& host, int fd);
  HostOutputBuffer(const HostOutputBuffer&) = delete;
  HostOutputBuffer& operator=(const HostOutputBuffer&) = delete;

  // Writes what is buffered and closes the descriptor: 0, or the errno of
  // the first write or the close that failed. Bytes after a failed write
  // are dropped, not retried. Only the first call does anything.
  int Finish();

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* data, std::streamsize size) override;
  int sync() override;

 private:
  // Writes the buffer out; false once a write has failed.
  bool Drain();

  HostFs& host_;
  int fd_;
  int error_ = 0;
  bool finished_ = false;
  std::array<char, 64 * 1024> buffer_{};
};

}  // namespace qb
