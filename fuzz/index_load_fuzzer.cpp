// Loads an index file of any bytes, the way the index selection does, and
// checks that what a load keeps survives a save and a second load.
//
// Each input is written as X.!21 into a work directory of its own and
// loaded twice, once answering every key with Esc and once with Enter and
// Esc in turn, so both answers to "won't fit" and the setup screen of an
// empty index are reached. The end of a run (a refused file, a failure
// report, Esc at a warning) is a normal outcome; so is a run that asks for
// more keys than its budget.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/run_program.h"
#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "console/key_codes.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "fuzz_files.h"
#include "fuzz_program.h"
#include "fuzz_terminal.h"
#include "screens/index_selection.h"
#include "screens/run_ended.h"
#include "screens/session.h"

namespace {

namespace fs = std::filesystem;
using qb::KeyCode;
using qb::fuzzing::Check;
using qb::fuzzing::ReadBytes;
using qb::fuzzing::Work;

constexpr std::size_t kRecordBytes = 128;
constexpr int kKeyBudget = 64;
// The smallest table the program runs with: 50 records after the header,
// so "won't fit" is in reach of short inputs.
constexpr std::uint64_t kFreeMemory = 2000 + 384 * 25;

// The values a load derives from the header that a save writes back.
struct Derived {
  int records_in_use, file_records, volumes, label_counter, printer_type;
  char drive1, drive2, print_to, label_mode;
  std::string label_starter, pc_name;
  bool operator==(const Derived&) const = default;
};

Derived DerivedOf(const qb::Catalogue& index) {
  const qb::SetupValues& s = index.setup;
  // A counter of more digits than its text holds is kept scaled, so only
  // one that fits must come back unchanged.
  const bool counter_fits = index.LabelCounter > -10'000'000 && index.LabelCounter < 100'000'000;
  return {index.RecordsInUse,
          index.FileRecordCount,
          index.VolumeCount,
          counter_fits ? index.LabelCounter : 0,
          s.PrinterType,
          s.Drive1,
          s.Drive2,
          s.PrintTo,
          s.LabelMode,
          s.LabelStarter,
          s.PcName};
}

// What a Session is given before its index selection would start.
qb::StartOptions Options() {
  qb::StartOptions options;
  options.drives = {{'D', Work().path().string()}};
  options.working_directory = Work().path().string();
  options.free_memory = kFreeMemory;
  options.environment["PCNAME"] = "FUZZ";
  return options;
}

// One load of the file, with the keys of the pattern.
void LoadOnce(const std::uint8_t* data, std::size_t size, std::vector<KeyCode> keys) {
  Work().Clear();
  const fs::path file = Work().path() / "X.!21";
  const std::string input(reinterpret_cast<const char*>(data), size);
  qb::fuzzing::WriteBytes(file, input);

  qb::PosixHostFs host;
  qb::fuzzing::FuzzTerminal terminal(std::move(keys), kKeyBudget);
  qb::Session p = qb::OpenSession(terminal, host, Options());
  try {
    qb::fuzzing::PrepareLikeStartUp(p);
    if (!qb::LoadIndex(p)) {
      // A refused file is left as it was.
      Check(ReadBytes(file) == input);
      return;
    }
    qb::Catalogue& index = p.index;
    Check(index.RecordsInFile >= 0 && index.RecordsInFile <= index.RecordCapacity);
    Check(index.RecordsInUse == index.RecordsInFile);
    Check(index.FileRecordCount >= 0 && index.FileRecordCount <= index.RecordsInUse);
    Check(index.VolumeCount == index.RecordsInUse - index.FileRecordCount);
    // Every record after the header is in the table as the file holds it.
    const std::size_t loaded = static_cast<std::size_t>(index.RecordsInFile);
    for (std::size_t i = 1; i <= loaded; ++i) {
      Check(input.compare(i * kRecordBytes, kRecordBytes,
                          reinterpret_cast<const char*>(index.At(static_cast<int>(i)).data()),
                          kRecordBytes) == 0);
    }
    const bool whole = size / kRecordBytes - 1 == loaded;
    const Derived first = DerivedOf(index);

    index.IndexChanged = true;
    qb::SaveIndex(p);
    const std::string saved = ReadBytes(file);
    if (!whole) {
      // A file loaded in part is not written back.
      Check(saved == input);
      return;
    }
    Check(saved.size() == (loaded + 1) * kRecordBytes);
    Check(saved.compare(kRecordBytes, std::string::npos, input, kRecordBytes,
                        loaded * kRecordBytes) == 0);

    // A second load of the saved file gives the same table and values.
    Check(qb::LoadIndex(p));
    Check(DerivedOf(p.index) == first);
  } catch (const qb::RunEnded&) {
  } catch (const qb::fuzzing::KeysSpent&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LoadOnce(data, size, {qb::KeyEsc});
  LoadOnce(data, size, {qb::KeyEnter, qb::KeyEsc});
  return 0;
}
