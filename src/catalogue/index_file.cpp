#include "catalogue/index_file.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>

#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/padded_text.h"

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
  if (!dos.CreateHeldFile(ActiveFileName(index), header, &step)) {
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
  const int records = static_cast<int>(
      std::min<std::int64_t>(records_in_file, std::numeric_limits<int>::max()));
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
  LoadHostNames(dos, ActiveFileName(index), index.RecordTable, index.RecordsInUse,
                index.HostNames);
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

IndexFileOutcome WriteIndexTable(Dos& dos, Catalogue& index) {
  StoreHeaderValues(index.At(0), index, dos.Today());
  const std::int64_t count = static_cast<std::int64_t>(index.RecordsInFile) + 1;
  if (dos.SaveArray(ActiveFileName(index), TableBytes(index, count), kRecordLength, count) &&
      !dos.DosFailed()) {
    // The host names follow the index they describe. When they cannot be
    // written, the old companion no longer fits the volumes that changed,
    // which lose their names at the next load: the index is saved, no
    // record ever gets another file's name, and the caller tells.
    IndexFileOutcome saved;
    if (!SaveHostNames(dos, ActiveFileName(index), index.RecordTable, index.RecordsInFile,
                       index.HostNames)) {
      saved.companion_error = dos.DosErrorNumber() != 0 ? dos.DosErrorNumber() : kErrDeviceIo;
    }
    // The hashes too, matched to the records the same way.
    SaveHashFile(dos, ActiveFileName(index), index.RecordTable, index.RecordsInFile,
                 index.HostNames, index.Hashes);
    return saved;
  }
  return Failed(dos, kPlaceSave);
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
