// A loaded index driven through the main menu by scripted keys: search,
// browse and describe, the volume list, removal, printing to the print
// file. The input is a key script and the records of the index: its first
// byte counts the key bytes that follow (each picks one key of kKeys),
// the rest are the records after a valid header. Whatever the keys do, a
// saved index is whole and loads again as an index, and the run ends only
// as the program ends runs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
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
#include "screens/main_menu.h"
#include "screens/run_ended.h"
#include "screens/session.h"

namespace {

using qb::KeyCode;
using qb::fuzzing::Check;
using qb::fuzzing::Work;

// clang-format off
constexpr KeyCode kKeys[] = {
    qb::KeyEnter, qb::KeyEsc,      qb::KeyUp,       qb::KeyDown,  qb::KeyLeft,  qb::KeyRight,
    qb::KeyHome,  qb::KeyEnd,      qb::KeyPgUp,     qb::KeyPgDn,  qb::KeyCtrlHome,
    qb::KeyCtrlEnd, qb::KeyIns,    qb::KeyDel,      qb::KeyBackspace, qb::KeyF1,
    qb::KeyF10,   qb::KeyAltC,     qb::KeyAltR,     'Y',          'N',          'A',
    '*',          '.',             '1',             '2',          ' ',          'B',
    'D',          'S',             'E',             'Z'};
// clang-format on
constexpr std::size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
constexpr int kKeyBudget = 400;
constexpr std::size_t kMostRecords = 60;
// A table of 80 records, so that adding and "won't fit" are in reach.
constexpr std::uint64_t kFreeMemory = 2000 + 384 * 40;

qb::StartOptions Options() {
  qb::StartOptions options;
  options.drives = {{'D', Work().path().string()}};
  options.working_directory = Work().path().string();
  options.free_memory = kFreeMemory;
  options.environment["PCNAME"] = "FUZZ";
  options.environment["QUILLBOX_PRINTER"] = "/dev/null";
  // The shell entry must not start anything.
  options.environment["COMSPEC"] = "/nonexistent/quillbox-fuzz-shell";
  return options;
}

// Loads the index file and runs the main menu on it with the keys, saving
// a changed index as the index selection does when it is left.
void Drive(const std::vector<KeyCode>& keys) {
  qb::PosixHostFs host;
  qb::fuzzing::FuzzTerminal terminal(keys, kKeyBudget);
  qb::Session p = qb::OpenSession(terminal, host, Options());
  try {
    qb::fuzzing::PrepareLikeStartUp(p);
    if (!qb::LoadIndex(p)) return;
    qb::RunMainMenu(p);
    if (p.index.IndexChanged) qb::SaveIndex(p);
  } catch (const qb::RunEnded&) {
  } catch (const qb::fuzzing::KeysSpent&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t key_bytes = std::min<std::size_t>(data[0], size - 1);
  std::vector<KeyCode> keys;
  for (std::size_t i = 1; i <= key_bytes; ++i) keys.push_back(kKeys[data[i] % kKeyCount]);
  // Ending every script with Esc leaves every screen in the end.
  keys.push_back(qb::KeyEsc);

  std::string records(reinterpret_cast<const char*>(data + 1 + key_bytes), size - 1 - key_bytes);
  records.resize(std::min<std::size_t>((records.size() + 127) / 128, kMostRecords) * 128, ' ');
  qb::Record header{};
  qb::BuildNewHeader(header, "FUZZ", qb::DosDate{2024, 1, 2});
  const std::string header_bytes(header.begin(), header.end());

  Work().Clear();
  const std::filesystem::path file = Work().path() / "X.!21";
  const std::string before = header_bytes + records;
  qb::fuzzing::WriteBytes(file, before);
  Drive(keys);

  const std::string after = qb::fuzzing::ReadBytes(file);
  if (after == before) return 0;
  // Saved: whole records and an index header.
  Check(!after.empty() && after.size() % qb::kRecordLength == 0);
  qb::Record saved_header{};
  std::copy(after.begin(), after.begin() + qb::kRecordLength, saved_header.begin());
  Check(qb::IsIndexHeader(saved_header));
  // It loads again.
  qb::PosixHostFs host;
  qb::fuzzing::FuzzTerminal terminal({qb::KeyEsc}, 16);
  qb::Session p = qb::OpenSession(terminal, host, Options());
  try {
    qb::fuzzing::PrepareLikeStartUp(p);
    Check(qb::LoadIndex(p));
    Check(p.index.RecordsInFile == static_cast<int>(after.size() / qb::kRecordLength) - 1);
  } catch (const qb::RunEnded&) {
  } catch (const qb::fuzzing::KeysSpent&) {
  }
  return 0;
}
