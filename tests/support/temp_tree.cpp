/*
 * Makes and removes scratch directories for tests, and writes, reads and dates the files in them.
 */
#include "support/temp_tree.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace qb::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  // create_directory returns false when the name is taken, so another random name is tried and
  // path_ is only ever a directory made here.
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("quillbox-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave directories without write permission behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Must come before increment steps into the entry, since a directory has to be readable to be
    // walked.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void SetDate(const fs::path& path, int year, int month, int day) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = 12;
  // -1 lets mktime work out whether daylight saving applies on that date, so noon is noon in
  // summer too.
  tm.tm_isdst = -1;
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&tm));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(when));
}

}  // namespace qb::testing
