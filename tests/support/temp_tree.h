// Temporary trees for tests that work on real files: a directory removed
// with everything in it, whole-file writes and reads, and file dates.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace qb::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Writes a file (creating its directories) with the given bytes.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& path);
// Sets the file's modification time to noon of the local date.
void SetDate(const std::filesystem::path& path, int year, int month, int day);

}  // namespace qb::testing
