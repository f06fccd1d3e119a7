#include "commands/output_formats.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>

#include "console/code_page.h"

namespace qb {

namespace {

constexpr std::string_view kProgramName = "quillbox";
constexpr std::string_view kProgramVersion = "2.11";

std::string Valid(std::string_view utf8) { return EncodeUtf8(DecodeUtf8(utf8)); }

// The JSON string of UTF-8 text appended to out, quotes and all.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // ASCII is valid UTF-8 as it is: only other text is decoded to be made so.
  const bool ascii = std::all_of(utf8.begin(), utf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string valid;
  if (!ascii) {
    valid = Valid(utf8);
    utf8 = valid;
  }
  // Runs of bytes that need no escape go out whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && byte >= 0x20 && byte != 0x7F) continue;
    out.append(utf8.substr(run, i - run));
    run = i + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", byte);
      out += escape;
    }
  }
  out.append(utf8.substr(run));
  out += '"';
}

// Host text (a path, an index file's name) for a line that may reach a
// terminal: control characters, which a name may hold and which could
// move the cursor or start an escape sequence, become "?", as ls shows
// them.
// True when every byte is printable ASCII (or one of the controls
// allowed): such text needs no decoding to be made safe.
bool PlainAscii(std::string_view text, bool tabs_and_newlines = false) {
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= 0x20 && c <= 0x7E) || (tabs_and_newlines && (c == '\t' || c == '\n'));
  });
}

std::string Printable(std::string_view utf8) {
  if (PlainAscii(utf8)) return std::string(utf8);
  std::u32string text = DecodeUtf8(utf8);
  for (char32_t& ch : text) {
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) ch = U'?';
  }
  return EncodeUtf8(text);
}

void AppendNumber(std::string& out, std::int64_t value) {
  char digits[24];
  out.append(digits, static_cast<std::size_t>(
                         std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
}

void AppendIsoDate(std::string& out, const DosDate& date) {
  char text[kIsoDateRoom];
  out.append(text, WriteIsoDate(text, date));
}

std::string DateText(const FileEntry& file) { return file.date ? IsoDate(*file.date) : ""; }

// The parts of a DOS directory path ("\A\B" gives A and B; "\" none).
std::vector<std::string> DirectoryParts(std::string_view directory) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= directory.size()) {
    const std::size_t slash = directory.find('\\', start);
    const std::size_t end = slash == std::string_view::npos ? directory.size() : slash;
    if (end > start) parts.emplace_back(directory.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

// A directory of the ncdu tree: subdirectories in name order, then files in
// the order they came.
struct NcduDirectory {
  std::map<std::string, std::unique_ptr<NcduDirectory>> subdirectories;
  std::vector<const FileEntry*> files;
};

void WriteNcduDirectory(std::string& out, std::string_view name, const NcduDirectory& directory) {
  out += "[{\"name\":" + JsonString(name) + "}";
  for (const auto& [sub_name, sub] : directory.subdirectories) {
    out += ",\n";
    WriteNcduDirectory(out, sub_name, *sub);
  }
  for (const FileEntry* file : directory.files) {
    const std::string size = std::to_string(file->size);
    out += ",\n{\"name\":";
    AppendJsonString(out, file->name);
    out += ",\"asize\":";
    out += size;
    out += ",\"dsize\":";
    out += size;
    if (file->date) {
      out += ",\"mtime\":";
      out += std::to_string(NoonSeconds(*file->date));
    }
    out += '}';
  }
  out += "]";
}

// A CSV field that a terminal shows as it is: control characters but tab
// and line feed (which a host name may hold: an escape sequence, a bell,
// a carriage return that writes over the line) become the Unicode pictures
// of their codes (ESC shows as U+241B), the C1 controls U+FFFD. A CSV
// reader still reads every field whole.
std::string TerminalSafe(std::string_view utf8) {
  if (PlainAscii(utf8, true)) return std::string(utf8);
  std::u32string text = DecodeUtf8(utf8);
  for (char32_t& ch : text) {
    if (ch == U'\t' || ch == U'\n') continue;
    if (ch < 0x20) {
      ch = 0x2400 + ch;
    } else if (ch == 0x7F) {
      ch = 0x2421;
    } else if (ch >= 0x80 && ch <= 0x9F) {
      ch = 0xFFFD;
    }
  }
  return EncodeUtf8(text);
}

}  // namespace

std::string JsonString(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  AppendJsonString(out, utf8);
  return out;
}

namespace {

// One CSV field, made safe for a terminal and quoted where it must be.
void AppendCsvField(std::string& out, std::string_view text) {
  // One look at the bytes tells both whether the text is plain and whether
  // it needs quotes.
  bool plain = true;
  bool quoted = false;
  for (char c : text) {
    if (c == ',' || c == '"' || c == '\n') quoted = true;
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\n') plain = false;
  }
  std::string safe;
  if (!plain) {
    safe = TerminalSafe(text);
    text = safe;
    quoted = text.find_first_of(",\"\n") != std::string_view::npos;
  }
  if (!quoted) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string CsvRecord(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out, fields[i]);
  }
  return out + "\r\n";
}

std::string FileLine(const FileEntry& file, std::string_view index) {
  std::string line;
  if (!index.empty()) line += Printable(index) + "\t";
  line += file.volume + "\t" + file.Path() + "\t" + std::to_string(file.size) + "\t" +
          DateText(file) + "\t" + file.description;
  if (!file.host_path.empty()) line += "\t" + Printable(file.host_path);
  return line + "\n";
}

void AppendFileJson(std::string& out, const FileText& file, std::string_view index) {
  out += '{';
  if (!index.empty()) {
    out += "\"index\":";
    AppendJsonString(out, index);
    out += ',';
  }
  out += "\"volume\":";
  AppendJsonString(out, file.volume);
  out += ",\"path\":";
  AppendJsonString(out, file.path);
  out += ",\"directory\":";
  AppendJsonString(out, file.directory);
  out += ",\"name\":";
  AppendJsonString(out, file.name);
  out += ",\"ext\":";
  AppendJsonString(out, file.ext);
  out += ",\"size\":";
  AppendNumber(out, file.size);
  out += ",\"date\":";
  if (file.date) {
    out += '"';
    AppendIsoDate(out, *file.date);
    out += '"';
  } else {
    out += "null";
  }
  out += ",\"description\":";
  AppendJsonString(out, file.description);
  out += ",\"host_path\":";
  if (file.host_path.empty()) {
    out += "null";
  } else {
    AppendJsonString(out, file.host_path);
  }
  out += "}\n";
}

std::string FileJson(const FileEntry& file, std::string_view index) {
  std::string path;
  std::string out;
  AppendFileJson(out, TextOf(file, path), index);
  return out;
}

std::string VolumeLine(const VolumeEntry& volume, std::string_view index) {
  std::string line;
  if (!index.empty()) line += Printable(index) + "\t";
  return line + volume.line + "\n";
}

std::string VolumeJson(const VolumeEntry& volume, std::string_view index) {
  std::string out = "{";
  if (!index.empty()) out += "\"index\":" + JsonString(index) + ",";
  out += "\"volume\":" + JsonString(volume.volume) +
         ",\"directories\":" + std::to_string(volume.directories) +
         ",\"files\":" + std::to_string(volume.files) + ",\"used\":" + std::to_string(volume.used) +
         ",\"free\":" + std::to_string(volume.free);
  return out + "}\n";
}

std::string FileCsvHeader() {
  return CsvRecord(
      {"volume", "directory", "name", "ext", "size", "date", "description", "host_path"});
}

void AppendFileCsv(std::string& out, const FileText& file) {
  char size[24];
  const std::string_view size_text(
      size,
      static_cast<std::size_t>(std::to_chars(size, size + sizeof size, file.size).ptr - size));
  char date[kIsoDateRoom];
  const std::string_view date_text(date, file.date ? WriteIsoDate(date, *file.date) : 0);
  const std::string_view fields[] = {file.volume, file.directory, file.name,        file.ext,
                                     size_text,   date_text,      file.description, file.host_path};
  for (std::size_t i = 0; i < std::size(fields); ++i) {
    if (i > 0) out += ',';
    AppendCsvField(out, fields[i]);
  }
  out += "\r\n";
}

std::string FileCsvRecord(const FileEntry& file) {
  std::string path;
  std::string out;
  AppendFileCsv(out, TextOf(file, path));
  return out;
}

std::string NcduExport(std::string_view root, const std::vector<NcduVolume>& volumes,
                       std::int64_t timestamp) {
  std::string out = "[1,0,{\"progname\":" + JsonString(kProgramName) +
                    ",\"progver\":" + JsonString(kProgramVersion) +
                    ",\"timestamp\":" + std::to_string(timestamp) + "},\n";
  out += "[{\"name\":" + JsonString(root) + "}";
  for (const NcduVolume& volume : volumes) {
    NcduDirectory top;
    // The files of a directory mostly come one after another: the last
    // directory's place in the tree is found once for all of them.
    const std::string* last_path = nullptr;
    NcduDirectory* last_directory = nullptr;
    for (const FileEntry& file : volume.files) {
      if (last_path == nullptr || *last_path != file.directory) {
        NcduDirectory* directory = &top;
        for (const std::string& part : DirectoryParts(file.directory)) {
          std::unique_ptr<NcduDirectory>& sub = directory->subdirectories[part];
          if (!sub) sub = std::make_unique<NcduDirectory>();
          directory = sub.get();
        }
        last_path = &file.directory;
        last_directory = directory;
      }
      last_directory->files.push_back(&file);
    }
    out += ",\n";
    // An unlabelled volume still needs a name ncdu can show.
    WriteNcduDirectory(out, volume.volume.empty() ? "(no label)" : volume.volume, top);
  }
  return out + "]]\n";
}

std::int64_t NoonSeconds(const DosDate& date) {
  using namespace std::chrono;
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     static_cast<unsigned>(date.day)};
  return duration_cast<seconds>(day.time_since_epoch()).count() + 12 * 3600;
}

}  // namespace qb
