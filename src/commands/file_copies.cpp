/*
 * Gathers the file records of several indexes into one list and sorts them into sets of copies.
 * CollectFiles numbers the volumes, then gives each file its entry, any kept hashes and a name
 * key; CopyGroups needs only that list. It joins files in a union-find forest, first by hash or
 * name key within one kind, then by name key across kinds, so its result depends on both passes
 * having run.
 */
#include "commands/file_copies.h"

#include <cctype>
#include <cstddef>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "catalogue/companion_file.h"
#include "catalogue/record_fields.h"
#include "commands/index_files.h"

namespace qb {

namespace {

// The cast matters: std::tolower is undefined for the negative values that bytes of UTF-8 have
// where char is signed.
std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

Catalogued CollectFiles(const std::vector<ReadIndex>& indexes) {
  Catalogued catalogued;
  const bool several = indexes.size() > 1;
  for (const ReadIndex& index : indexes) {
    const std::vector<Record>& records = index.contents.records;
    // Volumes by label within this index.
    std::vector<std::pair<std::string, int>> labels;
    // Gives the number of a label's volume, adding it on first sight. As labels starts empty for
    // each index, the same label in two indexes makes two volumes.
    auto volume_of = [&](const std::string& label) {
      for (const auto& [known, number] : labels) {
        if (known == label) return number;
      }
      const int number = static_cast<int>(catalogued.volumes.size());
      catalogued.volumes.push_back(
          {index.location.shown, label, 0, several ? index.location.shown + ":" + label : label});
      labels.emplace_back(label, number);
      return number;
    };
    // Record 0 is the header. The position i is also the key into the index's host names and
    // hashes.
    for (std::size_t i = 1; i < records.size(); ++i) {
      // A control record enters its volume even when no file follows, which leaves a volume with
      // files at 0.
      if (IsControlRecord(records[i])) volume_of(FileEntryOf(records[i]).volume);
      if (!IsFileRecord(records[i])) continue;
      CataloguedFile file;
      file.entry = FileEntryOf(records[i], index.contents.names, static_cast<int>(i));
      file.volume = volume_of(file.entry.volume);
      ++catalogued.volumes[static_cast<std::size_t>(file.volume)].files;
      if (const auto found = index.contents.hashes.find(static_cast<int>(i));
          found != index.contents.hashes.end()) {
        file.hashes = found->second;
      }
      const std::string_view name = file.entry.host_path.empty() ? std::string_view(file.entry.name)
                                                                 : BaseName(file.entry.host_path);
      // The NULs keep the parts apart: DOOM.EXE of 1200 bytes gives "doom.exe", "1200" and the ISO
      // date, the last empty without a readable date.
      file.name_key = LowerAscii(name) + '\0' + std::to_string(file.entry.size) + '\0' +
                      (file.entry.date ? IsoDate(*file.entry.date) : "");
      catalogued.files.push_back(std::move(file));
    }
  }
  return catalogued;
}

std::vector<int> CopyGroups(const Catalogued& catalogued) {
  const std::vector<CataloguedFile>& files = catalogued.files;
  std::vector<int> parent(files.size());
  for (std::size_t k = 0; k < files.size(); ++k) parent[k] = static_cast<int>(k);
  // Finds the file that stands for k's set, pointing nodes at their grandparents on the way to
  // shorten later walks.
  auto root = [&](int k) {
    while (parent[static_cast<std::size_t>(k)] != k) {
      parent[static_cast<std::size_t>(k)] =
          parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(k)])];
      k = parent[static_cast<std::size_t>(k)];
    }
    return k;
  };
  auto join = [&](int a, int b) { parent[static_cast<std::size_t>(root(a))] = root(b); };

  // Hashes of the same kind (all three, or a CRC-32 alone) match by hash
  // and size; across kinds, and without hashes, files match by name, size
  // and date.
  std::unordered_map<std::string, int> first_by_hash;
  std::unordered_map<std::string, int> first_unhashed_by_name;
  std::unordered_map<std::string, int> first_full_by_name;
  for (std::size_t k = 0; k < files.size(); ++k) {
    const int at = static_cast<int>(k);
    if (const std::optional<FileHashes>& h = files[k].hashes) {
      const std::string key = (h->crc_only ? "C" + Crc32Text(h->crc32) : HexText(h->sha1)) + '/' +
                              std::to_string(files[k].entry.size);
      if (const auto [it, added] = first_by_hash.try_emplace(key, at); !added) join(at, it->second);
      if (!h->crc_only) first_full_by_name.try_emplace(files[k].name_key, at);
    } else if (const auto [it, added] = first_unhashed_by_name.try_emplace(files[k].name_key, at);
               !added) {
      join(at, it->second);
    }
  }
  // A second pass, since a hashed file may come before the unhashed one it matches. With files 0
  // and 1 of different SHA-1 and file 2 unhashed, all of one name key, both join 2 and the groups
  // are 2, 2, 2.
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (!files[k].hashes) continue;
    const auto found = first_unhashed_by_name.find(files[k].name_key);
    if (found != first_unhashed_by_name.end()) join(static_cast<int>(k), found->second);
    if (!files[k].hashes->crc_only) continue;
    const auto full = first_full_by_name.find(files[k].name_key);
    if (full != first_full_by_name.end()) join(static_cast<int>(k), full->second);
  }
  std::vector<int> groups(files.size());
  // A group's number is the position of one of its files, so numbers have gaps; a file without
  // copies gets its own position.
  for (std::size_t k = 0; k < files.size(); ++k) groups[k] = root(static_cast<int>(k));
  return groups;
}

}  // namespace qb
