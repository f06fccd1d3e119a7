// dups: the sets of files held more than once across the volumes of the
// indexes, by content hash where the files have one, else by long name,
// size and date.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/file_hashes.h"
#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/file_copies.h"
#include "commands/output_formats.h"
#include "commands/run_command.h"

namespace qb {

namespace {

struct CopySet {
  bool by_hash = false;
  // Pointers into the Catalogued the set was made from, which must outlive it.
  std::vector<const CataloguedFile*> files;
  std::int64_t size = 0;
  // The bytes that keeping one copy would free: three copies of 1000 bytes give 2000. It is meant
  // for sets with files in them; FindSets returns none with fewer than two.
  std::int64_t CopyBytes() const { return size * static_cast<std::int64_t>(files.size() - 1); }
};

// The sets of more than one copy, matched by hash when every copy has
// hashes of the same kind, else by name, size and date.
std::vector<CopySet> FindSets(const Catalogued& catalogued) {
  const std::vector<int> groups = CopyGroups(catalogued);
  std::map<int, CopySet> by_group;
  // CopyGroups gives one group number per file, at the same position, so groups[k] belongs to
  // files[k].
  for (std::size_t k = 0; k < catalogued.files.size(); ++k) {
    CopySet& set = by_group[groups[k]];
    // An empty list marks a group just created by the map. by_hash starts true here and can only
    // be turned false by a later copy.
    if (set.files.empty()) {
      set.by_hash = true;
      set.size = catalogued.files[k].entry.size;
    }
    // The push comes before the test below, which reads files.front(); for the first file that is
    // the file itself.
    set.files.push_back(&catalogued.files[k]);
    const std::optional<FileHashes>& hashes = catalogued.files[k].hashes;
    // The order of the tests matters: front()'s hashes are read only while by_hash still holds,
    // which means that every file so far, the front one included, has hashes. One copy with full
    // hashes and one with only a CRC-32 make the set a match by name.
    set.by_hash = set.by_hash && hashes.has_value() &&
                  hashes->crc_only == set.files.front()->hashes->crc_only;
  }
  std::vector<CopySet> sets;
  for (auto& [group, set] : by_group) {
    if (set.files.size() > 1) sets.push_back(std::move(set));
  }
  // The largest waste first; ties in the order of their first file.
  std::stable_sort(sets.begin(), sets.end(), [](const CopySet& a, const CopySet& b) {
    if (a.CopyBytes() != b.CopyBytes()) return a.CopyBytes() > b.CopyBytes();
    // Both pointers lead into the same vector, so comparing them compares catalogue positions. A
    // file is in one group only, so two sets never tie here, and the output order is the same on
    // each run.
    return a.files.front() < b.files.front();
  });
  return sets;
}

// The volumes of a set, each once, in the order of its files.
std::vector<std::string> VolumesOf(const CopySet& set, const Catalogued& catalogued) {
  std::vector<std::string> volumes;
  for (const CataloguedFile* file : set.files) {
    const std::string& shown = catalogued.volumes[static_cast<std::size_t>(file->volume)].shown;
    // Compared by the shown text, the same text that is printed. The search is linear, which keeps
    // the order of first appearance without a second container.
    if (std::find(volumes.begin(), volumes.end(), shown) == volumes.end()) volumes.push_back(shown);
  }
  return volumes;
}

std::string Joined(const std::vector<std::string>& parts, std::string_view between) {
  std::string text;
  for (const std::string& part : parts) {
    if (!text.empty()) text += between;
    text += part;
  }
  return text;
}

void WriteText(const CopySet& set, const Catalogued& catalogued, std::ostream& out) {
  // Fields are parted by tabs, and the file lines below begin with one, which tells them from the
  // line that opens a set.
  out << (set.by_hash ? "hash" : "name") << "\t" << set.files.size() << " copies\t" << set.size
      << " bytes\t" << set.CopyBytes() << " bytes in copies\t"
      << Joined(VolumesOf(set, catalogued), ", ") << "\n";
  for (const CataloguedFile* file : set.files) {
    out << "\t" << catalogued.volumes[static_cast<std::size_t>(file->volume)].shown << "\t"
        << file->entry.Path();
    if (!file->entry.host_path.empty()) out << "\t" << file->entry.host_path;
    out << "\n";
  }
}

void WriteJson(const CopySet& set, const Catalogued& catalogued, std::ostream& out) {
  const CataloguedFile& first = *set.files.front();
  out << "{\"match\":" << (set.by_hash ? "\"hash\"" : "\"name\"");
  // When by_hash is set, every copy has hashes of the same kind, so the first file's can be read
  // unchecked and stand for the whole set. A set matched by name gets neither a crc32 nor a sha1
  // key.
  if (set.by_hash && first.hashes->crc_only) {
    out << ",\"crc32\":" << JsonString(Crc32Text(first.hashes->crc32));
  } else if (set.by_hash) {
    out << ",\"sha1\":" << JsonString(HexText(first.hashes->sha1));
  }
  out << ",\"size\":" << set.size << ",\"copies\":" << set.files.size()
      << ",\"copy_bytes\":" << set.CopyBytes() << ",\"volumes\":[";
  const std::vector<std::string> volumes = VolumesOf(set, catalogued);
  for (std::size_t k = 0; k < volumes.size(); ++k) out << (k ? "," : "") << JsonString(volumes[k]);
  out << "],\"files\":[";
  // A file's volume is given as index and label, while the volumes list above holds the shown
  // text. A file without a host path gets a bare null, not an empty string.
  for (std::size_t k = 0; k < set.files.size(); ++k) {
    const CataloguedFile& file = *set.files[k];
    const CataloguedVolume& volume = catalogued.volumes[static_cast<std::size_t>(file.volume)];
    out << (k ? "," : "") << "{\"index\":" << JsonString(volume.index)
        << ",\"volume\":" << JsonString(volume.label)
        << ",\"path\":" << JsonString(file.entry.Path()) << ",\"host_path\":"
        << (file.entry.host_path.empty() ? "null" : JsonString(file.entry.host_path)) << "}";
  }
  out << "]}\n";
}

}  // namespace

int RunDups(const DupsRequest& request, CommandContext& context) {
  bool trouble = false;
  // Trouble with an index does not end the run: the sets among the files that were collected are
  // still printed, and the exit status tells of the trouble at the end.
  const std::vector<ReadIndex> indexes = ReadIndexes(request.indexes, "dups", context, trouble);
  const Catalogued catalogued = CollectFiles(indexes);
  const std::vector<CopySet> sets = FindSets(catalogued);
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  int by_hash = 0;
  for (const CopySet& set : sets) {
    if (request.json) {
      WriteJson(set, catalogued, context.out);
    } else {
      WriteText(set, catalogued, context.out);
    }
    // The file total includes the first copy of each set, but the byte total does not: three
    // copies of 1000 bytes and two of 500 give 5 files and 2500 bytes.
    files += static_cast<std::int64_t>(set.files.size());
    bytes += set.CopyBytes();
    by_hash += set.by_hash ? 1 : 0;
  }
  if (request.json) {
    // Each set was written as an object on its own line, so the totals follow as one more line,
    // and a reader can take the output line by line. by_hash never exceeds the number of sets, so
    // the unsigned subtraction can't wrap.
    context.out << "{\"totals\":{\"sets\":" << sets.size() << ",\"by_hash\":" << by_hash
                << ",\"by_name\":" << sets.size() - static_cast<std::size_t>(by_hash)
                << ",\"files\":" << files << ",\"copy_bytes\":" << bytes << "}}\n";
  } else {
    context.out << sets.size() << " sets (" << by_hash << " by hash, "
                << sets.size() - static_cast<std::size_t>(by_hash) << " by name, size and date), "
                << files << " files, " << bytes << " bytes in copies beyond the first\n";
  }
  context.out.flush();
  // Trouble outranks the result, so kExitNothingFound is returned only when no trouble was
  // reported.
  if (trouble) return kExitTrouble;
  return sets.empty() ? kExitNothingFound : kExitFound;
}

}  // namespace qb
