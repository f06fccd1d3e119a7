// Index files for the tests of loading, saving and choosing an index.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"
#include "support/temp_tree.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace index_files {

// A header with the signature and the file count, then that many file
// records of volume VOL1, then the tail bytes (a partial record, say).
inline std::string IndexBytes(int file_records, std::string_view tail = "") {
  Record header{};
  BuildNewHeader(header, "TESTPC  ", DosDate{1994, 1, 5});
  StoreField(header, fields::FileCountText, FormatCount(file_records, 5));
  std::string bytes(reinterpret_cast<const char*>(header.data()), kRecordLength);
  for (int i = 0; i < file_records; ++i) {
    Record r;
    r.fill(' ');
    StoreField(r, fields::Volume, "VOL1");
    StoreField(r, fields::FileName, "FILE" + std::to_string(i));
    StoreField(r, fields::Ext, "TXT");
    StoreField(r, fields::Description, "record " + std::to_string(i));
    bytes.append(reinterpret_cast<const char*>(r.data()), kRecordLength);
  }
  bytes += tail;
  return bytes;
}

// The file's bytes and modification time, to show that nothing wrote it.
struct FileState {
  std::string bytes;
  std::filesystem::file_time_type mtime;
  bool operator==(const FileState&) const = default;
};

inline FileState StateOf(const std::filesystem::path& path) {
  return {ReadFile(path), std::filesystem::last_write_time(path)};
}

// Writes the file and dates it well in the past, so that any later write
// shows in its modification time.
inline void WriteOldFile(const std::filesystem::path& path, std::string_view bytes) {
  WriteFile(path, bytes);
  std::filesystem::last_write_time(
      path, std::filesystem::last_write_time(path) - std::chrono::hours(24 * 400));
}

}  // namespace index_files
}  // namespace qb::testing
