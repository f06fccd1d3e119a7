// Reads any command line and QUILLBOX_DRIVES setting as the program's
// start does: the input's first line is the setting, every further line
// one argument. A line that is accepted gives mappings of real letters
// with paths, the options win for their letter, the combined mappings come
// in letter order (a letter given again stacks its paths) and read back
// the same from their own text, and the drives of a DOS layer built over
// them all exist.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "fuzz_files.h"

namespace {

using qb::fuzzing::Check;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool IsMapping(const qb::DriveMapping& m) {
  return m.letter >= 'A' && m.letter <= 'Z' && !m.path.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> lines =
      Lines(std::string(reinterpret_cast<const char*>(data), size));
  if (lines.empty()) return 0;
  const std::string& setting = lines[0];
  const std::vector<std::string> args(lines.begin() + 1, lines.end());

  const qb::CommandLine line = qb::ParseCommandLine(args);
  Check(line.action != qb::CommandLine::Action::kRefuse || !line.message.empty());
  if (line.action != qb::CommandLine::Action::kRun) return 0;
  for (const qb::DriveMapping& m : line.drives) Check(IsMapping(m));

  const auto combined = qb::CombineDrives(setting, line.drives);
  if (!combined) {
    Check(!qb::ParseDriveList(setting));
    return 0;
  }
  // In letter order; a letter given several times is a stack of disks
  // that keeps its paths in order, and the options' paths for a letter
  // replace the setting's.
  std::set<char> letters;
  char previous = 0;
  std::map<char, std::vector<std::string>> stacks;
  for (const qb::DriveMapping& m : *combined) {
    Check(IsMapping(m));
    Check(m.letter >= previous);
    previous = m.letter;
    letters.insert(m.letter);
    stacks[m.letter].push_back(m.path);
  }
  std::map<char, std::vector<std::string>> wanted;
  const std::vector<qb::DriveMapping> listed = *qb::ParseDriveList(setting);
  for (const qb::DriveMapping& m : listed) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(m.letter)));
    wanted[letter].push_back(m.path);
  }
  std::map<char, std::vector<std::string>> from_options;
  for (const qb::DriveMapping& m : line.drives) from_options[m.letter].push_back(m.path);
  for (auto& [letter, paths] : from_options) wanted[letter] = paths;
  Check(stacks == wanted);
  // Written out as a setting, the mappings read back the same (a path with
  // the separator cannot be written so).
  std::string text;
  bool writable = true;
  for (const qb::DriveMapping& m : *combined) {
    if (m.path.find(';') != std::string::npos) writable = false;
    if (!text.empty()) text += ';';
    text += std::string(1, m.letter) + "=" + m.path;
  }
  if (writable) {
    const auto again = qb::ParseDriveList(text);
    Check(again.has_value() && again->size() == combined->size());
    for (std::size_t i = 0; i < combined->size(); ++i) {
      Check((*again)[i].letter == (*combined)[i].letter && (*again)[i].path == (*combined)[i].path);
    }
  }

  qb::PosixHostFs host;
  qb::Dos dos(host, *combined, qb::fuzzing::Work().path().string(), std::nullopt);
  for (char letter : letters) Check(dos.DriveExists(std::string(1, letter)));
  Check(dos.DriveExists("A") && dos.DriveExists("B"));
  Check(dos.DriveExists(std::string(1, dos.StartDrive())));
  return 0;
}
