// The DOS error numbers: their texts and the mapping from host errors.
#include <cerrno>

#include "dos/dos.h"

namespace qb {

std::string DosErrorText(int number) {
  switch (number) {
    case 7: return "Out of memory";
    case 14: return "Out of string space";
    case 25: return "Device fault";
    case 27: return "Out of paper";
    case 52: return "Bad file number";
    case 53: return "File not found";
    case 57: return "Device I/O error";
    case 58: return "File already exists";
    case 61: return "Disk is full";
    case 62: return "Input past end";
    case 64: return "Bad filename";
    case 67: return "Directory is full";
    case 68: return "Device unavailable";
    case 70: return "Write protect violation";
    case 71: return "Drive not ready";
    case 72: return "Disk media error";
    case 73: return "Network not installed";
    case 74: return "Rename across disks";
    case 75: return "Access denied";
    case 76: return "Path not found";
    case 77: return "Invalid drive spec";
    case 78: return "Too many handles";
    case 79: return "Bad FAT image";
    case 80: return "Invalid time data";
    case 81: return "Invalid date data";
    case 82: return "Invalid parameter";
    case 83: return "Buffer too small";
    case 84: return "Current directory renamed";
    case 85: return "Locking conflict";
    case 86: return "Sharing conflict";
    case 87: return "Read-only conflict";
    case 100: return "Insufficient number of elements";
    default: return "Undefined error";
  }
}

int DosErrorFromErrno(int err, DosOp op) {
  switch (err) {
    case 0: return 0;
    case ENOENT:
      // A missing name: the file itself when it was looked for, else a
      // directory on the way; a label file whose root went away is a drive
      // that is no longer there.
      switch (op) {
        case DosOp::kList:
        case DosOp::kCreate: return 76;
        case DosOp::kLabel: return 71;
        default: return 53;
      }
    case ENOTDIR:
    case ELOOP: return 76;
    case EIO: return 57;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ESTALE:
    case ENOTCONN: return 71;
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return 72;
#endif
    case EROFS: return 70;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return 75;
    case EBUSY: return 86;
    case EAGAIN: return 85;
    case ENOSPC:
    case EDQUOT: return op == DosOp::kCreate ? 67 : 61;
    case EFBIG: return 61;
    case ENAMETOOLONG:
    case EILSEQ: return 64;
    case EINVAL: return 82;
    case EMFILE:
    case ENFILE: return 78;
    case EEXIST: return 58;
    case EXDEV: return 74;
    case ENOMEM: return 7;
    case EBADF: return 52;
    case EPIPE: return 25;
    default: return 127;
  }
}

}  // namespace qb
