#include "catalogue/name_index.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <system_error>
#include <type_traits>
#include <utility>

#include "catalogue/padded_text.h"

namespace qb {

namespace {

// The checksum of the name lines: FNV-1a over 8-byte little-endian words
// (the last one filled up with zero bytes), fast enough to check on every
// search.
constexpr std::uint64_t kChecksumPrime = 1099511628211ULL;
constexpr std::uint64_t kChecksumBasis = 14695981039346656037ULL;

std::uint64_t NamesChecksum(std::string_view bytes, std::uint64_t hash = kChecksumBasis) {
  constexpr std::uint64_t kPrime = kChecksumPrime;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    hash = (hash ^ word) * kPrime;
  }
  if (i < bytes.size()) {
    std::uint64_t word = 0;
    for (std::size_t b = bytes.size(); b-- > i;)
      word = (word << 8) | static_cast<std::uint8_t>(bytes[b]);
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

// Each entry of a list: the record's position, then the offset and the
// length of its companion line, each 4 bytes little-endian.
constexpr std::uint64_t kEntryBytes = 12;

void AppendWord(std::string& out, std::uint32_t value) {
  for (int b = 0; b < 4; ++b) out += static_cast<char>((value >> (8 * b)) & 0xFF);
}

std::uint32_t Word(const char* bytes) {
  std::uint32_t value = 0;
  for (int b = 3; b >= 0; --b) value = (value << 8) | static_cast<std::uint8_t>(bytes[b]);
  return value;
}

// The A line: the checksum of the offsets' text, then the offsets of the
// companion sections taken, separated by blanks.
std::string SectionsLine(std::span<const std::uint32_t> sections) {
  std::string offsets;
  for (std::uint32_t offset : sections) {
    if (!offsets.empty()) offsets += ' ';
    offsets += std::to_string(offset);
  }
  return "A\t" + Hex16(NamesChecksum(offsets)) + "\t" + offsets + "\n";
}

bool ParseSectionsLine(std::string_view line, std::vector<std::uint32_t>& sections) {
  std::uint64_t checksum = 0;
  if (!line.starts_with("A\t") || line.size() < 19 || line[18] != '\t' ||
      !ParseHex16(line.substr(2, 16), checksum)) {
    return false;
  }
  std::string_view offsets = line.substr(19);
  if (NamesChecksum(offsets) != checksum) return false;
  sections.clear();
  while (!offsets.empty()) {
    const std::size_t blank = offsets.find(' ');
    std::uint32_t offset = 0;
    if (!ParseNumber(offsets.substr(0, blank), offset) ||
        (!sections.empty() && offset <= sections.back())) {
      return false;
    }
    sections.push_back(offset);
    if (blank == std::string_view::npos) break;
    offsets.remove_prefix(blank + 1);
    if (offsets.empty()) return false;
  }
  return true;
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The filter after the lists: for each of a number of buckets (a power of
// two), a bit for each block (block b in byte b / 8, bit b % 8), set when
// a name of the block holds three bytes running (of its key) whose
// trigram falls in the bucket. The buckets come in groups of a power of
// two (as few as give 64 bytes of bits), each group's bits followed by
// its checksum (8 bytes, little-endian). A block whose bit is clear in the
// bucket of any of a piece's trigrams holds no name with the piece; a bit
// set wrongly only costs a block read.

// Fewer blocks than this get no filter: a search reads them at once, most
// with the head.
constexpr std::uint64_t kFilteredBlocks = 8;
constexpr std::uint64_t kFewestBuckets = 64;
constexpr std::uint64_t kMostBuckets = 1 << 16;
constexpr std::uint64_t kGroupBytes = 64;
// A search reads no more buckets than this: the first trigrams of a
// piece leave few blocks already.
constexpr std::size_t kQueryBuckets = 8;

// How the filter of buckets over blocks is laid out, into index; false
// when it would not fit in file_size bytes.
bool ShapeFilter(std::uint64_t blocks, std::uint64_t buckets, std::uint64_t file_size,
                 NameIndex& index) {
  index.buckets = buckets;
  if (buckets == 0) return true;
  if (blocks == 0 || blocks > file_size) return false;
  index.bucket_bits = (blocks + 7) / 8;
  index.group_buckets =
      std::min(buckets, std::bit_ceil((kGroupBytes + index.bucket_bits - 1) / index.bucket_bits));
  index.group_bytes = index.group_buckets * index.bucket_bits + 8;
  return !__builtin_mul_overflow(buckets / index.group_buckets, index.group_bytes,
                                 &index.filter_bytes) &&
         index.filter_bytes <= file_size;
}

// The bucket of the three bytes at bytes: the trigram as a little-endian
// number, times 2654435761 modulo 2^32, its top bits.
std::uint32_t TrigramBucket(const char* bytes, std::uint64_t buckets) {
  const std::uint32_t trigram = std::uint32_t{static_cast<std::uint8_t>(bytes[0])} |
                                std::uint32_t{static_cast<std::uint8_t>(bytes[1])} << 8 |
                                std::uint32_t{static_cast<std::uint8_t>(bytes[2])} << 16;
  return (trigram * 2654435761u) >> (32 - std::countr_zero(buckets));
}

// A group's checksum: its number as the first 8-byte word, then its bits.
std::uint64_t GroupChecksum(std::uint64_t group, std::string_view bits) {
  return NamesChecksum(bits, (kChecksumBasis ^ group) * kChecksumPrime);
}

// About two buckets for each byte of key in a block: few enough bits set
// in each that a piece's trigrams leave few blocks besides its own.
std::uint64_t BucketsFor(std::uint64_t key_bytes, std::uint64_t blocks) {
  if (blocks < kFilteredBlocks) return 0;
  return std::bit_ceil(std::clamp(2 * key_bytes / blocks, kFewestBuckets, kMostBuckets));
}

bool ValidBuckets(std::uint64_t buckets) {
  return buckets == 0 ||
         (std::has_single_bit(buckets) && buckets >= kFewestBuckets && buckets <= kMostBuckets);
}

// The filter of the blocks whose keys (in order) begin at block_starts
// (the ordinal of each block's first key); the number of its buckets
// into buckets.
std::string FilterOf(const std::map<std::string, std::vector<int>, std::less<>>& positions,
                     const std::vector<std::size_t>& block_starts, std::uint64_t key_bytes,
                     std::uint64_t& buckets) {
  buckets = BucketsFor(key_bytes, block_starts.size());
  NameIndex shape;
  if (buckets == 0 || !ShapeFilter(block_starts.size(), buckets,
                                   std::numeric_limits<std::uint64_t>::max(), shape)) {
    buckets = 0;
    return "";
  }
  const std::size_t bits = static_cast<std::size_t>(shape.bucket_bits);
  const std::size_t in_group = static_cast<std::size_t>(shape.group_buckets);
  const std::size_t group_bytes = static_cast<std::size_t>(shape.group_bytes);
  std::string filter(static_cast<std::size_t>(shape.filter_bytes), '\0');
  std::size_t block = 0;
  std::size_t ordinal = 0;
  for (const auto& entry : positions) {
    while (block + 1 < block_starts.size() && block_starts[block + 1] <= ordinal) ++block;
    ++ordinal;
    const std::string& key = entry.first;
    const std::size_t byte = block / 8;
    const char bit = static_cast<char>(1 << (block % 8));
    for (std::size_t i = 0; i + 3 <= key.size(); ++i) {
      const std::size_t bucket = TrigramBucket(key.data() + i, buckets);
      filter[bucket / in_group * group_bytes + bucket % in_group * bits + byte] |= bit;
    }
  }
  for (std::size_t g = 0; g < buckets / in_group; ++g) {
    char* at = filter.data() + g * group_bytes;
    const std::uint64_t checksum = GroupChecksum(g, std::string_view(at, group_bytes - 8));
    for (int b = 0; b < 8; ++b) at[group_bytes - 8 + b] = static_cast<char>(checksum >> (8 * b));
  }
  return filter;
}

// Whether the bytes of group number group read as written.
bool GroupIntact(std::uint64_t group, std::string_view bytes) {
  if (bytes.size() < 8) return false;
  std::uint64_t written = 0;
  for (int b = 7; b >= 0; --b) {
    written = (written << 8) | static_cast<std::uint8_t>(bytes[bytes.size() - 8 + b]);
  }
  return GroupChecksum(group, bytes.substr(0, bytes.size() - 8)) == written;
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
                            const CompanionLines& lines, std::span<const std::uint32_t> sections,
                            std::uint64_t index_hash, std::uint64_t companion_hash,
                            std::string_view stamp, std::size_t block_bytes) {
  const NameIndexParts parts = FormatNameIndexParts(records, names, lines, sections, index_hash,
                                                    companion_hash, stamp, block_bytes);
  std::string text;
  std::size_t size = 0;
  for (const std::string& part : parts) size += part.size();
  text.reserve(size);
  for (const std::string& part : parts) text += part;
  return text;
}

NameIndexParts FormatNameIndexParts(std::span<const Record> records, const HostNameTable& names,
                                    const CompanionLines& lines,
                                    std::span<const std::uint32_t> sections,
                                    std::uint64_t index_hash, std::uint64_t companion_hash,
                                    std::string_view stamp, std::size_t block_bytes) {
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
  std::string name_lines;
  std::string directory;
  std::string lists;
  // Three words for each position: a list grown by doubling would hold its
  // old and new copies at once.
  std::size_t listed = 0;
  for (const auto& entry : positions) listed += entry.second.size();
  lists.reserve(12 * listed);
  std::size_t block_start = 0;
  std::string_view block_first;
  std::size_t blocks = 0;
  // Where each block begins among the keys, and the bytes of all keys:
  // what the filter is made from.
  std::vector<std::size_t> block_starts;
  std::uint64_t key_bytes = 0;
  auto end_block = [&] {
    if (name_lines.size() == block_start) return;
    directory += block_first;
    directory += '\t';
    directory += std::to_string(name_lines.size() - block_start);
    directory += '\t';
    directory += Hex16(NamesChecksum(std::string_view(name_lines).substr(block_start)));
    directory += '\n';
    block_start = name_lines.size();
    ++blocks;
  };
  std::string line;
  std::size_t ordinal = 0;
  for (const auto& [key, list] : positions) {
    const std::size_t list_start = lists.size();
    for (int position : list) {
      const CompanionLine companion =
          static_cast<std::size_t>(position) < lines.size() ? lines[position] : CompanionLine{};
      AppendWord(lists, static_cast<std::uint32_t>(position));
      AppendWord(lists, companion.offset);
      AppendWord(lists, companion.length);
    }
    line = key;
    line += '\t';
    line += std::to_string(list_start);
    line += '\t';
    line += std::to_string(list.size());
    line += '\t';
    line += Hex16(NamesChecksum(std::string_view(lists).substr(list_start)));
    line += '\n';
    if (name_lines.size() - block_start + line.size() > block_bytes) end_block();
    if (name_lines.size() == block_start) {
      block_first = key;
      block_starts.push_back(ordinal);
    }
    name_lines += line;
    key_bytes += key.size();
    ++ordinal;
  }
  end_block();
  std::uint64_t buckets = 0;
  std::string filter = FilterOf(positions, block_starts, key_bytes, buckets);
  std::string text(kNameIndexFirstLine);
  text += "\nI\t" + Hex16(index_hash) + "\t" + Hex16(companion_hash) + "\t" +
          std::to_string(records.empty() ? 0 : records.size() - 1) + "\n";
  text += SectionsLine(sections);
  text += "S\t" + std::string(stamp) + "\n";
  text += "N\t" + std::to_string(positions.size()) + "\t" + std::to_string(name_lines.size()) +
          "\t" + std::to_string(lists.size()) + "\t" + std::to_string(blocks) + "\t" +
          std::to_string(directory.size()) + "\t" + Hex16(NamesChecksum(directory)) + "\t" +
          std::to_string(buckets) + "\n";
  text += directory;
  return {std::move(text), std::move(name_lines), std::move(lists), std::move(filter)};
}

namespace {

// The five lines before the names: where each begins and ends.
struct HeadLines {
  std::string_view first, i, a, s, n;
  std::size_t names_start = 0;
};

std::optional<HeadLines> ReadHeadLines(std::string_view start) {
  HeadLines head;
  std::size_t pos = 0;
  if (!NextLine(start, pos, head.first) || head.first != kNameIndexFirstLine ||
      !NextLine(start, pos, head.i) || !NextLine(start, pos, head.a) ||
      !NextLine(start, pos, head.s) || !NextLine(start, pos, head.n) ||
      !head.s.starts_with("S\t")) {
    return std::nullopt;
  }
  head.names_start = pos;
  return head;
}

struct NLine {
  std::size_t count = 0;
  std::uint64_t names = 0;
  std::uint64_t lists = 0;
  std::uint64_t blocks = 0;
  std::uint64_t directory = 0;
  std::uint64_t checksum = 0;
  std::uint64_t buckets = 0;
};

std::optional<NLine> ReadNLine(std::string_view line) {
  const std::vector<std::string_view> f = Fields(line);
  NLine n;
  if (f.size() != 8 || f[0] != "N" || !ParseNumber(f[1], n.count) || !ParseNumber(f[2], n.names) ||
      !ParseNumber(f[3], n.lists) || !ParseNumber(f[4], n.blocks) ||
      !ParseNumber(f[5], n.directory) || !ParseHex16(f[6], n.checksum) ||
      !ParseNumber(f[7], n.buckets) || n.lists % kEntryBytes != 0 || !ValidBuckets(n.buckets)) {
    return std::nullopt;
  }
  return n;
}

// The key of a name line: what comes before its first TAB.
std::string_view KeyOf(std::string_view line) { return line.substr(0, line.find('\t')); }

// Checks the block's bytes: its checksum, its lines whole, its first key
// the directory's and its last before the next block's first (next;
// nullptr for the last block); with every_line, that each key comes after
// the one before as well.
bool BlockIntact(const NameBlock& block, std::string_view bytes, const NameBlock* next,
                 bool every_line) {
  std::uint64_t checksum = 0;
  if (bytes.size() != block.bytes || bytes.empty() || bytes.back() != '\n' ||
      !ParseHex16(block.checksum, checksum) || NamesChecksum(bytes) != checksum ||
      KeyOf(bytes.substr(0, bytes.find('\n'))) != block.first) {
    return false;
  }
  const std::size_t last_line =
      bytes.size() < 2 ? std::string_view::npos : bytes.rfind('\n', bytes.size() - 2);
  const std::string_view last =
      KeyOf(bytes.substr(last_line == std::string_view::npos ? 0 : last_line + 1));
  if (next != nullptr && !(last < next->first)) return false;
  if (!every_line) return true;
  std::string_view before;
  std::size_t pos = 0;
  std::string_view line;
  while (NextLine(bytes, pos, line)) {
    const std::string_view key = KeyOf(line);
    if (before.data() != nullptr && key <= before) return false;
    before = key;
  }
  return true;
}

}  // namespace

std::optional<std::uint64_t> NameIndexHeadSize(std::string_view start) {
  const std::optional<HeadLines> head = ReadHeadLines(start);
  if (!head) return std::nullopt;
  const std::optional<NLine> n = ReadNLine(head->n);
  if (!n || n->directory > std::numeric_limits<std::uint64_t>::max() - head->names_start) {
    return std::nullopt;
  }
  return head->names_start + n->directory;
}

namespace {

// The I, A and S lines of the head into index.
bool ReadLinesBeforeNames(const HeadLines& head, NameIndex& index) {
  std::vector<std::string_view> f = Fields(head.i);
  if (f.size() != 4 || f[0] != "I" || !ParseHex16(f[1], index.index_hash) ||
      !ParseHex16(f[2], index.companion_hash) || !ParseNumber(f[3], index.records) ||
      !ParseSectionsLine(head.a, index.sections)) {
    return false;
  }
  index.stamp = head.s.substr(2);
  return true;
}

}  // namespace

std::optional<NameIndex> ParseNameIndexLines(std::string_view start) {
  const std::optional<HeadLines> head = ReadHeadLines(start);
  NameIndex index;
  if (!head || !ReadLinesBeforeNames(*head, index)) return std::nullopt;
  return index;
}

std::optional<NameIndex> ParseNameIndex(std::string_view text, std::uint64_t file_size) {
  const std::optional<HeadLines> head = ReadHeadLines(text);
  if (!head) return std::nullopt;
  NameIndex index;
  if (!ReadLinesBeforeNames(*head, index)) return std::nullopt;
  const std::optional<NLine> n = ReadNLine(head->n);
  const std::size_t pos = head->names_start;
  if (!n || n->directory > text.size() - pos || n->names > file_size ||
      n->lists > file_size - n->names ||
      !ShapeFilter(n->blocks, n->buckets, file_size - n->names - n->lists, index) ||
      pos + n->directory != file_size - n->names - n->lists - index.filter_bytes) {
    return std::nullopt;
  }
  const std::string_view directory = text.substr(pos, n->directory);
  if ((!directory.empty() && directory.back() != '\n') || NamesChecksum(directory) != n->checksum ||
      n->blocks > directory.size()) {
    return std::nullopt;
  }
  index.names_offset = pos + n->directory;
  index.names_bytes = n->names;
  index.lists_offset = index.names_offset + n->names;
  index.lists_bytes = n->lists;
  index.filter_offset = index.lists_offset + n->lists;
  index.loaded = text;
  // The blocks follow one another in the order of their first keys, and
  // together are the names.
  index.blocks.reserve(static_cast<std::size_t>(n->blocks));
  std::uint64_t offset = index.names_offset;
  std::size_t at = 0;
  std::string_view line;
  while (NextLine(directory, at, line)) {
    // The first key, its bytes, its checksum: a key holds no TAB.
    const std::size_t second_tab = line.rfind('\t');
    const std::size_t first_tab = second_tab == std::string_view::npos || second_tab == 0
                                      ? std::string_view::npos
                                      : line.rfind('\t', second_tab - 1);
    if (first_tab == std::string_view::npos) return std::nullopt;
    NameBlock block;
    block.first = line.substr(0, first_tab);
    block.offset = offset;
    block.checksum = line.substr(second_tab + 1);
    if (block.first.find('\t') != std::string_view::npos ||
        !ParseNumber(line.substr(first_tab + 1, second_tab - first_tab - 1), block.bytes) ||
        block.checksum.size() != 16 || block.bytes == 0 ||
        block.bytes > index.lists_offset - offset ||
        (!index.blocks.empty() && block.first <= index.blocks.back().first)) {
      return std::nullopt;
    }
    offset += block.bytes;
    index.blocks.push_back(block);
  }
  if (index.blocks.size() != n->blocks || offset != index.lists_offset) return std::nullopt;
  return index;
}

std::optional<NameIndex> ParseNameIndex(std::string_view text) {
  std::optional<NameIndex> index = ParseNameIndex(text, text.size());
  if (!index) return std::nullopt;
  for (std::size_t b = 0; b < index->blocks.size(); ++b) {
    const NameBlock& block = index->blocks[b];
    if (!BlockIntact(block, text.substr(block.offset, block.bytes),
                     b + 1 < index->blocks.size() ? &index->blocks[b + 1] : nullptr,
                     /*every_line=*/true)) {
      return std::nullopt;
    }
  }
  for (std::uint64_t g = 0; index->buckets > 0 && g < index->buckets / index->group_buckets; ++g) {
    if (!GroupIntact(
            g, text.substr(static_cast<std::size_t>(index->filter_offset + g * index->group_bytes),
                           static_cast<std::size_t>(index->group_bytes)))) {
      return std::nullopt;
    }
  }
  return index;
}

std::string RestampedNameIndex(std::string_view text, std::string_view stamp) {
  // The S line lies between the I line and the N line.
  const std::size_t s_line = text.find("\nS\t") + 1;
  const std::size_t n_line = text.find('\n', s_line) + 1;
  std::string out(text.substr(0, s_line));
  out += "S\t" + std::string(stamp) + "\n";
  out += text.substr(n_line);
  return out;
}

namespace {

// The blocks [first, last) that can hold a name that begins with prefix:
// from the last whose first key is not above it, up to the first whose
// first key is above every name that begins with it.
std::pair<std::size_t, std::size_t> BlocksFor(const std::vector<NameBlock>& blocks,
                                              std::string_view prefix) {
  if (prefix.empty() || blocks.empty()) return {0, blocks.size()};
  std::size_t first = static_cast<std::size_t>(
      std::upper_bound(blocks.begin(), blocks.end(), prefix,
                       [](std::string_view p, const NameBlock& b) { return p < b.first; }) -
      blocks.begin());
  if (first > 0) --first;
  std::size_t last = first + 1;
  while (last < blocks.size() && blocks[last].first.starts_with(prefix)) ++last;
  return {first, last};
}

// The lines of names (whole lines) that begin with prefix and hold piece
// before their first TAB, each given to take; false when a line cannot be
// read or take says so.
bool EachLineWith(std::string_view names, const NameIndexQuery& query,
                  const std::function<bool(std::string_view)>& take) {
  const std::string_view piece = query.piece;
  // A search for a name no line holds looks at every byte of the names:
  // the piece's length is skipped at a time where its bytes cannot fit.
  const std::boyer_moore_horspool_searcher searcher(piece.begin(), piece.end());
  std::size_t from = 0;
  while (from < names.size()) {
    const auto hit =
        std::search(names.begin() + static_cast<std::ptrdiff_t>(from), names.end(), searcher);
    if (hit == names.end()) break;
    const std::size_t at = static_cast<std::size_t>(hit - names.begin());
    const std::size_t newline = at == 0 ? std::string_view::npos : names.rfind('\n', at - 1);
    const std::size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
    const std::size_t line_end = names.find('\n', at);  // the blocks end with one
    if (line_end == std::string_view::npos) return false;
    const std::string_view line = names.substr(line_start, line_end - line_start);
    from = line_end + 1;
    // The piece in the offset, count or checksum after the name is no hit.
    const std::string_view key = KeyOf(line);
    if (at + piece.size() > line_start + key.size() || !key.starts_with(query.prefix)) continue;
    if (!take(line)) return false;
  }
  return true;
}

// The entries of the lists of the names' lines that begin with the
// query's prefix and hold its piece, each list read through read into
// bytes, added to found; false when a line or a list is damaged or cannot
// be read.
bool LinesWith(std::string_view names, const NameIndexQuery& query, const NameIndex& index,
               std::string& bytes, const NameIndexReader& read,
               std::vector<NameIndexEntry>& found) {
  return EachLineWith(names, query, [&](std::string_view line) {
    const std::vector<std::string_view> f = Fields(line);
    std::uint64_t offset = 0;
    std::uint64_t entries = 0;
    std::uint64_t checksum = 0;
    if (f.size() != 4 || !ParseNumber(f[1], offset) || !ParseNumber(f[2], entries) ||
        !ParseHex16(f[3], checksum) || offset % kEntryBytes != 0 || entries == 0 ||
        offset > index.lists_bytes || entries > (index.lists_bytes - offset) / kEntryBytes) {
      return false;
    }
    if (!read(index.lists_offset + offset, static_cast<std::size_t>(entries * kEntryBytes),
              bytes) ||
        bytes.size() != entries * kEntryBytes || NamesChecksum(bytes) != checksum) {
      return false;
    }
    int previous = 0;
    for (std::size_t e = 0; e < entries; ++e) {
      const char* entry = bytes.data() + e * kEntryBytes;
      const std::uint32_t position = Word(entry);
      NameIndexEntry decoded{static_cast<int>(position), {Word(entry + 4), Word(entry + 8)}};
      if (position <= static_cast<std::uint32_t>(previous) ||
          position > static_cast<std::uint32_t>(index.records)) {
        return false;
      }
      previous = decoded.position;
      found.push_back(decoded);
    }
    return true;
  });
}

// The bytes of the name index at offset: a view of what was loaded, or
// read through read into out.
using BytesAt = std::function<std::optional<std::string_view>(
    std::uint64_t offset, std::uint64_t size, std::string& out)>;

// The runs [from, to) of the blocks among [first, last) that can hold a
// name with the query's piece: those whose bit is set in the bucket of
// each of its first trigrams. All of them where the name index has no
// filter, the piece is shorter than a trigram, or the blocks are too few
// to be worth it. False when a bucket read is damaged or cannot be read.
bool BlockRuns(const NameIndex& index, const NameIndexQuery& query, std::size_t first,
               std::size_t last, const BytesAt& bytes_at,
               std::vector<std::pair<std::size_t, std::size_t>>& runs) {
  const std::string_view piece = query.piece;
  if (index.buckets == 0 || piece.size() < 3 || last - first < kFilteredBlocks) {
    runs.push_back({first, last});
    return true;
  }
  std::vector<std::uint64_t> wanted;
  for (std::size_t i = 0; i + 3 <= piece.size() && wanted.size() < kQueryBuckets; ++i) {
    const std::uint64_t bucket = TrigramBucket(piece.data() + i, index.buckets);
    if (std::find(wanted.begin(), wanted.end(), bucket) == wanted.end()) wanted.push_back(bucket);
  }
  std::sort(wanted.begin(), wanted.end());
  std::vector<bool> kept(last - first, true);
  std::string room;
  std::optional<std::string_view> group;
  std::uint64_t group_number = 0;
  for (std::uint64_t bucket : wanted) {
    // The buckets of one group are read and checked once.
    if (!group || bucket / index.group_buckets != group_number) {
      group_number = bucket / index.group_buckets;
      group =
          bytes_at(index.filter_offset + group_number * index.group_bytes, index.group_bytes, room);
      if (!group || !GroupIntact(group_number, *group)) return false;
    }
    const std::string_view bits =
        group->substr(static_cast<std::size_t>(bucket % index.group_buckets * index.bucket_bits),
                      static_cast<std::size_t>(index.bucket_bits));
    bool any = false;
    for (std::size_t b = first; b < last; ++b) {
      if (((static_cast<std::uint8_t>(bits[b / 8]) >> (b % 8)) & 1) == 0) kept[b - first] = false;
      any = any || kept[b - first];
    }
    if (!any) return true;
  }
  for (std::size_t b = first; b < last;) {
    if (!kept[b - first]) {
      ++b;
      continue;
    }
    std::size_t to = b + 1;
    while (to < last && kept[to - first]) ++to;
    runs.push_back({b, to});
    b = to;
  }
  return true;
}

}  // namespace

std::optional<std::vector<NameIndexEntry>> NameIndexEntries(const NameIndex& index,
                                                            const NameIndexQuery& query,
                                                            const NameIndexReader& read,
                                                            std::string* room) {
  if (query.piece.empty()) return std::nullopt;
  std::vector<NameIndexEntry> found;
  const auto [first, last] = BlocksFor(index.blocks, query.prefix);
  if (first == last) return found;
  const BytesAt bytes_at = [&](std::uint64_t offset, std::uint64_t size,
                               std::string& out) -> std::optional<std::string_view> {
    if (offset <= index.loaded.size() && size <= index.loaded.size() - offset) {
      return index.loaded.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
    }
    if (size > std::numeric_limits<std::size_t>::max() ||
        !read(offset, static_cast<std::size_t>(size), out) || out.size() != size) {
      return std::nullopt;
    }
    return std::string_view(out);
  };
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  if (!BlockRuns(index, query, first, last, bytes_at, runs)) return std::nullopt;
  std::string own_room;
  std::string& read_names = room != nullptr ? *room : own_room;
  std::string bytes;
  for (const auto& [from, to] : runs) {
    // Each run of blocks is read in one piece, unless it was read with the
    // head.
    const std::uint64_t start = index.blocks[from].offset;
    const std::uint64_t end = index.blocks[to - 1].offset + index.blocks[to - 1].bytes;
    const std::optional<std::string_view> names = bytes_at(start, end - start, read_names);
    if (!names) return std::nullopt;
    for (std::size_t b = from; b < to; ++b) {
      const NameBlock& block = index.blocks[b];
      // The order of the lines within the block is the writer's: the whole
      // block is looked through whatever it is.
      if (!BlockIntact(block,
                       names->substr(static_cast<std::size_t>(block.offset - start),
                                     static_cast<std::size_t>(block.bytes)),
                       b + 1 < index.blocks.size() ? &index.blocks[b + 1] : nullptr,
                       /*every_line=*/false)) {
        return std::nullopt;
      }
    }
    if (!LinesWith(*names, query, index, bytes, read, found)) return std::nullopt;
  }
  std::stable_sort(
      found.begin(), found.end(),
      [](const NameIndexEntry& a, const NameIndexEntry& b) { return a.position < b.position; });
  // A record both of whose names hold the key comes once; both lists name
  // the same line for it.
  std::vector<NameIndexEntry> once;
  for (const NameIndexEntry& entry : found) {
    if (!once.empty() && once.back().position == entry.position) {
      if (once.back().line.offset != entry.line.offset ||
          once.back().line.length != entry.line.length) {
        return std::nullopt;
      }
      continue;
    }
    once.push_back(entry);
  }
  return once;
}

std::optional<std::vector<int>> NameIndexCandidates(std::string_view text, const NameIndex& index,
                                                    const NameIndexQuery& query) {
  const std::optional<std::vector<NameIndexEntry>> entries =
      NameIndexEntries(index, query, [&](std::uint64_t offset, std::size_t size, std::string& out) {
        if (offset > text.size() || size > text.size() - offset) return false;
        out.assign(text.substr(static_cast<std::size_t>(offset), size));
        return true;
      });
  if (!entries) return std::nullopt;
  std::vector<int> positions;
  positions.reserve(entries->size());
  for (const NameIndexEntry& entry : *entries) positions.push_back(entry.position);
  return positions;
}

}  // namespace qb
