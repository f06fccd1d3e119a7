// Reads any text as a name index and looks keys up in it: a reader that
// takes it must give positions within the index it names, ascending and
// each once, and a name index written from a table reads back to the
// records that carry each name.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/name_index.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The first line's last bytes serve as a key as well.
  const std::string key = qb::NameIndexKey(text.substr(0, std::min<std::size_t>(size, 4)));
  if (const std::optional<qb::NameIndex> index = qb::ParseNameIndex(text)) {
    for (const std::string& k : {key, std::string("A"), std::string(".")}) {
      if (k.empty()) continue;
      if (const std::optional<std::vector<int>> found = qb::NameIndexCandidates(*index, k)) {
        Check(std::is_sorted(found->begin(), found->end()));
        Check(std::adjacent_find(found->begin(), found->end()) == found->end());
        for (int position : *found) Check(position >= 1 && position <= index->records);
      }
    }
  }

  // The input's bytes as names of a small table, written and read back.
  std::vector<qb::Record> records{qb::Record{}};
  qb::HostNameTable names;
  names.Reset(5);
  for (int i = 1; i <= 4; ++i) {
    const std::size_t from = std::min(size, static_cast<std::size_t>(i - 1) * 8);
    const std::string_view piece = text.substr(from, 8);
    records.push_back(FileRecord(piece, ""));
    if (!piece.empty()) names.Set(i, "/h", "/h/" + std::string(piece));
  }
  const std::string written = qb::FormatNameIndex(records, names, 1, 2, "");
  const std::optional<qb::NameIndex> again = qb::ParseNameIndex(written);
  Check(again.has_value() && again->records == 4);
  const std::optional<std::vector<int>> all = qb::NameIndexCandidates(*again, ".");
  Check(all.has_value() && *all == (std::vector<int>{1, 2, 3, 4}));
  return 0;
}
