/*
 * Catalogues a list of sources into one index file without a screen. The run settles the index
 * path, builds a Program whose drives are the sources, loads the index or makes a new one in
 * memory, reads the sources one after another and saves once. Sources and drives are tied by
 * position: source k is read through SourceLetter(k), both when the drives are set up and in the
 * reading loop. Trouble with the index itself ends the run, while a refused source is reported and
 * changes the exit status.
 */
#include "app/add_command.h"

#include "app/record_table.h"
#include "catalogue/formats.h"
#include "catalogue/index_file.h"
#include "catalogue/padded_text.h"
#include "catalogue/removal.h"
#include "commands/index_files.h"
#include "console/terminal.h"
#include "dos/dos_errors.h"
#include "dos/host_fs.h"
#include "dos/short_names.h"
#include "screens/add_volumes.h"
#include "screens/run_ended.h"

namespace qb {

namespace {

constexpr std::string_view kWord = "quillbox add: ";
constexpr int kVolumeLimit = 100;
// The highest counter that still fits the three digits of an automatic label.
constexpr int kHighestCounter = 999;

// The terminal of a run without a screen: nothing is shown, and a wait
// for a key ends at once with ESC, so a message never waits.
class NoScreen : public Terminal {
 public:
  int Rows() const override { return 25; }
  int Columns() const override { return 80; }
  bool IsColour() const override { return false; }
  void Present(const Screen&) override {}
  KeyCode ReadKey() override { return KeyEsc; }
  // Zero means that no key is waiting, so a poll never reports the ESC that ReadKey gives.
  KeyCode PollKey() override { return 0; }
  void FlushInput() override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}
};

// The drive letters the sources are read through: A, B, then D on (C
// stays the host root).
char SourceLetter(std::size_t k) {
  if (k < 2) return static_cast<char>('A' + k);
  return static_cast<char>('D' + (k - 2));
}
// 25 sources: k = 0 and 1 give A and B, k = 2 gives D, k = 24 gives Z. RunAddCommand refuses more
// before any letter is asked for, since k = 25 would run past Z.
constexpr std::size_t kMostSources = 2 + ('Z' - 'D' + 1);

// Joins without tidying: "../x" under "/home" becomes "/home/../x".
std::string Absolute(const std::string& working_directory, const std::string& path) {
  if (path.starts_with('/')) return path;
  return working_directory + "/" + path;
}

// The label the source is read under; nullopt when it is refused (the
// reason in trouble). An automatic label is written to the source where
// it can be.
std::optional<std::string> SettleLabel(Program& program, char letter, std::string& trouble) {
  Dos& dos = program.dos;
  Catalogue& index = program.index;
  const std::string drive(1, letter);
  std::string label = dos.GetVolumeLabel(drive);
  // A fixed disk's volume is read under the label it has, even none.
  if (index.setup.HardDiskMode) return label;
  // DosFailed answers for the latest call, so the test has to follow GetVolumeLabel before another
  // call on dos.
  if (!dos.DosFailed()) return label;
  // Past this point a missing label is the one error left; any other means the source could not be
  // asked, and no label is made up for it.
  if (dos.DosErrorNumber() != kErrFileNotFound) {
    trouble = DosErrorText(dos.DosErrorNumber());
    return std::nullopt;
  }
  if (!index.setup.AutoLabel) {
    trouble =
        "has no volume label, and the index labels by hand; give it one (a .quillbox-label "
        "file) or set automatic labelling";
    return std::nullopt;
  }
  // The counter goes round from 999 to 1. It is kept in the index, so the next source labelled in
  // this run goes on from it.
  index.LabelCounter = index.LabelCounter + 1 > kHighestCounter ? 1 : index.LabelCounter + 1;
  const std::string starter = TrimmedRight(index.setup.LabelStarter);
  const std::size_t first = starter.find_first_not_of(' ');
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03d", index.LabelCounter);
  // Blanks on both sides of the starter are dropped: " DISK " with counter 42 gives "DISK042". A
  // starter of blanks alone leaves the digits, "042".
  label = (first == std::string::npos ? "" : starter.substr(first)) + digits;
  // A source that refuses the label is still read under it.
  dos.SetVolumeLabel(drive, label);
  return label;
}

}  // namespace

int RunAddCommand(const AddRequest& request, HostFs& host, const std::string& working_directory,
                  const Environment& environment, std::ostream& out, std::ostream& err,
                  std::optional<std::uint64_t> free_memory) {
  if (request.sources.size() > kMostSources) {
    err << kWord << "at most " << kMostSources << " sources in one run\n";
    return kExitTrouble;
  }
  // Where the index lives, and whether it exists yet.
  std::string index_path = Absolute(working_directory, request.index);
  // A slash is always found, because Absolute returns a path that holds one. For "/X.!21" it is at
  // 0, and the directory must then be "/" and not empty.
  const std::size_t slash = index_path.rfind('/');
  std::string directory = index_path.substr(0, slash == 0 ? 1 : slash);
  std::string name = index_path.substr(slash + 1);
  if (name.find('.') == std::string::npos) name += ".!21";
  bool exists = false;
  // An index that is found replaces the directory and name guessed above; the guess stands for a
  // new index.
  if (LocatedIndex located = LocateIndex(host, working_directory, request.index); located.location) {
    directory = located.location->directory;
    name = located.location->host_name;
    exists = true;
  }
  std::string real;
  if (int e = host.RealPath(directory, real); e != 0) {
    err << kWord << request.index << ": no such directory " << directory << "\n";
    return kExitTrouble;
  }
  directory = real;
  // An existing file is asked for its DOS name in its directory; a new one gets its name in upper
  // case, "disks.!21" becoming "DISKS.!21".
  const std::string dos_name = exists ? DosNameIn(host, directory, name) : UpperAscii(name);
  if (dos_name.empty() || !IsShortName(dos_name)) {
    err << kWord << request.index << ": an index file needs a DOS name (NAME.!21)\n";
    return kExitTrouble;
  }

  StartOptions options;
  options.environment = environment;
  // The program works in the directory of the index, since IndexFileName below carries no path.
  // The sources are therefore made absolute against the caller's directory first.
  options.working_directory = directory;
  options.free_memory = free_memory;
  options.excludes = request.excludes;
  for (std::size_t k = 0; k < request.sources.size(); ++k) {
    options.drives.push_back({SourceLetter(k), Absolute(working_directory, request.sources[k])});
  }
  NoScreen terminal;
  Program program(terminal, host, options);
  Catalogue& index = program.index;
  Dos& dos = program.dos;
  try {
    // The table must exist before the index is loaded or its header built, as both put records
    // into it.
    CreateRecordTable(program);
  } catch (const RunEnded&) {
    err << kWord << "not enough memory to work with\n";
    return kExitTrouble;
  }
  // Twelve positions hold the longest DOS name: 8 characters, the dot and 3 more.
  index.IndexFileName = Padded(dos_name, 12);
  const auto pc_name = environment.find("PCNAME");
  index.setup.PcName =
      Padded(pc_name == environment.end() ? "" : std::string_view(pc_name->second).substr(0, 8), 8);
  if (exists) {
    const IndexFileOutcome loaded = LoadIndexFile(dos, index, TooLarge::kRefuse);
    if (!loaded.ok()) {
      err << kWord << request.index << ": "
          << (loaded.status == IndexFileStatus::kNotAnIndex ? "not an index file"
              : loaded.status == IndexFileStatus::kTooLarge ? "holds more records than the table"
                                                           : DosErrorText(loaded.dos_error))
          << "\n";
      return kExitTrouble;
    }
  } else {
    // The new index is made in memory; the file appears with the one save.
    BuildNewHeader(index.At(0), index.setup.PcName, dos.Today());
    // Record 0 is the header and volumes' records start at 1, so with these counts at zero the
    // search for a known label below finds nothing to look at.
    index.RecordsInUse = index.FileRecordCount = index.VolumeCount = index.RecordsInFile = 0;
    DeriveHeaderValues(index.At(0), index);
  }

  // The two flags are independent: refused chooses the exit status, taken decides whether there is
  // anything to save.
  bool refused = false;
  bool taken = false;
  for (std::size_t k = 0; k < request.sources.size(); ++k) {
    const std::string& source = request.sources[k];
    const char letter = SourceLetter(k);
    // Tested before SettleLabel, so a source that will not be read neither uses up a label number
    // nor has a label written to it.
    if (index.VolumeCount >= kVolumeLimit) {
      err << kWord << source << ": not read, the index holds " << kVolumeLimit << " volumes\n";
      refused = true;
      continue;
    }
    std::string trouble;
    const std::optional<std::string> label = SettleLabel(program, letter, trouble);
    if (!label) {
      err << kWord << source << ": " << trouble << "\n";
      refused = true;
      continue;
    }
    program.volumes.CurrentVolumeLabel = Padded(*label, 12);
    // Looked up before the read, while the table still shows what earlier reads and the loaded
    // file left. The label is padded to 12 to compare equal with the stored field.
    bool known = false;
    for (int i = 1; i <= index.RecordsInUse; ++i) {
      known = known || ReadField(index.At(i), fields::Volume) == program.volumes.CurrentVolumeLabel;
    }
    const bool full = !ReadVolume(program, letter);
    // Set even when the read is then aborted, so the clean-up and the save below still run after a
    // failed read.
    taken = true;
    if (program.volumes.ScanAborted) {
      err << kWord << source << ": "
          << (full ? "the index is full; not catalogued"
                   : "cannot be read (" + DosErrorText(program.volumes.ReadError) + "); not catalogued")
          << "\n";
      refused = true;
      // A full table ends the reading, while an unreadable source lets the next one have its turn.
      if (full) break;
      continue;
    }
    out << TrimmedRight(program.volumes.CurrentVolumeLabel) << "\t" << source << "\t"
        << program.volumes.totals.files << " files\t" << program.volumes.totals.directories
        << " directories" << (known ? "\tread again" : "") << "\n";
  }
  // When no source got as far as being read, nothing is written, and a new index leaves no file
  // behind.
  if (taken) {
    MopUpRecords(index);
    index.IndexChanged = true;
    const IndexFileOutcome saved = SaveIndexFile(dos, index);
    if (!saved.ok()) {
      err << kWord << request.index << ": not saved (" << DosErrorText(saved.dos_error)
          << "); the index file is as it was\n";
      return kExitTrouble;
    }
  }
  out.flush();
  return refused ? kExitNothingFound : kExitFound;
}

}  // namespace qb
