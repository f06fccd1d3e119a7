/*
 * Fills the state of one run from its start options and two environment variables, one for the
 * printer and one for the print file's character set. options is declared first and takes over
 * start by move, so all later steps read options.
 */
#include "screens/session.h"

#include <cctype>
#include <utility>

namespace qb {

namespace {

std::optional<std::string> PrinterSetting(const Environment& environment) {
  auto it = environment.find("QUILLBOX_PRINTER");
  if (it == environment.end()) return std::nullopt;
  return it->second;
}

// QUILLBOX_PRINT_CHARSET=UTF-8 (or utf8, in any case); any other value, or
// none, keeps the print file in code page 437.
bool PrintFileUtf8Asked(const Environment& environment) {
  auto it = environment.find("QUILLBOX_PRINT_CHARSET");
  if (it == environment.end()) return false;
  std::string value;
  // Hyphens are dropped and letters lowered before the compare, so "Utf-8" becomes "utf8". The
  // unsigned char cast keeps tolower defined for bytes above 127.
  for (const char ch : it->second) {
    if (ch != '-') value += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  }
  return value == "utf8";
}

}  // namespace

Session::Session(Terminal& terminal, HostFs& host, StartOptions start,
                 std::function<bool(std::string_view path)> excluded)
    : options(std::move(start)),
      console(terminal),
      dos(host, options.drives, options.working_directory, PrinterSetting(options.environment)) {
  if (excluded) dos.ExcludeHostPaths(std::move(excluded));
  volumes.HashFiles = options.hash;
  volumes.ReadArchives = options.archives;
  volumes.TakeDescriptions = options.descriptions;
  print.PrintFileUtf8 = PrintFileUtf8Asked(options.environment);
}

}  // namespace qb
