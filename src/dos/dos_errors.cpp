// The DOS error numbers: their texts and the mapping from host errors.
#include <cerrno>
#include <string>

#include "dos/dos.h"
#include "dos/dos_errors.h"

namespace qb {

std::string DosErrorText(int number) {
  switch (number) {
    case kErrOutOfMemory: return "Out of memory";
    case kErrOutOfStringSpace: return "Out of string space";
    case kErrDeviceFault: return "Device fault";
    case kErrOutOfPaper: return "Out of paper";
    case kErrBadFileNumber: return "Bad file number";
    case kErrFileNotFound: return "File not found";
    case kErrDeviceIo: return "Device I/O error";
    case kErrFileExists: return "File already exists";
    case kErrDiskFull: return "Disk is full";
    case kErrInputPastEnd: return "Input past end";
    case kErrBadFileName: return "Bad filename";
    case kErrDirectoryFull: return "Directory is full";
    case kErrDeviceUnavailable: return "Device unavailable";
    case kErrWriteProtect: return "Write protect violation";
    case kErrNotReady: return "Drive not ready";
    case kErrMediaError: return "Disk media error";
    case kErrNetworkNotInstalled: return "Network not installed";
    case kErrRenameAcrossDisks: return "Rename across disks";
    case kErrAccessDenied: return "Access denied";
    case kErrPathNotFound: return "Path not found";
    case kErrInvalidDrive: return "Invalid drive spec";
    case kErrTooManyHandles: return "Too many handles";
    case kErrBadFatImage: return "Bad FAT image";
    case kErrInvalidTime: return "Invalid time data";
    case kErrInvalidDate: return "Invalid date data";
    case kErrInvalidParameter: return "Invalid parameter";
    case kErrBufferTooSmall: return "Buffer too small";
    case kErrDirectoryRenamed: return "Current directory renamed";
    case kErrLockingConflict: return "Locking conflict";
    case kErrSharingConflict: return "Sharing conflict";
    case kErrReadOnlyConflict: return "Read-only conflict";
    case kErrLinkRefused: return "Symbolic link refused";
    case kErrForeignOwner: return "Owned by another user";
    case kErrTooFewElements: return "Insufficient number of elements";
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
        case DosOp::kCreate: return kErrPathNotFound;
        case DosOp::kLabel: return kErrNotReady;
        default: return kErrFileNotFound;
      }
    case ENOTDIR:
    case ELOOP: return kErrPathNotFound;
    case EIO: return kErrDeviceIo;
    case ENXIO:
    case ENODEV:
#ifdef ENOMEDIUM
    case ENOMEDIUM:
#endif
    case ESTALE:
    case ENOTCONN: return kErrNotReady;
#ifdef EMEDIUMTYPE
    case EMEDIUMTYPE: return kErrMediaError;
#endif
    case EROFS: return kErrWriteProtect;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY: return kErrAccessDenied;
    case EBUSY: return kErrSharingConflict;
    case EAGAIN: return kErrLockingConflict;
    case ENOSPC:
    case EDQUOT: return op == DosOp::kCreate ? kErrDirectoryFull : kErrDiskFull;
    case EFBIG: return kErrDiskFull;
    case ENAMETOOLONG:
    case EILSEQ: return kErrBadFileName;
    case EINVAL: return kErrInvalidParameter;
    case EMFILE:
    case ENFILE: return kErrTooManyHandles;
    case EEXIST: return kErrFileExists;
    case EXDEV: return kErrRenameAcrossDisks;
    case ENOMEM: return kErrOutOfMemory;
    case EBADF: return kErrBadFileNumber;
    case EPIPE: return kErrDeviceFault;
    // A fifo, a socket or a device where a file belongs, or a service the
    // device does not offer.
    case ESPIPE:
    case EOPNOTSUPP: return kErrDeviceUnavailable;
    // A network file system whose server does not answer: the drive is not
    // ready until it does.
    case ETIMEDOUT:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ECONNREFUSED:
    case ECONNRESET: return kErrNotReady;
    default: return 127;
  }
}

}  // namespace qb
