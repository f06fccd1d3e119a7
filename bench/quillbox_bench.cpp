// The speed and memory goals of the program, each measured against a
// reference in the same run: printing against a plain formatter of the same
// records, cataloguing against find(1) and a minimal getdents+statx walker,
// start-up in a directory below a crowded one against a quiet one, paging
// the browse against less(1), and the peak memory after a large add. Prints
// each ratio and whether it meets its target.
//
//   quillbox_bench [--tree-dir=DIR] [google benchmark options]
//
// The trees are generated under DIR (default: the system's temporary
// directory) and removed afterwards.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "app/record_table.h"
#include "app/run_program.h"
#include "bench_support.h"
#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "screens/browse_screen.h"
#include "screens/printing.h"
#include "screens/run_ended.h"
#include "screens/session.h"

namespace {

using namespace qb;
using namespace qb::bench;

constexpr int kPrintRecords = 32000;
constexpr int kPagesPerRound = 200;

fs::path work;
std::string walker_path;
std::map<std::string, Tree> trees;
fs::path start_crowded;  // the working directory below 5,000 entries
fs::path start_quiet;    // the working directory below a few
fs::path print_directory;
fs::path paging_file;

// ---- cataloguing ----

int RunCommand(const std::string& command) { return std::system(command.c_str()); }

std::string FindCommand(const Tree& tree) {
  return "find '" + tree.root.string() + "' -printf '%s %T@ %p\\n' > /dev/null";
}

std::string WalkCommand(const Tree& tree) {
  return "'" + walker_path + "' '" + tree.root.string() + "' > /dev/null";
}

template <typename Work>
double MillisecondsOf(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// One round reads the tree with find, the walker, the add command and the
// add command once more (the re-read of the volume it has just added), one
// right after the other. A shared machine's speed drifts by more than the
// differences measured, so each ratio is taken within a round, and the
// counters are the medians of the rounds: ADD/FIND, ADD/WALK, REREAD/ADD,
// and each one's time in milliseconds. The iteration time is the add's.
void BM_Tree(benchmark::State& state, const std::string& tree_name, bool whole) {
  const Tree& tree = trees[tree_name];
  Cataloguer cataloguer(tree.root, work);
  const Catalogue& index = cataloguer.program->index;
  const auto whole_volume = [&] {
    return index.FileRecordCount == tree.files && index.VolumeCount == 1;
  };
  std::vector<double> find, walk, add, reread, add_find, add_walk, reread_add;
  for (auto _ : state) {
    find.push_back(MillisecondsOf([&] {
      if (RunCommand(FindCommand(tree)) != 0) state.SkipWithError("find failed");
    }));
    if (whole) {
      walk.push_back(MillisecondsOf([&] {
        if (RunCommand(WalkCommand(tree)) != 0) state.SkipWithError("the walker failed");
      }));
    }
    cataloguer.Empty();
    add.push_back(MillisecondsOf([&] { cataloguer.Add(); }));
    if (!whole_volume()) state.SkipWithError("the volume was not catalogued whole");
    add_find.push_back(add.back() / find.back());
    if (whole) {
      reread.push_back(MillisecondsOf([&] { cataloguer.Add(); }));
      if (!whole_volume()) state.SkipWithError("the re-read volume is not whole");
      add_walk.push_back(add.back() / walk.back());
      reread_add.push_back(reread.back() / add.back());
    }
    state.SetIterationTime(add.back() / 1000);
  }
  state.counters["FIND"] = Median(find);
  state.counters["ADD"] = Median(add);
  state.counters["ADD/FIND"] = Median(add_find);
  if (whole) {
    state.counters["WALK"] = Median(walk);
    state.counters["REREAD"] = Median(reread);
    state.counters["ADD/WALK"] = Median(add_walk);
    state.counters["REREAD/ADD"] = Median(reread_add);
  }
  state.counters["files"] = index.FileRecordCount;
}

// ---- searching a shelf of index files ----

// 20 index files of 30,000 records, each made by the add command from a
// tree of its own, one of them holding a file of a rare name; the same
// shelf without its name indexes (a directory in place of each, so that
// none can be built); the CSV export of each index; and a plocate database
// of the same trees. Two shelves: copies of the wide tree (hard links of
// its files; 40 names repeated), and trees of 30,000 distinct names each.
struct Shelf {
  Shelf(const char* directory, bool own_names) : name(directory), distinct(own_names) {}
  const char* name;  // its directory under the work directory
  bool distinct;     // names of its own in each tree, else copies of the wide tree
  fs::path with_names;
  fs::path without_names;
  fs::path exports;
  fs::path plocate_db;
  bool tried = false;
  bool ready = false;
};
Shelf shelf{"shelf", false};
Shelf distinct_shelf{"distinct", true};
std::string program_path;
constexpr int kShelfIndexes = 20;
constexpr const char* kRareName = "quokka-budget.ods";

// Runs the command; false, with the command told, when it fails.
bool Ran(const std::string& command) {
  if (RunCommand(command) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", command.c_str());
  return false;
}

// 300 directories of 100 empty files, each named word-word-NNNNNN.ext, the
// number unique across the shelf (tree number x 30,000 + file number).
bool MakeDistinctTree(const fs::path& root, int number) {
  static constexpr const char* kWords[] = {
      "amber",   "harbour", "lantern", "meadow", "copper",  "violet",  "summit", "willow",
      "granite", "falcon",  "orchid",  "cinder", "maple",   "thistle", "ember",  "saffron",
      "basalt",  "heron",   "juniper", "marble", "nectar",  "pebble",  "quill",  "raven",
      "sorrel",  "tundra",  "umber",   "velvet", "walnut",  "yarrow",  "zephyr", "alder",
      "birch",   "cobalt",  "dune",    "fjord",  "glacier", "hazel",   "indigo", "jasper"};
  static constexpr const char* kExtensions[] = {"ods", "txt", "pdf", "jpg", "doc", "mp3", "c"};
  std::mt19937 rng(static_cast<unsigned>(100 + number));
  fs::create_directories(root);
  std::ofstream(root / ".quillbox-label") << "DIST" << number << "\n";
  char name[96];
  for (int d = 0; d < 300; ++d) {
    std::snprintf(name, sizeof name, "folder%03d", d);
    const fs::path dir = root / name;
    fs::create_directory(dir);
    for (int f = 0; f < 100; ++f) {
      std::snprintf(name, sizeof name, "%s-%s-%06d.%s", kWords[rng() % std::size(kWords)],
                    kWords[rng() % std::size(kWords)], number * 30000 + d * 100 + f,
                    kExtensions[rng() % std::size(kExtensions)]);
      const int fd = ::open((dir / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0) return false;
      ::close(fd);
    }
  }
  return true;
}

// Made when a benchmark first asks for it.
bool MakeShelf(Shelf& made) {
  if (made.tried) return made.ready;
  made.tried = true;
  const fs::path root = work / made.name;
  const fs::path trees_dir = root / "trees";
  made.with_names = root / "with";
  made.without_names = root / "without";
  made.exports = root / "exports";
  made.plocate_db = root / "names.plocate";
  for (const fs::path& dir : {trees_dir, made.with_names, made.exports})
    fs::create_directories(dir);
  std::fprintf(stderr, "Making the shelf %s ...\n", made.name);
  const Tree base = made.distinct ? Tree{} : MakeWideTree(trees_dir / "v00", 30, 49, 20);
  char name[16];
  for (int i = 0; i < kShelfIndexes; ++i) {
    std::snprintf(name, sizeof name, "%02d", i);
    const fs::path tree = trees_dir / ("v" + std::string(name));
    if (made.distinct) {
      if (!MakeDistinctTree(tree, i)) return false;
    } else if (i > 0 && !Ran("cp -al '" + base.root.string() + "' '" + tree.string() + "'")) {
      return false;
    }
    if (i == 7) std::ofstream(tree / kRareName).close();
    const std::string index = "IDX" + std::string(name);
    if (!Ran("cd '" + made.with_names.string() + "' && '" + program_path + "' add " + index + " '" +
             tree.string() + "' > /dev/null") ||
        !Ran("cd '" + made.with_names.string() + "' && '" + program_path + "' export " + index +
             " > '" + (made.exports / (index + ".csv")).string() + "'")) {
      return false;
    }
  }
  RunCommand("cp -a '" + made.with_names.string() + "' '" + made.without_names.string() + "'");
  for (const auto& entry : fs::directory_iterator(made.without_names)) {
    if (entry.path().extension() == ".!NX") {
      fs::remove(entry.path());
      fs::create_directory(entry.path());
    }
  }
  RunCommand("updatedb -l 0 --prunepaths '' --prunenames '' --prunefs '' -U '" +
             trees_dir.string() + "' -o '" + made.plocate_db.string() + "' 2>/dev/null");
  // Files changed in the last moments are not stamped: the first search
  // after that checks each name index by its bytes and stamps it.
  ::sleep(3);
  RunCommand("cd '" + made.with_names.string() + "' && '" + program_path + "' find x > /dev/null");
  made.ready = true;
  return true;
}

// Runs the command through the shell; its time in milliseconds, and the
// peak memory (maximum resident set) of the shell and what it ran, in MB.
double TimedCommand(const std::string& command, double* peak_mb = nullptr) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (child > 0) ::wait4(child, &status, 0, &usage);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (peak_mb != nullptr) *peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return ms;
}

// Each round runs, one right after the other, find of the pattern with the
// name indexes, without them, grep -c of the name over the CSV exports and
// plocate -c over its database (each a process of its own, output to
// /dev/null, grep's to a file). Counters: the medians of each one's time
// and of the ratios, and the peak memory of the find with the name
// indexes.
void BM_Shelf(benchmark::State& state, Shelf* made, const std::string& pattern,
              const std::string& word) {
  if (!MakeShelf(*made)) {
    state.SkipWithError("the shelf could not be made");
    return;
  }
  const bool plocate = fs::exists(made->plocate_db);
  auto find_in = [&](const fs::path& dir) {
    return "cd '" + dir.string() + "' && exec '" + program_path + "' find '" + pattern +
           "' > /dev/null";
  };
  // grep's output goes to a file: written to /dev/null, GNU grep stops at
  // the first match, as -q does, and would not count them all.
  const std::string grep = "exec grep -c -i -F '" + word + "' '" + made->exports.string() +
                           "'/*.csv > '" + (work / "grep.count").string() + "'";
  const std::string locate =
      "exec plocate -d '" + made->plocate_db.string() + "' -c -i '" + word + "' > /dev/null";
  std::vector<double> with, without, grep_ms, locate_ms, with_grep, with_locate, without_grep, peak;
  for (auto _ : state) {
    double peak_mb = 0;
    with.push_back(TimedCommand(find_in(made->with_names), &peak_mb));
    peak.push_back(peak_mb);
    without.push_back(TimedCommand(find_in(made->without_names)));
    grep_ms.push_back(TimedCommand(grep));
    with_grep.push_back(with.back() / grep_ms.back());
    without_grep.push_back(without.back() / grep_ms.back());
    if (plocate) {
      locate_ms.push_back(TimedCommand(locate));
      with_locate.push_back(with.back() / locate_ms.back());
    }
    state.SetIterationTime(with.back() / 1000);
  }
  state.counters["NX"] = Median(with);
  state.counters["FULL"] = Median(without);
  state.counters["GREP"] = Median(grep_ms);
  state.counters["NX/GREP"] = Median(with_grep);
  state.counters["FULL/GREP"] = Median(without_grep);
  state.counters["PEAK_MB"] = *std::max_element(peak.begin(), peak.end());
  if (plocate) {
    state.counters["PLOCATE"] = Median(locate_ms);
    state.counters["NX/PLOCATE"] = Median(with_locate);
  }
}

// ---- printing ----

Record PrintRecord(int i) {
  Record record;
  record.fill(' ');
  record[static_cast<std::size_t>(fields::Mark.offset)] = MarkFile;
  char text[64];
  std::snprintf(text, sizeof text, "VOL%05d", i / 1000);
  StoreField(record, fields::Volume, text);
  std::snprintf(text, sizeof text, "PROJECTS\\SOURCE%03d\\PART%02d", i % 500, i % 37);
  StoreField(record, fields::Directory, text);
  std::snprintf(text, sizeof text, "F%07d", i);
  StoreField(record, fields::FileName, text);
  StoreField(record, fields::Ext, i % 3 == 0 ? "TXT" : "DAT");
  std::snprintf(text, sizeof text, "Description of file number %d", i);
  StoreField(record, fields::Description, text);
  StoreField(record, fields::Date, "03-14-95");
  StoreField(record, fields::Size, FormatNumber8(i * 37 % 999999));
  return record;
}

void LoadPrintRecords(Session& program) {
  Catalogue& index = program.index;
  for (int i = 1; i <= kPrintRecords; ++i) index.At(i) = PrintRecord(i);
  index.RecordsInUse = index.RecordsInFile = index.FileRecordCount = kPrintRecords;
}

struct Placement {
  FieldSpec field;
  int col;
};

// The columns of a record line in each layout, as the listing places them.
std::vector<Placement> LayoutLine(int layout) {
  switch (layout) {
    case 1:
      return {{fields::Volume, 1},       {fields::FileName, 13}, {fields::Ext, 22},
              {fields::Description, 26}, {fields::Size, 63},     {fields::Date, 72}};
    case 4:
      return {{fields::Volume, 1},    {fields::Directory, 13}, {fields::PathCut, 50},
              {fields::FileName, 51}, {fields::Ext, 60},       {fields::Description, 64},
              {fields::Size, 113},    {fields::Date, 122}};
    default:
      return {{fields::Volume, 1},    {fields::Directory, 13}, {fields::PathCut, 50},
              {fields::FileName, 51}, {fields::Ext, 60},       {fields::Size, 64},
              {fields::Date, 73}};
  }
}

// The reference: the same record lines made by copying the fields into a
// blank line and written through stdio.
void BM_Format(benchmark::State& state, int layout) {
  std::vector<Record> records;
  for (int i = 1; i <= kPrintRecords; ++i) records.push_back(PrintRecord(i));
  const std::vector<Placement> line_fields = LayoutLine(layout);
  const std::size_t width = layout == 4 ? 129 : 80;
  const fs::path out = print_directory / "formatted.txt";
  std::string line;
  // The same block size as the print file's writes.
  std::vector<char> stdio_buffer(65536);
  for (auto _ : state) {
    // Made empty outside the timing, as the print file is.
    state.PauseTiming();
    std::FILE* file = std::fopen(out.c_str(), "w");
    std::setvbuf(file, stdio_buffer.data(), _IOFBF, stdio_buffer.size());
    state.ResumeTiming();
    for (const Record& record : records) {
      line.assign(width, ' ');
      for (const Placement& p : line_fields) {
        const std::size_t at = static_cast<std::size_t>(p.col - 1);
        const std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(p.field.width), width - at);
        std::memcpy(line.data() + at, record.data() + p.field.offset, n);
      }
      line += "\r\n";
      std::fwrite(line.data(), 1, line.size(), file);
      if (layout == 3) {
        line.assign(width, ' ');
        std::memcpy(line.data() + 22, record.data() + fields::Description.offset,
                    static_cast<std::size_t>(fields::Description.width));
        line += "\r\n";
        std::fwrite(line.data(), 1, line.size(), file);
      }
    }
    std::fclose(file);
  }
}

void BM_Print(benchmark::State& state, int layout, bool to_pipe) {
  Environment environment;
  if (to_pipe) environment["QUILLBOX_PRINTER"] = "|cat > /dev/null";
  Cataloguer cataloguer(work, print_directory, true, environment);
  Session& program = *cataloguer.program;
  LoadPrintRecords(program);
  program.print.PrintLayout = layout;
  program.print.OutputToPrinter = to_pipe;
  program.index.setup.PrinterHasCodes = true;
  OpenPrintFile(program.dos, program.print);
  for (auto _ : state) {
    if (!to_pipe) {
      state.PauseTiming();
      program.dos.CloseFile(program.print.PrintFileHandle);
      OpenPrintFile(program.dos, program.print);
      state.ResumeTiming();
    }
    PrintListing(program, 1, kPrintRecords, "All files");
  }
  state.counters["presents"] = cataloguer.terminal.presents;
  program.dos.CloseFile(program.print.PrintFileHandle);
  if (!to_pipe) {
    // One listing's bytes: the header lines, and each record's line (two
    // lines in layout 3).
    const auto bytes = fs::file_size(print_directory / std::string(kPrintFileName));
    state.counters["file_bytes"] = static_cast<double>(bytes);
    if (bytes < static_cast<std::uintmax_t>(kPrintRecords) * 80)
      state.SkipWithError("the print file is short");
  }
}

// ---- start-up and the end of the run ----

// One run that quits at the first key: the time to the first key wait
// (the first screen) and from there to the end.
void BM_Run(benchmark::State& state, const fs::path* working_directory, bool end_part) {
  for (auto _ : state) {
    BenchTerminal terminal;
    PosixHostFs host;
    StartOptions options;
    options.working_directory = working_directory->string();
    options.free_memory = std::uint64_t{1} << 32;
    std::chrono::steady_clock::time_point first_key;
    bool asked = false;
    terminal.on_empty = [&] {
      if (!asked) first_key = std::chrono::steady_clock::now();
      asked = true;
      return KeyEsc;
    };
    const auto start = std::chrono::steady_clock::now();
    {
      Session program = OpenSession(terminal, host, options);
      try {
        RunProgram(program);
      } catch (const RunEnded&) {
      }
    }
    const auto end = std::chrono::steady_clock::now();
    const auto part = end_part ? end - first_key : first_key - start;
    state.SetIterationTime(std::chrono::duration<double>(part).count());
  }
}

// ---- paging ----

void BM_BrowsePgDn(benchmark::State& state) {
  Cataloguer cataloguer(work, print_directory, true);
  Session& program = *cataloguer.program;
  LoadPrintRecords(program);
  for (auto _ : state) {
    cataloguer.terminal.Script({});
    cataloguer.terminal.Append(KeyPgDn, kPagesPerRound);
    cataloguer.terminal.Append(KeyEsc, 1);
    const auto start = std::chrono::steady_clock::now();
    RunBrowse(program, 1);
    const auto time = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(time).count());
  }
}

// The output of the child until it holds the text; false when the child
// ends or stays silent for 10 seconds first.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
  char buffer[65536];
  while (seen.find(text) == std::string::npos) {
    pollfd watched{fd, POLLIN, 0};
    if (::poll(&watched, 1, 10000) <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::string PagingLine(int i) {
  char text[32];
  std::snprintf(text, sizeof text, "L%06d:", i);
  return text;
}

// less on a pseudo-terminal of 80 x 25, paging the same records as lines:
// the time from PgDn to the last line of the next page on the terminal.
void BM_LessPgDn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
    if (child == 0) {
      ::setenv("TERM", "xterm-256color", 1);
      ::setenv("LESSHISTFILE", "-", 1);
      ::unsetenv("LESS");
      ::execlp("less", "less", "-S", paging_file.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    std::string seen;
    bool ok = child > 0 && ReadUntil(master, seen, PagingLine(23));
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    for (int page = 1; ok && page <= kPagesPerRound; ++page) {
      seen.clear();
      ok =
          ::write(master, "\x1b[6~", 4) == 4 && ReadUntil(master, seen, PagingLine(page * 24 + 23));
    }
    const auto time = std::chrono::steady_clock::now() - start;
    state.PauseTiming();
    if (!ok) state.SkipWithError("less did not page as expected");
    if (child > 0) {
      (void)!::write(master, "q", 1);
      ::close(master);
      int status = 0;
      ::waitpid(child, &status, 0);
    }
    state.ResumeTiming();
    state.SetIterationTime(std::chrono::duration<double>(time).count());
  }
}

// ---- memory ----

// Run in a fresh process (the benchmark's own memory must not count): the
// peak after start-up's table with no records, and after adding the tree.
int MemoryChild(const fs::path& tree) {
  // What the process holds before the program is made: its code and the
  // shared libraries it is linked with.
  const long loaded = PeakMemoryKb();
  Cataloguer cataloguer(tree, work);
  const long empty = PeakMemoryKb();
  cataloguer.Add();
  const long added = PeakMemoryKb();
  std::printf("%ld %ld %ld %d\n", loaded, empty, added, cataloguer.program->index.FileRecordCount);
  return 0;
}

struct Memory {
  double loaded_mb = 0;
  double empty_mb = 0;
  double added_mb = 0;
  int files = 0;
};

Memory MeasureMemory(const char* self, const fs::path& tree) {
  Memory memory;
  const std::string command = "'" + std::string(self) + "' --memory-child='" + tree.string() +
                              "' --tree-dir='" + work.string() + "'";
  std::FILE* child = ::popen(command.c_str(), "r");
  if (child == nullptr) return memory;
  long loaded = 0;
  long empty = 0;
  long added = 0;
  if (std::fscanf(child, "%ld %ld %ld %d", &loaded, &empty, &added, &memory.files) == 4) {
    memory.loaded_mb = loaded / 1024.0;
    memory.empty_mb = empty / 1024.0;
    memory.added_mb = added / 1024.0;
  }
  ::pclose(child);
  return memory;
}

// ---- reporting ----

// Collects the real (or manual) time of each benchmark beside the usual
// console output: the median of the repetitions when there are several,
// else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        counters[name] = run.counters;
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
        times[name] = run.GetAdjustedRealTime();
        counters[name] = run.counters;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::map<std::string, benchmark::UserCounters> counters;
  std::set<std::string> medians;
};

void PrintRatio(const RatioReporter& reporter, const std::string& what, const std::string& measured,
                const std::string& reference, double target) {
  const auto m = reporter.times.find(measured);
  const auto r = reporter.times.find(reference);
  if (m == reporter.times.end() || r == reporter.times.end() || r->second <= 0) return;
  const double ratio = m->second / r->second;
  if (target <= 0) {
    std::printf("%-58s %9.3f / %9.3f ms = %6.2f x (no target)\n", what.c_str(), m->second,
                r->second, ratio);
    return;
  }
  std::printf("%-58s %9.3f / %9.3f ms = %6.2f x (target <= %.1f): %s\n", what.c_str(), m->second,
              r->second, ratio, target, ratio <= target ? "met" : "NOT met");
}

// A ratio taken within each round of one benchmark (its counter
// "MEASURED/REFERENCE"), shown with the two times.
void PrintPaired(const RatioReporter& reporter, const std::string& what,
                 const std::string& benchmark, const std::string& measured,
                 const std::string& reference, double target) {
  const auto found = reporter.counters.find(benchmark);
  if (found == reporter.counters.end()) return;
  const benchmark::UserCounters& counters = found->second;
  const auto m = counters.find(measured);
  const auto r = counters.find(reference);
  const auto ratio = counters.find(measured + "/" + reference);
  if (m == counters.end() || r == counters.end() || ratio == counters.end()) return;
  std::printf("%-58s %9.3f / %9.3f ms : %6.2f x a round (target <= %.1f): %s\n", what.c_str(),
              m->second.value, r->second.value, ratio->second.value, target,
              ratio->second.value <= target ? "met" : "NOT met");
}

void PrintLimit(const RatioReporter& reporter, const std::string& what, const std::string& measured,
                double limit_ms) {
  const auto m = reporter.times.find(measured);
  if (m == reporter.times.end()) return;
  std::printf("%-58s %9.3f ms (target <= %.1f ms): %s\n", what.c_str(), m->second, limit_ms,
              m->second <= limit_ms ? "met" : "NOT met");
}

void MakeStartDirectories() {
  // Names of one length on both ways: a name's DOS form is looked up with
  // one lstat per spelling of its letters.
  start_crowded = work / "crowded" / "parent" / "here";
  start_quiet = work / "sparser" / "parent" / "here";
  fs::create_directories(start_crowded);
  fs::create_directories(start_quiet);
  char name[64];
  for (int i = 0; i < 5000; ++i) {
    std::snprintf(name, sizeof name, "An entry with a long name %04d.text", i);
    std::ofstream(start_crowded.parent_path() / name).close();
  }
}

void MakePagingFile() {
  paging_file = print_directory / "paging.txt";
  std::ofstream out(paging_file);
  for (int i = 0; i < kPrintRecords; ++i) {
    const Record record = PrintRecord(i + 1);
    std::string line = PagingLine(i);
    line.append(reinterpret_cast<const char*>(record.data()) + 1, 80 - line.size());
    out << line << '\n';
  }
}

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::temp_directory_path();
  std::string memory_tree;
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tree-dir=", 0) == 0) {
      base = arg.substr(11);
    } else if (arg.rfind("--memory-child=", 0) == 0) {
      memory_tree = arg.substr(15);
    } else {
      args.push_back(argv[i]);
    }
  }
  if (!memory_tree.empty()) {
    work = base;
    return MemoryChild(memory_tree);
  }
  walker_path = (fs::path(argv[0]).parent_path() / "quillbox_walker").string();
  work = base / ("quillbox-bench-" + std::to_string(std::random_device{}()));
  std::fprintf(stderr, "Generating the trees under %s ...\n", work.c_str());
  // 30 x (1 + 49) = 1,500 directories of 20 files.
  trees["wide"] = MakeWideTree(work / "wide", 30, 49, 20);
  // 5 x 5 x 5 x 6 = 750 leaves of 40 files, 905 directories.
  trees["deep"] = MakeDeepTree(work / "deep", {5, 5, 5, 6}, 40);
  trees["similar"] = MakeSimilarNames(work / "similar", 10000);
  print_directory = work / "print";
  fs::create_directories(print_directory);
  MakeStartDirectories();
  MakePagingFile();
  const std::string program = fs::absolute(fs::path(argv[0]).parent_path() / "quillbox").string();
  program_path = program;

  for (const char* name : {"similar", "wide", "deep"}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("Tree/" + n).c_str(), BM_Tree, n, n != "similar")
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime();
  }
  for (int layout = 1; layout <= 4; ++layout) {
    const std::string l = std::to_string(layout);
    benchmark::RegisterBenchmark(("Format/" + l).c_str(), BM_Format, layout)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Print/" + l).c_str(), BM_Print, layout, false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  benchmark::RegisterBenchmark("PrintPipe/1", BM_Print, 1, true)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("StartUp/crowded", BM_Run, &start_crowded, false)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("StartUp/quiet", BM_Run, &start_quiet, false)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("End/crowded", BM_Run, &start_crowded, true)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  benchmark::RegisterBenchmark("End/quiet", BM_Run, &start_quiet, true)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime();
  // Rounds of four whole commands each, the slowest 0.6 s.
  for (Shelf* made : {&shelf, &distinct_shelf}) {
    const std::string prefix = made->distinct ? "ShelfDistinct/" : "Shelf/";
    benchmark::RegisterBenchmark((prefix + "rare").c_str(), BM_Shelf, made, std::string("quokka*"),
                                 std::string("quokka"))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
    benchmark::RegisterBenchmark((prefix + "none").c_str(), BM_Shelf, made, std::string("wombat*"),
                                 std::string("wombat"))
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(5);
  }
  // Patterns that begin with a wild card over the distinct names: a rare
  // run inside a name, and a suffix that one name in seven has.
  benchmark::RegisterBenchmark("ShelfDistinct/infix", BM_Shelf, &distinct_shelf,
                               std::string("*okka*"), std::string("okka"))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark("ShelfDistinct/suffix", BM_Shelf, &distinct_shelf,
                               std::string("*.mp3"), std::string(".mp3"))
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);
  // Rounds of 200 pages each.
  benchmark::RegisterBenchmark("PgDn/browse", BM_BrowsePgDn)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);
  benchmark::RegisterBenchmark("PgDn/less", BM_LessPgDn)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(5);

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (int layout = 1; layout <= 4; ++layout) {
    const std::string l = std::to_string(layout);
    PrintRatio(reporter, "print layout " + l + ", 32,000 records, print file / formatter",
               "Print/" + l, "Format/" + l, 3.0);
  }
  PrintRatio(reporter, "print layout 1, 32,000 records, printer pipe / formatter", "PrintPipe/1",
             "Format/1", 0);
  PrintPaired(reporter, "add 10,000 names fileNNNNN.txt / find", "Tree/similar", "ADD", "FIND",
              1.5);
  PrintLimit(reporter, "start-up to the first screen, parent of 5,000 entries", "StartUp/crowded",
             10.0);
  PrintLimit(reporter, "start-up to the first screen, quiet parent", "StartUp/quiet", 10.0);
  PrintRatio(reporter, "end of the run, crowded parent / quiet parent", "End/crowded", "End/quiet",
             1.2);
  for (const char* name : {"wide", "deep"}) {
    const std::string n = name;
    const std::string what = n == "wide" ? "add 30,000 files, 1,500 directories (8.3)"
                                         : "add 30,000 files, deep long-name tree";
    PrintPaired(reporter, what + " / find", "Tree/" + n, "ADD", "FIND", 1.1);
    PrintPaired(reporter, what + " / walker", "Tree/" + n, "ADD", "WALK", 1.3);
    PrintPaired(reporter, "re-read / add, " + n, "Tree/" + n, "REREAD", "ADD", 1.1);
  }
  for (const char* shelf_kind : {"Shelf/", "ShelfDistinct/"}) {
    const bool distinct = shelf_kind == std::string("ShelfDistinct/");
    for (const char* kind : {"rare", "none", "infix", "suffix"}) {
      const std::string k = kind;
      if (!distinct && (k == "infix" || k == "suffix")) continue;
      const std::string what = std::string("find ") +
                               (k == "rare"    ? "a rare name"
                                : k == "none"  ? "with no hit"
                                : k == "infix" ? "*okka*"
                                               : "*.mp3") +
                               (distinct ? ", 20 x 30,000 distinct" : ", 20 x 30,000 records");
      const std::string b = shelf_kind + std::string(kind);
      PrintPaired(reporter, what + ", name index / grep", b, "NX", "GREP", 0.5);
      PrintPaired(reporter, what + ", no name index / grep", b, "FULL", "GREP", 0.5);
      PrintPaired(reporter, what + ", name index / plocate", b, "NX", "PLOCATE", 3.0);
      const auto found = reporter.counters.find(b);
      if (found != reporter.counters.end() && found->second.count("PEAK_MB") > 0) {
        const double peak = found->second.at("PEAK_MB").value;
        std::printf("%-58s %6.1f MB (target <= 12 MB): %s\n", (what + ", peak memory").c_str(),
                    peak, peak <= 12.0 ? "met" : "NOT met");
      }
    }
  }
  PrintRatio(reporter, "200 x PgDn in a browse of 32,000 records / less", "PgDn/browse",
             "PgDn/less", 1.5);
  const bool memory_wanted = reporter.times.count("Tree/wide") > 0;
  if (memory_wanted) {
    for (const char* name : {"wide", "deep"}) {
      const Memory memory = MeasureMemory(argv[0], trees[name].root);
      std::printf("%-58s %6.1f MB (target <= 11 MB): %s\n",
                  (std::string("peak memory after adding 30,000 files, ") + name).c_str(),
                  memory.added_mb,
                  memory.added_mb > 0 && memory.added_mb <= 11.0 ? "met" : "NOT met");
      std::printf("%-58s %6.1f MB loaded, %.1f MB with the empty table, +%.1f MB for %d files\n",
                  "", memory.loaded_mb, memory.empty_mb, memory.added_mb - memory.empty_mb,
                  memory.files);
    }
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
