// verify: a medium read again and compared with its volume in an index,
// which stays as it is.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/companion_file.h"
#include "catalogue/file_hashes.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/limits.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/record_table.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/index_files.h"
#include "commands/run_command.h"
#include "console/code_page.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "scan/content_hasher.h"
#include "scan/read_volume.h"
#include "scan/scan_directory.h"

namespace qb {

namespace {

// Rereads a medium and reports how it differs from its volume in one index, which is only read.
// RunVerify picks the volume by the medium's label or else by its source path, and learns from the
// old records whether to hash and to open archives. The scan then fills a separate table under
// those settings, with VerifyProgress passing on stop requests and progress. Old and fresh files
// are paired through MatchKey, each old file counts as same, changed or missing, and fresh files
// left unpaired are new.
constexpr std::string_view kWord = "quillbox verify: ";
constexpr char kSourceLetter = 'B';

// The reading's stop request and, on a terminal, its hashing progress.
class VerifyProgress : public ScanObserver {
 public:
  explicit VerifyProgress(CommandContext& context) : context_(context) {}
  // The function is tested before the call because calling an empty std::function throws.
  bool StopRequested() override { return context_.stop_requested && context_.stop_requested(); }
  void Hashing(std::uint64_t done, std::uint64_t total) override {
    if (!context_.progress) return;
    const std::string text = hashing_.Line(done, total);
    if (text.empty()) return;
    // Set only once a line has really been written, so that Done leaves the error stream untouched
    // when nothing was shown.
    shown_ = true;
    std::string line = "\r" + text;
    // 73 is the carriage return plus 72 columns: the padding covers what a longer earlier line
    // left behind, and Done blanks the same 72.
    line.resize(73, ' ');
    context_.err << line << std::flush;
  }
  void Done() {
    if (shown_) context_.err << "\r" << std::string(72, ' ') << "\r" << std::flush;
  }

 private:
  CommandContext& context_;
  HashingProgress hashing_;
  bool shown_ = false;
};

// How a file is found in both readings: its host path below the volume's
// source where known, else its record's identity fields.
std::string MatchKey(const Record& record, std::string_view source, std::string_view path) {
  if (!path.empty()) return "H" + std::string(PathBelowSource(source, path));
  return "I" + std::string(IdentityOf(record));
}

std::string Shown(const Record& record, std::string_view host_path) {
  FileEntry entry = FileEntryOf(record);
  std::string text = entry.Path();
  if (!host_path.empty()) text += "\t" + std::string(host_path);
  return text;
}

// The exact size where it is kept beside the record, else the record's.
std::string SizeText(const Record& record, std::uint64_t exact) {
  if (exact != 0) return std::to_string(exact);
  std::string text = ReadField(record, fields::Size);
  // On an all-blank field the search gives npos, and the erase then empties the text.
  text.erase(0, text.find_first_not_of(' '));
  return TrimmedRight(text);
}

std::string DateText(const Record& record) {
  const std::optional<DosDate> date = ParseRecordDate(ReadField(record, fields::Date));
  // A date that does not parse is shown as the record holds it.
  return date ? IsoDate(*date) : TrimmedRight(ReadField(record, fields::Date));
}

}  // namespace

int RunVerify(const VerifyRequest& request, CommandContext& context) {
  bool trouble = false;
  const std::vector<ReadIndex> indexes = ReadIndexes({request.index}, "verify", context, trouble);
  if (trouble || indexes.empty()) return kExitTrouble;
  const IndexContents& old = indexes.front().contents;

  const std::string source = request.source.starts_with('/')
                                 ? request.source
                                 : context.working_directory + "/" + request.source;
  Dos dos(context.host, {{kSourceLetter, source}}, context.working_directory, std::nullopt);
  const std::string drive(1, kSourceLetter);
  const std::string label = dos.GetVolumeLabel(drive);
  // The file-not-found error is let through because it only means the medium has no label; the
  // volume is then looked for by its source path.
  if (dos.DosFailed() && dos.DosErrorNumber() != kErrFileNotFound) {
    context.err << kWord << request.source << ": " << DosErrorText(dos.DosErrorNumber()) << "\n";
    return kExitTrouble;
  }
  const std::string root = dos.DriveRoot(kSourceLetter);

  // The volume: the one of the source's label, else the one read from the
  // source's place.
  std::string volume_label;
  if (!label.empty()) {
    // The label is padded to 12 characters since it is compared with the whole field, trailing
    // blanks included.
    const std::string padded = Padded(label, 12);
    for (std::size_t i = 1; i < old.records.size() && volume_label.empty(); ++i) {
      if (ReadField(old.records[i], fields::Volume) == padded) volume_label = padded;
    }
  }
  // Runs only while the label has found nothing, as the loop condition tests volume_label first; a
  // match by label therefore wins over one by place.
  for (std::size_t i = 1; i < old.records.size() && volume_label.empty(); ++i) {
    if (IsFileRecord(old.records[i]) && old.names.Source(static_cast<int>(i)) == root) {
      volume_label = ReadField(old.records[i], fields::Volume);
    }
  }
  if (volume_label.empty()) {
    context.err << kWord << request.source << ": no volume of " << indexes.front().location.shown
                << " has its label (" << (label.empty() ? "none" : label)
                << ") or was read from it\n";
    return kExitTrouble;
  }

  // The old files of the volume.
  std::vector<int> old_files;
  std::unordered_set<std::string> old_paths;
  bool hashed = false;
  for (std::size_t i = 1; i < old.records.size(); ++i) {
    if (!IsFileRecord(old.records[i]) ||
        ReadField(old.records[i], fields::Volume) != volume_label) {
      continue;
    }
    old_files.push_back(static_cast<int>(i));
    old_paths.insert(old.names.Path(static_cast<int>(i)));
    // One hashed file is enough to have the whole medium hashed.
    hashed = hashed || old.hashes.count(static_cast<int>(i)) > 0;
  }
  // A volume read with its archives as directories holds files below
  // another of its files: it is read so again.
  bool archives = false;
  for (const std::string& path : old_paths) {
    // The search starts at 1 to pass over a leading slash. For /m/a.zip/b.txt it tries /m and then
    // /m/a.zip; if the latter is itself a file of the volume, the archives were read as
    // directories.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos && !archives;
         slash = path.find('/', slash + 1)) {
      archives = old_paths.count(path.substr(0, slash)) > 0;
    }
    if (archives) break;
  }

  // The medium read afresh into a table of its own, hashed when the index
  // keeps hashes of the volume.
  Catalogue fresh;
  if (!MakeRecordTable(fresh, WorkingMemory(dos, context.free_memory))) {
    context.err << kWord << "not enough memory to work with\n";
    return kExitTrouble;
  }
  DeriveHeaderValues(old.header, fresh);
  VolumeState volume;
  // The scan runs under the label the index holds, even where the volume was found by its place
  // and the medium's own label differs.
  volume.CurrentVolumeLabel = volume_label;
  volume.HashFiles = hashed;
  volume.ReadArchives = archives;
  VerifyProgress progress(context);
  const ScanOutcome scanned = ScanVolumeInDrive(dos, fresh, volume, kSourceLetter, progress);
  // Clears the progress line before any message below is written to the same stream.
  progress.Done();
  switch (scanned.status) {
    case ScanStatus::kDone: break;
    case ScanStatus::kStopped: context.err << kWord << "stopped\n"; return kExitTrouble;
    case ScanStatus::kTableFull:
      context.err << kWord << request.source << ": more files than the table holds\n";
      return kExitTrouble;
    case ScanStatus::kReadFailed:
      context.err << kWord << request.source << ": cannot be read ("
                  << DosErrorText(scanned.dos_error) << ")\n";
      return kExitTrouble;
  }

  std::unordered_map<std::string, int> fresh_by_key;
  for (int j = 1; j <= fresh.RecordsInUse; ++j) {
    if (!IsFileRecord(fresh.At(j))) continue;
    // Each fresh file is entered by path and again by identity, so an old record without a host
    // path can still find it. try_emplace keeps the first entry, so the lowest record number wins
    // where several files share a key.
    fresh_by_key.try_emplace(MatchKey(fresh.At(j), volume.Source, fresh.HostNames.Path(j)), j);
    fresh_by_key.try_emplace(MatchKey(fresh.At(j), "", ""), j);
  }
  // One element more than there are records, because record numbers start at 1.
  std::vector<bool> seen(static_cast<std::size_t>(fresh.RecordsInUse) + 1, false);
  int same = 0;
  int changed = 0;
  int missing = 0;
  int added = 0;
  for (const int i : old_files) {
    const Record& record = old.records[static_cast<std::size_t>(i)];
    const std::string path = old.names.Path(i);
    const auto found = fresh_by_key.find(MatchKey(record, old.names.Source(i), path));
    // A fresh file answers for one old file only: if two old records lead to the same one, the
    // second counts as missing.
    if (found == fresh_by_key.end() || seen[static_cast<std::size_t>(found->second)]) {
      context.out << "missing\t" << Shown(record, path) << "\n";
      ++missing;
      continue;
    }
    const int j = found->second;
    seen[static_cast<std::size_t>(j)] = true;
    const Record& now = fresh.At(j);
    std::string what;
    // Sizes the records hold only rounded are told apart by the exact ones
    // where both readings keep them.
    const std::uint64_t was = old.names.ExactSize(i);
    const std::uint64_t is = fresh.HostNames.ExactSize(j);
    // Only the first difference is named, in the order size, date, content. An exact size of 0
    // means none is kept, and then the size fields alone decide.
    if (ReadField(record, fields::Size) != ReadField(now, fields::Size) ||
        (was != 0 && is != 0 && was != is)) {
      what = "size " + SizeText(record, was) + " -> " + SizeText(now, is);
    } else if (ReadField(record, fields::Date) != ReadField(now, fields::Date)) {
      what = "date " + DateText(record) + " -> " + DateText(now);
    } else if (const auto kept = old.hashes.find(i); kept != old.hashes.end()) {
      // Reached only when size and date agree and the index has a hash for the file. Without a
      // hash on both sides the file is judged by size and date alone.
      const FileHashes* read = fresh.Hashes.Find(HashKey(now, fresh.HostNames.At(j)), is);
      if (read != nullptr && !read->SameContent(kept->second)) what = "content";
    }
    if (what.empty()) {
      ++same;
      continue;
    }
    context.out << "changed\t" << Shown(record, path) << "\t" << what << "\n";
    ++changed;
  }
  // What no old file has claimed by now is new, so this pass must follow the one over old_files.
  for (int j = 1; j <= fresh.RecordsInUse; ++j) {
    if (!IsFileRecord(fresh.At(j)) || seen[static_cast<std::size_t>(j)]) continue;
    context.out << "new\t" << Shown(fresh.At(j), fresh.HostNames.Path(j)) << "\n";
    ++added;
  }
  // volume_label is still the padded code page 437 field, hence the conversion and trimming for
  // output.
  context.out << TrimmedRight(Cp437ToUtf8(volume_label)) << ": " << same << " files match, "
              << changed << " changed, " << missing << " missing, " << added << " new\n";
  context.out.flush();
  // Any difference gives the nothing-found status: 10 matching files and 1 changed make the sum 1,
  // not 0.
  return changed + missing + added == 0 ? kExitFound : kExitNothingFound;
}

}  // namespace qb
