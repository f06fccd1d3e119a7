// Runs a command word: reads the index files it names, writes its result
// to the output stream and its troubles, one line each, to the error
// stream, and answers the exit status (0 found, 1 nothing found, 2
// trouble). Never touches the terminal's screen.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/record_fields.h"
#include "commands/command_words.h"
#include "commands/index_files.h"
#include "commands/name_pattern.h"
#include "dos/dos.h"

namespace qb {

class HostFs;

// What a command word runs with.
struct CommandContext {
  CommandContext(HostFs& host_fs, std::string directory, std::ostream& out_stream,
                 std::ostream& err_stream)
      : host(host_fs), working_directory(std::move(directory)), out(out_stream), err(err_stream) {}

  HostFs& host;
  std::string working_directory;  // absolute host path
  std::ostream& out;
  std::ostream& err;
  // add: the PCNAME setting, kept in a new index's header.
  std::string pc_name;
  // add: replaces the host's free memory in the table's capacity rule.
  std::optional<std::uint64_t> free_memory;
  // add: show progress on the error stream (it is a terminal).
  bool progress = false;
  // add: asked between directories; true gives up the run without saving.
  std::function<bool()> stop_requested;
};

// One index file read for a command.
struct ReadIndex {
  IndexLocation location;
  IndexContents contents;
};

// The index files a command reads: those named, else every one of the
// working directory. Troubles go to the error stream, prefixed with
// "quillbox WORD: ", and set trouble; the files that could be read are
// returned.
std::vector<ReadIndex> ReadIndexes(const std::vector<std::string>& named, std::string_view word,
                                   CommandContext& context, bool& trouble);
// The same files (without their content hashes) read one at a time and
// handed to take, each dropped before the next is read, so that any number
// of them takes the memory of one; several tells take whether more than
// one was named or found. take answers false to stop (ForEachIndex then
// answers false). Without host_names the companions are not read (every
// host name is unknown), for words that show none.
bool ForEachIndex(const std::vector<std::string>& named, std::string_view word,
                  CommandContext& context, bool& trouble,
                  const std::function<bool(const ReadIndex&, bool several)>& take,
                  bool host_names = true);

// The search of find over one record: its pattern (or --regex) against
// the DOS name and the long host name, and its --volume, --ext, --desc,
// --size, --newer and --older. exact_size is the file's exact size where
// its record holds it only rounded (HostNameTable::ExactSize), else 0.
class FileFilter {
 public:
  explicit FileFilter(const FindRequest& request);
  bool Matches(const Record& record, std::string_view host_path,
               std::uint64_t exact_size = 0) const;

  // What a file record tells of Matches on its own, before its host path
  // and exact size are known.
  enum class Verdict {
    kNo,        // no host path or exact size can make it match
    kYes,       // it matches whatever they are, none at all included
    kHostName,  // only its host path can make it match: its DOS name does not
    kHostSize,  // its names match, its exact size decides (a --size bound over
                // a record that holds its size only rounded)
  };
  Verdict RecordVerdict(const Record& record) const;
  // The plain characters every host name the name test takes holds, one
  // after another: the longest run of printable ASCII between the
  // pattern's wild cards, upper-cased (no other character folds to one of
  // them); "" for a regular expression or a pattern without one.
  const std::string& PlainRun() const { return run_; }
  // Whether the record's DOS name may pass the name test, by a quick look
  // at its name and extension: false only where they lack the plain run's
  // rarest character (QuickDosNameTest() says whether there is one to look
  // for: a pattern with a plain run other than dots).
  bool QuickDosNameTest() const { return !run_.empty() && anchor_ != '.'; }
  bool DosNameMayMatch(const Record& record) const {
    if (!QuickDosNameTest()) return true;
    const std::uint8_t* both = record.data() + fields::FileName.offset;
    bool holds = false;
    for (int k = 0; k < fields::FileName.width + fields::Ext.width; ++k) {
      holds |= both[k] == static_cast<std::uint8_t>(anchor_) ||
               both[k] == static_cast<std::uint8_t>(anchor_other_);
    }
    return holds;
  }
  // Whether the host path passes the name test (its last part against the
  // pattern or the regular expression).
  bool HostNameMatches(std::string_view host_path) const;

 private:
  bool NameMatches(const Record& record, std::string_view host_path) const;
  bool DosNameMatches(const Record& record) const;
  // --volume, --ext and --desc.
  bool FieldsMatch(const Record& record) const;
  // --size, --newer and --older.
  bool BoundsHold(const Record& record, std::uint64_t exact_size) const;

  NamePattern name_;
  std::optional<std::regex> regex_;
  std::optional<NamePattern> volume_;
  std::optional<NamePattern> ext_;
  DescriptionWords desc_;
  std::vector<FindRequest::SizeBound> sizes_;
  std::optional<DosDate> newer_;
  std::optional<DosDate> older_;
  std::string run_;
  // The character of run_ looked for first, in both cases.
  char anchor_ = 0;
  char anchor_other_ = 0;
  bool bounds_ = false;  // a size or date bound
  bool fields_ = false;  // a volume, extension or description test
};

// Runs find, list, export or add (help is printed by the caller).
int RunFind(const FindRequest& request, CommandContext& context);
int RunList(const ListRequest& request, CommandContext& context);
int RunExport(const ExportRequest& request, CommandContext& context);
// Catalogues each source as one volume of the index (created when it does
// not exist) with no questions, and saves the index once at the end: a
// line per volume read on out, a line per source refused on err. A volume
// read again keeps the old records of the files it did not read where
// dropping them would need consent (UnreadRecords), unless request.replace,
// and says so on err. 0 when every source was catalogued, 1 when some
// were refused or kept old records, 2 when the index
// cannot be read, is held by another program, cannot be saved, or the run
// was stopped (the index file is then as it was).
int RunAdd(const AddRequest& request, CommandContext& context);

// The words over copies, content and collections, each in a file of its
// own; their contracts are in their help (command_words.cpp).
int RunDups(const DupsRequest& request, CommandContext& context);
int RunUnique(const UniqueRequest& request, CommandContext& context);
int RunVerify(const VerifyRequest& request, CommandContext& context);
int RunDat(const DatRequest& request, CommandContext& context);
int RunPlan(const PlanRequest& request, CommandContext& context);

}  // namespace qb
