#include "commands/index_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_window.h"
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
  int handle() const { return handle_; }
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

// Calls take with each place where the text holds run (upper-case ASCII),
// ASCII letters of either case, and with each escape ("\") in it, until it
// answers true; true when it did. A run with a "\" is not looked for: it
// stands in the text only escaped. Sixteen places are tried at once for
// an escape, and for the run's first and last characters (a letter with
// its case bit set); only where both of those stand is the rest compared.
template <typename Take>
bool FindRunOrEscape(std::string_view text, std::string_view run, Take&& take) {
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const bool runs =
      !run.empty() && run.size() <= text.size() && run.find('\\') == std::string_view::npos;
  const auto fold = [](char c) -> unsigned char { return c >= 'A' && c <= 'Z' ? 0x20 : 0; };
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  const std::size_t last = runs ? run.size() - 1 : 0;
  const unsigned char first_fold = runs ? fold(run[0]) : 0;
  const unsigned char last_fold = runs ? fold(run[last]) : 0;
  const auto splat = [](int c) {
    Bytes bytes;
    std::memset(&bytes, c, sizeof bytes);
    return bytes;
  };
  const Bytes first_case = splat(first_fold);
  const Bytes last_case = splat(last_fold);
  const Bytes first_want = splat(runs ? run[0] | first_fold : 0);
  const Bytes last_want = splat(runs ? run[last] | last_fold : 0);
  const Bytes escape = splat('\\');
  // Whether the place is one to give take.
  const auto hit = [&](std::size_t at) {
    if (text[at] == '\\') return true;
    if (!runs || at + run.size() > text.size()) return false;
    for (std::size_t k = 0; k < run.size(); ++k) {
      if (upper(text[at + k]) != run[k]) return false;
    }
    return true;
  };
  // The places from which sixteen can be tried.
  const std::size_t places = text.size() - last;
  std::size_t at = 0;
  for (; at + 16 <= places; at += 16) {
    Bytes starts;
    std::memcpy(&starts, text.data() + at, 16);
    auto marked = starts == escape;
    if (runs) {
      Bytes ends;
      std::memcpy(&ends, text.data() + at + last, 16);
      marked |= ((starts | first_case) == first_want) & ((ends | last_case) == last_want);
    }
    std::uint64_t halves[2];
    std::memcpy(halves, &marked, 16);
    if ((halves[0] | halves[1]) == 0) continue;
    for (std::size_t k = 0; k < 16; ++k) {
      if (marked[k] != 0 && hit(at + k) && take(at + k)) return true;
    }
  }
  for (; at < text.size(); ++at) {
    if (hit(at) && take(at)) return true;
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
  return FindRunOrEscape(lines, run, [&](std::size_t at) { return InLastPart(lines, at); });
}

// Reads the companion text (total bytes) a piece at a time and gives take
// each run of whole lines with where it begins; false when the text cannot
// be read whole. A last line without its line end is none.
bool ForEachLines(BesideFile& file, std::uint64_t total, std::string& room,
                  const std::function<void(std::string_view, std::uint64_t)>& take) {
  // Each piece is read after what is left of the line before it.
  if (room.size() < kPieceBytes) room.resize(kPieceBytes);
  std::size_t held = 0;
  for (std::uint64_t offset = 0; offset < total;) {
    if (held == room.size()) room.resize(2 * room.size());
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::uint64_t>(total - offset, room.size() - held));
    if (file.Read(offset, want, room.data() + held) != 0) return false;
    offset += want;
    held += want;
    const std::string_view text(room.data(), held);
    const std::size_t last = text.rfind('\n');
    if (last == std::string_view::npos) continue;
    take(text.substr(0, last + 1), offset - held);
    held -= last + 1;
    std::memmove(room.data(), room.data() + last + 1, held);
  }
  return true;
}

// The companion of an index, open.
struct Companion {
  explicit Companion(Dos& dos, std::string_view index_name)
      : name(CompanionFileName(index_name)),
        size(dos.FileExists(name) ? dos.GetFileSize(name) : -1),
        file(dos, name) {}
  std::string name;
  std::int64_t size;
  BesideFile file;
  CompanionVersion version = CompanionVersion::kNone;
};

enum class CompanionNames {
  kNone,      // it gives no record a host path or an exact size
  kNoMatch,   // it may give some, but no host path passes the name test
  kMayMatch,  // a host path may pass it
};

// What the companion can give, from its raw text: one that is missing, too
// large, cannot be read whole or is of no known version gives nothing, as
// for a whole load.
CompanionNames ScanCompanion(Companion& companion, std::string_view run, std::string& room) {
  if (companion.size <= 0 || companion.size > kLargestCompanion || !companion.file.ok()) {
    return CompanionNames::kNone;
  }
  bool first = true;
  bool may = run.empty();
  const bool read = ForEachLines(companion.file, static_cast<std::uint64_t>(companion.size), room,
                                 [&](std::string_view lines, std::uint64_t) {
                                   if (first) {
                                     first = false;
                                     std::string_view line = lines.substr(0, lines.find('\n'));
                                     if (line.ends_with('\r')) line.remove_suffix(1);
                                     companion.version = CompanionVersionOf(line);
                                   }
                                   if (!may && companion.version != CompanionVersion::kNone)
                                     may = LinesMayName(lines, run);
                                 });
  if (!read || companion.version == CompanionVersion::kNone) return CompanionNames::kNone;
  return may ? CompanionNames::kMayMatch : CompanionNames::kNoMatch;
}

// What the companion gives one record that may match.
struct Given {
  CompanionLine line;           // the F line that gives it
  bool set = false;             // a line gives it
  bool host_name_only = false;  // only its host path makes it match
};

// The sections of the companion that fit the volumes labelled wanted, read
// as a whole load reads them (the one companion reader), the others passed
// over: gives, by position, what they give the records that may match
// (FileFilter::RecordVerdict); a record whose only hope is its host path
// only where that path makes it match. False with error set when the index
// cannot be read again; given is left empty where the companion cannot be.
class SectionTarget : public CompanionTarget {
 public:
  SectionTarget(RecordWindow& window, const FileFilter& filter,
                const std::unordered_set<int>& firsts, bool sizes, std::size_t records)
      : window_(window), filter_(filter), firsts_(firsts), sizes_(sizes), records_(records) {}
  const Record& RecordAt(int position) override {
    const Record* record = window_.At(position);
    if (record == nullptr) {
      failed_ = true;
      return blank_;
    }
    return *record;
  }
  void Give(int position, std::string_view, std::string_view path, std::uint64_t exact,
            CompanionLine line) override {
    const Record& record = RecordAt(position);
    // A volume's first line names the position the text was written for:
    // elsewhere than the record's, the section is taken as moved, which
    // only a text that does not name these very index bytes allows.
    if (firsts_.count(position) != 0 &&
        (!ParseCompanionFileLine(current_line, sizes_, record, parsed_) ||
         parsed_.record != position)) {
      moved = true;
    }
    const FileFilter::Verdict verdict = filter_.RecordVerdict(record);
    if (verdict == FileFilter::Verdict::kNo ||
        (verdict == FileFilter::Verdict::kHostName && !filter_.Matches(record, path, exact))) {
      if (static_cast<std::size_t>(position) < given.size()) given[position] = {};
      return;
    }
    // Only where the line lies is kept: its path is read again at the end,
    // for the records that stay.
    // By position: a few bytes for each record of the index.
    if (given.size() <= static_cast<std::size_t>(position)) given.resize(records_);
    given[position] = {line, true, verdict == FileFilter::Verdict::kHostName};
  }
  void TakeBack(int position) override {
    if (static_cast<std::size_t>(position) < given.size()) given[position] = {};
  }
  void Taken(const CompanionVolumeLine&, std::uint32_t) override {}
  bool failed() const { return failed_; }

  std::string_view current_line;  // the line the reader is given
  bool moved = false;             // a section was taken as moved
  std::vector<Given> given;       // by position

 private:
  RecordWindow& window_;
  const FileFilter& filter_;
  const std::unordered_set<int>& firsts_;
  bool sizes_;
  std::size_t records_;  // positions the index holds, the header's included
  CompanionFileLine parsed_;
  Record blank_{};
  bool failed_ = false;
};

// What each label's records hold that may match, by verdict.
struct LabelUse {
  bool yes = false;
  bool host_size = false;
  bool host_name = false;
};

using Labels = std::unordered_set<std::string, TextHash, std::equal_to<>>;

// Gives each record after the header of the index whose label is one of
// labels (nullptr: every one) to take, in order: false with the DOS error
// when the index cannot be read again.
bool ForEachRecordOf(BesideFile& index, std::int64_t count, const Labels* labels,
                     std::vector<Record>& piece,
                     const std::function<void(int, const Record&)>& take, int& error) {
  piece.resize(std::min<std::size_t>(kPieceRecords, static_cast<std::size_t>(count)));
  std::string last_label;
  bool last_wanted = false;
  bool looked = false;
  for (std::int64_t from = 0; from < count;) {
    const std::size_t records =
        static_cast<std::size_t>(std::min<std::int64_t>(count - from, kPieceRecords));
    error = index.Read(static_cast<std::uint64_t>(from) * kRecordLength, records * kRecordLength,
                       reinterpret_cast<char*>(piece.data()));
    if (error != 0) return false;
    for (std::size_t k = from == 0 ? 1 : 0; k < records; ++k) {
      const std::string_view label = CompanionLabelOf(piece[k]);
      if (!looked || label != last_label) {
        looked = true;
        last_label.assign(label);
        last_wanted = labels == nullptr || labels->count(label) != 0;
      }
      if (last_wanted) take(static_cast<int>(from + static_cast<std::int64_t>(k)), piece[k]);
    }
    from += static_cast<std::int64_t>(records);
  }
  return true;
}

}  // namespace

IndexSearchOutcome ScanIndexForSearch(HostFs& host, Dos& dos, const IndexLocation& location,
                                      const FileFilter& filter, bool host_paths, ScanRoom& room) {
  IndexSearchOutcome outcome;
  const std::string dos_name = DosNameIn(host, location.directory, location.host_name);
  if (dos_name.empty()) {
    outcome.trouble = location.shown + ": no DOS name for it";
    return outcome;
  }
  const auto failed = [&](int error) {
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
  // matches, or whose exact size decides, is kept; of one that only its
  // host path can make match, the label is noted.
  // Where a quick look at a record's DOS name tells most records apart,
  // the companion's text is looked at first: where none of its host names
  // can pass the name test, only the records with the character looked
  // for in their names count.
  Companion companion(dos, dos_name);
  std::optional<CompanionNames> names;
  if (filter.QuickDosNameTest()) names = ScanCompanion(companion, filter.PlainRun(), room.text);
  const bool by_dos_names = names && *names != CompanionNames::kMayMatch;

  Record header{};
  std::vector<int> kept_positions;
  std::unordered_map<std::string, LabelUse, TextHash, std::equal_to<>> labels;
  LabelUse* last_use = nullptr;
  char last_volume[fields::Volume.width];
  std::vector<Record>& piece = room.records;
  piece.resize(std::min<std::size_t>(kPieceRecords, static_cast<std::size_t>(count)));
  for (std::int64_t from = 0; from < count;) {
    const std::size_t records =
        static_cast<std::size_t>(std::min<std::int64_t>(count - from, kPieceRecords));
    if (const int error =
            index.Read(static_cast<std::uint64_t>(from) * kRecordLength, records * kRecordLength,
                       reinterpret_cast<char*>(piece.data()));
        error != 0) {
      return failed(error);
    }
    if (from == 0) header = piece[0];
    for (std::size_t k = from == 0 ? 1 : 0; k < records; ++k) {
      const Record& record = piece[k];
      if (by_dos_names && !filter.DosNameMayMatch(record)) continue;
      if (!IsFileRecord(record)) continue;
      const FileFilter::Verdict verdict = filter.RecordVerdict(record);
      if (verdict == FileFilter::Verdict::kNo ||
          (by_dos_names && verdict == FileFilter::Verdict::kHostName)) {
        continue;
      }
      // The records of a volume mostly come one after another: the field
      // as it stands is compared with the last one's first.
      const char* volume = reinterpret_cast<const char*>(record.data()) + fields::Volume.offset;
      if (last_use == nullptr || std::memcmp(volume, last_volume, sizeof last_volume) != 0) {
        std::memcpy(last_volume, volume, sizeof last_volume);
        last_use = &labels[std::string(CompanionLabelOf(record))];
      }
      const int position = static_cast<int>(from + static_cast<std::int64_t>(k));
      switch (verdict) {
        case FileFilter::Verdict::kNo: break;
        case FileFilter::Verdict::kYes:
          last_use->yes = true;
          kept_positions.push_back(position);
          break;
        case FileFilter::Verdict::kHostSize:
          last_use->host_size = true;
          kept_positions.push_back(position);
          break;
        case FileFilter::Verdict::kHostName: last_use->host_name = true; break;
      }
    }
    from += static_cast<std::int64_t>(records);
  }
  if (!IsIndexHeader(header)) {
    outcome.trouble = location.shown + ": not an index file";
    return outcome;
  }

  // The companion counts only for the volumes where it can give a host
  // path that makes a record match, an exact size that decides, or a path
  // to show.
  Labels wanted;
  if (!labels.empty()) {
    if (!names) names = ScanCompanion(companion, filter.PlainRun(), room.text);
    for (const auto& [label, use] : labels) {
      if (*names != CompanionNames::kNone &&
          (use.host_size || (use.yes && host_paths) ||
           (use.host_name && *names == CompanionNames::kMayMatch))) {
        wanted.insert(label);
      }
    }
  }
  std::vector<Given> given;
  if (!wanted.empty()) {
    const bool sizes = companion.version == CompanionVersion::kCurrent;
    RecordWindow window(dos, index.handle(), count, static_cast<std::int64_t>(kPieceRecords));
    // Run again with the hash of the index bytes when a section was taken
    // as moved: a text that names these very bytes takes none so.
    std::optional<std::uint64_t> index_hash;
    for (int round = 0; round < 2; ++round) {
      VolumeGrouper grouper(companion.version == CompanionVersion::kEarliest);
      int error = 0;
      if (!ForEachRecordOf(
              index, count, &wanted, room.records,
              [&](int position, const Record& record) { grouper.Add(position, record); }, error)) {
        return failed(error);
      }
      std::unordered_set<int> firsts;
      for (const auto& [label, volume] : grouper.Groups().by_label) {
        if (!volume.positions.empty()) firsts.insert(volume.positions.front());
      }
      SectionTarget target(window, filter, firsts, sizes, static_cast<std::size_t>(count));
      CompanionReader reader(companion.version, grouper.Groups(), target, index_hash);
      bool first = true;
      const bool read = ForEachLines(companion.file, static_cast<std::uint64_t>(companion.size),
                                     room.text, [&](std::string_view lines, std::uint64_t offset) {
                                       for (std::size_t at = 0; at < lines.size();) {
                                         const std::size_t end = lines.find('\n', at);
                                         std::string_view line = lines.substr(at, end - at);
                                         if (line.ends_with('\r')) line.remove_suffix(1);
                                         if (!first) {
                                           target.current_line = line;
                                           reader.Line(line, offset + at);
                                         }
                                         first = false;
                                         at = end + 1;
                                       }
                                     });
      reader.End();
      if (target.failed()) return failed(window.Error());
      // A companion that cannot be read whole gives nothing.
      if (!read) break;
      given = std::move(target.given);
      if (!target.moved || index_hash) break;
      std::uint64_t hash = IndexHash({header.data(), header.size()});
      if (!ForEachRecordOf(
              index, count, nullptr, room.records,
              [&](int, const Record& record) {
                hash = IndexHash({record.data(), record.size()}, hash);
              },
              error)) {
        return failed(error);
      }
      index_hash = hash;
    }
  }

  // The records that may match, in file order: those kept, and those
  // that only their host paths make match, read again.
  std::vector<std::pair<int, const Given*>> found;
  std::sort(kept_positions.begin(), kept_positions.end());
  const auto is_kept = [&](int position) {
    return std::binary_search(kept_positions.begin(), kept_positions.end(), position);
  };
  for (std::size_t position = 0; position < given.size(); ++position) {
    const Given& named = given[position];
    if (named.set && named.host_name_only && !is_kept(static_cast<int>(position))) {
      found.emplace_back(static_cast<int>(position), &named);
    }
  }
  if (found.empty() && kept_positions.empty()) return outcome;
  IndexContents contents;
  contents.status = IndexReadStatus::kRead;
  contents.header = header;
  std::vector<int> positions = std::move(kept_positions);
  for (const auto& [position, named] : found) positions.push_back(position);
  std::sort(positions.begin(), positions.end());
  // Their records read again, so that only these are held.
  RecordWindow window(dos, index.handle(), count, static_cast<std::int64_t>(kPieceRecords));
  contents.records.reserve(positions.size() + 1);
  contents.records.push_back(header);
  for (int position : positions) {
    const Record* record = window.At(position);
    if (record == nullptr) return failed(window.Error());
    contents.records.push_back(*record);
  }
  // Their host paths and exact sizes, from the lines that gave them, in
  // the text's order.
  std::vector<std::pair<CompanionLine, int>> lines;
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const auto at = static_cast<std::size_t>(positions[k]);
    if (at < given.size() && given[at].set) {
      lines.emplace_back(given[at].line, static_cast<int>(k) + 1);
    }
  }
  given = {};
  std::sort(lines.begin(), lines.end(),
            [](const auto& a, const auto& b) { return a.first.offset < b.first.offset; });
  contents.names.Reset(contents.records.size());
  if (!lines.empty()) {
    const bool sizes = companion.version == CompanionVersion::kCurrent;
    CompanionFileLine parsed;
    std::size_t next = 0;
    const bool read = ForEachLines(
        companion.file, static_cast<std::uint64_t>(companion.size), room.text,
        [&](std::string_view block, std::uint64_t offset) {
          for (; next < lines.size() &&
                 lines[next].first.offset + lines[next].first.length <= offset + block.size();
               ++next) {
            const auto [line, at] = lines[next];
            const Record& record = contents.records[static_cast<std::size_t>(at)];
            if (line.offset < offset ||
                !ParseCompanionFileLine(block.substr(line.offset - offset, line.length), sizes,
                                        record, parsed)) {
              continue;
            }
            if (!parsed.path.empty()) contents.names.Set(at, "", parsed.path);
            contents.names.SetExactSize(at, parsed.exact_size);
          }
        });
    // A text changed since it was read gives nothing.
    if (!read || next != lines.size()) contents.names.Reset(contents.records.size());
  }
  outcome.contents = std::move(contents);
  outcome.picked = true;
  return outcome;
}

}  // namespace qb
