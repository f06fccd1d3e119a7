// The DOS disk services over the host: drives A-Z mapped to host
// directories, DOS 8.3 names, directories, files, whole-array load and
// save, free space, volume labels, the printer, and one DOS error number.
//
// No service shows anything or ends the program: a failure leaves the DOS
// error number set and a neutral result, and the caller tests DosFailed()
// right after the call.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_errors.h"

namespace qb {

class HostFs;

// One drive letter mapped to a host directory or a disk image. The same
// letter mapped several times is a stack of disks, as is a path whose last
// part holds a wildcard (* or ?), taken in name order.
struct DriveMapping {
  char letter;       // 'A'..'Z'
  std::string path;  // host directory or image; may not exist (drive not ready)
};

// What a file's directory entry tells.
struct FileInfo {
  int year = 0;  // four digits; 0 when nothing was found
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  std::uint64_t size = 0;
  int attribute = 0;  // DOS attribute byte
};

// The four DOS free-space values of a drive.
struct DiskSpace {
  std::uint64_t bytes_per_sector = 0;
  std::uint64_t sectors_per_cluster = 0;
  std::uint64_t free_clusters = 0;
  std::uint64_t total_clusters = 0;
  std::uint64_t FreeBytes() const { return bytes_per_sector * sectors_per_cluster * free_clusters; }
};

// One file of a directory as a whole-directory reading gives it.
struct DirectoryFile {
  std::string name;       // NAME.EXT, not padded
  FileInfo info;          // what GetFileInfo tells of it
  std::string host_path;  // the file's full host path, as HostPathOf tells it
  bool link = false;      // a symbolic link: listed as a file, never followed
};

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

// The outcome of running the command interpreter.
struct ShellResult {
  bool started = false;
  int exit_status = 0;
};

// The text of a DOS error number ("Undefined error" for 0 and unknown ones).
std::string DosErrorText(int number);

// The DOS error number of a host errno for the kind of operation.
enum class DosOp { kRead, kWrite, kCreate, kOpen, kList, kDelete, kLabel };
int DosErrorFromErrno(int err, DosOp op);

class Dos {
 public:
  // drives: the explicit mappings (--drive, QUILLBOX_DRIVES); the host root
  // goes on the first free letter from C; A and B always exist.
  // working_directory: the host path the process started in; it fixes the
  // start drive and its current directory. printer: the QUILLBOX_PRINTER
  // setting ("|cmd" pipes to a command, anything else is a path appended
  // to); nullopt when it is not set ("|lp -o raw" when lp is on the PATH,
  // else no printer).
  Dos(HostFs& host, std::vector<DriveMapping> drives, std::string working_directory,
      std::optional<std::string> printer);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // The drive and the DOS directory the process's working directory stood
  // for at construction.
  char StartDrive() const;
  const std::string& StartDirectory() const;
  // The host directory a drive letter is mapped to ("" for a drive without
  // one, or a letter that is no drive).
  std::string DriveRoot(char letter) const;

  // Leaves every host file and directory that the function accepts out of
  // every listing from now on, as if it were not there: it is neither
  // listed nor read. The function is given the entry's host path below
  // its drive's root, its parts separated by "/" ("share/man" for the
  // entry man of the directory share of the root). Set it before anything
  // is read.
  void ExcludeHostPaths(std::function<bool(std::string_view path)> excluded);

  // ---- Error state ----
  bool DosFailed() const { return error_ != 0; }
  int DosErrorNumber() const { return error_; }

  // ---- Drives and directories ----
  // The current drive's letter as a character code (65 for A).
  int GetCurrentDrive();
  // True if the drive (first character of the string) exists; an empty
  // string gives false. Never sets an error.
  bool DriveExists(std::string_view drive);
  // Makes the drive current: 77 when it does not exist, 82 for "".
  void ChangeDrive(std::string_view drive);
  // "\" + the current directory of the drive ("" = current drive) without a
  // trailing backslash; "" on failure.
  std::string GetCurrentDirectory(std::string_view drive);
  // Makes the path (DOS form, may start with a drive and "\") the current
  // directory of its drive. A failure leaves the directory unchanged and is
  // not reported.
  void ChangeDirectory(std::string_view path);
  DiskSpace GetDiskFreeSpace(std::string_view drive);
  // As above; a long count inside an image (a large volume's allocation
  // table) also gives up when stop answers true, the drive's call then
  // failing as at an end request.
  DiskSpace GetDiskFreeSpace(std::string_view drive, const std::function<bool()>& stop);

  // ---- Disks in drives ----
  // The user put a disk in the drive (a key at a prompt for a disk, or at
  // one to try another). A drive with a stack of disks takes its next one;
  // the first call leaves the first disk in, which no prompt had offered
  // yet. Past the last disk the drive holds none and is not ready. Every
  // other drive keeps its disk, read afresh.
  void ChangeDisk(char letter);
  // The disk in the drive could not be read and the user was asked for
  // another: a stack takes its next disk; a single disk image that cannot
  // be read leaves the drive, which then holds none (not ready); anything
  // else stays.
  void TryAnotherDisk(char letter);
  // Puts another disk in an existing drive in place of what it held: the
  // host directory or disk image at path (absolute), as if the drive had
  // been mapped to it from the start; a stack it held is given up.
  void InsertDisk(char letter, std::string_view path);
  // Whether the drive holds a stack of disks (its letter mapped several
  // times, or to a wildcard): a drive of removable disks, whatever its
  // letter.
  bool HoldsStack(char letter) const;
  // The file name (without its folders) of the disk image in the drive; ""
  // when it holds a directory, no disk, or is no drive.
  std::string DiskImageName(char letter);
  // What keeps the disk image in the drive from being read, where it names
  // something the user can mend ("GAME.BIN is missing": a file a CD
  // image's description names); "" otherwise.
  std::string DiskProblem(char letter);

  // ---- Enumeration in the current directory of the current drive ----
  // Patterns are DOS paths with wildcards ("*.*", "*.!21"). Names come as 12
  // characters (NAME.EXT blank-padded), in the host names' byte order.
  int CountSubdirectories(std::string_view pattern);
  std::vector<std::string> ListSubdirectoryNames(std::string_view pattern);
  int CountFiles(std::string_view pattern);
  std::vector<std::string> ListFileNames(std::string_view pattern);
  FileInfo GetFileInfo(std::string_view pattern);
  // The files and the subdirectories of the current directory of the
  // current drive, as "*.*" finds them (in the host names' byte order;
  // subdirectories as unpadded names), from one reading of it. False with
  // the error set when it cannot be read, as CountFiles sets it.
  bool ReadCurrentDirectory(std::vector<DirectoryFile>& files,
                            std::vector<std::string>& subdirectories);
  // What tells a directory from every other of its drive: the host's
  // device and inode, inside an image the reader's identity of the
  // directory's data. inode 0 when it is not known.
  struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const DirectoryIdentity&) const = default;
  };
  // The identity of the current directory of the current drive as
  // ReadCurrentDirectory last read it; inode 0 when it has not been read.
  DirectoryIdentity CurrentDirectoryIdentity() const;
  // Lets go of what was read of the current directory of the current
  // drive, for a walk that is done with it: a large tree's readings are not
  // all held at once. The next use reads it afresh.
  void ForgetCurrentDirectory();
  // Size of the first matching file, -1 when none.
  std::int64_t GetFileSize(std::string_view name);
  bool FileExists(std::string_view name);
  // The full host path of the existing file a DOS name stands for (the
  // name may carry a DOS path); "" with the error set when there is none.
  std::string HostPathOf(std::string_view name);

  // ---- Whole arrays, records and text ----
  // Reads element_size * count bytes from the start of the file into data
  // (which must hold them). False on failure (62 for a short file).
  bool LoadArray(std::string_view name, std::span<std::uint8_t> data, int element_size,
                 std::int64_t count);
  // Writes element_size * count bytes of data as the whole file, through a
  // temporary file renamed over the old one: a failed save leaves the old
  // file whole. Every step is taken in the file's directory held open, and
  // a symbolic link in place of the file is refused (88), never written
  // through. Where no file can be created beside an existing one (a
  // directory that may not be written), the file is written in place.
  // False on failure (61 disk full; 86 and 87 for a held file, see
  // LockFile).
  // How far a write is on the disk before it returns: the file's bytes and
  // its name (fsync of the file, then of its directory once it has its
  // name); the bytes, and the name at the latest with the next file
  // synced in the same directory (kFileAndNameWithNext: for a file saved
  // before the one it goes with, whose own save follows at once; the
  // directory is synced only where a file's sync there does not take the
  // rename with it); the bytes alone (a name that a crash may take back,
  // when the state without it is as good); or neither (a file that is
  // checked before any use and may as well be lost: nothing is waited
  // for).
  enum class Sync { kFileAndName, kFileAndNameWithNext, kFileOnly, kNone };
  bool SaveArray(std::string_view name, std::span<const std::uint8_t> data, int element_size,
                 std::int64_t count, Sync sync = Sync::kFileAndName);
  // SaveArray of bytes handed over in pieces: write is called once, during
  // the save, and gives the file's bytes in order to the sink it gets, a
  // piece at a time, so that they need never be in memory all at once. The
  // sink answers false once a write failed (what write gives after that is
  // dropped). The file is then the one SaveArray of every piece joined
  // would write.
  using ByteSink = std::function<bool(std::span<const std::uint8_t>)>;
  using ByteWriter = std::function<void(const ByteSink&)>;
  bool SaveWritten(std::string_view name, const ByteWriter& write, Sync sync = Sync::kFileAndName);
  // Whether SaveArray would replace the file, as far as it can be told
  // before writing: false with the error it would give for a file held
  // read-only (87), changed since it was held (86), a link (88) or a name
  // that is no file, or a directory that cannot be opened.
  bool MaySave(std::string_view name);
  // What LockFile found.
  enum class FileLock {
    kLocked,    // held for this program: other programs see it in use
    kReadOnly,  // may only be read (its permissions, a read-only file system)
    kInUse,     // another program holds it
    kFailed,    // it cannot be opened; the error is set
    kLink,      // a symbolic link: may only be read
  };
  // Holds an existing file for this program until UnlockFile (or the next
  // LockFile): an advisory lock keeps other programs from opening it for
  // writing, and the temporary files of earlier saves that were killed
  // are removed. With read_only nothing is locked or removed. A file held
  // read-only (asked for, kReadOnly, or kInUse) is never written by
  // SaveArray (87). SaveArray also refuses to replace a held file that
  // changed since it was held or last saved (86).
  // A symbolic link in place of the file is read through it but never
  // written (kLink, held as kReadOnly is).
  FileLock LockFile(std::string_view name, bool read_only);
  void UnlockFile();
  // Creates a file that must not exist yet with data as its contents and
  // holds it as LockFile does: it appears under its name whole and already
  // locked, so that of two programs making it at once one gets it and the
  // other finds it held. False with 58 when the name exists (also made
  // meanwhile), else the error of the step that failed (nothing is left).
  // step, when given, tells the step that failed.
  enum class CreateStep { kCreate, kWrite, kName };
  bool CreateHeldFile(std::string_view name, std::span<const std::uint8_t> data,
                      CreateStep* step = nullptr, Sync sync = Sync::kFileAndName);
  // Lets go of the held file and removes it when CreateHeldFile made it and
  // nothing was saved over it since: a new index given up leaves nothing.
  // True when it was removed.
  bool RemoveCreatedFile();

  // Opens an existing file for reading and writing; -1 on failure.
  int OpenFile(std::string_view name);
  void CloseFile(int handle);
  // Opens, for reading only, the file a whole-directory reading named by
  // its host path (DirectoryFile::host_path): a host file, or a file inside
  // a drive's disk image. -1 with the error set when it cannot be opened
  // (a fifo or a device is refused without being opened).
  int OpenFileForReading(const std::string& host_path);
  // Reads up to buffer.size() bytes at offset of an open file: the count (0
  // at its end), or -1 with the error set.
  std::int64_t ReadBytes(int handle, std::span<std::uint8_t> buffer, std::uint64_t offset);
  bool ReadRecord(int handle, std::span<std::uint8_t> buffer, std::int64_t record_number,
                  int record_length);
  bool WriteRecord(int handle, std::span<const std::uint8_t> buffer, std::int64_t record_number,
                   int record_length);
  // Appends the text's bytes at the file's end.
  bool WriteText(int handle, std::string_view text);
  // Creates the file, or empties an existing one, never through a
  // symbolic link in its place (88).
  void CreateEmptyFile(std::string_view name);
  // CreateEmptyFile, and the file open for writing: a handle, -1 with the
  // error set.
  int CreateFile(std::string_view name);
  void DeleteFile(std::string_view name);
  // Writes the text and CR LF to the printer without ever blocking: what
  // the printer does not take at once waits in its backlog (PrinterBusy).
  // A missing printer loses the line.
  void WritePrinterLine(std::string_view text);
  // True while bytes wait for the printer.
  bool PrinterBusy() const;
  // Reaches for the printer as the first printed line does: true when there
  // is one to write to (false: no printer is set and lp is not installed,
  // or the one set cannot be opened).
  bool PrinterReachable();
  // Waits up to timeout_ms for the printer to take more of what waits and
  // hands it over; true when nothing waits any more.
  bool FeedPrinter(int timeout_ms);
  // Gives up a printer that does not take its bytes: what waits is
  // dropped and the printer closed (a printer command is ended); the next
  // line reaches for the printer anew.
  void GiveUpPrinter();

  // ---- Volume labels ----
  // The drive's 11-character label, or "" (53 when it has none).
  std::string GetVolumeLabel(std::string_view drive);
  // Writes the label's first 11 characters as the drive's label.
  void SetVolumeLabel(std::string_view drive, std::string_view label);
  // What tells the medium in the drive from any other, whatever it is
  // labelled and wherever it is mounted: for an image the file system's
  // own serial ("fat:1A2B-3C4D", "exfat:...", "ntfs:" and 16 hex digits),
  // UUID ("ext:..."), or a CD's creation time and size ("iso:..."); for a
  // directory that is the root of a mounted file system, that file
  // system's UUID ("uuid:..."); else "path:" and the directory's or the
  // image's host path. "" with the DOS error set when the drive cannot be
  // read (71 for a drive with nothing in it).
  std::string MediumIdentity(std::string_view drive);

  // ---- Host facts ----
  // A moment (seconds since the epoch) as a file's date and time in local
  // time, kept to the DOS range as GetFileInfo keeps them (size and
  // attribute 0).
  FileInfo LocalFileTime(std::int64_t seconds);
  // Selector -1: the available memory of the host in bytes.
  std::uint64_t FreeMemory(int selector);
  DosDate Today();
  // Runs the command interpreter (program path) interactively and waits.
  ShellResult RunCommandInterpreter(const std::string& program);

 private:
  // Writes data over the file at the host path, in place, and cuts it to
  // the data's length.
  // SaveArray of the bytes, or with check_only its checks alone.
  bool SaveOrCheck(std::string_view name, const ByteWriter& write, bool check_only,
                   Sync sync = Sync::kFileAndName);
  bool SaveInPlace(int dir_fd, const std::string& name, const std::string& target,
                   const ByteWriter& write, Sync sync);

  struct Impl;
  std::unique_ptr<Impl> impl_;
  HostFs& host_;
  int error_ = 0;
};

// Parses one "L=PATH" drive mapping; nullopt when it is malformed.
std::optional<DriveMapping> ParseDriveMapping(std::string_view text);
// Parses "A=PATH;B=PATH"; nullopt when any entry is malformed.
std::optional<std::vector<DriveMapping>> ParseDriveList(std::string_view text);

}  // namespace qb
