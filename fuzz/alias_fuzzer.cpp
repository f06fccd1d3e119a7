// Host names of any bytes through the alias rule, alone and in a real
// directory: the input holds up to 24 names separated by "/" (the one byte,
// with NUL, that no host name holds). The DOS names of a directory are
// valid 8.3 names, unique, the same every time, an ASCII name that is
// already one keeps it when it comes first, and through the DOS layer each
// one opens its own file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "dos/short_names.h"
#include "fuzz_files.h"

namespace {

using qb::fuzzing::Check;
using qb::fuzzing::Work;

constexpr std::size_t kMostNames = 24;
constexpr std::size_t kLongestName = 64;

// The distinct names of the input in byte order, as a listing gives them.
std::vector<std::string> HostNames(const std::string& input) {
  std::set<std::string> names;
  std::size_t start = 0;
  while (start <= input.size() && names.size() < kMostNames) {
    std::size_t end = input.find('/', start);
    if (end == std::string::npos) end = input.size();
    std::string name = input.substr(start, std::min(end - start, kLongestName));
    if (!name.empty() && name != "." && name != ".." && name.find('\0') == std::string::npos &&
        name != ".quillbox-label" && name != ".quillbox-label.tmp") {
      names.insert(name);
    }
    start = end + 1;
  }
  return {names.begin(), names.end()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> hosts =
      HostNames(std::string(reinterpret_cast<const char*>(data), size));
  if (hosts.empty()) return 0;

  const std::vector<std::string> dos = qb::AssignShortNames(hosts);
  Check(dos.size() == hosts.size());
  Check(qb::AssignShortNames(hosts) == dos);
  std::set<std::string> seen;
  for (std::size_t i = 0; i < dos.size(); ++i) {
    Check(qb::IsShortName(dos[i]));
    Check(seen.insert(dos[i]).second);
    // Only a name of ASCII alone is its own DOS name as it stands; others
    // are mapped to the code page first.
    const std::string upper = qb::UpperAscii(hosts[i]);
    if (i == 0 && qb::IsAsciiShortName(upper)) Check(dos[i] == upper);
  }

  // The same names as files, each holding its own position.
  Work().Clear();
  std::vector<std::string> made;
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    std::error_code ec;
    const std::filesystem::path path = Work().path() / hosts[i];
    if (std::filesystem::exists(path, ec)) continue;  // the same name in another case
    qb::fuzzing::WriteBytes(path, std::to_string(i));
    if (!std::filesystem::is_regular_file(path, ec)) continue;
    made.push_back(hosts[i]);
  }
  qb::PosixHostFs host;
  qb::Dos layer(host, {{'D', Work().path().string()}}, Work().path().string(), std::nullopt);
  const std::vector<std::string> listed = layer.ListFileNames("*.*");
  Check(listed.size() == made.size());
  const std::vector<std::string> made_dos = qb::AssignShortNames(made);
  for (std::size_t i = 0; i < made.size(); ++i) {
    // Each DOS name reaches the file it was given for.
    std::vector<std::uint8_t> bytes(8, 0);
    const std::int64_t length = layer.GetFileSize(made_dos[i]);
    Check(length > 0 && length <= 8);
    Check(layer.LoadArray(made_dos[i], bytes, 1, length));
    const std::string content(bytes.begin(), bytes.begin() + length);
    const std::size_t position = static_cast<std::size_t>(std::stoul(content));
    Check(position < hosts.size() && hosts[position] == made[i]);
  }
  return 0;
}
