#include "catalogue/name_index.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>

#include "catalogue/padded_text.h"

namespace qb {

namespace {

// The checksum of the name lines: FNV-1a over 8-byte little-endian words
// (the last one filled up with zero bytes), fast enough to check on every
// search.
std::uint64_t NamesChecksum(std::string_view bytes) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  std::uint64_t hash = 14695981039346656037ULL;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    hash = (hash ^ word) * kPrime;
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    for (std::size_t b = bytes.size(); b-- > i;) word = (word << 8) | static_cast<std::uint8_t>(bytes[b]);
    hash = (hash ^ word) * kPrime;
  }
  return hash;
}

std::string Hex16(std::uint64_t value) {
  char out[17];
  for (int i = 15; i >= 0; --i) {
    out[i] = "0123456789abcdef"[value & 0xF];
    value >>= 4;
  }
  return std::string(out, 16);
}

bool ParseHex16(std::string_view text, std::uint64_t& value) {
  if (text.size() != 16) return false;
  value = 0;
  for (char c : text) {
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) return false;
    value = (value << 4) | static_cast<std::uint64_t>(digit);
  }
  return true;
}

template <typename Number>
bool ParseNumber(std::string_view text, Number& value) {
  if (text.empty() || text.size() > 20 || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size();
}

// The next line of text from pos (without its LF); false when no LF ends it.
bool NextLine(std::string_view text, std::size_t& pos, std::string_view& line) {
  const std::size_t end = text.find('\n', pos);
  if (end == std::string_view::npos) return false;
  line = text.substr(pos, end - pos);
  pos = end + 1;
  return true;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string_view::npos ? line.npos : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string NameIndexFileName(std::string_view index_name) {
  std::string name = CompanionFileName(index_name);
  name.replace(name.size() - 2, 2, "NX");  // the companion's !HN
  return name;
}

std::string NameIndexKey(std::string_view bytes) {
  std::string key;
  key.reserve(bytes.size());
  for (char c : bytes) {
    if (c >= 'a' && c <= 'z') {
      key += static_cast<char>(c - 'a' + 'A');
    } else if (c == '\\') {
      key += "\\\\";
    } else if (c == '\t') {
      key += "\\t";
    } else if (c == '\n') {
      key += "\\n";
    } else {
      key += c;
    }
  }
  return key;
}

std::string FormatNameIndex(std::span<const Record> records, const HostNameTable& names,
                            std::uint64_t index_hash, std::uint64_t companion_hash,
                            std::string_view stamp) {
  std::map<std::string, std::vector<int>, std::less<>> positions;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const Record& record = records[i];
    if (record[fields::Mark.offset] != MarkFile) continue;
    const int position = static_cast<int>(i);
    const std::string dos_name = TrimmedRight(ReadField(record, fields::FileName)) + "." +
                                 TrimmedRight(ReadField(record, fields::Ext));
    positions[NameIndexKey(dos_name)].push_back(position);
    if (i < names.Size()) {
      const std::string path = names.Path(position);
      const std::string_view base = BaseName(path);
      if (!base.empty()) {
        std::vector<int>& list = positions[NameIndexKey(base)];
        if (list.empty() || list.back() != position) list.push_back(position);
      }
    }
  }
  std::string lines;
  for (const auto& [key, list] : positions) {
    lines += key;
    char separator = '\t';
    for (int position : list) {
      lines += separator;
      lines += std::to_string(position);
      separator = ' ';
    }
    lines += '\n';
  }
  std::string text(kNameIndexFirstLine);
  text += "\nI\t" + Hex16(index_hash) + "\t" + Hex16(companion_hash) + "\t" +
          std::to_string(records.empty() ? 0 : records.size() - 1) + "\n";
  text += "S\t" + std::string(stamp) + "\n";
  text += "N\t" + std::to_string(positions.size()) + "\t" + std::to_string(lines.size()) + "\t" +
          Hex16(NamesChecksum(lines)) + "\n";
  text += lines;
  return text;
}

std::optional<NameIndex> ParseNameIndex(std::string_view text) {
  std::size_t pos = 0;
  std::string_view line;
  if (!NextLine(text, pos, line) || line != kNameIndexFirstLine) return std::nullopt;
  NameIndex index;
  if (!NextLine(text, pos, line)) return std::nullopt;
  std::vector<std::string_view> f = Fields(line);
  if (f.size() != 4 || f[0] != "I" || !ParseHex16(f[1], index.index_hash) ||
      !ParseHex16(f[2], index.companion_hash) || !ParseNumber(f[3], index.records)) {
    return std::nullopt;
  }
  if (!NextLine(text, pos, line) || !line.starts_with("S\t")) return std::nullopt;
  index.stamp = line.substr(2);
  if (!NextLine(text, pos, line)) return std::nullopt;
  f = Fields(line);
  std::size_t count = 0;
  std::size_t bytes = 0;
  std::uint64_t checksum = 0;
  if (f.size() != 4 || f[0] != "N" || !ParseNumber(f[1], count) || !ParseNumber(f[2], bytes) ||
      !ParseHex16(f[3], checksum) || bytes != text.size() - pos) {
    return std::nullopt;
  }
  index.names = text.substr(pos);
  if ((!index.names.empty() && index.names.back() != '\n') ||
      NamesChecksum(index.names) != checksum ||
      static_cast<std::size_t>(std::count(index.names.begin(), index.names.end(), '\n')) != count) {
    return std::nullopt;
  }
  return index;
}

std::string RestampedNameIndex(std::string_view text, const NameIndex& index,
                               std::string_view stamp) {
  // The S line lies between the I line and the N line.
  const std::size_t s_line = text.find("\nS\t") + 1;
  const std::size_t n_line = text.find('\n', s_line) + 1;
  std::string out(text.substr(0, s_line));
  out += "S\t" + std::string(stamp) + "\n";
  out += text.substr(n_line, static_cast<std::size_t>(index.names.data() - text.data()) - n_line);
  out += index.names;
  return out;
}

std::optional<std::vector<int>> NameIndexCandidates(const NameIndex& index, std::string_view key) {
  std::vector<int> found;
  const std::string_view names = index.names;
  if (key.empty()) return std::nullopt;
  std::size_t from = 0;
  while (from < names.size()) {
    const void* hit = memmem(names.data() + from, names.size() - from, key.data(), key.size());
    if (hit == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - names.data());
    const std::size_t line_start = names.rfind('\n', at) == std::string_view::npos
                                       ? 0
                                       : names.rfind('\n', at) + 1;
    const std::size_t line_end = names.find('\n', at);  // the names end with one
    const std::string_view line = names.substr(line_start, line_end - line_start);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) return std::nullopt;
    if (at - line_start < tab) {
      // The key is in the name, not in the positions after it.
      std::string_view list = line.substr(tab + 1);
      while (true) {
        const std::size_t blank = list.find(' ');
        int position = 0;
        if (!ParseNumber(list.substr(0, blank), position) || position < 1 ||
            position > index.records) {
          return std::nullopt;
        }
        found.push_back(position);
        if (blank == std::string_view::npos) break;
        list.remove_prefix(blank + 1);
      }
    }
    from = line_end + 1;
  }
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  return found;
}

}  // namespace qb
