#include "commands/output_formats.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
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

// Decoding turns malformed bytes into U+FFFD, so encoding the result again gives well-formed UTF-8
// whatever came in.
std::string Valid(std::string_view utf8) { return EncodeUtf8(DecodeUtf8(utf8)); }

// Each byte's class for a JSON string from a table: a mark for one to be
// escaped, another for one outside ASCII.
constexpr auto kJsonClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c == '"' || c == '\\' || c < 0x20 || c == 0x7F) classes[c] |= 1;
    if (c >= 0x80) classes[c] |= 2;
  }
  return classes;
}();
constexpr auto& kClasses = kJsonClasses;

// The escape of a byte that must have one, written at at: its length (at
// most 6).
std::size_t WriteJsonEscape(char* at, unsigned char byte) {
  switch (byte) {
    case '"':
    case '\\':
      at[0] = '\\';
      at[1] = static_cast<char>(byte);
      return 2;
    case '\n': std::memcpy(at, "\\n", 2); return 2;
    case '\t': std::memcpy(at, "\\t", 2); return 2;
    case '\r': std::memcpy(at, "\\r", 2); return 2;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      std::memcpy(at, "\\u00", 4);
      at[4] = kHex[byte >> 4];
      at[5] = kHex[byte & 0x0F];
      return 6;
    }
  }
}

// The JSON string of UTF-8 text appended to out, quotes and all.
void AppendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // ASCII is valid UTF-8 as it is: only other text is decoded to be made
  // so; text with nothing to escape goes out whole.
  std::uint8_t seen = 0;
  for (char c : utf8) seen |= kClasses[static_cast<unsigned char>(c)];
  if (seen == 0) {
    out.append(utf8);
    out += '"';
    return;
  }
  std::string valid;
  if ((seen & 2) != 0) {
    valid = Valid(utf8);
    utf8 = valid;
  }
  // Runs of bytes that need no escape go out whole.
  std::size_t run = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    const auto byte = static_cast<unsigned char>(c);
    if ((kClasses[byte] & 1) == 0) continue;
    out.append(utf8.data() + run, i - run);
    run = i + 1;
    char escaped[6];
    out.append(escaped, WriteJsonEscape(escaped, byte));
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

// An unknown date gives an empty text, so the column or field stays in place and those after it do
// not shift.
std::string DateText(const FileEntry& file) { return file.date ? IsoDate(*file.date) : ""; }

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

// Each byte's class for a CSV field from a table: a mark for a byte that
// asks for quotes, another for one that is not plain.
constexpr auto kCsvClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    if (c == ',' || c == '"' || c == '\n') classes[c] |= 1;
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\n') classes[c] |= 2;
  }
  return classes;
}();

std::uint8_t CsvClassOf(std::string_view text) {
  std::uint8_t seen = 0;
  for (char c : text) seen |= kCsvClasses[static_cast<unsigned char>(c)];
  return seen;
}

// A field of plain text written at at, which has room for twice its bytes
// and two more, as AppendCsvField would write it: the end, or nullptr
// for a field that is not plain.
char* PutPlainCsvField(char* at, std::string_view text) {
  const std::uint8_t seen = CsvClassOf(text);
  if ((seen & 2) != 0) return nullptr;
  if ((seen & 1) == 0) return at + text.copy(at, text.size());  // an empty view may point nowhere
  *at++ = '"';
  for (char c : text) {
    if (c == '"') *at++ = '"';
    *at++ = c;
  }
  *at++ = '"';
  return at;
}

// One CSV field, made safe for a terminal and quoted where it must be.
void AppendCsvField(std::string& out, std::string_view text) {
  // One look at the bytes tells both whether the text is plain and whether
  // it needs quotes.
  const std::uint8_t seen = CsvClassOf(text);
  const bool plain = (seen & 2) == 0;
  bool quoted = (seen & 1) != 0;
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
  for (std::size_t quote = text.find('"'); quote != std::string_view::npos;
       quote = text.find('"')) {
    out.append(text.substr(0, quote + 1));
    out += '"';
    text.remove_prefix(quote + 1);
  }
  out.append(text);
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

namespace {

// Where a file's JSON object is written: into a string (any text), or
// straight into room made for the object at its longest (ASCII only: a
// string that is not gives false, and the object is written again the
// other way).
class StringSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  void Literal(std::string_view text) { out_ += text; }
  bool String(std::string_view text) {
    AppendJsonString(out_, text);
    return true;
  }
  void Number(std::int64_t value) { AppendNumber(out_, value); }

 private:
  std::string& out_;
};

class RoomSink {
 public:
  explicit RoomSink(char* at) : at_(at) {}
  // Room for: a string at most 6 bytes a byte and its quotes; a number
  // or a date at most kIsoDateRoom.
  static constexpr std::size_t kPerByte = 6;
  void Literal(std::string_view text) { at_ += text.copy(at_, text.size()); }
  bool String(std::string_view text) {
    std::uint8_t seen = 0;
    for (char c : text) seen |= kJsonClasses[static_cast<unsigned char>(c)];
    if ((seen & 2) != 0) return false;
    *at_++ = '"';
    if (seen == 0) {
      Literal(text);
    } else {
      for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((kJsonClasses[byte] & 1) == 0) {
          *at_++ = c;
        } else {
          at_ += WriteJsonEscape(at_, byte);
        }
      }
    }
    *at_++ = '"';
    return true;
  }
  void Number(std::int64_t value) { at_ = std::to_chars(at_, at_ + 24, value).ptr; }
  char* At() const { return at_; }

 private:
  char* at_;
};

template <typename Sink>
bool WriteFileJson(Sink& sink, const FileText& file, std::string_view index) {
  sink.Literal("{");
  if (!index.empty()) {
    sink.Literal("\"index\":");
    if (!sink.String(index)) return false;
    sink.Literal(",");
  }
  sink.Literal("\"volume\":");
  if (!sink.String(file.volume)) return false;
  sink.Literal(",\"path\":");
  if (!sink.String(file.path)) return false;
  sink.Literal(",\"directory\":");
  if (!sink.String(file.directory)) return false;
  sink.Literal(",\"name\":");
  if (!sink.String(file.name)) return false;
  sink.Literal(",\"ext\":");
  if (!sink.String(file.ext)) return false;
  sink.Literal(",\"size\":");
  sink.Number(file.size);
  sink.Literal(",\"date\":");
  if (file.date) {
    sink.Literal("\"");
    sink.Literal(file.iso_date);
    sink.Literal("\"");
  } else {
    sink.Literal("null");
  }
  sink.Literal(",\"description\":");
  if (!sink.String(file.description)) return false;
  sink.Literal(",\"host_path\":");
  if (file.host_path.empty()) {
    sink.Literal("null");
  } else if (!sink.String(file.host_path)) {
    return false;
  }
  sink.Literal("}\n");
  return true;
}

}  // namespace

void AppendFileJson(std::string& out, const FileText& file, std::string_view index) {
  // The keys, the numbers and the date take less than this.
  std::size_t longest = 256;
  for (std::string_view text : {index, file.volume, file.path, file.directory, file.name, file.ext,
                                file.description, file.host_path}) {
    longest += RoomSink::kPerByte * text.size() + 2;
  }
  const std::size_t start = out.size();
  out.resize(start + longest);
  RoomSink room(out.data() + start);
  if (WriteFileJson(room, file, index)) {
    out.resize(static_cast<std::size_t>(room.At() - out.data()));
    return;
  }
  out.resize(start);
  StringSink whole(out);
  WriteFileJson(whole, file, index);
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
  const std::string_view fields[] = {file.volume, file.directory, file.name,        file.ext,
                                     size_text,   file.iso_date,  file.description, file.host_path};
  // Fields of plain text (the most by far) are laid straight into room
  // made for the record at its longest, every quote doubled and two more
  // around; the first that is not plain sends the record the long way.
  std::size_t longest = 2;
  for (std::string_view field : fields) longest += 2 * field.size() + 3;
  const std::size_t start = out.size();
  out.resize(start + longest);
  char* at = out.data() + start;
  bool plain = true;
  for (std::size_t i = 0; plain && i < std::size(fields); ++i) {
    if (i > 0) *at++ = ',';
    // A plain record's texts, the size and the date need no look.
    if (i + 1 < std::size(fields) && (file.plain || i == 4 || i == 5)) {
      at += fields[i].copy(at, fields[i].size());
      continue;
    }
    at = PutPlainCsvField(at, fields[i]);
    plain = at != nullptr;
  }
  if (plain) {
    *at++ = '\r';
    *at++ = '\n';
    out.resize(static_cast<std::size_t>(at - out.data()));
    return;
  }
  out.resize(start);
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

NcduWriter::NcduWriter(std::string& out, std::string_view root, std::int64_t timestamp)
    : out_(out) {
  out_ += "[1,0,{\"progname\":";
  AppendJsonString(out_, kProgramName);
  out_ += ",\"progver\":";
  AppendJsonString(out_, kProgramVersion);
  out_ += ",\"timestamp\":";
  AppendNumber(out_, timestamp);
  out_ += "},\n";
  OpenDirectory(root);
}

void NcduWriter::OpenDirectory(std::string_view name) {
  if (depth_++ > 0) out_ += ",\n";
  out_ += "[{\"name\":";
  AppendJsonString(out_, name);
  out_ += '}';
}

void NcduWriter::File(std::string_view name, std::int64_t size,
                      const std::optional<DosDate>& date) {
  out_ += ",\n{\"name\":";
  AppendJsonString(out_, name);
  out_ += ",\"asize\":";
  AppendNumber(out_, size);
  out_ += ",\"dsize\":";
  AppendNumber(out_, size);
  if (date) {
    // The files of a volume mostly share a few dates: each is converted
    // once, and kept in a slot of its own day of the month and month.
    Converted& slot =
        dates_[static_cast<std::size_t>(date->day * 13 + date->month) % dates_.size()];
    if (!slot.known || slot.date.year != date->year || slot.date.month != date->month ||
        slot.date.day != date->day) {
      slot = Converted{true, *date, NoonSeconds(*date)};
    }
    out_ += ",\"mtime\":";
    AppendNumber(out_, slot.seconds);
  }
  out_ += '}';
}

void NcduWriter::CloseDirectory() {
  out_ += ']';
  --depth_;
}

void NcduWriter::End() {
  while (depth_ > 0) CloseDirectory();
  out_ += "]\n";
}

std::string_view NcduVolumeName(std::string_view volume) {
  // An unlabelled volume still needs a name ncdu can show.
  return volume.empty() ? "(no label)" : volume;
}

struct NcduTree::Node {
  std::map<std::string, std::unique_ptr<Node>, std::less<>> subdirectories;
  std::vector<std::pair<int, int>> runs;  // the first file and the count of each run
};

NcduTree::NcduTree() : top_(std::make_unique<Node>()) {}
NcduTree::~NcduTree() = default;
NcduTree::NcduTree(NcduTree&&) noexcept = default;
NcduTree& NcduTree::operator=(NcduTree&&) noexcept = default;

void NcduTree::Add(std::string_view directory, int file) {
  // The files of a directory mostly come one after another: the last
  // directory's place in the tree is found once for all of them.
  if (last_ == nullptr || directory != last_directory_) {
    Node* node = top_.get();
    std::size_t start = 0;
    while (start <= directory.size()) {
      const std::size_t slash = directory.find('\\', start);
      const std::size_t end = slash == std::string_view::npos ? directory.size() : slash;
      if (end > start) {
        const std::string_view part = directory.substr(start, end - start);
        auto found = node->subdirectories.find(part);
        if (found == node->subdirectories.end()) {
          found = node->subdirectories.emplace(std::string(part), std::make_unique<Node>()).first;
        }
        node = found->second.get();
      }
      if (slash == std::string_view::npos) break;
      start = slash + 1;
    }
    last_directory_.assign(directory);
    last_ = node;
  }
  std::vector<std::pair<int, int>>& runs = last_->runs;
  if (!runs.empty() && runs.back().first + runs.back().second == file) {
    ++runs.back().second;
  } else {
    runs.emplace_back(file, 1);
  }
}

void NcduTree::Write(NcduWriter& writer, std::string_view name,
                     const std::function<void(int first, int count)>& files) const {
  Write(writer, name, *top_, files);
}

void NcduTree::Write(NcduWriter& writer, std::string_view name, const Node& node,
                     const std::function<void(int first, int count)>& files) {
  // Subdirectories in name order, then the files in the order they came.
  writer.OpenDirectory(name);
  for (const auto& [sub_name, sub] : node.subdirectories) Write(writer, sub_name, *sub, files);
  for (const auto& [first, count] : node.runs) files(first, count);
  writer.CloseDirectory();
}

std::string NcduExport(std::string_view root, const std::vector<NcduVolume>& volumes,
                       std::int64_t timestamp) {
  std::string out;
  NcduWriter writer(out, root, timestamp);
  for (const NcduVolume& volume : volumes) {
    NcduTree tree;
    std::vector<const FileEntry*> files;
    for (const FileEntry& file : volume.files) {
      tree.Add(file.directory, static_cast<int>(files.size()));
      files.push_back(&file);
    }
    tree.Write(writer, NcduVolumeName(volume.volume), [&](int first, int count) {
      for (int k = first; k < first + count; ++k) {
        const FileEntry& file = *files[static_cast<std::size_t>(k)];
        writer.File(file.name, file.size, file.date);
      }
    });
  }
  writer.End();
  return out;
}

std::int64_t NoonSeconds(const DosDate& date) {
  using namespace std::chrono;
  // 1 January 1970 is day 0 and gives 43200; 1 January 1980 is day 3652 and gives 315576000.
  const sys_days day{year{date.year} / month{static_cast<unsigned>(date.month)} /
                     static_cast<unsigned>(date.day)};
  return duration_cast<seconds>(day.time_since_epoch()).count() + 12 * 3600;
}

}  // namespace qb
