// plan: the fewest volumes to fetch for the files a find gives, by greedy
// set cover.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"
#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/file_copies.h"
#include "commands/run_command.h"

namespace qb {

namespace {

// One file wanted: a content the pattern matched, and the volumes holding
// a copy of it, with that copy.
struct Wanted {
  const CataloguedFile* matched = nullptr;
  std::map<int, const CataloguedFile*> holders;  // volume -> its copy
};

}  // namespace

int RunPlan(const PlanRequest& request, CommandContext& context) {
  bool trouble = false;
  const std::vector<ReadIndex> indexes = ReadIndexes(request.indexes, "plan", context, trouble);
  const Catalogued catalogued = CollectFiles(indexes);

  // The files find gives, in the order CollectFiles lists them.
  FindRequest find;
  find.pattern = request.pattern;
  const FileFilter filter(find);
  std::vector<bool> matched;
  for (const ReadIndex& index : indexes) {
    const std::vector<Record>& records = index.contents.records;
    for (std::size_t i = 1; i < records.size(); ++i) {
      if (!IsFileRecord(records[i])) continue;
      matched.push_back(filter.Matches(records[i], index.contents.names.Path(static_cast<int>(i))));
    }
  }

  // Each set of copies the pattern matched a file of is one file wanted,
  // held by every volume with a copy.
  const std::vector<int> groups = CopyGroups(catalogued);
  std::map<int, std::size_t> wanted_of_group;
  std::vector<Wanted> wanted;
  for (std::size_t k = 0; k < catalogued.files.size(); ++k) {
    if (matched[k] && wanted_of_group.try_emplace(groups[k], wanted.size()).second) {
      wanted.push_back({&catalogued.files[k], {}});
    }
  }
  for (std::size_t k = 0; k < catalogued.files.size(); ++k) {
    const auto found = wanted_of_group.find(groups[k]);
    if (found == wanted_of_group.end()) continue;
    Wanted& item = wanted[found->second];
    const CataloguedFile& file = catalogued.files[k];
    // The matched file itself is the copy taken from its own volume.
    if (item.matched->volume == file.volume && item.holders.count(file.volume) == 0) {
      item.holders.emplace(file.volume, item.matched);
    } else {
      item.holders.try_emplace(file.volume, &file);
    }
  }

  // Greedy: the volume holding the most of what is still wanted; of those
  // holding as many, the one with the fewest files in all, then the first.
  std::vector<bool> covered(wanted.size(), false);
  std::size_t left = wanted.size();
  std::int64_t total_bytes = 0;
  int volumes_taken = 0;
  while (left > 0) {
    std::vector<int> counts(catalogued.volumes.size(), 0);
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      if (covered[w]) continue;
      for (const auto& [volume, copy] : wanted[w].holders)
        ++counts[static_cast<std::size_t>(volume)];
    }
    int best = -1;
    for (std::size_t v = 0; v < counts.size(); ++v) {
      if (counts[v] == 0) continue;
      if (best < 0 || counts[v] > counts[static_cast<std::size_t>(best)] ||
          (counts[v] == counts[static_cast<std::size_t>(best)] &&
           catalogued.volumes[v].files <
               catalogued.volumes[static_cast<std::size_t>(best)].files)) {
        best = static_cast<int>(v);
      }
    }
    std::vector<const CataloguedFile*> take;
    std::int64_t bytes = 0;
    for (std::size_t w = 0; w < wanted.size(); ++w) {
      if (covered[w]) continue;
      const auto copy = wanted[w].holders.find(best);
      if (copy == wanted[w].holders.end()) continue;
      covered[w] = true;
      --left;
      take.push_back(copy->second);
      bytes += copy->second->entry.size;
    }
    context.out << catalogued.volumes[static_cast<std::size_t>(best)].shown << "\t" << take.size()
                << " files\t" << bytes << " bytes\n";
    for (const CataloguedFile* file : take) {
      context.out << "\t" << file->entry.Path();
      if (!file->entry.host_path.empty()) context.out << "\t" << file->entry.host_path;
      context.out << "\n";
    }
    total_bytes += bytes;
    ++volumes_taken;
  }
  context.out << volumes_taken << " volumes for " << wanted.size() << " files, " << total_bytes
              << " bytes\n";
  context.out.flush();
  if (trouble) return kExitTrouble;
  return wanted.empty() ? kExitNothingFound : kExitFound;
}

}  // namespace qb
