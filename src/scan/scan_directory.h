// The tree scan of a volume: every file of the current directory of the
// current drive and of the directories below it becomes a file record. The
// scan shows nothing and asks nothing itself: it tells an observer what it
// meets and returns how the reading ended.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive_reader.h"
#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "dos/dos.h"

namespace qb {

// The depth of a volume's root; each level below it adds 5.
inline constexpr int kRootDepth = 5;

// What the scan tells while it reads. Every call has a default that does
// nothing, so an observer takes only the events it needs.
class ScanObserver {
 public:
  virtual ~ScanObserver() = default;
  // Called between directories, before each one is read: true stops the
  // scan there, with the volume put back as it was.
  virtual bool StopRequested() { return false; }
  // A directory (its "\"-form path, "\" for the root) is about to be read.
  virtual void EnteringDirectory(std::string_view path) { static_cast<void>(path); }
  // While the volume's files are described (PromptDescriptions), called for
  // each file before it is stored: new_file is false for a file the index
  // held before, whose description the record carries already. The
  // observer may change the record's Description; false stops the
  // descriptions for the rest of the volume.
  virtual bool Describe(Record& record, bool new_file) {
    static_cast<void>(record);
    static_cast<void>(new_file);
    return true;
  }
  // A directory nine levels below the root was met and not read.
  virtual void TooDeep() {}
  // A directory below the root (its "\"-form path) may not be read
  // (dos_error kErrAccessDenied), or inside a disk image cannot be read (a
  // damaged directory, a read error): it is left out like one that cannot
  // be entered, and the rest is read.
  virtual void SkippedDirectory(std::string_view path, int dos_error) {
    static_cast<void>(path);
    static_cast<void>(dos_error);
  }
  // A directory (its "\"-form path) is one this reading has read already,
  // reached again through another link (a hard-linked directory, or
  // directory entries of an image that share their data): it is not read
  // again.
  virtual void ReachedAgain(std::string_view path) { static_cast<void>(path); }
  // Called every so many files of a directory, so that the progress of a
  // long reading can be shown.
  virtual void StillReading() {}
  // While the files' content is hashed (HashFiles), after every block
  // read: the bytes hashed so far and the bytes of all the files to hash
  // (an estimate: a file may grow or shrink meanwhile).
  virtual void Hashing(std::uint64_t done, std::uint64_t total) {
    static_cast<void>(done);
    static_cast<void>(total);
  }
  // Asked between the blocks of the hashing: true stops the reading there,
  // with the volume put back as it was.
  virtual bool StopHashing() { return StopRequested(); }
  // A file whose content could not be read: it is catalogued without
  // hashes.
  virtual void NotHashed(std::string_view host_path, int dos_error) {
    static_cast<void>(host_path);
    static_cast<void>(dos_error);
  }
  // An archive (its "\"-form path) could not be listed whole: damaged,
  // truncated, or past a limit (status). It keeps its own record, and the
  // members listed before the trouble are read; called once per archive.
  virtual void ArchiveTrouble(std::string_view path, ArchiveStatus status) {
    static_cast<void>(path);
    static_cast<void>(status);
  }
};

enum class ScanStatus {
  kDone,        // every directory was read
  kTableFull,   // the table had no room for a directory's files
  kReadFailed,  // a DOS service failed; dos_error tells which
  kStopped,     // the observer asked to stop
};

struct ScanOutcome {
  ScanStatus status = ScanStatus::kDone;
  int dos_error = 0;  // kReadFailed: never 0
  VolumeTotals totals;
  int hashed = 0;      // files whose content was hashed in this reading
  int not_hashed = 0;  // files whose content could not be read
  // Archive members not unpacked that keep the CRC-32 their archive
  // stores, alone (not among hashed).
  int crc_only = 0;
  // kTableFull with CountWhenFull: the new records the volume needed (its
  // files not in the index yet, and its control record), and the records
  // the table had room for.
  int records_needed = 0;
  int records_free = 0;
};

// Reads the current directory of the current drive and everything below it
// into file records of CurrentVolumeLabel; depth is kRootDepth for the
// root. PrepareVolumeReading must have run for the volume. Each record
// gets the file's host path and the drive's host directory or image
// (volume.Source, set here) as its host name. Files found again
// (FindOldRecord: by host path where the old records know it) keep their
// slot and description; a re-read needs room only for the files found new. Unless the outcome is kDone, the
// volume has been put back as it was before this reading
// (DiscardVolumeReading) and ScanAborted is set; a failed read also sets
// ReadError. The totals are also left in the volume state.
//
// With HashFiles, once every directory was read, the content of each file
// whose record has no known hashes (a new file, or one whose size or date
// changed) is read once and its CRC-32, MD5 and SHA-1 go to the index's
// hash store; they are stored only when the whole volume was hashed.
//
// With ReadArchives too, the members are hashed by a second reading of
// their archive in the hashing. An archive read again keeps its members'
// hashes while it is as it was hashed: its own size and date, and each
// member's path, size and date, and the CRC-32 it stores for a member
// where it stores one, as they were. Any other archive has all its
// members hashed again, and its own content too.
//
// With ReadArchives, the members of each archive found (ArchiveMembers)
// are file records too, found again on a re-read by their host paths like
// any file; the room check counts them, and the totals count them as files
// and the archive and its folders as directories (the bytes stay those of
// the volume's own files). With TakeDescriptions, a record whose
// description is blank (a new file, or an old one never described) takes
// the one the medium carries for it, before Describe is called.
//
// With CountWhenFull, a volume that does not fit is walked on to its end
// (within the same limits) once the table is full, storing nothing more,
// and the outcome tells the records it needed and the room there was.
ScanOutcome ScanDirectory(Dos& dos, Catalogue& index, VolumeState& volume, ScanObserver& observer,
                          int depth = kRootDepth);

}  // namespace qb
