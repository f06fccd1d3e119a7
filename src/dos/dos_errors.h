// The DOS error numbers by name: the values DosErrorNumber reports and
// DosErrorText knows. Every place that sets or tests one uses these names.
#pragma once

namespace qb {

inline constexpr int kErrOutOfMemory = 7;
inline constexpr int kErrOutOfStringSpace = 14;
inline constexpr int kErrDeviceFault = 25;
inline constexpr int kErrOutOfPaper = 27;
inline constexpr int kErrBadFileNumber = 52;
inline constexpr int kErrFileNotFound = 53;
inline constexpr int kErrDeviceIo = 57;
inline constexpr int kErrFileExists = 58;
inline constexpr int kErrDiskFull = 61;
inline constexpr int kErrInputPastEnd = 62;
inline constexpr int kErrBadFileName = 64;
inline constexpr int kErrDirectoryFull = 67;
inline constexpr int kErrDeviceUnavailable = 68;
inline constexpr int kErrWriteProtect = 70;
inline constexpr int kErrNotReady = 71;
inline constexpr int kErrMediaError = 72;
inline constexpr int kErrNetworkNotInstalled = 73;
inline constexpr int kErrRenameAcrossDisks = 74;
inline constexpr int kErrAccessDenied = 75;
inline constexpr int kErrPathNotFound = 76;
inline constexpr int kErrInvalidDrive = 77;
inline constexpr int kErrTooManyHandles = 78;
inline constexpr int kErrBadFatImage = 79;
inline constexpr int kErrInvalidTime = 80;
inline constexpr int kErrInvalidDate = 81;
inline constexpr int kErrInvalidParameter = 82;
inline constexpr int kErrBufferTooSmall = 83;
inline constexpr int kErrDirectoryRenamed = 84;
inline constexpr int kErrLockingConflict = 85;
inline constexpr int kErrSharingConflict = 86;
inline constexpr int kErrReadOnlyConflict = 87;
// A symbolic link stands where the program reads or writes a file of its
// own (an index, the files beside it, a label file, the print file).
inline constexpr int kErrLinkRefused = 88;
// A label file another user owns: what it says is not taken.
inline constexpr int kErrForeignOwner = 89;
// Unmapped host errors become 127, which has no name here and reads "Undefined error".
inline constexpr int kErrTooFewElements = 100;

}  // namespace qb
