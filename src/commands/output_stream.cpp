/*
 * Collects characters in a fixed array and hands them to the host descriptor when it fills, on a
 * flush and at the end. The stream hooks and Finish all write through Drain. Its error_ is sticky:
 * once set, later drains write nothing and report failure.
 */
#include "commands/output_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <streambuf>

#include "dos/host_fs.h"

namespace qb {

HostOutputBuffer::HostOutputBuffer(HostFs& host, int fd) : host_(host), fd_(fd) {
  setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool HostOutputBuffer::Drain() {
  const std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  // Resetting the pointers first leaves room even after a failure; the bytes stay in buffer_ for
  // the loop below.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  if (error_ != 0) return false;
  std::size_t done = 0;
  while (done < pending) {
    const std::int64_t put = host_.WriteStream(fd_, buffer_.data() + done, pending - done);
    // An output left non-blocking by whoever started the program.
    if (put == -EAGAIN) {
      host_.WaitWritable(fd_, 1000);
      continue;
    }
    if (put < 0) {
      error_ = static_cast<int>(-put);
      return false;
    }
    // A descriptor that takes nothing would have the loop spin.
    if (put == 0) {
      error_ = EIO;
      return false;
    }
    // A short write resumes where it stopped: with 100 pending and 60 taken, the next call offers
    // 40 from offset 60.
    done += static_cast<std::size_t>(put);
  }
  return true;
}

HostOutputBuffer::int_type HostOutputBuffer::overflow(int_type ch) {
  if (!Drain()) return traits_type::eof();
  // With eof there is no character to store, and not_eof turns it into a value that means success.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  *pptr() = traits_type::to_char_type(ch);
  pbump(1);
  return ch;
}

std::streamsize HostOutputBuffer::xsputn(const char* data, std::streamsize size) {
  std::streamsize done = 0;
  while (done < size) {
    if (pptr() == epptr() && !Drain()) return done;
    const std::streamsize room = epptr() - pptr();
    const std::streamsize take = std::min(room, size - done);
    std::memcpy(pptr(), data + done, static_cast<std::size_t>(take));
    pbump(static_cast<int>(take));
    done += take;
  }
  return done;
}

int HostOutputBuffer::sync() { return Drain() ? 0 : -1; }

int HostOutputBuffer::Finish() {
  if (finished_) return error_;
  finished_ = true;
  Drain();
  const int closed = host_.Close(fd_);
  // A write error outranks whatever the close returned.
  if (error_ == 0) error_ = closed;
  return error_;
}

}  // namespace qb
