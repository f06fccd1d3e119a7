/*
 * Checks two lookups that work in sequence: a host errno and the operation that met it give a DOS
 * error number, and that number gives a message. ENOSPC while writing becomes 61, for example,
 * whose text is "Disk is full".
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "dos/dos.h"

namespace qb {
namespace {

TEST(DosErrorText, GivesTheTextOfEachNumber) {
  struct Case {
    // Numbers without a text of their own, such as 0 and the gap at 99 just below 100, share
    // "Undefined error".
    int number;
    const char* text;
  } cases[] = {{53, "File not found"},     {57, "Device I/O error"},
               {61, "Disk is full"},       {62, "Input past end"},
               {64, "Bad filename"},       {70, "Write protect violation"},
               {71, "Drive not ready"},    {75, "Access denied"},
               {77, "Invalid drive spec"}, {83, "Buffer too small"},
               {87, "Read-only conflict"}, {100, "Insufficient number of elements"},
               {0, "Undefined error"},     {99, "Undefined error"},
               {127, "Undefined error"},   {128, "Undefined error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(c.text, DosErrorText(c.number));
  }
}

TEST(DosErrorFromErrno, MapsHostErrors) {
  struct Case {
    int err;
    // The same errno can need different numbers: ENOENT is 53 when opening, 76 when listing and 71
    // for a label.
    DosOp op;
    // Zero stays 0, meaning no error, while EPROTO gives 127, which reads as "Undefined error".
    int want;
  } cases[] = {{ENOSPC, DosOp::kWrite, 61},        {ENOSPC, DosOp::kCreate, 67},
               {EDQUOT, DosOp::kWrite, 61},        {EROFS, DosOp::kWrite, 70},
               {EROFS, DosOp::kLabel, 70},         {EACCES, DosOp::kOpen, 75},
               {EPERM, DosOp::kDelete, 75},        {EIO, DosOp::kList, 57},
               {ENOENT, DosOp::kOpen, 53},         {ENOENT, DosOp::kList, 76},
               {ENOENT, DosOp::kLabel, 71},        {ENOTDIR, DosOp::kOpen, 76},
               {ENAMETOOLONG, DosOp::kCreate, 64}, {EMFILE, DosOp::kOpen, 78},
               {EEXIST, DosOp::kCreate, 58},       {ENOMEDIUM, DosOp::kRead, 71},
               {EXDEV, DosOp::kWrite, 74},         {0, DosOp::kRead, 0},
               {ESPIPE, DosOp::kRead, 68},         {ESPIPE, DosOp::kCreate, 68},
               {EOPNOTSUPP, DosOp::kWrite, 68},    {ETIMEDOUT, DosOp::kRead, 71},
               {EHOSTDOWN, DosOp::kList, 71},      {EPROTO, DosOp::kRead, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::strerror(c.err));
    EXPECT_EQ(c.want, DosErrorFromErrno(c.err, c.op));
  }
}

}  // namespace
}  // namespace qb
