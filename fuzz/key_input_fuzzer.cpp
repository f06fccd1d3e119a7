// Feeds any bytes to the real terminal's key reading, as a terminal of one
// of several types would send them through its input: the first byte
// picks the type, the rest is what is typed. Every read must give a key
// of the program's (never 0 from a waiting read), no more keys than bytes,
// and the end of the input must end the reading instead of spinning.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "console/key_codes.h"
#include "console/ncurses_terminal.h"
#include "fuzz_files.h"

namespace {

using qb::fuzzing::Check;

constexpr const char* kTypes[] = {"xterm-256color", "tmux-256color", "linux",
                                  "vt100",          "screen",        "rxvt-unicode"};
constexpr std::size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
// What one write into the pipe may hold without a reader.
constexpr std::size_t kLongest = 60000;

// A key the program can receive: a character (1-255) or minus a scan code.
bool IsProgramKey(qb::KeyCode key) { return (key >= 1 && key <= 255) || (key < 0 && key >= -255); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || size > kLongest) return 0;
  const char* type = kTypes[data[0] % kTypeCount];
  const std::string typed(reinterpret_cast<const char*>(data + 1), size - 1);

  int fds[2];
  if (pipe(fds) != 0) std::abort();
  Check(write(fds[1], typed.data(), typed.size()) == static_cast<ssize_t>(typed.size()));
  close(fds[1]);
  std::FILE* in = fdopen(fds[0], "r");
  std::FILE* out = std::fopen("/dev/null", "w");
  Check(in != nullptr && out != nullptr);
  {
    qb::NcursesTerminal terminal(type, out, in);
    bool ended = false;
    // Every key takes at least one byte; one more read meets the end.
    for (std::size_t reads = 0; reads <= typed.size() + 1; ++reads) {
      qb::KeyCode key = 0;
      try {
        key = terminal.ReadKey();
      } catch (const std::runtime_error&) {
        ended = true;
        break;
      }
      Check(IsProgramKey(key));
    }
    Check(ended);
    // The end of the input comes after every key it holds.
    // The end of the input comes after every key it holds.
    Check(terminal.PollKey() == qb::KeyNone);
  }
  std::fclose(in);
  std::fclose(out);
  return 0;
}
