// The memory a large companion takes to read: a companion of about SIZE MB
// (250 by default) for an index of 1,000,000 file records in 1,000
// volumes is written to a file, and a fresh process reads it back against
// the records as the load does, then prints the companion's size, the peak
// memory the reading added, and the two together against the companion.
//
//   build-bench/quillbox_companion_bench [SIZE_MB]
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "catalogue/record_fields.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVolumes = 1000;
constexpr int kFilesPerVolume = 1000;
constexpr int kFilesPerDirectory = 25;

long PeakKb() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The records of every volume: its files, then its control record.
std::vector<qb::Record> Records() {
  std::vector<qb::Record> table(1);
  char text[16];
  for (int v = 0; v < kVolumes; ++v) {
    std::snprintf(text, sizeof text, "VOL%04d", v);
    for (int f = 0; f < kFilesPerVolume; ++f) {
      qb::Record r{};
      r.fill(' ');
      r[qb::fields::Mark.offset] = qb::MarkFile;
      qb::StoreField(r, qb::fields::Volume, text);
      char name[16];
      std::snprintf(name, sizeof name, "F%06d", f);
      qb::StoreField(r, qb::fields::FileName, name);
      table.push_back(r);
    }
    qb::Record c{};
    c.fill(' ');
    c[qb::fields::Mark.offset] = qb::MarkControl;
    qb::StoreField(c, qb::fields::Volume, text);
    table.push_back(c);
  }
  return table;
}

int Write(const fs::path& file, std::size_t megabytes) {
  const std::vector<qb::Record> table = Records();
  // Paths long enough for the companion to come to the size asked.
  const std::size_t records = static_cast<std::size_t>(kVolumes) * kFilesPerVolume;
  const std::size_t per_line = megabytes * 1000000 / records;
  const std::size_t padding = per_line > 60 ? per_line - 60 : 1;
  qb::HostNameTable names;
  names.Reset(table.size());
  for (std::size_t i = 1; i < table.size(); ++i) {
    if (table[i][qb::fields::Mark.offset] != qb::MarkFile) continue;
    const std::size_t directory = i / kFilesPerDirectory;
    const std::string path = "/srv/archive/d" + std::to_string(directory) + "/" +
                             std::string(padding / 2, 'd') + "/file " + std::to_string(i) + " " +
                             std::string(padding - padding / 2, 'n') + ".dat";
    names.Set(static_cast<int>(i), "/srv/archive", path);
  }
  const std::string text = qb::FormatCompanion(table, static_cast<int>(table.size() - 1), names);
  std::ofstream(file, std::ios::binary) << text;
  return 0;
}

int Read(const fs::path& file) {
  const std::vector<qb::Record> table = Records();
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long before = PeakKb();
  qb::HostNameTable names;
  const qb::CompanionOutcome outcome =
      qb::ApplyCompanion(text, table, static_cast<int>(table.size() - 1), names);
  const long after = PeakKb();
  const double size_mb = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  const double added_mb = static_cast<double>(after - before) / 1024.0;
  std::printf(
      "companion %.1f MB, %d names in %d volumes; the reading added %.1f MB: "
      "companion and reading %.2f x the companion (target <= 2 x)\n",
      size_mb, outcome.names, outcome.volumes_matched, added_mb, (size_mb + added_mb) / size_mb);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--read") return Read(argv[2]);
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 250;
  const fs::path file = fs::temp_directory_path() / "quillbox-companion-bench.!HN";
  if (int status = Write(file, megabytes); status != 0) return status;
  const std::string command = "'" + std::string(argv[0]) + "' --read '" + file.string() + "'";
  const int status = std::system(command.c_str());
  fs::remove(file);
  return status == 0 ? 0 : 1;
}
