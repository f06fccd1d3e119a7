// Cataloguing a generated tree against find(1) on the same tree, in the same
// run: find -printf of size, time and path; adding the tree as a volume;
// reading the same volume again. Prints the ratios at the end.
//
//   quillbox_bench [--tree-dir=DIR] [google benchmark options]
//
// The trees are generated under DIR (default: the system's temporary
// directory) and removed afterwards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/program.h"
#include "catalogue/formats.h"
#include "dos/posix_host_fs.h"
#include "screens/add_volumes.h"

namespace {

namespace fs = std::filesystem;

// A terminal that answers the add command's questions from a queue and
// shows nothing.
class BenchTerminal : public qb::Terminal {
 public:
  void Script(std::initializer_list<qb::KeyCode> keys) { keys_.assign(keys); }

  int Rows() const override { return 25; }
  int Columns() const override { return 80; }
  bool IsColour() const override { return true; }
  void Present(const qb::Screen&) override {}
  qb::KeyCode ReadKey() override {
    if (keys_.empty()) {
      std::fprintf(stderr, "quillbox_bench: the add command asked for more keys than scripted\n");
      std::exit(1);
    }
    const qb::KeyCode key = keys_.front();
    keys_.pop_front();
    return key;
  }
  qb::KeyCode PollKey() override { return keys_.empty() ? 0 : keys_.front(); }
  void FlushInput() override {}
  void Beep() override {}
  void Suspend() override {}
  void Resume() override {}

 private:
  std::deque<qb::KeyCode> keys_;
};

struct Tree {
  fs::path root;
  int files = 0;
  int directories = 0;
};

// dirs directories (top-level ones, each with subdirectories) of
// files_per_dir files; a few names are long or lower case, so that the
// short-name aliases are exercised as on a real disk.
Tree MakeTree(const fs::path& root, int top, int sub, int files_per_dir) {
  Tree tree{root};
  std::mt19937 rng(42);
  fs::create_directories(root);
  std::ofstream(root / ".quillbox-label") << "BENCH\n";
  auto fill = [&](const fs::path& dir) {
    for (int f = 0; f < files_per_dir; ++f) {
      std::string name;
      if (f % 10 == 3) {
        name = "Long File Name " + std::to_string(f) + ".text";
      } else if (f % 10 == 7) {
        name = "lower" + std::to_string(f) + ".c";
      } else {
        name = "F" + std::to_string(1000 + f) + ".DAT";
      }
      const fs::path path = dir / name;
      std::ofstream(path).close();
      fs::resize_file(path, rng() % 200000);
      ++tree.files;
    }
  };
  for (int t = 0; t < top; ++t) {
    const fs::path top_dir = root / ("DIR" + std::to_string(100 + t));
    fs::create_directory(top_dir);
    ++tree.directories;
    fill(top_dir);
    for (int s = 0; s < sub; ++s) {
      const fs::path sub_dir = top_dir / ("SUB" + std::to_string(100 + s));
      fs::create_directory(sub_dir);
      ++tree.directories;
      fill(sub_dir);
    }
  }
  return tree;
}

// A program with drive E: on the tree, read as a fixed drive, and a table
// of the largest capacity.
struct Cataloguer {
  explicit Cataloguer(const Tree& tree) {
    qb::StartOptions options;
    options.drives = {{'E', tree.root.string()}};
    options.working_directory = tree.root.string();
    program = std::make_unique<qb::Program>(terminal, host, options);
    qb::Catalogue& index = program->index;
    index.RecordCapacity = qb::ComputeCapacity(std::uint64_t{1} << 32);
    index.RecordTable = qb::RecordVector(static_cast<std::size_t>(index.RecordCapacity) + 1);
    index.setup.Drive1 = 'E';
    index.setup.Drive2 = 'E';
    index.setup.HardDiskMode = true;
    program->app.LimitText = qb::FormatCount(index.RecordCapacity, 5);
  }

  // One add command: no description prompts, one drive.
  void Add() {
    terminal.Script({qb::KeyEnter, qb::KeyEnter});
    qb::AddVolumes(*program);
  }

  void Empty() {
    qb::Catalogue& index = program->index;
    index.RecordsInUse = index.FileRecordCount = index.VolumeCount = index.RecordsInFile = 0;
  }

  BenchTerminal terminal;
  qb::PosixHostFs host;
  std::unique_ptr<qb::Program> program;
};

std::map<std::string, Tree> trees;

void BM_Find(benchmark::State& state, const std::string& tree_name) {
  const std::string command =
      "find '" + trees[tree_name].root.string() + "' -printf '%s %T@ %p\\n' > /dev/null";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("find failed");
  }
}

void BM_Add(benchmark::State& state, const std::string& tree_name) {
  const Tree& tree = trees[tree_name];
  Cataloguer cataloguer(tree);
  for (auto _ : state) {
    state.PauseTiming();
    cataloguer.Empty();
    state.ResumeTiming();
    cataloguer.Add();
  }
  const qb::Catalogue& index = cataloguer.program->index;
  if (index.FileRecordCount != tree.files || index.VolumeCount != 1) {
    state.SkipWithError("the volume was not catalogued whole");
  }
  state.counters["files"] = index.FileRecordCount;
}

void BM_Reread(benchmark::State& state, const std::string& tree_name) {
  const Tree& tree = trees[tree_name];
  Cataloguer cataloguer(tree);
  cataloguer.Add();
  const qb::RecordVector added = cataloguer.program->index.RecordTable;
  const qb::Catalogue counts = [&] {
    qb::Catalogue c;
    const qb::Catalogue& i = cataloguer.program->index;
    c.RecordsInUse = i.RecordsInUse;
    c.FileRecordCount = i.FileRecordCount;
    c.VolumeCount = i.VolumeCount;
    return c;
  }();
  for (auto _ : state) {
    state.PauseTiming();
    qb::Catalogue& index = cataloguer.program->index;
    std::copy(added.begin(), added.begin() + counts.RecordsInUse + 1, index.RecordTable.begin());
    index.RecordsInUse = index.RecordsInFile = counts.RecordsInUse;
    index.FileRecordCount = counts.FileRecordCount;
    index.VolumeCount = counts.VolumeCount;
    state.ResumeTiming();
    cataloguer.Add();
  }
  const qb::Catalogue& index = cataloguer.program->index;
  if (index.FileRecordCount != tree.files || index.VolumeCount != 1) {
    state.SkipWithError("the re-read volume is not whole");
  }
}

// Collects the real time of each benchmark beside the usual console output:
// the median of the repetitions when there are several (a shared machine
// makes single runs jump), else the one run.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        times[name] = run.GetAdjustedRealTime();
        medians.insert(name);
      } else if (run.run_type == Run::RT_Iteration && medians.count(name) == 0) {
        times[name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
  std::set<std::string> medians;
};

}  // namespace

int main(int argc, char** argv) {
  fs::path base = fs::temp_directory_path();
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--tree-dir=", 0) == 0) {
      base = arg.substr(11);
    } else {
      args.push_back(argv[i]);
    }
  }
  const fs::path work = base / ("quillbox-bench-" + std::to_string(std::random_device{}()));
  std::fprintf(stderr, "Generating the trees under %s ...\n", work.c_str());
  // 30 x (1 + 49) = 1,500 directories of 20 files; 150 directories of 20.
  trees["30000"] = MakeTree(work / "large", 30, 49, 20);
  trees["3000"] = MakeTree(work / "small", 15, 9, 20);

  for (const char* name : {"30000", "3000"}) {
    const std::string n = name;
    benchmark::RegisterBenchmark(("Find/" + n).c_str(), BM_Find, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Add/" + n).c_str(), BM_Add, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark(("Reread/" + n).c_str(), BM_Reread, n)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }

  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  std::printf("\n");
  for (const char* name : {"30000", "3000"}) {
    const std::string n = name;
    const auto find = reporter.times.find("Find/" + n);
    const auto add = reporter.times.find("Add/" + n);
    const auto reread = reporter.times.find("Reread/" + n);
    if (find == reporter.times.end() || add == reporter.times.end() ||
        reread == reporter.times.end()) {
      continue;
    }
    std::printf("%5s files (%d directories): add / find = %.2f (target <= 1.5), "
                "re-read / add = %.2f (target <= 1.2)\n",
                name, trees[n].directories, add->second / find->second,
                reread->second / add->second);
  }
  std::error_code ec;
  fs::remove_all(work, ec);
  return 0;
}
