// The index file itself: creating it, reading its header and its records
// into the table, and writing the table back. Nothing here shows anything;
// each step returns an outcome and the caller decides what the user sees.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "dos/dos.h"

namespace qb {

enum class IndexFileStatus {
  kOk,
  kNotAnIndex,  // the first record is not an index header
  kTooLarge,    // the file holds more records than the table
  kFailed,      // a DOS service failed
};

struct IndexFileOutcome {
  IndexFileStatus status = IndexFileStatus::kOk;
  // kOk after a header read and kTooLarge: the records the file holds
  // after its header.
  int records = 0;
  // kFailed: the failure place of the step that failed and its DOS error.
  int place = 0;
  int dos_error = 0;
  // A save that wrote the index: the DOS error of the files beside it
  // that could not be written (0 when they were).
  int companion_error = 0;

  bool ok() const { return status == IndexFileStatus::kOk; }
};

// Failure places of the index file's steps.
inline constexpr int kPlaceReadHeader = 1;
inline constexpr int kPlaceReadWhole = 2;
inline constexpr int kPlaceSave = 3;
inline constexpr int kPlaceWriteNewHeader = 4;
inline constexpr int kPlaceOpen = 11;
inline constexpr int kPlaceCloseBeforeRead = 12;
inline constexpr int kPlaceCreate = 13;
inline constexpr int kPlaceNewFile = 14;

// The host file the active index lives in: IndexFileName without its
// padding.
std::string ActiveFileName(const Catalogue& index);

// The records after the header that the named file holds: a trailing part
// shorter than a record does not count, and a file shorter than the header
// gives -1.
std::int64_t RecordsInIndexFile(Dos& dos, std::string_view name);

// True when the active index file holds more records than the table: it
// was loaded in part, and writing the table back would drop the records
// that were left out.
bool IndexLoadedInPart(Dos& dos, const Catalogue& index);

// Closes the index file opened for its header (IndexFileHandle becomes -1).
void CloseIndexFile(Dos& dos, Catalogue& index);

// Creates the active index file with a new header record (from PcName and
// today's date), whole and held for this program as LockFile holds an
// opened one; the index then counts as changed, so it is written when
// left. Failed at kPlaceCreate (58 when the name exists: another program
// made it meanwhile), kPlaceWriteNewHeader or kPlaceNewFile (the whole
// file could not take its name); nothing is left behind.
IndexFileOutcome CreateIndexFile(Dos& dos, Catalogue& index);

// Opens the active index file and reads its header into element 0, leaving
// the file open in IndexFileHandle. kOk and kTooLarge carry the records the
// file holds (the file stays open for AcceptIndexHeader, or for
// CloseIndexFile when the caller gives up); kNotAnIndex closes it; failed
// at kPlaceOpen or kPlaceReadHeader (a header read that fails leaves the
// file open).
IndexFileOutcome ReadIndexHeader(Dos& dos, Catalogue& index);

// Takes the header read by ReadIndexHeader: RecordsInFile and RecordsInUse
// become records (at most RecordCapacity), the counters and setup values
// come from the header, and the table, header included, is cleared. A
// drive 1 after B is a hard disk unless it holds a stack of disks.
void AcceptIndexHeader(const Dos& dos, Catalogue& index, int records);

// Closes the header's file and reads the RecordsInFile records and the
// header into the table, and their host names from the companion as far
// as it fits them (LoadHostNames; it never fails the load), and the files'
// hashes from the hash file likewise (LoadHashFile). Failed at kPlaceCloseBeforeRead or
// kPlaceReadWhole.
IndexFileOutcome ReadIndexRecords(Dos& dos, Catalogue& index);

// What to do with a file that holds more records than the table.
enum class TooLarge { kRefuse, kLoadPart };

// The whole load without questions: ReadIndexHeader, then (unless the file
// is not an index, or too large and refused, when it is closed and the
// table is untouched) AcceptIndexHeader and ReadIndexRecords.
IndexFileOutcome LoadIndexFile(Dos& dos, Catalogue& index, TooLarge too_large);

// Writes the header values and the table to the active index file through
// a temporary file, so that a failed write leaves the previous file whole.
// The files beside it go first: the host names to its companion
// (SaveHostNames, naming the new index bytes and keeping what the index
// on disk needs) and the hashes to the hash file (SaveHashFile); the
// index's rename is the single moment the set changes, so a save stopped
// anywhere leaves files that fit together. Nothing is written when the
// index may not be (Dos::MaySave). A companion that cannot be written for
// a full disk fails the save (kErrDiskFull, nothing replaced); for any
// other reason the index is saved and companion_error tells.
// Failed at kPlaceSave (kErrDiskFull is the one a user can do something
// about). Does not check IndexLoadedInPart.
IndexFileOutcome WriteIndexTable(Dos& dos, Catalogue& index);

// Writes the header values and the table as a new index file of another
// name (a DOS name, which may carry a drive and a path; ".!21" is added
// to a last part without an extension), with the files beside it first,
// as WriteIndexTable does: never over an existing file (58), and the new
// file held for this program as a created index is. Failed at kPlaceSave.
IndexFileOutcome WriteIndexTableAs(Dos& dos, Catalogue& index, std::string_view name);

// The save: kTooLarge, with the file's record count and nothing written,
// for an index loaded in part; otherwise WriteIndexTable.
IndexFileOutcome SaveIndexFile(Dos& dos, Catalogue& index);

}  // namespace qb
