#include "catalogue/index_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/file_hashes.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/name_index.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "dos/dos_errors.h"

namespace qb {

namespace {

static_assert(sizeof(Record) == kRecordLength, "records lie back to back in the table");

std::span<std::uint8_t> TableBytes(Catalogue& index, std::int64_t records) {
  const auto count = static_cast<std::size_t>(
      std::clamp<std::int64_t>(records, 0, static_cast<std::int64_t>(index.RecordTable.size())));
  return {reinterpret_cast<std::uint8_t*>(index.RecordTable.data()), count * kRecordLength};
}

IndexFileOutcome Failed(const Dos& dos, int place) {
  return {IndexFileStatus::kFailed, 0, place, dos.DosErrorNumber()};
}

}  // namespace

std::string ActiveFileName(const Catalogue& index) { return TrimmedRight(index.IndexFileName); }

std::int64_t RecordsInIndexFile(Dos& dos, std::string_view name) {
  return dos.GetFileSize(name) / kRecordLength - 1;
}

bool IndexLoadedInPart(Dos& dos, const Catalogue& index) {
  return RecordsInIndexFile(dos, ActiveFileName(index)) > index.RecordCapacity;
}

void CloseIndexFile(Dos& dos, Catalogue& index) {
  dos.CloseFile(index.IndexFileHandle);
  index.IndexFileHandle = -1;
}

IndexFileOutcome CreateIndexFile(Dos& dos, Catalogue& index) {
  BuildNewHeader(index.At(0), index.setup.PcName, dos.Today());
  const Record header = index.At(0);
  // Made whole and held at once, never over a file of that name: one that
  // another program made meanwhile is left to be opened as it is.
  Dos::CreateStep step = Dos::CreateStep::kCreate;
  // Its bytes reach the disk before it has its name, so that it is never
  // seen cut; a crash may take back the name, which leaves things as they
  // were before it was made.
  if (!dos.CreateHeldFile(ActiveFileName(index), header, &step, Dos::Sync::kFileOnly)) {
    return Failed(dos, step == Dos::CreateStep::kCreate  ? kPlaceCreate
                       : step == Dos::CreateStep::kWrite ? kPlaceWriteNewHeader
                                                         : kPlaceNewFile);
  }
  // A new index is always written when it is left.
  index.IndexChanged = true;
  return {};
}

IndexFileOutcome ReadIndexHeader(Dos& dos, Catalogue& index) {
  const std::string name = ActiveFileName(index);
  std::int64_t records_in_file = RecordsInIndexFile(dos, name);

  const int handle = dos.OpenFile(name);
  if (handle < 1) return Failed(dos, kPlaceOpen);
  index.IndexFileHandle = handle;
  Record header{};
  if (!dos.ReadRecord(handle, header, 1, kRecordLength) || dos.DosFailed()) {
    return Failed(dos, kPlaceReadHeader);
  }
  index.At(0) = header;
  // The header was read, so the file holds at least that record.
  records_in_file = std::max<std::int64_t>(records_in_file, 0);

  if (!IsIndexHeader(index.At(0))) {
    CloseIndexFile(dos, index);
    return {IndexFileStatus::kNotAnIndex};
  }
  // A file of more records than an int holds is far beyond any table.
  const int records =
      static_cast<int>(std::min<std::int64_t>(records_in_file, std::numeric_limits<int>::max()));
  if (records > index.RecordCapacity) return {IndexFileStatus::kTooLarge, records};
  return {IndexFileStatus::kOk, records};
}

void AcceptIndexHeader(const Dos& dos, Catalogue& index, int records) {
  index.RecordsInFile = std::clamp(records, 0, index.RecordCapacity);
  index.RecordsInUse = index.RecordsInFile;
  DeriveHeaderValues(index.At(0), index);
  if (dos.HoldsStack(index.setup.Drive1)) index.setup.HardDiskMode = false;
  // A new or empty index keeps its header cleared: the save rebuilds it
  // from the setup values.
  ClearRecords(index.RecordTable);
  index.HostNames.Reset(index.RecordTable.size());
  index.Hashes.Clear();
}

IndexFileOutcome ReadIndexRecords(Dos& dos, Catalogue& index) {
  CloseIndexFile(dos, index);
  if (dos.DosFailed()) return Failed(dos, kPlaceCloseBeforeRead);
  if (index.RecordsInFile == 0) return {};
  const std::int64_t count = static_cast<std::int64_t>(index.RecordsInFile) + 1;
  if (!dos.LoadArray(ActiveFileName(index), TableBytes(index, count), kRecordLength, count) ||
      dos.DosFailed()) {
    return Failed(dos, kPlaceReadWhole);
  }
  // The host names come with the records as far as the companion still
  // fits them; whatever it does not cover is simply not known.
  LoadHostNames(dos, ActiveFileName(index), index.RecordTable, index.RecordsInUse, index.HostNames);
  // The hashes likewise, kept by what each record is.
  HashesByPosition hashes;
  LoadHashFile(dos, ActiveFileName(index), index.RecordTable, index.RecordsInUse, hashes);
  StoreHashes(hashes, index.RecordTable, index.HostNames, index.Hashes);
  return {};
}

IndexFileOutcome LoadIndexFile(Dos& dos, Catalogue& index, TooLarge too_large) {
  const IndexFileOutcome header = ReadIndexHeader(dos, index);
  if (header.status == IndexFileStatus::kTooLarge && too_large == TooLarge::kRefuse) {
    CloseIndexFile(dos, index);
    return header;
  }
  if (header.status != IndexFileStatus::kOk && header.status != IndexFileStatus::kTooLarge) {
    return header;
  }
  AcceptIndexHeader(dos, index, header.records);
  const IndexFileOutcome read = ReadIndexRecords(dos, index);
  return read.ok() ? header : read;
}

namespace {

// The name index of the records about to be saved, written before the
// index like the other files beside it and naming the bytes it is for. It
// only speeds up searches: one that cannot be written is left to the next
// search to build.
void SaveNameIndexBeside(Dos& dos, std::string_view name, const Catalogue& index,
                         std::uint64_t index_hash, const IndexFileOutcome& saved,
                         std::uint64_t companion_hash, const CompanionLines& lines,
                         std::span<const std::uint32_t> sections) {
  if (saved.companion_error != 0) return;  // the companion's bytes are not known
  // Nor where a load takes the host names from: the next search builds it.
  if (lines.empty()) return;
  const std::span<const Record> records(index.RecordTable.data(),
                                        static_cast<std::size_t>(index.RecordsInFile) + 1);
  SaveNameIndex(dos, name,
                FormatNameIndexParts(records, index.HostNames, lines, sections, index_hash,
                                     companion_hash, ""));
}

}  // namespace

IndexFileOutcome WriteIndexTable(Dos& dos, Catalogue& index) {
  StoreHeaderValues(index.At(0), index, dos.Today());
  const std::int64_t count = static_cast<std::int64_t>(index.RecordsInFile) + 1;
  const std::string name = ActiveFileName(index);
  const std::span<const std::uint8_t> bytes = TableBytes(index, count);
  // Nothing beside an index is written when the index may not be.
  if (!dos.MaySave(name)) return Failed(dos, kPlaceSave);
  // The files beside the index go first, each naming the index bytes it
  // is written for and keeping what the index still on disk needs; the
  // index's own rename is then the one moment the set changes. Stopped
  // anywhere, the files on disk fit together: the old index with files
  // that still serve it, or the new one with its own.
  IndexFileOutcome saved;
  const std::vector<Record> committed = CommittedRecords(dos, name);
  std::uint64_t companion_hash = 0;
  CompanionLines lines;
  std::vector<std::uint32_t> sections;
  // The companion names the hash of these very bytes, taken as it takes the
  // volumes' fingerprints from them.
  std::optional<std::uint64_t> table_hash;
  if (!SaveHostNames(dos, name, index.RecordTable, index.RecordsInFile, index.HostNames,
                     std::nullopt, committed, &companion_hash, &lines, &sections, &table_hash)) {
    // A full disk stops the whole save, which the user can make room for
    // and try again with nothing lost; any other trouble with the
    // companion leaves the index to be saved and is told.
    if (dos.DosErrorNumber() == kErrDiskFull) return Failed(dos, kPlaceSave);
    saved.companion_error = dos.DosErrorNumber() != 0 ? dos.DosErrorNumber() : kErrDeviceIo;
  }
  const std::uint64_t index_hash = table_hash ? *table_hash : IndexHash(bytes);
  // The hashes too, matched to the records the same way.
  SaveHashFile(dos, name, index.RecordTable, index.RecordsInFile, index.HostNames, index.Hashes,
               committed);
  SaveNameIndexBeside(dos, name, index, index_hash, saved, companion_hash, lines, sections);
  if (!dos.SaveArray(name, bytes, kRecordLength, count) || dos.DosFailed()) {
    return Failed(dos, kPlaceSave);
  }
  return saved;
}

IndexFileOutcome WriteIndexTableAs(Dos& dos, Catalogue& index, std::string_view name) {
  StoreHeaderValues(index.At(0), index, dos.Today());
  const std::int64_t count = static_cast<std::int64_t>(index.RecordsInFile) + 1;
  const std::span<const std::uint8_t> bytes = TableBytes(index, count);
  if (dos.FileExists(name)) return {IndexFileStatus::kFailed, 0, kPlaceSave, kErrFileExists};
  // No index stands there yet: the files beside it serve the new one only.
  IndexFileOutcome saved;
  std::uint64_t companion_hash = 0;
  const std::uint64_t index_hash = IndexHash(bytes);
  CompanionLines lines;
  std::vector<std::uint32_t> sections;
  if (!SaveHostNames(dos, name, index.RecordTable, index.RecordsInFile, index.HostNames, index_hash,
                     {}, &companion_hash, &lines, &sections)) {
    if (dos.DosErrorNumber() == kErrDiskFull) return Failed(dos, kPlaceSave);
    saved.companion_error = dos.DosErrorNumber() != 0 ? dos.DosErrorNumber() : kErrDeviceIo;
  }
  SaveHashFile(dos, name, index.RecordTable, index.RecordsInFile, index.HostNames, index.Hashes);
  SaveNameIndexBeside(dos, name, index, index_hash, saved, companion_hash, lines, sections);
  if (!dos.CreateHeldFile(name, bytes)) return Failed(dos, kPlaceSave);
  return saved;
}

IndexFileOutcome SaveIndexFile(Dos& dos, Catalogue& index) {
  const std::int64_t records = RecordsInIndexFile(dos, ActiveFileName(index));
  if (records > index.RecordCapacity) {
    return {IndexFileStatus::kTooLarge,
            static_cast<int>(std::min<std::int64_t>(records, std::numeric_limits<int>::max()))};
  }
  return WriteIndexTable(dos, index);
}

}  // namespace qb
