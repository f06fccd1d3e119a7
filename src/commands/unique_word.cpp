// unique: the files of one volume that no other volume of the indexes
// holds.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/file_copies.h"
#include "commands/output_formats.h"
#include "commands/run_command.h"

namespace qb {

namespace {

// Lists the files of one volume whose content group appears on no other volume of the indexes
// read. RunUnique gathers the indexes' files into one collection, marks the volumes whose label
// equals the requested one regardless of case, and notes every copy group found outside them. A
// second pass over the same files prints and totals the marked volumes' files whose group was not
// noted.
bool SameLabel(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(a[k])) !=
        std::toupper(static_cast<unsigned char>(b[k]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int RunUnique(const UniqueRequest& request, CommandContext& context) {
  bool trouble = false;
  const std::vector<ReadIndex> indexes = ReadIndexes(request.indexes, "unique", context, trouble);
  // One unreadable index ends the run: a copy recorded there would go unseen, and a file could
  // wrongly be listed as held nowhere else.
  if (trouble) return kExitTrouble;
  const Catalogued catalogued = CollectFiles(indexes);
  // A label in several of the indexes is taken as one volume.
  std::vector<bool> chosen(catalogued.volumes.size(), false);
  bool any = false;
  for (std::size_t v = 0; v < catalogued.volumes.size(); ++v) {
    chosen[v] = SameLabel(catalogued.volumes[v].label, request.volume);
    any = any || chosen[v];
  }
  if (!any) {
    context.err << "quillbox unique: no volume " << request.volume << " in the indexes\n";
    return kExitTrouble;
  }
  // The sets of copies that some other volume holds a file of.
  const std::vector<int> groups = CopyGroups(catalogued);
  std::set<int> elsewhere;
  for (std::size_t k = 0; k < catalogued.files.size(); ++k) {
    // groups runs parallel to catalogued.files, so k addresses the same file in both.
    if (!chosen[static_cast<std::size_t>(catalogued.files[k].volume)]) elsewhere.insert(groups[k]);
  }
  const bool several = indexes.size() > 1;
  std::int64_t files = 0;
  std::int64_t bytes = 0;
  for (std::size_t k = 0; k < catalogued.files.size(); ++k) {
    const CataloguedFile& file = catalogued.files[k];
    // Copies within the chosen volume don't exclude each other: with groups 1, 1, 2 chosen and 2
    // also elsewhere, both files of group 1 are listed and counted.
    if (!chosen[static_cast<std::size_t>(file.volume)] || elsewhere.count(groups[k]) > 0) continue;
    context.out << FileLine(
        file.entry, several ? catalogued.volumes[static_cast<std::size_t>(file.volume)].index : "");
    ++files;
    bytes += file.entry.size;
  }
  context.out << files << " files, " << bytes << " bytes held on no other volume\n";
  context.out.flush();
  return files == 0 ? kExitNothingFound : kExitFound;
}

}  // namespace qb
