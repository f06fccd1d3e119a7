#include "commands/index_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"

namespace qb {

namespace {

// Bytes read at once: a read of 256 KB costs little more than a read of
// one record, and the piece stays in the processor's cache while it is
// looked at.
constexpr std::size_t kPieceBytes = std::size_t{256} << 10;
constexpr std::size_t kPieceRecords = kPieceBytes / kRecordLength;

// A file beside the index (a DOS name in dos's current directory) open for
// reading; closed when it goes.
class BesideFile {
 public:
  BesideFile(Dos& dos, std::string_view name) : dos_(dos) {
    const std::string host_path = dos.HostPathOf(name);
    if (!host_path.empty()) handle_ = dos.OpenFileForReading(host_path);
  }
  ~BesideFile() {
    if (handle_ >= 0) dos_.CloseFile(handle_);
  }
  BesideFile(const BesideFile&) = delete;
  BesideFile& operator=(const BesideFile&) = delete;
  bool ok() const { return handle_ >= 0; }
  // size bytes at offset into out; the DOS error as a whole read would give
  // it (62 for a file that ends before), 0 when all were read.
  int Read(std::uint64_t offset, std::size_t size, char* out) {
    std::size_t done = 0;
    while (done < size) {
      const std::int64_t got = dos_.ReadBytes(
          handle_, {reinterpret_cast<std::uint8_t*>(out) + done, size - done}, offset + done);
      if (got < 0) return dos_.DosErrorNumber();
      if (got == 0) return kErrInputPastEnd;
      done += static_cast<std::size_t>(got);
    }
    return 0;
  }

 private:
  Dos& dos_;
  int handle_ = -1;
};

// ---- The companion's raw text ----

std::size_t LineEnd(std::string_view text, std::size_t at) {
  const std::size_t end = text.find('\n', at);
  return end == std::string_view::npos ? text.size() : end;
}

// True when no "/" follows the byte at on its line: a host name's last
// part holds it (or the line is no F line at all).
bool InLastPart(std::string_view text, std::size_t at) {
  const std::size_t end = LineEnd(text, at);
  return std::memchr(text.data() + at, '/', end - at) == nullptr;
}

// The place in run (upper-case ASCII) of the character to look for first:
// the rarest letter in names, else the first character.
std::size_t AnchorOf(std::string_view run) {
  static constexpr std::string_view kRarestFirst = "QJZXKVWYFBGPHMUDCLSNTOIRAE";
  std::size_t best = 0;
  std::size_t best_rank = kRarestFirst.size();
  for (std::size_t k = 0; k < run.size(); ++k) {
    const std::size_t rank = kRarestFirst.find(run[k]);
    if (rank < best_rank) {
      best = k;
      best_rank = rank;
    }
  }
  return best;
}

// Calls take with the start of each place where the text holds run
// (upper-case ASCII, not empty), ASCII letters of either case, until it
// answers true; true when it did.
template <typename Take>
bool FindRun(std::string_view text, std::string_view run, Take&& take) {
  if (run.size() > text.size()) return false;
  const std::size_t anchor = AnchorOf(run);
  const char upper = run[anchor];
  const bool letter = upper >= 'A' && upper <= 'Z';
  const char lower = letter ? static_cast<char>(upper + 32) : upper;
  const char* const first = text.data() + anchor;
  // Past the last place the anchor can stand with the run around it.
  const char* const last = text.data() + text.size() - (run.size() - 1 - anchor);
  const auto next = [&](const char* from, char c) -> const char* {
    return from < last ? static_cast<const char*>(std::memchr(from, c, last - from)) : nullptr;
  };
  const char* up = next(first, upper);
  const char* low = letter ? next(first, lower) : nullptr;
  while (up != nullptr || low != nullptr) {
    const bool take_up = low == nullptr || (up != nullptr && up < low);
    const char* const at = take_up ? up : low;
    const char* const start = at - anchor;
    std::size_t k = 0;
    while (k < run.size()) {
      const char c = start[k];
      if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) != run[k]) break;
      ++k;
    }
    if (k == run.size() && take(static_cast<std::size_t>(start - text.data()))) return true;
    if (take_up) {
      up = next(at + 1, upper);
    } else {
      low = next(at + 1, lower);
    }
  }
  return false;
}

// Whether a host path in these whole lines of companion text can pass a
// name test whose plain run is run: its last part holds run as it stands
// in the text, or holds an escape ("\"), which may stand for any byte. A
// folded, decoded name holds ASCII only where its bytes do, and the text
// holds every byte of a path as it is but for escapes, so no other line
// can.
bool LinesMayName(std::string_view lines, std::string_view run) {
  for (std::size_t at = lines.find('\\'); at != std::string_view::npos;
       at = lines.find('\\', at + 1)) {
    if (InLastPart(lines, at)) return true;
  }
  // A run with a "\" stands in the text only escaped, which is looked at
  // above.
  if (run.find('\\') != std::string_view::npos) return false;
  return FindRun(lines, run, [&](std::size_t at) { return InLastPart(lines, at); });
}

enum class CompanionNames {
  kNone,      // it gives no record a host path or an exact size
  kNoMatch,   // it gives some, but no host path passes the name test
  kMayMatch,  // a host path may pass it
};

// What the companion of the index (DOS name) can give, from its raw text
// read a piece at a time: a companion that is missing, too large, cannot be
// read whole or is of no known version gives nothing, as for a whole load.
CompanionNames ScanCompanion(Dos& dos, std::string_view index_name, std::string_view run) {
  const std::string name = CompanionFileName(index_name);
  const std::int64_t size = dos.FileExists(name) ? dos.GetFileSize(name) : -1;
  if (size <= 0 || size > kLargestCompanion) return CompanionNames::kNone;
  BesideFile file(dos, name);
  if (!file.ok()) return CompanionNames::kNone;
  const auto total = static_cast<std::uint64_t>(size);
  // Each piece is read after what is left of the line before it.
  std::string room(kPieceBytes, '\0');
  std::size_t held = 0;
  bool first = true;
  bool may = run.empty();
  for (std::uint64_t offset = 0; offset < total;) {
    if (held == room.size()) room.resize(2 * room.size());
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(total - offset, room.size() - held));
    if (file.Read(offset, want, room.data() + held) != 0) return CompanionNames::kNone;
    offset += want;
    held += want;
    std::string_view text(room.data(), held);
    // Only whole lines count: a last line without its line end is none.
    const std::size_t last = text.rfind('\n');
    if (last == std::string_view::npos) continue;
    std::string_view lines = text.substr(0, last + 1);
    if (first) {
      first = false;
      std::string_view line = lines.substr(0, lines.find('\n'));
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line != kCompanionFirstLine && line != kCompanionFirstLineV2 &&
          line != kCompanionFirstLineV1) {
        return CompanionNames::kNone;
      }
    }
    if (!may && LinesMayName(lines, run)) may = true;
    // The rest is still read: a companion that cannot be read whole gives
    // nothing.
    held -= last + 1;
    std::memmove(room.data(), room.data() + last + 1, held);
  }
  if (first) return CompanionNames::kNone;
  return may ? CompanionNames::kMayMatch : CompanionNames::kNoMatch;
}

}  // namespace

IndexSearchOutcome ScanIndexForSearch(HostFs& host, const IndexLocation& location,
                                      const FileFilter& filter, bool host_paths) {
  IndexSearchOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  Dos dos(host, {}, location.directory, std::nullopt);
  IndexContents contents;
  const auto failed = [&](int error) {
    contents.dos_error = error;
    outcome.trouble = location.shown + ": " + DosErrorText(error);
    return outcome;
  };
  // As a whole read takes the file: as many whole records as it holds,
  // up to the most an index holds.
  const std::int64_t size = dos.GetFileSize(dos_name);
  if (dos.DosFailed() || size < 0) {
    return failed(dos.DosFailed() ? dos.DosErrorNumber() : kErrFileNotFound);
  }
  const std::int64_t count = std::min(size / kRecordLength, kMostIndexRecords + 1);
  if (count < 1) {
    outcome.trouble = location.shown + ": not an index file";
    return outcome;
  }
  BesideFile index(dos, dos_name);
  if (!index.ok()) return failed(dos.DosErrorNumber());

  // The records whose bytes leave them open: a file the record alone says
  // matches, or whose exact size decides, is kept; one that only its host
  // path can make match is counted.
  std::vector<Record> kept(1);
  bool host_size = false;
  bool host_name = false;
  bool yes = false;
  std::vector<Record> piece(std::min<std::size_t>(kPieceRecords, static_cast<std::size_t>(count)));
  for (std::int64_t from = 0; from < count;) {
    const std::size_t records =
        static_cast<std::size_t>(std::min<std::int64_t>(count - from, kPieceRecords));
    if (const int error =
            index.Read(static_cast<std::uint64_t>(from) * kRecordLength, records * kRecordLength,
                       reinterpret_cast<char*>(piece.data()));
        error != 0) {
      return failed(error);
    }
    for (std::size_t k = 0; k < records; ++k) {
      const Record& record = piece[k];
      if (from == 0 && k == 0) {
        kept[0] = record;
        continue;
      }
      if (!IsFileRecord(record)) continue;
      switch (filter.RecordVerdict(record)) {
        case FileFilter::Verdict::kNo: break;
        case FileFilter::Verdict::kYes:
          yes = true;
          kept.push_back(record);
          break;
        case FileFilter::Verdict::kHostSize:
          host_size = true;
          kept.push_back(record);
          break;
        case FileFilter::Verdict::kHostName: host_name = true; break;
      }
    }
    from += static_cast<std::int64_t>(records);
  }
  if (!IsIndexHeader(kept[0])) {
    outcome.trouble = location.shown + ": not an index file";
    return outcome;
  }

  // The companion counts only where it can give a host path that passes
  // the name test, an exact size that decides, or a path to show.
  const bool wanted = host_size || host_name || (yes && host_paths);
  const CompanionNames names =
      wanted ? ScanCompanion(dos, dos_name, filter.PlainRun()) : CompanionNames::kNone;
  if (names == CompanionNames::kMayMatch ||
      (names == CompanionNames::kNoMatch && (host_size || (yes && host_paths)))) {
    // The companion is applied as a whole load applies it.
    IndexContents whole = ReadIndexWithHostNames(dos, dos_name, /*with_hashes=*/false);
    if (whole.status != IndexReadStatus::kRead) {
      outcome.trouble = whole.status == IndexReadStatus::kNotAnIndex
                            ? location.shown + ": not an index file"
                            : location.shown + ": " + DosErrorText(whole.dos_error);
      return outcome;
    }
    outcome.contents = std::move(whole);
    return outcome;
  }
  if (kept.size() == 1) return outcome;
  contents.status = IndexReadStatus::kRead;
  contents.header = kept[0];
  contents.records = std::move(kept);
  contents.names.Reset(contents.records.size());
  outcome.contents = std::move(contents);
  outcome.picked = true;
  return outcome;
}

}  // namespace qb
