#include "commands/run_command.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <unordered_map>
#include <vector>

#include "catalogue/host_names.h"
#include "catalogue/index_stream.h"
#include "catalogue/name_index.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "commands/entries.h"
#include "commands/index_files.h"
#include "commands/index_scan.h"
#include "commands/name_pattern.h"
#include "commands/output_formats.h"
#include "console/code_page.h"
#include "dos/host_fs.h"

namespace qb {

namespace {

// The last part of a host path.
std::string_view HostBaseName(std::string_view path) {
  // "/a/b.txt" gives "b.txt", and a path without a slash is returned whole. The view points into
  // the caller's text.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Fields are padded with blanks, which NamePattern expects to be gone; with them, a whole-text
// pattern would miss a shorter value.
std::string TrimmedField(const Record& record, FieldSpec field) {
  return TrimmedRight(ReadField(record, field));
}

}  // namespace

namespace {

// The index files a command names, else every one of the working
// directory; troubles go to the error stream and set trouble.
std::vector<IndexLocation> IndexLocations(const std::vector<std::string>& named,
                                          const std::string& prefix, CommandContext& context,
                                          bool& trouble) {
  std::vector<IndexLocation> locations;
  if (named.empty()) {
    std::optional<std::vector<IndexLocation>> found =
        IndexFilesIn(context.host, context.working_directory);
    if (!found || found->empty()) {
      context.err << prefix << "no index file (*.!21) in " << context.working_directory << "\n";
      trouble = true;
      return {};
    }
    return std::move(*found);
  }
  for (const std::string& arg : named) {
    LocatedIndex located =
        LocateIndex(context.host, context.working_directory, arg, IndexLink::kReadThrough);
    if (!located.location) {
      context.err << prefix << located.trouble << "\n";
      trouble = true;
      continue;
    }
    locations.push_back(std::move(*located.location));
  }
  return locations;
}

}  // namespace

bool ForEachIndex(const std::vector<std::string>& named, std::string_view word,
                  CommandContext& context, bool& trouble,
                  const std::function<bool(const ReadIndex&, bool several)>& take,
                  bool host_names) {
  const std::string prefix = "quillbox " + std::string(word) + ": ";
  std::vector<IndexLocation> locations = IndexLocations(named, prefix, context, trouble);
  const bool several = locations.size() > 1;
  for (IndexLocation& location : locations) {
    IndexReadOutcome outcome =
        ReadIndexFile(context.host, location, /*with_hashes=*/false, host_names);
    if (!outcome.contents) {
      context.err << prefix << outcome.trouble << "\n";
      trouble = true;
      continue;
    }
    const ReadIndex index{std::move(location), std::move(*outcome.contents)};
    if (!take(index, several)) return false;
  }
  return true;
}

std::vector<ReadIndex> ReadIndexes(const std::vector<std::string>& named, std::string_view word,
                                   CommandContext& context, bool& trouble) {
  const std::string prefix = "quillbox " + std::string(word) + ": ";
  std::vector<ReadIndex> read;
  for (IndexLocation& location : IndexLocations(named, prefix, context, trouble)) {
    IndexReadOutcome outcome = ReadIndexFile(context.host, location);
    if (!outcome.contents) {
      context.err << prefix << outcome.trouble << "\n";
      trouble = true;
      continue;
    }
    read.push_back({std::move(location), std::move(*outcome.contents)});
  }
  return read;
}

namespace {

// The longest run of printable ASCII other than the wild cards in the
// pattern, upper-cased.
std::string LongestPlainRun(std::string_view pattern) {
  std::string best;
  std::string run;
  for (char32_t ch : DecodeUtf8(pattern)) {
    ch = FoldCase(ch);
    if (ch >= 0x20 && ch < 0x7F && ch != U'*' && ch != U'?') {
      run += static_cast<char>(ch);
      if (run.size() > best.size()) best = run;
    } else {
      run.clear();
    }
  }
  return best;
}

// The place in run (upper-case ASCII, not empty) of its character that
// file names hold least often: the first to look for.
std::size_t RarestInNames(std::string_view run) {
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

// Whether the bytes hold run (upper-case ASCII), ASCII letters of either
// case. A text decoded and folded as the patterns fold it holds an ASCII
// character only where its bytes hold that very byte (code page 437 and
// UTF-8 alike), so a text without the run cannot match.
bool HoldsRun(std::string_view bytes, std::string_view run) {
  if (run.empty()) return true;
  if (run.size() > bytes.size()) return false;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  for (std::size_t at = 0; at + run.size() <= bytes.size(); ++at) {
    if (upper(bytes[at]) != run[0]) continue;
    std::size_t k = 1;
    while (k < run.size() && upper(bytes[at + k]) == run[k]) ++k;
    if (k == run.size()) return true;
  }
  return false;
}

// The text without its blank padding.
std::string_view BlankTrimmed(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Whether a --size bound may need the file's exact size beside the record:
// only a size too large for the record's digits is kept there rounded,
// with a unit.
bool SizeMayBeExact(const Record& record) {
  for (char c : FieldView(record, fields::Size)) {
    if (c != ' ' && (c < '0' || c > '9')) return true;
  }
  return false;
}

}  // namespace

FileFilter::FileFilter(const FindRequest& request)
    : name_(request.pattern),
      desc_(request.desc),
      sizes_(request.sizes),
      newer_(request.newer),
      older_(request.older) {
  if (request.volume) volume_.emplace(*request.volume);
  if (request.ext) ext_.emplace(*request.ext, NamePattern::Plain::kWhole);
  // The pattern was checked when the command line was read.
  if (request.regex) {
    regex_.emplace(FindRegex(request.pattern));
  } else {
    run_ = LongestPlainRun(request.pattern);
  }
  if (!run_.empty()) {
    anchor_ = run_[RarestInNames(run_)];
    anchor_other_ = anchor_ >= 'A' && anchor_ <= 'Z' ? static_cast<char>(anchor_ + 32) : anchor_;
  }
  bounds_ = !sizes_.empty() || newer_ || older_;
  fields_ = volume_ || ext_ || !desc_.Empty();
}

bool FileFilter::DosNameMatches(const Record& record) const {
  // Most records hold none of the run's rarest character in their name and
  // extension at all (the dot between them is no byte of theirs).
  if (!DosNameMayMatch(record)) return false;
  const std::string_view name = BlankTrimmed(FieldView(record, fields::FileName));
  const std::string_view ext = BlankTrimmed(FieldView(record, fields::Ext));
  if (!regex_) {
    // NAME.EXT, or NAME. for a name without an extension: every text the
    // pattern is tried on lies in it.
    char both[16];
    // (copy, not memcpy: an empty view may have no bytes to point to.)
    name.copy(both, name.size());
    both[name.size()] = '.';
    ext.copy(both + name.size() + 1, ext.size());
    if (!HoldsRun(std::string_view(both, name.size() + 1 + ext.size()), run_)) return false;
    return name_.MatchesDosName(name, ext);
  }
  std::string dos_name(name);
  if (!ext.empty()) {
    dos_name += '.';
    dos_name += ext;
  }
  return std::regex_search(Cp437ToUtf8(dos_name), *regex_);
}

bool FileFilter::HostNameMatches(std::string_view host_path) const {
  const std::string_view base = HostBaseName(host_path);
  if (regex_) return !base.empty() && std::regex_search(base.begin(), base.end(), *regex_);
  return !host_path.empty() && HoldsRun(base, run_) && name_.MatchesUtf8(base);
}

bool FileFilter::NameMatches(const Record& record, std::string_view host_path) const {
  return DosNameMatches(record) || HostNameMatches(host_path);
}

bool FileFilter::FieldsMatch(const Record& record) const {
  return (!volume_ || volume_->MatchesCp437(TrimmedField(record, fields::Volume))) &&
         (!ext_ || ext_->MatchesCp437(TrimmedField(record, fields::Ext))) &&
         (desc_.Empty() || desc_.Matches(ReadField(record, fields::Description)));
}

bool FileFilter::BoundsHold(const Record& record, std::uint64_t exact_size) const {
  if (!bounds_) return true;
  const FileEntry file = FileEntryOf(record);
  using Kind = FindRequest::SizeBound::Kind;
  const std::uint64_t size = exact_size != 0 ? exact_size : static_cast<std::uint64_t>(file.size);
  for (const FindRequest::SizeBound& bound : sizes_) {
    const bool holds = bound.kind == Kind::kMore   ? size > bound.bytes
                       : bound.kind == Kind::kLess ? size < bound.bytes
                                                   : size == bound.bytes;
    if (!holds) return false;
  }
  auto key = [](const DosDate& d) { return d.year * 10000 + d.month * 100 + d.day; };
  // A file whose stored date cannot be read answers to no date bound.
  if ((newer_ || older_) && !file.date) return false;
  if (newer_ && key(*file.date) <= key(*newer_)) return false;
  if (older_ && key(*file.date) >= key(*older_)) return false;
  return true;
}

bool FileFilter::Matches(const Record& record, std::string_view host_path,
                         std::uint64_t exact_size) const {
  return FieldsMatch(record) && NameMatches(record, host_path) && BoundsHold(record, exact_size);
}

FileFilter::Verdict FileFilter::RecordVerdict(const Record& record) const {
  if (fields_ && !FieldsMatch(record)) return Verdict::kNo;
  const bool exact_decides = !sizes_.empty() && SizeMayBeExact(record);
  if (bounds_ && !exact_decides && !BoundsHold(record, 0)) return Verdict::kNo;
  if (!DosNameMatches(record)) return Verdict::kHostName;
  return exact_decides ? Verdict::kHostSize : Verdict::kYes;
}

namespace {

// What every name the search matches holds, in the name index's form:
// the run of printable ASCII before the pattern's first wild card as its
// prefix (a pattern matches whole names, or, without a wild card, their
// starts), and the longest run between its wild cards as its piece; case
// folded (the folding of other letters is not the index's). None when the
// name index cannot serve the search (a regular expression, or no such
// run).
std::optional<NameIndexQuery> NameIndexQueryOf(const FindRequest& request) {
  if (request.regex) return std::nullopt;
  std::string prefix;
  std::string best;
  std::string run;
  bool leading = true;
  for (char32_t ch : DecodeUtf8(request.pattern)) {
    ch = FoldCase(ch);
    if (ch >= 0x20 && ch < 0x7F && ch != U'*' && ch != U'?') {
      run += static_cast<char>(ch);
      if (run.size() > best.size()) best = run;
      if (leading) prefix = run;
    } else {
      run.clear();
      leading = false;
    }
  }
  if (best.empty()) return std::nullopt;
  return NameIndexQuery{NameIndexKey(prefix), NameIndexKey(best)};
}

}  // namespace

int RunFind(const FindRequest& request, CommandContext& context) {
  bool trouble = false;
  const FileFilter filter(request);
  const std::optional<NameIndexQuery> query = NameIndexQueryOf(request);
  std::uint64_t matched = 0;
  const std::string prefix = "quillbox find: ";
  std::vector<IndexLocation> locations = IndexLocations(request.indexes, prefix, context, trouble);
  const bool several = locations.size() > 1;
  // One index at a time, so that a shelf of them takes the memory of one;
  // the name index leaves out those where no name can match.
  auto take = [&](const IndexSearchOutcome& index, const IndexLocation& location) {
    const std::string shown = several ? location.shown : "";
    const std::vector<Record>& records = index.contents->records;
    auto look_at = [&](std::size_t i) {
      if (i >= records.size() || !IsFileRecord(records[i])) return true;
      const HostNameTable& names = index.contents->names;
      const std::string& host_path = names.Path(static_cast<int>(i));
      if (!filter.Matches(records[i], host_path, names.ExactSize(static_cast<int>(i)))) {
        return true;
      }
      ++matched;
      if (!request.count) {
        const FileEntry file = FileEntryOf(records[i], names, static_cast<int>(i));
        if (request.null) {
          const std::string path = host_path.empty() ? file.volume + ":" + file.Path() : host_path;
          context.out.write(path.data(), static_cast<std::streamsize>(path.size()));
          context.out.put('\0');
        } else {
          context.out << (request.json ? FileJson(file, shown) : FileLine(file, shown));
        }
      }
      return !(request.limit && matched == *request.limit);
    };
    if (index.candidates) {
      for (int position : *index.candidates) {
        if (!look_at(static_cast<std::size_t>(position))) return false;
      }
      return true;
    }
    for (std::size_t i = 1; i < records.size(); ++i) {
      if (!look_at(i)) return false;
    }
    return true;
  };
  ShelfSearch shelf;
  ScanRoom room;
  for (const IndexLocation& location : locations) {
    IndexSearchOutcome index = ReadIndexForSearch(context.host, location, query, shelf);
    if (index.scan) {
      index = ScanIndexForSearch(context.host, shelf.DosIn(context.host, location.directory),
                                 location, filter, !request.count, room);
    }
    if (!index.trouble.empty()) {
      context.err << prefix << index.trouble << "\n";
      trouble = true;
      continue;
    }
    if (index.contents && !take(index, location)) break;
  }
  if (request.count) context.out << matched << "\n";
  context.out.flush();
  if (trouble) return kExitTrouble;
  return matched > 0 ? kExitFound : kExitNothingFound;
}

int RunList(const ListRequest& request, CommandContext& context) {
  bool trouble = false;
  bool found = false;
  ForEachIndex(
      request.indexes, "list", context, trouble,
      [&](const ReadIndex& index, bool several) {
        const std::string shown = several ? index.location.shown : "";
        for (std::size_t i = 1; i < index.contents.records.size(); ++i) {
          const Record& record = index.contents.records[i];
          if (!IsControlRecord(record)) continue;
          const VolumeEntry volume = VolumeEntryOf(record);
          context.out << (request.json ? VolumeJson(volume, shown) : VolumeLine(volume, shown));
          found = true;
        }
        return true;
      },
      /*host_names=*/false);
  context.out.flush();
  if (trouble) return kExitTrouble;
  return found ? kExitFound : kExitNothingFound;
}

namespace {

// Writes one index as export asks, streamed a piece at a time; the exit
// status.
int ExportIndex(const ExportRequest& request, const IndexLocation& location, IndexStream& stream,
                CommandContext& context) {
  const std::string prefix = "quillbox export: ";
  std::optional<NamePattern> volume_pattern;
  if (request.volume) volume_pattern.emplace(*request.volume, NamePattern::Plain::kWhole);
  auto wanted = [&](const Record& record) {
    return !volume_pattern || volume_pattern->MatchesCp437(TrimmedField(record, fields::Volume));
  };
  // A volume asked for must have its control record, before anything is
  // written.
  if (request.volume) {
    bool found = false;
    const bool read = stream.Reread(1, stream.Records(), [&](int, const Record& record) {
      found = found || (IsControlRecord(record) && wanted(record));
    });
    if (!read) {
      context.err << prefix << location.shown << ": " << DosErrorText(stream.DosError()) << "\n";
      return kExitTrouble;
    }
    if (!found) {
      context.err << "quillbox export: no volume " << *request.volume << " in " << location.shown
                  << "\n";
      return kExitNothingFound;
    }
  }
  // Each file's text goes straight into one piece of output, from views
  // of its record and host path.
  constexpr std::size_t kPiece = 64 << 10;
  std::string piece;
  piece.reserve(kPiece + 4096);
  const auto hand_over = [&](bool all) {
    if (piece.size() < kPiece && !all) return;
    context.out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    piece.clear();
  };
  RecordText texts;
  const auto each_file = [&](const std::function<void(const StreamedRecord&)>& take) {
    return stream.ForEach([&](const StreamedRecord& file) {
      if (!IsFileRecord(*file.record) || !wanted(*file.record)) return;
      take(file);
      hand_over(false);
    });
  };
  bool read = true;
  switch (request.format) {
    case ExportFormat::kCsv:
      piece += FileCsvHeader();
      read = each_file([&](const StreamedRecord& file) {
        AppendFileCsv(piece, texts.Of(*file.record, file.host_path, file.exact_size));
      });
      break;
    case ExportFormat::kJson:
      read = each_file([&](const StreamedRecord& file) {
        AppendFileJson(piece, texts.Of(*file.record, file.host_path, file.exact_size), "");
      });
      break;
    case ExportFormat::kNcdu: {
      // The tree needs each volume's files together: it keeps their
      // directories and runs of positions, and the records are read again
      // as it is written. Volumes come as their control records do, a
      // label twice as an empty second one; then those of files whose
      // control record is gone, as their files first come.
      std::vector<std::string> volumes;
      std::map<std::string, NcduTree, std::less<>> trees;
      std::vector<std::string> without_control;
      std::unordered_map<int, std::uint64_t> exact_sizes;  // the few files that have one
      // A file of the volume and directory of the file before it (the same
      // bytes) goes where that one went, its texts not made at all.
      constexpr std::size_t kPlaceBytes = fields::Directory.offset + fields::Directory.width;
      static_assert(fields::Volume.offset + fields::Volume.width == fields::Directory.offset);
      Record last_place{};
      NcduTree* last_tree = nullptr;
      std::string last_directory;
      read = stream.ForEach([&](const StreamedRecord& file) {
        const Record& record = *file.record;
        if (!IsControlRecord(record) && !IsFileRecord(record)) return;
        if (!wanted(record)) return;
        if (file.exact_size != 0) exact_sizes[file.position] = file.exact_size;
        if (IsFileRecord(record) && last_tree != nullptr &&
            std::equal(record.begin(), record.begin() + kPlaceBytes, last_place.begin())) {
          last_tree->Add(last_directory, file.position);
          return;
        }
        const FileText& text = texts.Of(record);
        if (IsControlRecord(record)) {
          volumes.emplace_back(text.volume);
          return;
        }
        auto tree = trees.find(text.volume);
        if (tree == trees.end()) {
          tree = trees.emplace(std::string(text.volume), NcduTree()).first;
          without_control.emplace_back(text.volume);
        }
        tree->second.Add(text.directory, file.position);
        last_place = record;
        last_tree = &tree->second;
        last_directory.assign(text.directory);
      });
      if (!read) break;
      NcduWriter writer(piece, location.shown, context.host.Now());
      const auto files = [&](int first, int count) {
        read = read && stream.Reread(first, count, [&](int position, const Record& record) {
          const auto exact = exact_sizes.find(position);
          const FileText& text =
              texts.Of(record, {}, exact == exact_sizes.end() ? 0 : exact->second);
          writer.File(text.name, text.size, text.date);
          hand_over(false);
        });
      };
      const NcduTree empty;
      std::set<std::string, std::less<>> written;
      const auto write_volume = [&](const std::string& name) {
        const auto tree = trees.find(name);
        const bool first = written.insert(name).second;
        (first && tree != trees.end() ? tree->second : empty)
            .Write(writer, NcduVolumeName(name), files);
      };
      for (const std::string& name : volumes) write_volume(name);
      for (const std::string& name : without_control) {
        if (written.count(name) == 0) write_volume(name);
      }
      writer.End();
      break;
    }
  }
  hand_over(true);
  context.out.flush();
  if (!read) {
    context.err << prefix << location.shown << ": " << DosErrorText(stream.DosError()) << "\n";
    return kExitTrouble;
  }
  return kExitFound;
}

}  // namespace

int RunExport(const ExportRequest& request, CommandContext& context) {
  bool trouble = false;
  const std::string prefix = "quillbox export: ";
  std::vector<IndexLocation> locations = IndexLocations({request.index}, prefix, context, trouble);
  if (locations.empty()) return kExitTrouble;
  const IndexLocation& location = locations.front();
  const std::string dos_name = DosNameIn(context.host, location.directory, location.host_name);
  if (dos_name.empty()) {
    context.err << prefix << location.shown << ": no DOS name for it\n";
    return kExitTrouble;
  }
  // The companion's sections that apply are known from a name index
  // stamped for these files; elsewhere each is checked as a load checks it.
  Dos dos(context.host, {}, location.directory, std::nullopt);
  const std::optional<StampedSections> stamped =
      StampedCompanionSections(context.host, location, dos_name);
  IndexStream stream(dos, dos_name, stamped ? std::optional(stamped->sections) : std::nullopt);
  switch (stream.Status()) {
    case IndexReadStatus::kRead: break;
    case IndexReadStatus::kNotAnIndex:
      context.err << prefix << location.shown << ": not an index file\n";
      return kExitTrouble;
    case IndexReadStatus::kFailed:
      context.err << prefix << location.shown << ": " << DosErrorText(stream.DosError()) << "\n";
      return kExitTrouble;
  }
  const int status = ExportIndex(request, location, stream, context);
  // The sections were taken on the strength of the stamp, before the files
  // were opened: a save that replaced them in between would have had its
  // records read against another companion's lines. Told, not passed off
  // as an export.
  if (stamped && status != kExitTrouble &&
      !StampStillFits(context.host, location, dos_name, stamped->stamp)) {
    context.err << prefix << location.shown << ": changed while it was exported; export it again\n";
    return kExitTrouble;
  }
  return status;
}

}  // namespace qb
