/*
 * Supplies the fixtures the benchmarks run on: a scripted terminal, generated directory trees and
 * a session ready to catalogue them. The tree makers fill a directory from a fixed random seed and
 * count what they create, so a caller can compare a catalogue's totals with the returned Tree.
 * Cataloguer opens a session on such a tree as drive E: and answers its prompts through the
 * terminal's key queue. Script the keys before the call that reads them, since ReadKey on an empty
 * queue with no on_empty ends the process.
 */
#include "bench_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "app/record_table.h"
#include "app/run_program.h"
#include "catalogue/catalogue.h"
#include "dos/dos.h"
#include "screens/add_volumes.h"

namespace qb::bench {

BenchTerminal::BenchTerminal(bool curses) {
  if (!curses) return;
  int ends[2];
  if (::pipe(ends) != 0) {
    std::perror("quillbox_bench: pipe");
    std::exit(1);
  }
  // The write end stays open though nothing is written to it: closing it would turn the silent
  // pipe into end of file for curses.
  in_ = ::fdopen(ends[0], "r");
  in_writer_ = ends[1];
  out_ = std::fopen("/dev/null", "w");
  // The size curses takes for a stream that is no terminal.
  ::setenv("LINES", "25", 1);
  ::setenv("COLUMNS", "80", 1);
  curses_ = std::make_unique<NcursesTerminal>("xterm-256color", out_, in_);
}

BenchTerminal::~BenchTerminal() {
  // The curses terminal was built on both streams, so it must go before they are closed.
  curses_.reset();
  if (out_ != nullptr) std::fclose(out_);
  if (in_ != nullptr) std::fclose(in_);
  if (in_writer_ >= 0) ::close(in_writer_);
}

void BenchTerminal::Append(KeyCode key, int times) {
  for (int i = 0; i < times; ++i) keys_.push_back(key);
}

void BenchTerminal::Present(const Screen& screen) {
  ++presents;
  if (curses_) curses_->Present(screen);
}

KeyCode BenchTerminal::ReadKey() {
  if (keys_.empty()) {
    if (on_empty) return on_empty();
    std::fprintf(stderr, "quillbox_bench: the program asked for more keys than scripted\n");
    std::exit(1);
  }
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

KeyCode BenchTerminal::PollKey() {
  // An empty queue means no key is waiting, reported as 0; unlike ReadKey, this neither calls
  // on_empty nor exits.
  if (keys_.empty()) return 0;
  const KeyCode key = keys_.front();
  keys_.pop_front();
  return key;
}

namespace {

void PutSparseFile(const fs::path& path, std::mt19937& rng) {
  std::ofstream(path).close();
  // Sets a length of 0 to 199,999 bytes without writing any data. The generator comes by
  // reference, so each file draws the next number.
  fs::resize_file(path, rng() % 200000);
}

}  // namespace

Tree MakeWideTree(const fs::path& root, int top, int sub, int files_per_dir) {
  Tree tree{root};
  std::mt19937 rng(42);
  fs::create_directories(root);
  std::ofstream(root / ".quillbox-label") << "BENCH\n";
  auto fill = [&](const fs::path& dir) {
    for (int f = 0; f < files_per_dir; ++f) {
      std::string name;
      // With 20 files, f = 3 and 13 get long names, 7 and 17 lower case, and the other 16 look
      // like F1000.DAT.
      if (f % 10 == 3) {
        name = "Long File Name " + std::to_string(f) + ".text";
      } else if (f % 10 == 7) {
        name = "lower" + std::to_string(f) + ".c";
      } else {
        name = "F" + std::to_string(1000 + f) + ".DAT";
      }
      PutSparseFile(dir / name, rng);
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

Tree MakeDeepTree(const fs::path& root, const std::vector<int>& branching, int files_per_leaf) {
  Tree tree{root};
  std::mt19937 rng(7);
  fs::create_directories(root);
  std::ofstream(root / ".quillbox-label") << "DEEP\n";
  // A std::function, because the lambda has to call itself by name. Branching {2, 3} with 4 files
  // per leaf gives 2 + 6 = 8 directories and 24 files; an empty branching puts the files straight
  // into root.
  std::function<void(const fs::path&, int)> grow = [&](const fs::path& dir, int level) {
    if (level == static_cast<int>(branching.size())) {
      for (int f = 0; f < files_per_leaf; ++f) {
        PutSparseFile(dir / ("A long file name number " + std::to_string(f) + ".document"), rng);
        ++tree.files;
      }
      return;
    }
    for (int b = 0; b < branching[static_cast<std::size_t>(level)]; ++b) {
      const fs::path child = dir / ("Directory with a long name " + std::to_string(b));
      fs::create_directory(child);
      ++tree.directories;
      grow(child, level + 1);
    }
  };
  grow(root, 0);
  return tree;
}

Tree MakeSimilarNames(const fs::path& root, int count) {
  Tree tree{root};
  std::mt19937 rng(3);
  fs::create_directories(root);
  std::ofstream(root / ".quillbox-label") << "SIMILAR\n";
  char name[32];
  for (int i = 0; i < count; ++i) {
    std::snprintf(name, sizeof name, "file%05d.txt", i);
    PutSparseFile(root / name, rng);
    ++tree.files;
  }
  return tree;
}

Cataloguer::Cataloguer(const fs::path& drive_e, const fs::path& working_directory, bool curses,
                       Environment environment)
    : terminal(curses) {
  StartOptions options;
  options.drives = {{'E', drive_e.string()}};
  options.working_directory = working_directory.string();
  options.environment = std::move(environment);
  // 4 GiB; the cast comes before the shift because shifting a 32-bit int by 32 is undefined.
  options.free_memory = std::uint64_t{1} << 32;
  program.reset(new Session(OpenSession(terminal, host, options)));
  CreateRecordTable(*program);
  Catalogue& index = program->index;
  index.setup.Drive1 = 'E';
  index.setup.Drive2 = 'E';
  index.setup.HardDiskMode = true;
}

void Cataloguer::Add() {
  // Replaces any keys left over from an earlier call.
  terminal.Script({KeyEnter, KeyEnter});
  AddVolumes(*program);
}

void Cataloguer::Empty() {
  Catalogue& index = program->index;
  // Only the counts are reset; the record table keeps its capacity and old contents.
  index.RecordsInUse = index.FileRecordCount = index.VolumeCount = index.RecordsInFile = 0;
}

long PeakMemoryKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  // A high-water mark that does not drop when memory is freed, so a step's cost shows only as
  // growth between two calls.
  return usage.ru_maxrss;
}

}  // namespace qb::bench
