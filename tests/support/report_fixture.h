// Record tables built by hand for the report tests, and the print file
// read back as lines.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"
#include "report/print_channel.h"
#include "screens/printing.h"
#include "screens/session.h"
#include "support/program_harness.h"

// Each fixture keeps its helpers in an inline namespace of its own, so that
// helpers of the same name in other fixtures stay distinct functions.
namespace qb::testing {
inline namespace report_tables {

struct FileEntry {
  std::string volume = "VOL1";
  std::string directory;
  std::string name = "FILE";
  std::string ext = "TXT";
  std::string description;
  std::string date = "12-21-93";
  std::string size = "     512";
  bool path_cut = false;
};

inline Record FileRecord(const FileEntry& e) {
  Record r;
  r.fill(' ');
  StoreField(r, fields::Mark, std::string(1, static_cast<char>(MarkFile)));
  StoreField(r, fields::Volume, e.volume);
  StoreField(r, fields::Directory, e.directory);
  if (e.path_cut) r[static_cast<std::size_t>(fields::PathCut.offset)] = kPathCutMark;
  StoreField(r, fields::FileName, e.name);
  StoreField(r, fields::Ext, e.ext);
  StoreField(r, fields::Description, e.description);
  StoreField(r, fields::Date, e.date);
  StoreField(r, fields::Size, e.size);
  return r;
}

// A volume's control record; the numbers are stored texts (8 characters).
struct VolumeEntry {
  std::string volume;
  std::string dirs = "       2";
  std::string files = "      10";
  std::string used = "    4096";
  std::string free = "  100000";
};

inline Record ControlRecord(const VolumeEntry& e) {
  Record r;
  r.fill(' ');
  StoreField(r, fields::Mark, std::string(1, static_cast<char>(MarkControl)));
  StoreField(r, fields::Volume, e.volume);
  StoreField(r, fields::Directory, "~" + e.files + std::string(6, ' ') + e.dirs);
  r[static_cast<std::size_t>(fields::PathCut.offset)] = 0;
  StoreField(r, fields::FileName, "~~~~~~~~");
  StoreField(r, fields::Ext, "~~~");
  StoreField(r, fields::Description, kControlDescription);
  StoreField(r, fields::FreeBytes, e.free);
  StoreField(r, fields::UsedBytes, e.used);
  return r;
}

// Puts the file records and then the control records into the table, in
// the standing order the caller gives them, with room to spare.
inline void LoadTable(Session& p, const std::vector<Record>& files,
                      const std::vector<Record>& controls) {
  Catalogue& index = p.index;
  const int n = static_cast<int>(files.size() + controls.size());
  index.RecordCapacity = n + 10;
  index.RecordTable.assign(static_cast<std::size_t>(index.RecordCapacity + 1), Record{});
  int i = 1;
  for (const Record& r : files) index.At(i++) = r;
  for (const Record& r : controls) index.At(i++) = r;
  index.RecordsInUse = n;
  index.FileRecordCount = static_cast<int>(files.size());
  index.VolumeCount = static_cast<int>(controls.size());
  index.RecordsInFile = n;
  index.IndexFileName = "CATALOG.!21 ";
}

// A program with the start directory remembered and the print file open,
// as start-up leaves it.
inline Session& Started(ProgramHarness& h) {
  Session& p = h.Build();
  p.app.StartDrive = static_cast<char>(p.dos.GetCurrentDrive());
  p.app.StartDirectory = p.dos.GetCurrentDirectory("");
  OpenPrintFile(p.dos, p.print);
  return p;
}

// The bytes split at CR LF; the text after the last CR LF (normally
// nothing) is dropped.
inline std::vector<std::string> LinesOf(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2) {
    lines.push_back(bytes.substr(start, at - start));
  }
  return lines;
}

// An 80-column line with the texts placed at their 1-based columns.
inline std::string LineWith(std::initializer_list<std::pair<int, std::string_view>> texts,
                            int width = 80) {
  std::string line(static_cast<std::size_t>(width), ' ');
  for (const auto& [col, text] : texts) {
    line.replace(static_cast<std::size_t>(col - 1), text.size(), text);
  }
  line.resize(static_cast<std::size_t>(width), ' ');
  return line;
}

}  // namespace report_tables
}  // namespace qb::testing
