// add: each source read through a drive letter of its own by the tree
// scan, labelled as the index's setup says, and the index saved once.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"
#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/index_file.h"
#include "catalogue/limits.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "catalogue/record_table.h"
#include "catalogue/removal.h"
#include "catalogue/volume_reading.h"
#include "catalogue/volume_state.h"
#include "commands/command_words.h"
#include "commands/entries.h"
#include "commands/index_files.h"
#include "commands/name_pattern.h"
#include "commands/run_command.h"
#include "console/code_page.h"
#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"
#include "scan/content_hasher.h"
#include "scan/label_rules.h"
#include "scan/read_volume.h"
#include "scan/scan_directory.h"

namespace qb {

namespace {

constexpr std::string_view kWord = "quillbox add: ";

// The index lives on drive A, mapped to its directory, so that it stays
// the start drive whatever the sources are; every source is read through
// drive B, one after the other, as disks put in one drive: there is no
// limit to the sources of a run.
constexpr char kIndexLetter = 'A';
constexpr char kSourceLetter = 'B';

std::string Absolute(const std::string& working_directory, const std::string& path) {
  return path.starts_with('/') ? path : working_directory + "/" + path;
}

// Between directories: the progress line and the stop request. The scan
// keeps each file's host name in the table itself, and the index's save
// writes them beside it.
class AddProgress : public ReadingObserver {
 public:
  AddProgress(CommandContext& context, const VolumeState& volume)
      : context_(context), volume_(volume), start_(std::chrono::steady_clock::now()) {}

  bool StopRequested() override {
    Show(false);
    return context_.stop_requested && context_.stop_requested();
  }
  void TooDeep() override { ++too_deep_; }
  // The hashing's bytes, a few times a second.
  void Hashing(std::uint64_t done, std::uint64_t total) override {
    if (!context_.progress) return;
    const std::string text = hashing_.Line(done, total);
    if (text.empty()) return;
    shown_ = true;
    std::string line = "\r" + TrimmedRight(volume_.CurrentVolumeLabel) + "  " + text;
    line.resize(73, ' ');
    context_.err << line << std::flush;
  }
  bool StopHashing() override { return context_.stop_requested && context_.stop_requested(); }
  void NotHashed(std::string_view host_path, int dos_error) override {
    not_hashed_.push_back(std::string(host_path) + " (" + DosErrorText(dos_error) + ")");
  }
  const std::vector<std::string>& NotHashedFiles() const { return not_hashed_; }
  // Told at once, on a line of its own, so that a long reading shows it.
  void ArchiveTrouble(std::string_view path, ArchiveStatus status) override {
    Done();
    shown_ = false;
    context_.err << kWord << TrimmedRight(volume_.CurrentVolumeLabel) << ": " << path
                 << (status == ArchiveStatus::kTooLarge
                         ? ": an archive too large to list whole; its first members are read\n"
                         : ": a damaged archive; the members before the damage are read\n")
                 << std::flush;
  }
  void SkippedDirectory(std::string_view path, int dos_error) override {
    skipped_.push_back({std::string(path), dos_error});
  }
  void ReachedAgain(std::string_view) override { ++reached_again_; }
  struct Skipped {
    std::string path;
    int dos_error = 0;
  };
  const std::vector<Skipped>& SkippedDirectories() const { return skipped_; }
  int ReachedAgainCount() const { return reached_again_; }

  int TooDeepCount() const { return too_deep_; }

  // Ends the progress line so that what follows starts on a clean one.
  void Done() {
    if (shown_) context_.err << "\r" << std::string(72, ' ') << "\r" << std::flush;
  }

 private:
  // At most a few times a second: the count, and files per second.
  void Show(bool force) {
    if (!context_.progress) return;
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - last_ < std::chrono::milliseconds(200)) return;
    last_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const int files = volume_.totals.files;
    char line[96];
    std::snprintf(line, sizeof line, "\r%-11s  %8d files read  %8.0f files/s",
                  TrimmedRight(volume_.CurrentVolumeLabel).c_str(), files,
                  seconds > 0 ? files / seconds : 0.0);
    context_.err << line << std::flush;
  }

  CommandContext& context_;
  const VolumeState& volume_;
  std::vector<Skipped> skipped_;
  std::vector<std::string> not_hashed_;
  int reached_again_ = 0;
  std::chrono::steady_clock::time_point start_;
  HashingProgress hashing_;
  std::chrono::steady_clock::time_point last_{};
  bool shown_ = false;
  int too_deep_ = 0;
};

// Text given on the command line in code page 437, as labels are kept: a
// character the code page lacks becomes "_".
std::string Cp437Text(std::string_view utf8) {
  std::string out;
  for (char32_t ch : DecodeUtf8(utf8)) {
    const int byte = UnicodeToCp437(ch);
    out += byte < 0 ? '_' : static_cast<char>(byte);
  }
  return out;
}

// The last part of a source's path, which a label is made from when the
// source has none.
std::string NameOfSource(std::string_view source) {
  while (source.size() > 1 && source.back() == '/') source.remove_suffix(1);
  const std::size_t slash = source.rfind('/');
  std::string_view name = slash == std::string_view::npos ? source : source.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") name = source == "/" ? "ROOT" : "SOURCE";
  const std::size_t first = name.find_first_not_of(' ');
  return Cp437Text(first == std::string_view::npos ? "SOURCE" : name.substr(first));
}

// The label a source is read under, and what the run says of it.
struct SettledLabel {
  std::optional<std::string> label;  // 12 characters; nullopt: refused (why in trouble)
  std::string trouble;
  std::string replaced;       // the label of another medium's volume the source did not take
  std::string write_trouble;  // an automatic label that could not be written whole
};

// Settles the label of the source in the drive (its medium's identity
// in volume.Medium): the label given, else the label of the volume the
// index holds of this very medium, else the medium's own, else an
// automatic label (written to the medium where it can be; one that
// refuses it is still read under it) or, in manual labelling, one made
// from the source's name. A label whose volume is another medium's is
// not taken unless replace: the next automatic label, or the label with a
// suffix, stands for it.
SettledLabel SettleLabel(Dos& dos, Catalogue& index, const VolumeState& volume, char letter,
                         std::string_view source, std::string_view given, bool replace) {
  SettledLabel settled;
  const std::string drive(1, letter);
  std::string own = dos.GetVolumeLabel(drive);
  if (dos.DosFailed() && dos.DosErrorNumber() != kErrFileNotFound) {
    settled.trouble = DosErrorText(dos.DosErrorNumber());
    // A CD image's description that names a file not there says which.
    if (const std::string problem = dos.DiskProblem(letter); !problem.empty()) {
      settled.trouble += ": " + problem;
    }
    return settled;
  }
  own = Padded(own, kVolumeLabelLength);
  std::string label;
  if (!given.empty()) {
    // Checked when the command line was read.
    label = JudgeTypedLabel(Cp437Text(given), std::string(kVolumeLabelLength, ' ')).label;
  } else if (const std::string known = LabelOfMedium(index, volume.Medium);
             !known.empty() && (IsBlankLabel(own) || HoldsOtherMedium(index, own, volume.Medium))) {
    // The same medium read again, under the label the index knows it by
    // (a medium that takes no label, or one catalogued under a label of
    // its own).
    label = known;
  } else if (!IsBlankLabel(own) || index.setup.HardDiskMode) {
    // A fixed disk's volume is read under the label it has, even none.
    label = own;
  } else if (index.setup.AutoLabel) {
    label = NextAutomaticLabel(index);
    dos.SetVolumeLabel(drive, TrimmedRight(label));
    // A source that takes no label (write protected, not to be written) is
    // read under it as it is; a write that failed (a full disk, a read
    // error) is told, as the label may be on it in part.
    if (dos.DosFailed() && dos.DosErrorNumber() != kErrWriteProtect &&
        dos.DosErrorNumber() != kErrAccessDenied) {
      settled.write_trouble = "the label " + TrimmedRight(label) + " could not be written to it (" +
                              DosErrorText(dos.DosErrorNumber()) + "); read under it all the same";
    }
  } else {
    label = LabelFromName(NameOfSource(source));
  }
  if (!replace && HoldsOtherMedium(index, label, volume.Medium)) {
    // This medium read before under a label of its own is read again
    // under it.
    if (const std::string known = LabelOfMedium(index, volume.Medium); !known.empty()) {
      settled.label = known;
      return settled;
    }
    settled.replaced = label;
    if (index.setup.AutoLabel && !index.setup.HardDiskMode) {
      // Counted up until a label no volume has yet (the counter may have
      // come round).
      for (int tries = 0; tries < 1000 && LabelInIndex(index, label); ++tries) {
        label = NextAutomaticLabel(index);
      }
    }
    if (LabelInIndex(index, label)) label = DistinctLabel(index, label);
  }
  settled.label = label;
  return settled;
}

// Where the index lives: its directory, its host name and its DOS name,
// and whether it exists yet; trouble when it cannot be.
struct IndexPlace {
  std::string directory;
  std::string host_name;
  std::string dos_name;
  bool exists = false;
  std::string trouble;
};

IndexPlace PlaceIndex(HostFs& host, const std::string& working_directory, const std::string& arg) {
  IndexPlace place;
  if (LocatedIndex located = LocateIndex(host, working_directory, arg, IndexLink::kAsNamed);
      located.location) {
    place.directory = located.location->directory;
    place.host_name = located.location->host_name;
    place.dos_name = DosNameIn(host, place.directory, place.host_name);
    place.exists = true;
  } else {
    const std::string path = Absolute(working_directory, arg);
    const std::size_t slash = path.rfind('/');
    place.host_name = path.substr(slash + 1);
    if (place.host_name.find('.') == std::string::npos) place.host_name += ".!21";
    if (host.RealPath(slash == 0 ? "/" : path.substr(0, slash), place.directory) != 0) {
      place.trouble = "no such directory for the index";
      return place;
    }
    place.dos_name = UpperAscii(place.host_name);
  }
  if (place.dos_name.empty() || !IsShortName(place.dos_name)) {
    place.trouble = "an index file needs a DOS name (NAME.!21)";
  }
  return place;
}

}  // namespace

int RunAdd(const AddRequest& request, CommandContext& context) {
  std::ostream& err = context.err;
  const IndexPlace place = PlaceIndex(context.host, context.working_directory, request.index);
  if (!place.trouble.empty()) {
    err << kWord << request.index << ": " << place.trouble << "\n";
    return kExitTrouble;
  }

  Dos dos(context.host,
          {{kIndexLetter, place.directory},
           {kSourceLetter, Absolute(context.working_directory, request.sources[0])}},
          place.directory, std::nullopt);
  if (!request.excludes.empty()) dos.ExcludeHostPaths(HostPathExclusion(request.excludes));

  Catalogue index;
  if (!MakeRecordTable(index, WorkingMemory(dos, context.free_memory))) {
    err << kWord << "not enough memory to work with\n";
    return kExitTrouble;
  }
  index.IndexFileName = Padded(place.dos_name, 12);
  index.setup.PcName = Padded(std::string_view(context.pc_name).substr(0, 8), 8);

  // A new index is made at once, as its header alone, whole and held:
  // another program adding to the same new index meanwhile finds it held,
  // and one that made it first is loaded and added to.
  bool created = false;
  if (!place.exists) {
    BuildNewHeader(index.At(0), index.setup.PcName, dos.Today());
    const Record header = index.At(0);
    // A crash may take back its name (the index is then as before the
    // run), never leave it cut.
    created = dos.CreateHeldFile(place.dos_name, header, nullptr, Dos::Sync::kFileOnly);
    if (!created && dos.DosErrorNumber() != kErrFileExists) {
      err << kWord << request.index << ": cannot be created (" << DosErrorText(dos.DosErrorNumber())
          << ")\n";
      return kExitTrouble;
    }
    if (created) DeriveHeaderValues(index.At(0), index);
  }
  if (!created) {
    // Held from here to the save, so that another QUILLBOX cannot change
    // it meanwhile.
    switch (dos.LockFile(place.dos_name, false)) {
      case Dos::FileLock::kLocked: break;
      case Dos::FileLock::kInUse:
        err << kWord << request.index << ": in use by another program (another QUILLBOX?)\n";
        return kExitTrouble;
      case Dos::FileLock::kReadOnly:
        err << kWord << request.index << ": may only be read\n";
        return kExitTrouble;
      case Dos::FileLock::kLink:
        err << kWord << request.index << ": is a symbolic link; it is never written through one\n";
        return kExitTrouble;
      case Dos::FileLock::kFailed:
        err << kWord << request.index << ": " << DosErrorText(dos.DosErrorNumber()) << "\n";
        return kExitTrouble;
    }
    const IndexFileOutcome loaded = LoadIndexFile(dos, index, TooLarge::kRefuse);
    if (!loaded.ok()) {
      err << kWord << request.index << ": "
          << (loaded.status == IndexFileStatus::kNotAnIndex ? "not an index file"
              : loaded.status == IndexFileStatus::kTooLarge ? "holds more records than the table"
                                                            : DosErrorText(loaded.dos_error))
          << "\n";
      return kExitTrouble;
    }
  }
  // The new index this run made goes again when nothing is saved to it.
  const auto give_up = [&](int code) {
    if (created) dos.RemoveCreatedFile();
    return code;
  };

  VolumeState volume;
  volume.HashFiles = request.hash;
  volume.ReadArchives = request.archives;
  volume.TakeDescriptions = request.descriptions;
  volume.CountWhenFull = true;
  bool refused = false;
  bool read_one = false;
  bool kept_old = false;
  bool left_out = false;
  for (std::size_t k = 0; k < request.sources.size(); ++k) {
    const std::string& source = request.sources[k];
    const char letter = kSourceLetter;
    if (k > 0) dos.InsertDisk(letter, Absolute(context.working_directory, source));
    if (index.VolumeCount >= kVolumeLimit) {
      err << kWord << source << ": not read, the index holds " << kVolumeLimit << " volumes\n";
      refused = true;
      continue;
    }
    volume.Medium = dos.MediumIdentity(std::string(1, letter));
    const SettledLabel settled =
        SettleLabel(dos, index, volume, letter, source,
                    request.labels.empty() ? "" : request.labels[k], request.replace);
    if (!settled.label) {
      err << kWord << source << ": " << settled.trouble << "\n";
      refused = true;
      continue;
    }
    if (!settled.write_trouble.empty()) {
      err << kWord << source << ": " << settled.write_trouble << "\n";
      refused = true;
    }
    volume.CurrentVolumeLabel = *settled.label;
    if (!settled.replaced.empty()) {
      err << kWord << source << ": another medium than the volume "
          << TrimmedRight(settled.replaced) << " of the index; catalogued as "
          << TrimmedRight(volume.CurrentVolumeLabel) << " (--replace reads it in its place)\n";
    }
    const bool known = LabelInIndex(index, volume.CurrentVolumeLabel);

    AddProgress progress(context, volume);
    const VolumeReading reading =
        ReadVolumeInDrive(dos, index, volume, letter, request.replace, progress);
    const ScanOutcome& scanned = reading.scanned;
    progress.Done();

    if (scanned.status == ScanStatus::kStopped) {
      err << kWord << "stopped; " << request.index << " is as it was\n";
      return give_up(kExitTrouble);
    }
    if (scanned.status == ScanStatus::kTableFull) {
      err << kWord << source << ": needs " << scanned.records_needed
          << " records, the index has room for " << scanned.records_free << " (it holds at most "
          << index.RecordCapacity
          << "); not catalogued, and nothing after it; --exclude leaves files out\n";
      refused = true;
      break;
    }
    if (scanned.status == ScanStatus::kReadFailed) {
      err << kWord << source << ": cannot be read (" << DosErrorText(scanned.dos_error)
          << "); not catalogued\n";
      refused = true;
      continue;
    }
    read_one = true;
    context.out << TrimmedRight(volume.CurrentVolumeLabel) << "\t" << source << "\t"
                << scanned.totals.files << " files\t" << scanned.totals.directories
                << " directories" << (known ? "\tread again" : "");
    if (request.hash) context.out << "\t" << scanned.hashed << " hashed";
    // Members kept by their stored CRC-32 alone are counted apart.
    if (scanned.crc_only > 0) context.out << "\t" << scanned.crc_only << " CRC-32 only";
    context.out << "\n";
    for (const std::string& file : progress.NotHashedFiles()) {
      err << kWord << source << ": " << file << " could not be read; no hashes kept\n";
    }
    for (const AddProgress::Skipped& skipped : progress.SkippedDirectories()) {
      err << kWord << source << ": " << skipped.path;
      if (skipped.dos_error == kErrAccessDenied) {
        err << " may not be read; left out\n";
      } else {
        err << " cannot be read (" << DosErrorText(skipped.dos_error) << "); left out\n";
      }
    }
    if (progress.ReachedAgainCount() > 0) {
      err << kWord << source << ": " << progress.ReachedAgainCount()
          << " directories reached again through another link; not read again\n";
    }
    if (reading.kept_unread) {
      const UnreadRecords& unread = reading.unread;
      err << kWord << source << ": " << unread.files << " of the " << unread.old_files
          << " files the index held (" << unread.described
          << " with a description) not read now; their old records are kept (--replace drops"
          << " them)\n";
      kept_old = true;
    }
    // What the reading left out makes the run incomplete, one line per
    // reason with its count.
    std::size_t refused_directories = 0;
    for (const AddProgress::Skipped& skipped : progress.SkippedDirectories()) {
      if (skipped.dos_error == kErrAccessDenied) ++refused_directories;
    }
    const std::size_t unreadable_directories =
        progress.SkippedDirectories().size() - refused_directories;
    if (refused_directories > 0) {
      err << kWord << source << ": " << refused_directories
          << " directories that may not be read left out\n";
      left_out = true;
    }
    if (unreadable_directories > 0) {
      err << kWord << source << ": " << unreadable_directories
          << " directories that cannot be read left out\n";
      left_out = true;
    }
    if (progress.TooDeepCount() > 0) {
      err << kWord << source << ": " << progress.TooDeepCount()
          << " directories nine levels down not read (8 levels are read)\n";
      left_out = true;
    }
  }
  context.out.flush();
  // A request to stop that came after the last directory still finds the
  // index as it was.
  if (context.stop_requested && context.stop_requested()) {
    err << kWord << "stopped; " << request.index << " is as it was\n";
    return give_up(kExitTrouble);
  }
  if (read_one) {
    MopUpRecords(index);
    index.IndexChanged = true;
    const IndexFileOutcome saved = SaveIndexFile(dos, index);
    if (!saved.ok()) {
      err << kWord << request.index << ": not saved (" << DosErrorText(saved.dos_error) << "); "
          << "the index file is as it was\n";
      return give_up(kExitTrouble);
    }
    if (saved.companion_error != 0) {
      err << kWord << request.index << ": saved, but not the host names beside it ("
          << DosErrorText(saved.companion_error) << ")\n";
      return kExitTrouble;
    }
  } else {
    return give_up(refused ? kExitNothingFound : kExitFound);
  }
  return refused || kept_old || left_out ? kExitNothingFound : kExitFound;
}

}  // namespace qb
