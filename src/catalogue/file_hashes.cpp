/*
 * Keeps content hashes in a store keyed by what a record is, and moves them to and from a text
 * file. For saving, the table is grouped by volume and each hashed file is looked up in the store,
 * then written as a V line per volume followed by its H lines, numbered by place within the
 * volume. Reading parses the text into sections first, then matches each against the same grouping
 * and yields hashes by table position. StoreHashes turns those positions back into keys, so it
 * must run while the table and host names still stand as they did when the text was applied.
 */
#include "catalogue/file_hashes.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <utility>
#include <vector>

#include "catalogue/sort_records.h"
#include "dos/dos.h"

namespace qb {

namespace {

constexpr std::string_view kHashExtension = "!HS";
constexpr char kVolumeTag = 'V';
constexpr char kHashTag = 'H';
constexpr int kFingerprintDigits = 16;

// A hash file larger than this is not one this program wrote: a full
// table of hashed files stays far below it.
constexpr std::int64_t kLargestHashFile = std::int64_t{128} << 20;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The digits must fill the whole text: "12x" stops early and fails, as do a sign, a blank and a
// number beyond 64 bits. On failure value may be left as it was, so callers start it at 0.
bool ParseNumber(std::string_view text, std::uint64_t& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// Always gives at least one part, even for an empty line, so callers may use front() unchecked.
// Empty fields are kept: a line ending in two tabs has two empty parts at its end. The parts are
// views into the line's text and must not outlive it.
std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t tab = line.find('\t');
    parts.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return parts;
    line.remove_prefix(tab + 1);
  }
}

// One V line and the H lines under it, held back until the whole text is read, because a bad line
// further down discards the hashes before it too.
struct Section {
  std::string label;
  std::uint64_t files = 0;
  std::uint64_t fingerprint = 0;
  std::vector<std::pair<std::uint64_t, FileHashes>> hashes;  // file number -> hashes
  bool damaged = false;
};

bool ParseHashLine(const std::vector<std::string_view>& parts, std::uint64_t& number,
                   FileHashes& hashes) {
  std::array<std::uint8_t, 4> crc{};
  // Numbers start at 1. A 0 must be refused here because ApplyHashFile subtracts 1 to index the
  // volume's positions.
  if (parts.size() != 5 || !ParseNumber(parts[1], number) || number == 0 ||
      !ParseHex(parts[2], crc)) {
    return false;
  }
  // Empty MD5 and SHA-1 fields: a CRC-32 alone.
  hashes.crc_only = parts[3].empty() && parts[4].empty();
  // With just one of the two fields empty the line fails, since ParseHex wants exactly 32 and 40
  // digits.
  if (!hashes.crc_only && (!ParseHex(parts[3], hashes.md5) || !ParseHex(parts[4], hashes.sha1))) {
    return false;
  }
  // The text has the high byte first, matching Crc32Text.
  hashes.crc32 = static_cast<std::uint32_t>(crc[0]) << 24 |
                 static_cast<std::uint32_t>(crc[1]) << 16 |
                 static_cast<std::uint32_t>(crc[2]) << 8 | crc[3];
  return true;
}

}  // namespace

std::string HexText(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (std::uint8_t byte : bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0F];
  }
  return text;
}

std::string Crc32Text(std::uint32_t crc) {
  const std::array<std::uint8_t, 4> bytes{
      static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
      static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
  return HexText(bytes);
}

// The length is checked before any digit, so no read passes the end of the text. A bad digit
// further on returns false with the earlier bytes of out already overwritten.
bool ParseHex(std::string_view text, std::span<std::uint8_t> out) {
  if (text.size() != out.size() * 2) return false;
  for (std::size_t k = 0; k < out.size(); ++k) {
    const int high = HexDigit(text[2 * k]);
    const int low = HexDigit(text[2 * k + 1]);
    if (high < 0 || low < 0) return false;
    // "7f" gives 7 << 4 | 15, which is 127.
    out[k] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

std::string HashKey(const Record& record, std::string_view source, std::string_view path) {
  std::string key;
  key.reserve(96 + path.size());
  key += FieldView(record, fields::Volume);
  if (!path.empty()) {
    key += 'H';
    key += PathBelowSource(source, path);
  } else {
    key += 'I';
    key += std::string_view(reinterpret_cast<const char*>(record.data()) + FileIdentityKey.start,
                            static_cast<std::size_t>(FileIdentityKey.length));
  }
  // Ends the part of varying length, so that the end of a path can't run into the size and date.
  key += '\0';
  key += FieldView(record, fields::Size);
  key += FieldView(record, fields::Date);
  return key;
}

const FileHashes* HashStore::Find(std::string_view key, std::uint64_t exact_size) const {
  const auto found = by_key_.find(key);
  if (found == by_key_.end()) return nullptr;
  const std::uint64_t kept = found->second.exact_size;
  // Sizes 1500000000 and 1500000001 both show as 1464844K and so share a key; the exact sizes tell
  // them apart. A 0 on either side skips the test.
  if (exact_size != 0 && kept != 0 && exact_size != kept) return nullptr;
  return &found->second.hashes;
}

void HashStore::Put(std::string key, const FileHashes& hashes, std::uint64_t exact_size) {
  by_key_.insert_or_assign(std::move(key), Entry{hashes, exact_size});
}

std::string HashFileName(std::string_view index_name) {
  // The companion's name with another extension.
  std::string name = CompanionFileName(index_name);
  // Relies on the companion's name ending in an extension of three characters, which are
  // overwritten in place.
  name.replace(name.size() - kHashExtension.size(), kHashExtension.size(), kHashExtension);
  return name;
}

std::string FormatHashFile(std::span<const Record> table, int records_in_use,
                           const HostNameTable& names, const HashStore& hashes) {
  std::string text(kHashFileFirstLine);
  text += '\n';
  if (hashes.Empty()) return text;
  const VolumeGroups groups = GroupByVolume(table, records_in_use);
  std::string lines;
  for (std::string_view label : groups.order) {
    const VolumeRecords& volume = groups.by_label.find(label)->second;
    // The H lines are gathered apart because the V line goes ahead of them and is written only if
    // there are some.
    lines.clear();
    for (std::size_t k = 0; k < volume.positions.size(); ++k) {
      const int i = volume.positions[k];
      const FileHashes* found =
          hashes.Find(HashKey(table[static_cast<std::size_t>(i)], names.At(i)), names.ExactSize(i));
      if (found == nullptr) continue;
      lines += kHashTag;
      lines += '\t';
      // The place among the volume's records, not in the table. Files without hashes still count:
      // if only the first and third have them, the numbers are 1 and 3.
      lines += std::to_string(k + 1);
      lines += '\t';
      lines += Crc32Text(found->crc32);
      lines += '\t';
      if (!found->crc_only) lines += HexText(found->md5);
      lines += '\t';
      if (!found->crc_only) lines += HexText(found->sha1);
      lines += '\n';
    }
    if (lines.empty()) continue;
    std::string fingerprint = HexText(std::array<std::uint8_t, 8>{
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 56),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 48),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 40),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 32),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 24),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 16),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value() >> 8),
        static_cast<std::uint8_t>(volume.whole_fingerprint.Value())});
    text += kVolumeTag;
    text += '\t';
    // Counts all the volume's file records, not the H lines below, since reading compares it with
    // the volume's full count.
    text += std::to_string(volume.positions.size());
    text += '\t';
    text += fingerprint;
    text += '\t';
    text += EscapeField(label);
    text += '\n';
    text += lines;
  }
  return text;
}

HashFileOutcome ApplyHashFile(std::string_view text, std::span<const Record> table,
                              int records_in_use, HashesByPosition& out) {
  HashFileOutcome outcome;
  out.clear();
  std::vector<Section> sections;
  bool first = true;
  // Only whole lines count: a text cut short ends in a part line, dropped
  // with its section.
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) {
      // The last line has no line end, so the section it belongs to can't be known to be complete.
      if (!sections.empty()) sections.back().damaged = true;
      break;
    }
    const std::string_view line = text.substr(from, end - from);
    from = end + 1;
    if (first) {
      if (line != kHashFileFirstLine) return outcome;
      outcome.readable = true;
      first = false;
      continue;
    }
    const std::vector<std::string_view> parts = SplitTabs(line);
    if (parts.front() == std::string_view(&kVolumeTag, 1)) {
      // Added even when its V line is bad, so that the H lines after it are dropped with it and
      // don't join the section before.
      Section& section = sections.emplace_back();
      std::array<std::uint8_t, 8> fingerprint{};
      section.damaged = parts.size() != 4 || !ParseNumber(parts[1], section.files) ||
                        parts[2].size() != kFingerprintDigits || !ParseHex(parts[2], fingerprint) ||
                        !UnescapeField(parts[3], section.label);
      // The first byte ends up highest, the reverse of the shifts in FormatHashFile.
      for (std::uint8_t byte : fingerprint) section.fingerprint = section.fingerprint << 8 | byte;
      continue;
    }
    if (sections.empty()) continue;
    Section& section = sections.back();
    std::uint64_t number = 0;
    FileHashes hashes;
    // Any line that is neither V nor a valid H spoils the section. The upper limit on the number,
    // with the count check below, keeps the later lookup in positions within range.
    if (parts.front() != std::string_view(&kHashTag, 1) || !ParseHashLine(parts, number, hashes) ||
        number > section.files) {
      section.damaged = true;
      continue;
    }
    section.hashes.emplace_back(number, hashes);
  }

  VolumeGroups groups = GroupByVolume(table, records_in_use);
  for (const Section& section : sections) {
    auto found = groups.by_label.find(section.label);
    // The end test must come before second is touched. The taken flag lets just the first fitting
    // section of a label count; a repeated one is dropped.
    const bool fits = !section.damaged && found != groups.by_label.end() && !found->second.taken &&
                      found->second.positions.size() == section.files &&
                      found->second.whole_fingerprint.Value() == section.fingerprint;
    if (!fits) {
      ++outcome.volumes_dropped;
      continue;
    }
    found->second.taken = true;
    ++outcome.volumes_matched;
    for (const auto& [number, hashes] : section.hashes) {
      // File number 3 is positions[2].
      const int position = found->second.positions[static_cast<std::size_t>(number - 1)];
      // A number given twice keeps the later hashes but is counted once.
      if (out.insert_or_assign(position, hashes).second) ++outcome.files;
    }
  }
  return outcome;
}

void StoreHashes(const HashesByPosition& by_position, std::span<const Record> table,
                 const HostNameTable& names, HashStore& store) {
  for (const auto& [position, hashes] : by_position) {
    // Position 0 is the header, which has no hashes.
    if (position <= 0 || static_cast<std::size_t>(position) >= table.size()) continue;
    store.Put(HashKey(table[static_cast<std::size_t>(position)], names.At(position)), hashes,
              names.ExactSize(position));
  }
}

HashFileOutcome LoadHashFile(Dos& dos, std::string_view index_name, std::span<const Record> table,
                             int records_in_use, HashesByPosition& out) {
  out.clear();
  const std::string name = HashFileName(index_name);
  std::string text;
  // A missing file gets -1, which skips the read below and leaves the text empty; ApplyHashFile
  // then reports it as not readable.
  const std::int64_t size = dos.FileExists(name) ? dos.GetFileSize(name) : -1;
  if (size > 0 && size <= kLargestHashFile) {
    text.resize(static_cast<std::size_t>(size));
    std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(text.data()), text.size());
    // A file that cannot be read whole counts as none.
    if (!dos.LoadArray(name, bytes, 1, size)) text.clear();
  }
  return ApplyHashFile(text, table, records_in_use, out);
}

bool SaveHashFile(Dos& dos, std::string_view index_name, std::span<const Record> table,
                  int records_in_use, const HostNameTable& names, const HashStore& hashes,
                  std::span<const Record> committed) {
  const std::string name = HashFileName(index_name);
  std::string text = FormatHashFile(table, records_in_use, names, hashes);
  // The old file has to be read before the save below replaces it. Without committed records
  // nothing is carried over.
  if (!committed.empty()) {
    std::string old_text;
    const std::int64_t size = dos.FileExists(name) ? dos.GetFileSize(name) : -1;
    if (size > 0 && size <= kLargestHashFile) {
      old_text.resize(static_cast<std::size_t>(size));
      std::span<std::uint8_t> bytes(reinterpret_cast<std::uint8_t*>(old_text.data()),
                                    old_text.size());
      if (!dos.LoadArray(name, bytes, 1, size)) old_text.clear();
    }
    // Its V lines: files, the whole fingerprint, the label.
    text += CarriedSections(old_text, committed, static_cast<int>(committed.size()) - 1, text,
                            SectionFormat{3, true});
  }
  // Just the first line and its line end, which is what FormatHashFile returns when no volume has
  // hashes.
  if (text.size() == kHashFileFirstLine.size() + 1) {
    // Nothing to keep: an index without hashes has no hash file, and one
    // whose hashed volumes went loses it.
    if (dos.FileExists(name)) dos.DeleteFile(name);
    return !dos.DosFailed();
  }
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()),
                                            text.size());
  // Like the companion, on the disk before the index's own save after it.
  return dos.SaveArray(name, bytes, 1, static_cast<std::int64_t>(text.size()),
                       Dos::Sync::kFileAndNameWithNext) &&
         !dos.DosFailed();
}

}  // namespace qb
