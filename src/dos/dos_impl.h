// The private state of the DOS layer and the helpers its services share:
// the drive table, path resolution over DOS names, and the cached
// directory listings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos.h"
#include "dos/drive_host_fs.h"
#include "dos/host_fs.h"
#include "dos/image_fs.h"

namespace qb {

// The file in a drive's root that holds its volume label.
inline constexpr std::string_view kLabelFileName = ".quillbox-label";
inline constexpr std::string_view kLabelTempName = ".quillbox-label.tmp";
// Whole arrays move in blocks of this many bytes.
inline constexpr std::size_t kBlockSize = 32768;
// Longest file name or pattern.
inline constexpr std::size_t kMaxName = 64;
// Longest path for ChangeDirectory. The scan enters every directory by its
// full path; eight levels of full 8.3 names already make 104 characters, so
// the limit is the host's, not a DOS path's.
inline constexpr std::size_t kMaxDirectoryPath = 4095;

// The DOS attribute bits.
inline constexpr int kAttrReadOnly = 0x01;
inline constexpr int kAttrHidden = 0x02;
inline constexpr int kAttrDirectory = 0x10;
inline constexpr int kAttrArchive = 0x20;

// One directory on the way from a drive's root.
struct PathPart {
  std::string host;
  std::string dos;
};

struct DriveState {
  bool exists = false;
  std::string root;  // host directory or image; may be missing (not ready)
  // A stack of disks (the letter mapped several times, or to a wildcard):
  // every disk in turn, the one in the drive, and whether that one was
  // offered at a prompt yet. root is "" once every disk was used.
  bool stack = false;
  std::vector<std::string> disks;
  std::size_t disk = 0;
  bool offered = false;
  std::vector<PathPart> cwd;  // the drive's current directory
  std::string cwd_host;       // its host path
};

// One listed entry of a host directory with its DOS name.
struct DirEntry {
  std::string host;
  std::string dos;  // NAME.EXT
  bool directory = false;
  bool link = false;     // a symbolic link, shown as a file
  bool foreign = false;  // a directory on another filesystem: never listed
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  std::uint32_t permissions = 0;
  int attribute = 0;
};

// One reading of a host directory: its entries in byte order of the host
// names, and the directory's own stat to tell when it changed.
struct DirListing {
  HostStat signature;
  std::vector<DirEntry> entries;
  // The names the directory held that are no entries (the label file, an
  // entry left out on request, a device, one gone before its stat), so
  // that a later look at its names can tell whether anything changed.
  std::vector<std::string> left_out;
  // Some entry got no DOS name: an entry added later could not be named
  // the way a new listing would name it.
  bool aliases_ran_out = false;
  std::string root;  // the root of the drive it was read through
  // The entries by DOS name, made at the first look-up by name (a walk
  // that only lists never needs it).
  mutable std::unordered_map<std::string, std::size_t> by_dos;
  mutable bool by_dos_made = false;
};

// A DOS path split into its drive, its resolved directory and its last part.
struct Target {
  int drive = 0;
  std::vector<PathPart> parts;  // the directory, from the drive's root
  std::string dir_host;         // its host path
  std::string last;             // the last part as typed; may be empty
};

struct Dos::Impl {
  Impl(HostFs& host_fs, int& error_number)
      : outer(host_fs), router(host_fs), host(router), error(error_number) {}

  // The host the layer was given: the image readers ask its stop_check.
  HostFs& outer;

  // Every host call of the layer goes through the router, which serves
  // the paths inside disk images from the images.
  DriveHostFs router;
  HostFs& host;
  int& error;
  std::array<DriveState, 26> drives;
  int current = 2;
  char start_drive = 'C';
  std::string start_directory = "\\";

  // Cached listings by host directory path, and the entries they hold.
  std::unordered_map<std::string, std::unique_ptr<DirListing>> cache;
  std::size_t cached_entries = 0;

  std::map<int, int> handles;  // DOS handle -> host descriptor

  // The file LockFile holds for this program, so that no other program
  // saves over it, and what it was like when this program last read or
  // wrote it, so that a save never overwrites another program's changes.
  struct HeldFile {
    std::string path;      // host path; empty when none is held
    std::string dir_host;  // its directory's host path, and its name there
    std::string name;
    int dir_fd = -1;  // the directory, held open: saves and checks go there
    int fd = -1;      // holds the lock
    bool read_only = false;
    bool created = false;  // made by CreateHeldFile and not saved over since
    HostStat stamp;
  };
  HeldFile held;
  void ReleaseHeld();
  std::map<int, int> read_only_reason;  // DOS handle -> why it opened read-only
  // Handles opened only to read a file's content: closing one changes
  // nothing the cached listings tell.
  std::set<int> content_readers;

  std::optional<std::string> printer_setting;
  // Host paths below a drive's root that listings leave out (none when
  // empty).
  std::function<bool(std::string_view)> excluded;
  bool printer_tried = false;
  int printer_fd = -1;
  int printer_pid = -1;
  std::string printer_backlog;  // bytes the printer has not taken yet

  // ---- drives and paths (dos_paths.cpp) ----
  // The drive index of a drive string ("" = current); -1 and the error set
  // (77, or 82 for "" when a drive is required).
  int DriveOf(std::string_view drive, bool required);
  std::string HostPath(int drive, const std::vector<PathPart>& parts) const;
  static std::string Join(const std::string& dir, const std::string& name);
  // Sets the error for a failed access to a drive: 71 when its root is no
  // longer a directory, else the errno's number.
  void FailAccess(int drive, int err, DosOp op);
  // The listing of a directory, read when it is not cached; with validate
  // a cached one is checked against the directory's stat first. nullptr
  // with the error set when it cannot be read.
  DirListing* Listing(int drive, const std::string& dir_host, bool validate);
  void Invalidate();
  // Resolves the directories of a DOS path; the last part stays unresolved.
  // Without with_parts, out.parts may stay empty when the path names the
  // current directory (the many lookups of a scan need only its host path).
  bool ResolveParent(std::string_view path, bool validate, Target& out, bool with_parts = true);
  void SetCurrentDirectory(int drive, std::vector<PathPart> parts);
  // The drive index of a disk's letter, -1 when there is no such drive;
  // the error stays as it was.
  int DiskDriveOf(char letter);
  // Puts the disk at root (none when empty) in the drive in place of the
  // one there, current at its root.
  void PutDisk(int drive, std::string root);
  // Whether the disk at root is an image; image is then the image opened,
  // or nullptr with the error set (a read error) when it cannot be read.
  bool DiskImage(const std::string& root, ImageFs*& image);
  // Steps from a directory into one named part ("." / ".." / a DOS name).
  bool Step(Target& at, std::string_view part, bool validate);
  // What a few lstat calls tell without reading a whole directory.
  enum class Quick { kFound, kAbsent, kUnknown };
  // The directory entry holding a DOS name that has no "~" (only an entry
  // of that name in some case can hold it): the first spelling in byte
  // order that exists. kUnknown when the name does not allow the shortcut
  // or the directory ignores case.
  Quick QuickFind(const std::string& dir_host, std::string_view part, PathPart& found,
                  bool& directory);
  // The DOS name of a host entry that keeps its own name: no "~" in it and
  // no earlier spelling of it in the directory. kUnknown when that cannot
  // be told without the directory's listing.
  Quick QuickDosName(const std::string& dir_host, const std::string& host_name, std::string& dos,
                     bool& directory);
  // The entry a typed name stands for: its DOS name, or a host name typed
  // exactly (case-insensitive). nullptr when there is none.
  static const DirEntry* Lookup(const DirListing& listing, std::string_view name);
  // Forgets the cached listing of a directory.
  void Forget(const std::string& dir_host);
  // The entry a listing of the directory dir_host, read through the drive
  // whose root is root, makes of a host entry (its name moved out of raw);
  // false for one it leaves out.
  bool MakeEntry(const std::string& dir_host, const std::string& root, const HostStat& directory,
                 HostDirEntry& raw, DirEntry& entry) const;
  // After this program created, replaced, renamed or removed the names
  // changed in the directory dir_host (open as dir_fd), brings its cached
  // listing up to date in place, or forgets it where that cannot be done
  // safely; the directory's own entry in its parent's listing is forgotten
  // too (its time changed).
  void NoteOwnChange(const std::string& dir_host, int dir_fd,
                     const std::vector<std::string>& changed);
  // Gives every entry of the listing its DOS name anew; false when one
  // has none left.
  static bool AssignAgain(DirListing& listing);
  // The DOS file information of an entry.
  FileInfo InfoOf(const DirEntry& entry);
  // Entries of a listing that match a pattern, in order.
  std::vector<const DirEntry*> Matches(const DirListing& listing, std::string_view pattern,
                                       bool files, bool directories);
  // How many files (else directories) a search pattern finds, and their
  // names padded to 12; no names set the error to 2.
  int CountMatches(std::string_view pattern, bool files);
  std::vector<std::string> MatchingNames(std::string_view pattern, bool files);
  // The entries a search pattern finds; false with the error set when the
  // path cannot be read. Bad names (64) are checked here.
  bool Search(std::string_view pattern, bool validate, bool files, bool directories,
              std::vector<const DirEntry*>& found);

  // ---- files (dos_files.cpp) ----
  // The host path of an existing file named by a DOS name; false with the
  // error set (64, 53, 75 for a directory, ...).
  bool FindFile(std::string_view name, std::string& host_path, const DirEntry** entry);
  // The host path a file of that DOS name is created at (an existing
  // entry's host name, else the DOS name); false with the error set.
  bool CreationPath(std::string_view name, std::string& host_path, const DirEntry** existing,
                    std::string* dir_host);
  int NewHandle(int fd);
  // Removes the temporary files that saves of the file at host path
  // target left behind when they were killed, in the directory open as
  // dir_fd; the names removed.
  std::vector<std::string> RemoveSaveLeftovers(const std::string& target, int dir_fd);
  // Opens the directory at dir_host for the calls on names in it, or
  // takes the held file's directory when it is that one (owned false:
  // not to be closed). An errno when it cannot be opened.
  int OpenDirectoryOf(const std::string& dir_host, int& fd, bool& owned);
  // A directory open for the calls of one service: closed at the end of
  // it, unless it is the held file's.
  class DirectoryUse {
   public:
    DirectoryUse(Impl& impl, const std::string& dir_host) : host_(impl.host) {
      error_ = impl.OpenDirectoryOf(dir_host, fd_, owned_);
    }
    ~DirectoryUse() {
      if (owned_ && fd_ >= 0) host_.Close(fd_);
    }
    DirectoryUse(const DirectoryUse&) = delete;
    DirectoryUse& operator=(const DirectoryUse&) = delete;
    int fd() const { return fd_; }
    int error() const { return error_; }

   private:
    HostFs& host_;
    int fd_ = -1;
    bool owned_ = false;
    int error_ = 0;
  };

  // ---- the printer (dos_host.cpp) ----
  void OpenPrinter();
  // Closes the printer; with wait, what waits first gets a short time to
  // go and a printer command the time to finish, else both are dropped.
  void ClosePrinter(bool wait = true);
  // Hands the printer what it takes of the backlog, waiting up to
  // timeout_ms for it to take more; true when nothing waits any more.
  bool FeedPrinter(int timeout_ms);
};

// The element length of an element size code (-1 .. -4 stand for 2, 4, 4
// and 8 bytes; other negative codes for 0).
std::int64_t ElementLength(int element_size);

}  // namespace qb
