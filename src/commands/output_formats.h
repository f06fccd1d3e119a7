// The text the command words write: tab-separated lines for people and
// scripts, JSON lines, CSV (RFC 4180) and the JSON export that ncdu reads
// (ncdu -f). Every function returns whole lines, newline included; input
// texts are UTF-8, and anything that is not is written as U+FFFD.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/entries.h"
#include "dos/dos.h"

namespace qb {

// A JSON string literal, quotes included: quote, backslash and control
// characters escaped, other characters as UTF-8.
std::string JsonString(std::string_view utf8);

// One CSV record: fields holding a comma, a quote or LF are quoted with
// inner quotes doubled; the record ends in CR LF. Control characters other
// than tab and LF, which would reach a terminal that shows the export as
// escape sequences, are written as their Unicode pictures (ESC as U+241B,
// CR as U+240D, DEL as U+2421; the C1 controls as U+FFFD).
std::string CsvRecord(const std::vector<std::string>& fields);

// The find line of a file: [index TAB] volume TAB path TAB size TAB date
// TAB description [TAB host path]. index is "" when one index was
// searched; the host path is written only where it is known. Control
// characters of host text show as "?", so that no name reaches a terminal
// as a control sequence (the record texts never hold any: their control
// bytes are written as code page 437 glyphs).
std::string FileLine(const FileEntry& file, std::string_view index);
// The same fields as one JSON object on one line; "index" only when index
// is not "", "host_path" null and "date" null where unknown.
std::string FileJson(const FileEntry& file, std::string_view index);
void AppendFileJson(std::string& out, const FileText& file, std::string_view index);

// The list line of a volume: [index TAB] the volume list's line.
std::string VolumeLine(const VolumeEntry& volume, std::string_view index);
std::string VolumeJson(const VolumeEntry& volume, std::string_view index);

// The header record of the CSV export and one file's record.
std::string FileCsvHeader();
std::string FileCsvRecord(const FileEntry& file);
void AppendFileCsv(std::string& out, const FileText& file);

// The files of one volume for the ncdu export, in blocks rather than one
// array grown by copying (the array and its copy would be held at once).
struct NcduVolume {
  std::string volume;
  std::deque<FileEntry> files;
};

// The ncdu export written a piece at a time into out (which the caller may
// hand on and clear between calls): a root directory named root, holding
// one directory per volume, and below each the volume's directory tree
// with the files' sizes and dates. timestamp: seconds since 1970 of the
// export. The head and the root's opening are written at once.
class NcduWriter {
 public:
  NcduWriter(std::string& out, std::string_view root, std::int64_t timestamp);
  void OpenDirectory(std::string_view name);
  void File(std::string_view name, std::int64_t size, const std::optional<DosDate>& date);
  void CloseDirectory();
  // Closes what is open, the root too.
  void End();

 private:
  std::string& out_;
  int depth_ = 0;
  // Dates converted to seconds, each distinct one once while its slot
  // holds it.
  struct Converted {
    bool known = false;
    DosDate date;
    std::int64_t seconds = 0;
  };
  std::array<Converted, 512> dates_{};
};

// The name of a volume's directory in the ncdu export.
std::string_view NcduVolumeName(std::string_view volume);

// The directory tree of one volume's files for the ncdu export: each file
// is a number the caller gives (ascending numbers of one directory that
// follow each other are kept as one run), and the tree keeps only
// directories and runs.
class NcduTree {
 public:
  NcduTree();
  ~NcduTree();
  NcduTree(NcduTree&&) noexcept;
  NcduTree& operator=(NcduTree&&) noexcept;
  // A file of the directory ("\\" for the root, else "\\A\\B").
  void Add(std::string_view directory, int file);
  // The tree as a directory named name: subdirectories in name order (by
  // bytes), then the directory's files in the order they came, each run
  // written by files.
  void Write(NcduWriter& writer, std::string_view name,
             const std::function<void(int first, int count)>& files) const;

 private:
  struct Node;
  static void Write(NcduWriter& writer, std::string_view name, const Node& node,
                    const std::function<void(int first, int count)>& files);
  std::unique_ptr<Node> top_;
  std::string last_directory_;
  Node* last_ = nullptr;
};

// The whole ncdu export of volumes held in memory.
std::string NcduExport(std::string_view root, const std::vector<NcduVolume>& volumes,
                       std::int64_t timestamp);

// Seconds since 1970 of noon UTC on the date, which shows as that date in
// every time zone within twelve hours of UTC.
std::int64_t NoonSeconds(const DosDate& date);

}  // namespace qb
