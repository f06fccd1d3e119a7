// dat: each entry of a DAT file, held up against the content hashes of
// the catalogues: where each of its files is held, and which games are
// complete, partial or missing.
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/file_hashes.h"
#include "commands/command_words.h"
#include "commands/dat_file.h"
#include "commands/entries.h"
#include "commands/file_copies.h"
#include "commands/run_command.h"
#include "dos/host_fs.h"

namespace qb {

namespace {

constexpr std::string_view kWord = "quillbox dat: ";

// The DAT file's bytes, or why they cannot be had: only a regular file is
// opened, and one larger than a DAT may be is not read at all.
bool ReadDatText(HostFs& host, const std::string& path, std::string& text, std::string& trouble) {
  // HostFs calls give 0 or an error number, except Read, which gives a byte count or a negated
  // error number; hence the -got below.
  HostStat stat;
  if (int err = host.Stat(path, stat); err != 0) {
    trouble = std::strerror(err);
    return false;
  }
  if (stat.kind != HostStat::Kind::kFile) {
    trouble = "not a regular file";
    return false;
  }
  if (stat.size > kLargestDat) {
    trouble = std::to_string(stat.size >> 20) + " MB, larger than the " +
              std::to_string(kLargestDat >> 20) + " MB a DAT may be; not read";
    return false;
  }
  int fd = -1;
  if (int err = host.Open(path, HostOpen::kRead, 0, fd); err != 0) {
    trouble = std::strerror(err);
    return false;
  }
  // The buffer takes the size Stat gave, already held to kLargestDat, so a file that grows
  // meanwhile is not read past that size.
  text.resize(static_cast<std::size_t>(stat.size));
  std::size_t done = 0;
  while (done < text.size()) {
    const std::int64_t got = host.Read(fd, text.data() + done, text.size() - done, done);
    if (got < 0) {
      trouble = std::strerror(static_cast<int>(-got));
      host.Close(fd);
      return false;
    }
    // An early end means the file is now shorter than Stat said. The resize after the loop then
    // cuts off the unread tail, which would otherwise reach the XML parser as zero bytes.
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  host.Close(fd);
  text.resize(done);
  return true;
}

// The catalogued files with hashes, by each of the keys a DAT names.
struct HashIndex {
  std::map<std::string, std::vector<const CataloguedFile*>> by_sha1;
  std::map<std::string, std::vector<const CataloguedFile*>> by_md5;
  std::map<std::string, std::vector<const CataloguedFile*>> by_crc_size;

  // The tables hold pointers into catalogued.files, so the Catalogued must outlive the index and
  // its files must not be moved or added to.
  explicit HashIndex(const Catalogued& catalogued) {
    for (const CataloguedFile& file : catalogued.files) {
      if (!file.hashes) continue;
      // CRC-32 and size make one key, joined by a slash, so a file of 1024 bytes has a key ending
      // in "/1024". Lookups build theirs in the same way and must change together with this.
      const std::string crc_size =
          Crc32Text(file.hashes->crc32) + "/" + std::to_string(file.entry.size);
      if (file.hashes->crc_only) {
        // Files with only a CRC-32 stay out of the other three tables, so their unset digests
        // can't be matched and Holders, which joins both lookups, doesn't name a file twice.
        crc_only_by_crc_size[crc_size].push_back(&file);
        continue;
      }
      by_sha1[HexText(file.hashes->sha1)].push_back(&file);
      by_md5[HexText(file.hashes->md5)].push_back(&file);
      by_crc_size[crc_size].push_back(&file);
    }
  }

  // The copies of a DAT file: by its SHA-1 where it names one, else its
  // MD5, else its CRC-32 and size; files whose CRC-32 alone is known (an
  // archive member not unpacked) by its CRC-32 and size.
  std::vector<const CataloguedFile*> Holders(const DatRom& rom) const {
    std::vector<const CataloguedFile*> holders = FullHolders(rom);
    // This runs even when the full lookup found copies, so both kinds are listed. A DAT entry
    // lacking either CRC-32 or size can't match such files at all.
    if (rom.crc32 && rom.size) {
      const auto found =
          crc_only_by_crc_size.find(Crc32Text(*rom.crc32) + "/" + std::to_string(*rom.size));
      if (found != crc_only_by_crc_size.end()) {
        holders.insert(holders.end(), found->second.begin(), found->second.end());
      }
    }
    return holders;
  }

 private:
  std::map<std::string, std::vector<const CataloguedFile*>> crc_only_by_crc_size;

  std::vector<const CataloguedFile*> FullHolders(const DatRom& rom) const {
    const std::map<std::string, std::vector<const CataloguedFile*>>* table = nullptr;
    std::string key;
    // The strongest hash named decides alone: if a SHA-1 is given and not found, MD5 and CRC-32
    // are not tried in its place.
    if (rom.sha1) {
      table = &by_sha1;
      key = HexText(*rom.sha1);
    } else if (rom.md5) {
      table = &by_md5;
      key = HexText(*rom.md5);
    } else if (rom.crc32 && rom.size) {
      table = &by_crc_size;
      key = Crc32Text(*rom.crc32) + "/" + std::to_string(*rom.size);
    } else {
      // With no digest, and no CRC-32 and size pair, there is nothing to match by, and the entry
      // counts as not held.
      return {};
    }
    const auto found = table->find(key);
    return found == table->end() ? std::vector<const CataloguedFile*>() : found->second;
  }
};

}  // namespace

int RunDat(const DatRequest& request, CommandContext& context) {
  const std::string path =
      request.dat.starts_with('/') ? request.dat : context.working_directory + "/" + request.dat;
  std::string text;
  std::string trouble;
  if (!ReadDatText(context.host, path, text, trouble)) {
    context.err << kWord << request.dat << ": " << trouble << "\n";
    return kExitTrouble;
  }
  const DatRead read = ParseDat(text);
  // ParseDat keeps its own strings, so the raw text is no longer needed once the catalogues are
  // loaded.
  text = {};
  if (!read.dat) {
    context.err << kWord << request.dat << ": not a DAT file (" << read.trouble << ")\n";
    return kExitTrouble;
  }
  bool index_trouble = false;
  const std::vector<ReadIndex> indexes =
      ReadIndexes(request.indexes, "dat", context, index_trouble);
  // The run ends before any output, since files of an index that could not be read would otherwise
  // be counted as missing.
  if (index_trouble) return kExitTrouble;
  const Catalogued catalogued = CollectFiles(indexes);
  const HashIndex hashes(catalogued);

  int complete = 0;
  int partial = 0;
  int missing = 0;
  std::size_t files = 0;
  std::size_t held = 0;
  for (const DatGame& game : read.dat->games) {
    std::vector<std::vector<const CataloguedFile*>> holders;
    std::size_t game_files = 0;
    std::size_t game_held = 0;
    for (const DatRom& rom : game.roms) {
      // An entry is pushed for a no_dump file too, though it is empty, so that holders[r] below
      // belongs to game.roms[r].
      holders.push_back(rom.no_dump ? std::vector<const CataloguedFile*>() : hashes.Holders(rom));
      if (rom.no_dump) continue;
      ++game_files;
      if (!holders.back().empty()) ++game_held;
    }
    files += game_files;
    held += game_held;
    // Equality is tested first, so a game with nothing to look for (0 of 0) is complete, not
    // missing. With three files, one of them no_dump and one held, the game is partial, 1 of 2.
    const char* state = game_held == game_files ? "complete"
                        : game_held == 0        ? "missing"
                                                : "partial";
    (game_held == game_files ? complete : game_held == 0 ? missing : partial) += 1;
    // The totals were raised above, so games skipped here still count in the closing line.
    if (request.missing && game_held == game_files) continue;
    context.out << state << "\t" << game.name << "\t" << game_held << " of " << game_files
                << " files\n";
    // In the full listing a game with nothing held gets just its own line; with --missing its
    // files are listed, as they are what was asked for.
    if (!request.missing && game_held == 0) continue;
    for (std::size_t r = 0; r < game.roms.size(); ++r) {
      const DatRom& rom = game.roms[r];
      if (rom.no_dump) continue;
      if (holders[r].empty()) {
        context.out << "\t" << rom.name << "\tmissing\n";
        continue;
      }
      // With --missing, the held files of a partial game are left out and only its gaps are shown.
      if (request.missing) continue;
      for (const CataloguedFile* file : holders[r]) {
        context.out << "\t" << rom.name << "\t"
                    << catalogued.volumes[static_cast<std::size_t>(file->volume)].shown << "\t"
                    << file->entry.Path() << "\n";
      }
    }
  }
  context.out << (read.dat->name.empty() ? request.dat : read.dat->name) << ": "
              << read.dat->games.size() << " games: " << complete << " complete, " << partial
              << " partial, " << missing << " missing; " << held << " of " << files
              << " files held\n";
  context.out.flush();
  // With --missing, the thing found is a gap: 9 held of 10 gives kExitFound, and 10 of 10 gives
  // kExitNothingFound. Without it, one held file is enough for kExitFound.
  if (request.missing) return held < files ? kExitFound : kExitNothingFound;
  return held > 0 ? kExitFound : kExitNothingFound;
}

}  // namespace qb
