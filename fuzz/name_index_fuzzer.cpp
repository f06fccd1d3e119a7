// Reads any bytes as a name index and looks names up in it: a reader that
// takes it must give records within the index it names, ascending and each
// once, read from within its blocks, lists and filter; its head alone must read as
// the whole does; and a name index written from a table, its names in
// blocks of any size, reads back to the records that carry each name and
// the companion lines it was given for them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/host_names.h"
#include "catalogue/name_index.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

qb::Record FileRecord(std::string_view name, std::string_view ext) {
  qb::Record r;
  r.fill(' ');
  r[qb::fields::Mark.offset] = qb::MarkFile;
  qb::StoreField(r, qb::fields::Volume, "VOL");
  qb::StoreField(r, qb::fields::FileName, name);
  qb::StoreField(r, qb::fields::Ext, ext);
  return r;
}

// Entries read through a reader over text that checks every read lies in
// the blocks or the lists, the index parsed from loaded (the whole text or
// its head).
std::optional<std::vector<qb::NameIndexEntry>> EntriesIn(std::string_view text,
                                                         const qb::NameIndex& index,
                                                         const qb::NameIndexQuery& query) {
  return qb::NameIndexEntries(index, query,
                              [&](std::uint64_t offset, std::size_t size, std::string& out) {
                                Check(offset >= index.names_offset &&
                                      offset + size <= index.filter_offset + index.filter_bytes);
                                if (offset + size > text.size()) return false;
                                out.assign(text.substr(static_cast<std::size_t>(offset), size));
                                return true;
                              });
}

bool Same(const std::optional<std::vector<qb::NameIndexEntry>>& a,
          const std::optional<std::vector<qb::NameIndexEntry>>& b) {
  if (!a || !b) return !a && !b;
  return std::equal(a->begin(), a->end(), b->begin(), b->end(),
                    [](const qb::NameIndexEntry& x, const qb::NameIndexEntry& y) {
                      return x.position == y.position && x.line.offset == y.line.offset &&
                             x.line.length == y.line.length;
                    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line's last bytes serve as a prefix and a piece as well.
  const std::string key = qb::NameIndexKey(text.substr(0, std::min<std::size_t>(size, 4)));
  if (const std::optional<qb::NameIndex> index = qb::ParseNameIndex(text)) {
    const std::optional<std::uint64_t> head = qb::NameIndexHeadSize(text);
    Check(head.has_value() && *head == index->names_offset);
    const std::optional<qb::NameIndex> head_only =
        qb::ParseNameIndex(text.substr(0, static_cast<std::size_t>(*head)), size);
    Check(head_only.has_value());
    for (const qb::NameIndexQuery& query :
         {qb::NameIndexQuery{key, key}, qb::NameIndexQuery{"", key}, qb::NameIndexQuery{"", "A"},
          qb::NameIndexQuery{"", "."}, qb::NameIndexQuery{"A", "."}}) {
      if (query.piece.empty()) continue;
      const auto found = EntriesIn(text, *index, query);
      Check(Same(found, EntriesIn(text, *head_only, query)));
      if (found) {
        for (std::size_t e = 0; e < found->size(); ++e) {
          const qb::NameIndexEntry& entry = (*found)[e];
          Check(entry.position >= 1 && entry.position <= index->records);
          Check(e == 0 || (*found)[e - 1].position < entry.position);
        }
      }
    }
  }

  // The input's bytes as names of a small table, written and read back
  // (enough names that blocks of one line are filtered).
  constexpr int kNames = 8;
  std::vector<qb::Record> records{qb::Record{}};
  qb::HostNameTable names;
  names.Reset(kNames + 1);
  qb::CompanionLines lines(kNames + 1);
  // Sections at offsets from the input's first bytes, ascending.
  std::vector<std::uint32_t> sections;
  for (std::size_t k = 0; k < std::min<std::size_t>(size, 3); ++k) {
    sections.push_back((sections.empty() ? 0 : sections.back() + 1) + data[k]);
  }
  for (int i = 1; i <= kNames; ++i) {
    const std::size_t from = std::min(size, static_cast<std::size_t>(i - 1) * 8);
    const std::string_view piece = text.substr(from, 8);
    records.push_back(FileRecord(piece, ""));
    if (!piece.empty()) {
      names.Set(i, "/h", "/h/" + std::string(piece));
      lines[static_cast<std::size_t>(i)] = {static_cast<std::uint32_t>(100 * i),
                                            static_cast<std::uint32_t>(piece.size() + 5)};
    }
  }
  const std::size_t block_bytes = size == 0 ? 1 : 1 + data[size - 1] % 64;
  const std::string written =
      qb::FormatNameIndex(records, names, lines, sections, 1, 2, "", block_bytes);
  const std::optional<qb::NameIndex> again = qb::ParseNameIndex(written);
  Check(again.has_value() && again->records == kNames && again->sections == sections);
  const auto all = EntriesIn(written, *again, {"", "."});
  Check(all.has_value() && all->size() == static_cast<std::size_t>(kNames));
  for (int i = 1; i <= kNames; ++i) {
    const qb::NameIndexEntry& entry = (*all)[static_cast<std::size_t>(i - 1)];
    Check(entry.position == i && entry.line.offset == lines[static_cast<std::size_t>(i)].offset &&
          entry.line.length == lines[static_cast<std::size_t>(i)].length);
    // Each name found by its whole self as the prefix, whatever block it
    // fell in.
    const std::string dos_key =
        qb::NameIndexKey(qb::TrimmedRight(qb::ReadField(records[static_cast<std::size_t>(i)],
                                                        qb::fields::FileName)) +
                         ".");
    const auto by_name = EntriesIn(written, *again, {dos_key, dos_key});
    Check(by_name.has_value() &&
          std::any_of(by_name->begin(), by_name->end(),
                      [&](const qb::NameIndexEntry& e) { return e.position == i; }));
    // And by the rest of it after its first byte, through the filter.
    if (dos_key.size() < 4) continue;
    const auto by_piece = EntriesIn(written, *again, {"", dos_key.substr(1)});
    Check(by_piece.has_value() &&
          std::any_of(by_piece->begin(), by_piece->end(),
                      [&](const qb::NameIndexEntry& e) { return e.position == i; }));
  }
  return 0;
}
