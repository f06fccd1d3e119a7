#include "catalogue/companion_file.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "catalogue/formats.h"
#include "catalogue/name_index.h"
#include "dos/dos_errors.h"

namespace qb {

namespace {

// A full table of the longest host paths stays far below kLargestCompanion.
constexpr std::int64_t kMostRecords = kMostIndexRecords;

// The companion is written in pieces of about this many bytes.
constexpr std::size_t kCompanionPiece = std::size_t{64} << 10;

// A name index larger than this is not one this program wrote.
constexpr std::int64_t kLargestNameIndex = std::int64_t{512} << 20;

}  // namespace

namespace {

// The whole text of a file beside the index (DOS name), up to limit bytes;
// "" when it is missing, larger, or cannot be read whole.
std::string ReadBesideFile(Dos& dos, const std::string& name, std::int64_t limit) {
  std::string text;
  const std::int64_t size = dos.FileExists(name) ? dos.GetFileSize(name) : -1;
  if (size > 0 && size <= limit) {
    text.resize(static_cast<std::size_t>(size));
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    // A read that fails, or a file that shrank meanwhile, counts as none.
    if (!dos.LoadArray(name, bytes, 1, size)) text.clear();
  }
  return text;
}

std::uint64_t BytesHash(std::string_view text) {
  return IndexHash({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

CompanionOutcome LoadHostNames(Dos& dos, std::string_view index_name, std::span<const Record> table,
                               int records_in_use, HostNameTable& names, std::uint64_t* text_hash,
                               CompanionLines* lines) {
  const std::string text = ReadBesideFile(dos, CompanionFileName(index_name), kLargestCompanion);
  if (text_hash != nullptr) *text_hash = BytesHash(text);
  // The records as read are the index file's bytes: a companion written
  // for exactly them says so. The text may name nothing at all; the names
  // are reset either way.
  return ApplyCompanionToIndex(text, table, records_in_use, names, lines);
}

std::vector<Record> CommittedRecords(Dos& dos, std::string_view index_name) {
  std::vector<Record> records;
  const std::int64_t size = dos.FileExists(index_name) ? dos.GetFileSize(index_name) : -1;
  const std::int64_t count = std::min(size / kRecordLength, kMostRecords + 1);
  if (count < 1) return records;
  records.resize(static_cast<std::size_t>(count));
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(records.data()),
                                records.size() * kRecordLength);
  if (!dos.LoadArray(index_name, bytes, kRecordLength, count) || !IsIndexHeader(records[0])) {
    records.clear();
  }
  return records;
}

bool SaveHostNames(Dos& dos, std::string_view index_name, std::span<const Record> table,
                   int records_in_use, const HostNameTable& names,
                   std::optional<std::uint64_t> index_hash, std::span<const Record> committed,
                   std::uint64_t* text_hash, CompanionLines* lines,
                   std::vector<std::uint32_t>* sections, std::optional<std::uint64_t>* table_hash) {
  const std::string name = CompanionFileName(index_name);
  // The old text is read before the new one replaces it; its sections
  // that are carried are known once the new text's own are.
  const std::string old_text =
      committed.empty() ? std::string() : ReadBesideFile(dos, name, kLargestCompanion);
  CompanionLayout layout;
  std::uint64_t hash = kIndexHashStart;
  std::size_t size = 0;
  std::size_t carried = 0;
  // The text goes to the file in pieces as it is made: it is never held
  // whole beside the table it describes.
  const auto write = [&](const Dos::ByteSink& sink) {
    bool writing = true;
    const auto give = [&](std::string_view piece) {
      const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(piece.data()),
                                                piece.size());
      hash = IndexHash(bytes, hash);
      size += piece.size();
      if (writing) writing = sink(bytes);
    };
    std::vector<std::string> keys;
    std::uint64_t own_hash = 0;
    WriteCompanion(table, records_in_use, names, index_hash, lines != nullptr ? &layout : nullptr,
                   kCompanionPiece, give, &keys, nullptr,
                   table_hash != nullptr ? &own_hash : nullptr);
    if (table_hash != nullptr) *table_hash = own_hash;
    if (!committed.empty()) {
      const std::string sections =
          CarriedSections(old_text, committed, static_cast<int>(committed.size()) - 1,
                          kCompanionFirstLine, keys, kCompanionSections);
      carried = sections.size();
      if (!sections.empty()) give(sections);
    }
  };
  // Its rename reaches the disk before the index's: the index's own save
  // follows in the same directory.
  const bool saved =
      dos.SaveWritten(name, write, Dos::Sync::kFileAndNameWithNext) && !dos.DosFailed();
  if (lines != nullptr) {
    // A load gives names from the text's own sections only, unless a
    // carried one may fit a volume it left out; and none from a text too
    // large to be read.
    const bool known =
        (carried == 0 || !layout.omitted) && static_cast<std::int64_t>(size) <= kLargestCompanion;
    *lines = known ? std::move(layout.lines) : CompanionLines{};
    // The sections written are each their volume's first, and the only
    // ones a load takes when no volume was left out or none was carried.
    if (sections != nullptr) {
      *sections = known ? std::move(layout.sections) : std::vector<std::uint32_t>{};
    }
  }
  if (text_hash != nullptr) *text_hash = hash;
  return saved;
}

std::vector<IndexedFile> IndexContents::Files() const {
  std::vector<IndexedFile> files;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const Record& record = records[i];
    if (record[fields::Mark.offset] != MarkFile) continue;
    const int position = static_cast<int>(i);
    files.push_back(IndexedFile{position, record, names.At(position)});
  }
  return files;
}

std::string ReadNameIndexText(Dos& dos, std::string_view index_name) {
  return ReadBesideFile(dos, NameIndexFileName(index_name), kLargestNameIndex);
}

bool NameIndexBelongs(Dos& dos, std::string_view index_name, const NameIndex& index) {
  // The records as a load reads them, and the companion text as it does.
  const std::int64_t size = dos.FileExists(index_name) ? dos.GetFileSize(index_name) : -1;
  const std::int64_t count = std::min(size / kRecordLength, kMostRecords + 1);
  if (count < 1 || count - 1 != index.records) return false;
  std::vector<Record> records(static_cast<std::size_t>(count));
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(records.data()),
                                records.size() * kRecordLength);
  if (!dos.LoadArray(index_name, bytes, kRecordLength, count)) return false;
  if (IndexHash(bytes) != index.index_hash) return false;
  return BytesHash(ReadBesideFile(dos, CompanionFileName(index_name), kLargestCompanion)) ==
         index.companion_hash;
}

bool SaveNameIndex(Dos& dos, std::string_view index_name, std::string_view text) {
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Nothing is waited for: a name index is checked against the files it
  // names before it is used, so one that a crash cut or lost is only
  // built again.
  return dos.SaveArray(NameIndexFileName(index_name), bytes, 1,
                       static_cast<std::int64_t>(text.size()), Dos::Sync::kNone) &&
         !dos.DosFailed();
}

bool SaveNameIndex(Dos& dos, std::string_view index_name, const NameIndexParts& parts) {
  const auto write = [&](const Dos::ByteSink& sink) {
    for (const std::string& part : parts) {
      if (!part.empty() &&
          !sink({reinterpret_cast<const std::uint8_t*>(part.data()), part.size()})) {
        return;
      }
    }
  };
  // Waited for no more than the whole text above.
  return dos.SaveWritten(NameIndexFileName(index_name), write, Dos::Sync::kNone) &&
         !dos.DosFailed();
}

IndexContents ReadIndexWithHostNames(Dos& dos, std::string_view index_name, bool with_hashes,
                                     bool companion_hash, bool host_names, CompanionLines* lines) {
  IndexContents contents;
  const std::int64_t size = dos.GetFileSize(index_name);
  if (dos.DosFailed() || size < 0) {
    contents.dos_error = dos.DosFailed() ? dos.DosErrorNumber() : kErrFileNotFound;
    return contents;
  }
  // A trailing part shorter than a record is ignored, as the program's own
  // load does.
  const std::int64_t count = std::min(size / kRecordLength, kMostRecords + 1);
  if (count < 1) {
    contents.status = IndexReadStatus::kNotAnIndex;
    return contents;
  }
  contents.records.resize(static_cast<std::size_t>(count));
  std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(contents.records.data()),
                                contents.records.size() * kRecordLength);
  if (!dos.LoadArray(index_name, bytes, kRecordLength, count) || dos.DosFailed()) {
    contents.dos_error = dos.DosErrorNumber();
    contents.records.clear();
    return contents;
  }
  contents.header = contents.records.front();
  if (!IsIndexHeader(contents.header)) {
    contents.status = IndexReadStatus::kNotAnIndex;
    contents.records.clear();
    return contents;
  }
  if (host_names) {
    contents.companion =
        LoadHostNames(dos, index_name, contents.records, static_cast<int>(count - 1),
                      contents.names, companion_hash ? &contents.companion_hash : nullptr, lines);
  } else {
    contents.names.Reset(contents.records.size());
  }
  if (with_hashes) {
    contents.hash_file = LoadHashFile(dos, index_name, contents.records,
                                      static_cast<int>(count - 1), contents.hashes);
  }
  contents.status = IndexReadStatus::kRead;
  return contents;
}

}  // namespace qb
