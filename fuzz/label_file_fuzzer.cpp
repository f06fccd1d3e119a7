// A label file of any bytes in a drive's root, read as the labelling does.
// The label is empty or 11 characters of upper case without control
// bytes; written back it reads the same, and the written file is the
// label alone on its line.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "fuzz_files.h"

namespace {

using qb::fuzzing::Check;
using qb::fuzzing::Work;

constexpr std::size_t kLabelLength = 11;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Work().Clear();
  const std::filesystem::path file = Work().path() / ".quillbox-label";
  qb::fuzzing::WriteBytes(file, std::string(reinterpret_cast<const char*>(data), size));

  qb::PosixHostFs host;
  qb::Dos dos(host, {{'D', Work().path().string()}}, Work().path().string(), std::nullopt);
  const std::string label = dos.GetVolumeLabel("D");
  if (label.empty()) {
    Check(dos.DosFailed());
    return 0;
  }
  Check(!dos.DosFailed());
  Check(label.size() == kLabelLength);
  for (char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    Check(byte >= 0x20 && byte != 0x7F && !(byte >= 'a' && byte <= 'z'));
  }
  Check(label.find_first_not_of(' ') != std::string::npos);

  dos.SetVolumeLabel("D", label);
  Check(!dos.DosFailed());
  Check(dos.GetVolumeLabel("D") == label);
  const std::string written = qb::fuzzing::ReadBytes(file);
  Check(written.size() <= kLabelLength + 1 && written.back() == '\n');
  return 0;
}
