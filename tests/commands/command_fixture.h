// Index files built by the real scan for the command-word tests, and a
// way to run a command word in-process and keep what it wrote.
#pragma once

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "catalogue/catalogue.h"
#include "catalogue/companion_file.h"
#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/index_file.h"
#include "catalogue/padded_text.h"
#include "catalogue/record_fields.h"
#include "commands/command_words.h"
#include "commands/run_command.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "dos/dos.h"
#include "dos/host_fs.h"
#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"
#include "screens/session.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb::testing {
inline namespace command_words {

namespace fs = std::filesystem;

// One index file, its volumes read from drive A by the add screen.
class IndexBuilder {
 public:
  explicit IndexBuilder(ProgramHarness& h) : h_(h), p_(h.Build()) {
    Catalogue& index = p_.index;
    index.RecordCapacity = 1000;
    p_.app.LimitText = FormatCount(index.RecordCapacity, 5);
    index.RecordTable.assign(static_cast<std::size_t>(index.RecordCapacity) + 1, Record{});
    BuildNewHeader(index.At(0), std::string(8, ' '), DosDate{2026, 1, 1});
    index.setup.Drive1 = 'A';
    index.setup.Drive2 = 'A';
    index.setup.AutoLabel = true;
    index.setup.LabelMode = 'A';
  }

  fs::path DriveA() const { return h_.DriveA(); }

  // Reads the tree now on drive A (labelled) as a volume, then empties the
  // drive for the next one.
  void ReadVolume(std::string_view label) {
    WriteFile(DriveA() / ".quillbox-label", std::string(label) + "\n");
    h_.terminal.Keys({KeyEnter, KeyEnter, KeyEsc});
    AddVolumes(p_);
    for (const auto& entry : fs::directory_iterator(DriveA())) fs::remove_all(entry.path());
  }

  // Types a description (code page 437) for the file, as the browse does.
  void Describe(std::string_view directory, std::string_view name, std::string_view ext,
                std::string_view description) {
    if (const int i = Position(directory, name, ext)) {
      StoreField(p_.index.At(i), fields::Description, description);
    }
  }

  // Keeps a long host path for the file beside the index.
  void KeepHostName(std::string_view directory, std::string_view name, std::string_view ext,
                    std::string_view host_path) {
    if (const int i = Position(directory, name, ext)) host_paths_.emplace_back(i, host_path);
  }

  // Writes the index as work/NAME, and the host names kept beside it.
  void Save(std::string_view name) {
    p_.index.IndexFileName = Padded(name, 12);
    ASSERT_TRUE(SaveIndexFile(p_.dos, p_.index).ok());
    if (host_paths_.empty()) return;
    HostNameTable names;
    names.Reset(static_cast<std::size_t>(p_.index.RecordsInUse) + 1);
    for (const auto& [i, path] : host_paths_) names.Set(i, "/srv", path);
    ASSERT_TRUE(SaveHostNames(p_.dos, name, p_.index.RecordTable, p_.index.RecordsInUse, names));
  }

 private:
  // The table position of the file's record; 0 (after a test failure) when
  // there is none.
  int Position(std::string_view directory, std::string_view name, std::string_view ext) {
    for (int i = 1; i <= p_.index.RecordsInUse; ++i) {
      const Record& r = p_.index.At(i);
      if (TrimmedRight(ReadField(r, fields::Directory)) == directory &&
          TrimmedRight(ReadField(r, fields::FileName)) == name &&
          TrimmedRight(ReadField(r, fields::Ext)) == ext) {
        return i;
      }
    }
    ADD_FAILURE() << "no record for " << directory << "\\" << name << "." << ext;
    return 0;
  }

  ProgramHarness& h_;
  Session& p_;
  std::vector<std::pair<int, std::string>> host_paths_;
};

// What one command word wrote and answered.
struct CommandRun {
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
};

// Runs the command word (args[0] is the word) in the directory; adjust
// may change the context first. add runs with a table of 1,000 records.
// On the host given (a fault host over the real one).
inline CommandRun RunWordOn(HostFs& host, const fs::path& directory,
                            const std::vector<std::string>& args,
                            const std::function<void(CommandContext&)>& adjust = {}) {
  CommandRun run;
  const ParsedCommand parsed = ParseCommandWord(args);
  if (!parsed.request) {
    run.status = kExitTrouble;
    run.err = parsed.refusal;
    return run;
  }
  std::ostringstream out;
  std::ostringstream err;
  CommandContext context(host, directory.string(), out, err);
  context.free_memory = 2000 + 384 * 500;
  if (adjust) adjust(context);
  if (const auto* find = std::get_if<FindRequest>(&*parsed.request)) {
    run.status = RunFind(*find, context);
  } else if (const auto* list = std::get_if<ListRequest>(&*parsed.request)) {
    run.status = RunList(*list, context);
  } else if (const auto* request = std::get_if<ExportRequest>(&*parsed.request)) {
    run.status = RunExport(*request, context);
  } else if (const auto* add = std::get_if<AddRequest>(&*parsed.request)) {
    run.status = RunAdd(*add, context);
  } else if (const auto* dups = std::get_if<DupsRequest>(&*parsed.request)) {
    run.status = RunDups(*dups, context);
  } else if (const auto* unique = std::get_if<UniqueRequest>(&*parsed.request)) {
    run.status = RunUnique(*unique, context);
  } else if (const auto* verify = std::get_if<VerifyRequest>(&*parsed.request)) {
    run.status = RunVerify(*verify, context);
  } else if (const auto* dat = std::get_if<DatRequest>(&*parsed.request)) {
    run.status = RunDat(*dat, context);
  } else if (const auto* plan = std::get_if<PlanRequest>(&*parsed.request)) {
    run.status = RunPlan(*plan, context);
  }
  run.out = out.str();
  run.err = err.str();
  return run;
}

inline CommandRun RunWord(const fs::path& directory, const std::vector<std::string>& args,
                          const std::function<void(CommandContext&)>& adjust = {}) {
  PosixHostFs host;
  return RunWordOn(host, directory, args, adjust);
}

// The standard output of a shell command, and its exit status.
inline std::string Shell(const std::string& command, int& status) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
    output.append(buffer, n);
  const int raw = pclose(pipe);
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

}  // namespace command_words
}  // namespace qb::testing
