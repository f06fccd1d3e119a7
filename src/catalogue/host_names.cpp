#include "catalogue/host_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <iterator>
#include <limits>
#include <system_error>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "catalogue/formats.h"

namespace qb {

namespace {

// Source returns a reference, so the empty answer has to be an object that outlives the call.
const std::string kNothing;

// The largest size a record's number is written for.
constexpr std::int64_t kLargestSize = std::numeric_limits<std::int64_t>::max();

constexpr std::string_view kCompanionExtension = "!HN";
constexpr char kVolumeTag = 'V';
constexpr char kFileTag = 'F';
constexpr char kIndexTag = 'I';
// Sixteen hexadecimal digits of four bits each hold the whole 64-bit value.
constexpr int kFingerprintDigits = 16;

// Every byte of a record after its mark (the earlier version), and the
// fields before and after the description.
constexpr int kFingerprintStart = fields::Volume.offset;
constexpr int kFingerprintLength = kRecordLength - kFingerprintStart;
constexpr int kBeforeDescription = fields::Description.offset - kFingerprintStart;
constexpr int kAfterDescription = fields::Description.offset + fields::Description.width;

std::string_view WithoutTrailingBlanks(std::string_view label) {
  while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
  return label;
}

// The length of the valid UTF-8 sequence that starts at bytes[i], 0 when
// none does (a stray continuation byte, an overlong form, a surrogate, a
// code point past U+10FFFF or a cut sequence).
std::size_t Utf8Length(std::string_view bytes, std::size_t i) {
  // The cast matters where char is signed: a byte such as 0xC2 would otherwise compare as a
  // negative number.
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
  const unsigned char lead = at(i);
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 could only start overlong forms, so two-byte leads begin at 0xC2.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // After 0xE0 a second byte below 0xA0 would spell a code point that fits in two bytes; after
    // 0xED one above 0x9F would spell a surrogate.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // After 0xF0 a second byte below 0x90 would spell a code point below U+10000; after 0xF4 one
    // above 0x8F would pass U+10FFFF.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // This has to come before the reads of the following bytes, which would otherwise run past the
  // end on a cut sequence.
  if (i + length > bytes.size()) return 0;
  // Only the second byte has the narrowed range; the rest are plain
  // continuation bytes.
  if (at(i + 1) < low || at(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return length;
}

// Both letter cases are needed: AppendHexByte writes capitals and FingerprintText small letters.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexByte(std::string& out, unsigned char byte) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out += "\\x";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 0x0F];
}

std::string FingerprintText(std::uint64_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text(kFingerprintDigits, '0');
  // Filling from the last digit backwards keeps the leading zeros: 0xAB becomes fourteen zeros and
  // "ab". ParseFingerprint depends on that fixed length.
  for (int k = kFingerprintDigits - 1; k >= 0; --k) {
    text[static_cast<std::size_t>(k)] = kDigits[value & 0x0F];
    value >>= 4;
  }
  return text;
}

bool ParseFingerprint(std::string_view text, std::uint64_t& value) {
  // With exactly sixteen digits the shifts below push no digit out of the 64 bits. On a later
  // failure the value is left partly built, so callers must go by the result.
  if (text.size() != kFingerprintDigits) return false;
  value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return false;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return true;
}

// Whether the line (its LF or CR LF, if any, included) opens a section: the
// tag alone in its first field. A line that merely begins with the letter
// is a line of the section before it.
bool IsVolumeLine(std::string_view line) {
  return line.starts_with(kVolumeTag) &&
         (line.size() == 1 || line[1] == '\t' || line[1] == '\n' || line[1] == '\r');
}

// An exact size as an F line gives it: the decimal digits of a size the
// record at that position holds rounded, and rounded to its Size field.
bool ParseExactSize(std::string_view text, const Record& record, std::uint64_t& size) {
  if (text.empty() || text[0] == '0') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  return error == std::errc() && end == text.data() + text.size() && !RecordHoldsSize(size) &&
         size <= static_cast<std::uint64_t>(kLargestSize) &&
         FormatNumber8(static_cast<std::int64_t>(size)) == ReadField(record, fields::Size);
}

bool ParseCount(std::string_view text, int& value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check refuses text with a tail such as "12a", and from_chars itself accepts neither a
  // leading blank nor a plus sign.
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The tab-separated fields of one line, as far as want of them: a line
// with more fields than that, or fewer, gives a count other than want.
// Nothing is allocated: every line of a large companion goes through here.
std::size_t SplitFields(std::string_view line, std::string_view* parts, std::size_t want) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t tab = line.find('\t');
    if (count == want) return want + 1;
    parts[count++] = line.substr(0, tab);
    if (tab == std::string_view::npos) return count;
    line.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string_view CompanionLabelOf(const Record& record) {
  return WithoutTrailingBlanks(
      std::string_view(reinterpret_cast<const char*>(record.data()) + fields::Volume.offset,
                       static_cast<std::size_t>(fields::Volume.width)));
}

namespace {

constexpr std::uint64_t kFnvPrime = 1099511628211ULL;
constexpr std::uint64_t kFnvBasis = 14695981039346656037ULL;

std::uint64_t HashRecord(std::uint64_t hash, const Record& record) {
  for (std::uint8_t byte : record) hash = (hash ^ byte) * kFnvPrime;
  return hash;
}

}  // namespace

namespace {

// One walk over a record's bytes for a volume's fingerprints and, with
// kTableHash, the hash of the table's bytes (all of them, in order) too.
// The chains do not wait for each other, so the processor runs them side
// by side: one walk costs about what one of them alone would.
template <bool kTableHash, bool kWhole = true>
void WalkRecord(const Record& record, std::uint64_t& f, std::uint64_t& w, std::uint64_t& d,
                std::uint64_t& one, std::uint64_t& h) {
  const auto at = [&](int k) { return record[static_cast<std::size_t>(k)]; };
  if constexpr (kTableHash) {
    for (int k = 0; k < kFingerprintStart; ++k) h = (h ^ at(k)) * kFnvPrime;
  }
  for (int k = kFingerprintStart; k < fields::Description.offset; ++k) {
    f = (f ^ at(k)) * kFnvPrime;
    if constexpr (kWhole) w = (w ^ at(k)) * kFnvPrime;
    if constexpr (kTableHash) h = (h ^ at(k)) * kFnvPrime;
  }
  for (int k = fields::Description.offset; k < kAfterDescription; ++k) {
    if constexpr (kWhole) w = (w ^ at(k)) * kFnvPrime;
    d = (d ^ at(k)) * kFnvPrime;
    one = (one ^ at(k)) * kFnvPrime;
    if constexpr (kTableHash) h = (h ^ at(k)) * kFnvPrime;
  }
  for (int k = kAfterDescription; k < kRecordLength; ++k) {
    f = (f ^ at(k)) * kFnvPrime;
    if constexpr (kWhole) w = (w ^ at(k)) * kFnvPrime;
    if constexpr (kTableHash) h = (h ^ at(k)) * kFnvPrime;
  }
}

}  // namespace

void VolumeRecords::AddToFingerprints(const Record& record, std::uint64_t* table_hash, bool whole) {
  std::uint64_t f = fingerprint.hash_;
  std::uint64_t w = whole_fingerprint.hash_;
  std::uint64_t d = descriptions.hash_;
  std::uint64_t one = kFnvBasis;
  std::uint64_t unused = 0;
  if (table_hash != nullptr) {
    WalkRecord<true>(record, f, w, d, one, *table_hash);
  } else if (whole) {
    WalkRecord<false>(record, f, w, d, one, unused);
  } else {
    WalkRecord<false, false>(record, f, w, d, one, unused);
  }
  fingerprint.hash_ = f;
  whole_fingerprint.hash_ = w;
  descriptions.hash_ = d;
  description_set += one;
}

void VolumeGrouper::Add(int position, const Record& record, std::uint64_t* table_hash) {
  if (IsRemoved(record)) {
    if (table_hash != nullptr) *table_hash = HashRecord(*table_hash, record);
    return;
  }
  const std::string_view label = CompanionLabelOf(record);
  if (last_volume_ == nullptr || label != last_label_) {
    auto found = groups_.by_label.find(label);
    if (found == groups_.by_label.end()) {
      found = groups_.by_label.try_emplace(std::string(label)).first;
      groups_.order.push_back(found->first);
    }
    last_label_ = found->first;
    last_volume_ = &found->second;
  }
  if (!IsControlRecord(record)) last_volume_->positions.push_back(position);
  last_volume_->AddToFingerprints(record, table_hash, whole_);
}

VolumeGroups GroupByVolume(std::span<const Record> table, int records_in_use,
                           std::uint64_t* table_hash) {
  VolumeGrouper grouper;
  const int last = std::min(records_in_use, static_cast<int>(table.size()) - 1);
  std::uint64_t hash = kFnvBasis;
  if (table_hash != nullptr && !table.empty()) hash = HashRecord(hash, table[0]);
  for (int i = 1; i <= last; ++i) {
    const Record& record = table[static_cast<std::size_t>(i)];
    grouper.Add(i, record, table_hash != nullptr ? &hash : nullptr);
  }
  if (table_hash != nullptr) *table_hash = hash;
  return std::move(grouper.Groups());
}

// ---- HostNameTable ----

void HostNameTable::Reset(std::size_t size) {
  size_ = size;
  entries_.clear();
  names_.clear();
  unused_ = 0;
  sources_.assign(1, std::string());
  directories_.assign(1, std::string());
  directory_ids_.clear();
  last_directory_ = 0;
  media_.clear();
  sizes_.clear();
}

// The view points into names_ and does not survive an append to it or a Pack.
std::string_view HostNameTable::NameOf(const Entry& entry) const {
  return std::string_view(names_).substr(entry.name_offset, entry.name_length);
}

bool HostNameTable::Known(int i) const {
  // The entries may be fewer than the records; a position past their end simply has no known name.
  if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return false;
  return entries_[static_cast<std::size_t>(i)].Known();
}

void HostNameTable::AppendPath(int i, std::string& out) const {
  if (!Known(i)) return;
  const Entry& entry = entries_[static_cast<std::size_t>(i)];
  // The number decides, not the text: "/a" has an empty directory with a number of its own and
  // gets its slash back, while "a" has directory 0 and gets none.
  if (entry.directory != 0) {
    out += directories_[entry.directory];
    out += '/';
  }
  out += NameOf(entry);
}

HostNameTable::Parts HostNameTable::PartsOf(int i) const {
  if (!Known(i)) return Parts{};
  const Entry& entry = entries_[static_cast<std::size_t>(i)];
  return Parts{sources_[entry.source], directories_[entry.directory], entry.directory != 0,
               NameOf(entry)};
}

std::size_t HostNameTable::PathBytes() const {
  std::size_t bytes = 0;
  for (const Entry& entry : entries_) {
    if (entry.Known()) bytes += entry.name_length + directories_[entry.directory].size() + 1;
  }
  return bytes;
}

std::string HostNameTable::Path(int i) const {
  std::string path;
  AppendPath(i, path);
  return path;
}

const std::string& HostNameTable::Source(int i) const {
  if (!Known(i)) return kNothing;
  return sources_[entries_[static_cast<std::size_t>(i)].source];
}

std::uint32_t HostNameTable::SourceId(std::string_view source) {
  if (source.empty()) return 0;
  // The files of one reading come one after another with one source: the
  // newest source is the likeliest.
  for (std::size_t k = sources_.size(); k-- > 1;) {
    // The scan runs from the newest down to number 1 and leaves out the reserved slot: with three
    // sources it looks at 2, then 1.
    if (sources_[k] == source) return static_cast<std::uint32_t>(k);
  }
  sources_.emplace_back(source);
  return static_cast<std::uint32_t>(sources_.size() - 1);
}

std::uint32_t HostNameTable::DirectoryId(std::string_view directory) {
  // The files of one directory come one after another.
  if (last_directory_ != 0 && directories_[last_directory_] == directory) return last_directory_;
  const auto found = directory_ids_.find(directory);
  if (found != directory_ids_.end()) {
    last_directory_ = found->second;
  } else {
    directories_.emplace_back(directory);
    last_directory_ = static_cast<std::uint32_t>(directories_.size() - 1);
    directory_ids_.emplace(directories_.back(), last_directory_);
  }
  return last_directory_;
}

// Only counts the bytes as waste; they stay in names_ until Pack. Call it before an entry's name
// is replaced, or the count falls behind.
void HostNameTable::Drop(const Entry& entry) { unused_ += entry.name_length; }

void HostNameTable::Grow(std::size_t at) {
  if (at >= entries_.size()) entries_.resize(at + 1);
  if (!sizes_.empty()) sizes_.resize(entries_.size());
}

std::uint64_t HostNameTable::ExactSize(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= sizes_.size()) return 0;
  return sizes_[static_cast<std::size_t>(i)];
}

void HostNameTable::SetExactSize(int i, std::uint64_t size) {
  // A size the record holds needs nothing beside it; one past what a
  // record's number can stand for at all is not kept either.
  if (RecordHoldsSize(size) || size > static_cast<std::uint64_t>(kLargestSize)) size = 0;
  if (i < 0 || (size == 0 && static_cast<std::size_t>(i) >= sizes_.size())) return;
  const auto at = static_cast<std::size_t>(i);
  Grow(at);
  if (sizes_.empty()) sizes_.resize(entries_.size());
  sizes_[at] = size;
}

void HostNameTable::Pack() {
  std::string packed;
  packed.reserve(names_.size() - unused_);
  for (Entry& entry : entries_) {
    // The name has to be taken before the offset is rewritten, because NameOf still reads the old
    // buffer through the old offset.
    const std::string_view name = NameOf(entry);
    entry.name_offset = static_cast<std::uint32_t>(packed.size());
    packed += name;
  }
  names_ = std::move(packed);
  unused_ = 0;
}

void HostNameTable::Set(int i, std::string_view source, std::string_view path) {
  if (i < 0) return;
  const auto at = static_cast<std::size_t>(i);
  Grow(at);
  if (path.empty()) {
    Forget(i);
    return;
  }
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::uint32_t directory =
      slash == std::string_view::npos ? 0 : DirectoryId(path.substr(0, slash));
  const std::uint32_t source_id = SourceId(source);
  Entry& entry = entries_[at];
  // A file read again keeps its name: its bytes stay where they are.
  if (NameOf(entry) != name) {
    Drop(entry);
    entry.name_offset = static_cast<std::uint32_t>(names_.size());
    entry.name_length = static_cast<std::uint32_t>(name.size());
    names_ += name;
  }
  entry.source = source_id;
  entry.directory = directory;
  if (unused_ > 4096 && unused_ > names_.size() / 2) Pack();
}

void HostNameTable::Save(int first, int count, Saved& saved) const {
  saved.first_ = first;
  saved.entries_.clear();
  saved.names_.clear();
  saved.sizes_.clear();
  if (!sizes_.empty()) {
    for (int i = first; i < first + count; ++i) saved.sizes_.push_back(ExactSize(i));
  }
  for (int i = first; i < first + count; ++i) {
    Entry entry = Known(i) ? entries_[static_cast<std::size_t>(i)] : Entry{};
    const std::string_view name = NameOf(entry);
    entry.name_offset = static_cast<std::uint32_t>(saved.names_.size());
    saved.names_ += name;
    saved.entries_.push_back(entry);
  }
}

void HostNameTable::Restore(const Saved& saved) {
  // Sources and directories are only ever added to while the table lives,
  // so the numbers the entries hold still name them.
  for (std::size_t k = 0; k < saved.entries_.size(); ++k) {
    const auto at = static_cast<std::size_t>(saved.first_) + k;
    Entry entry = saved.entries_[k];
    const std::uint64_t size = saved.sizes_.empty() ? 0 : saved.sizes_[k];
    if (size != 0 || at < sizes_.size()) SetExactSize(static_cast<int>(at), size);
    if (at >= entries_.size()) {
      if (!entry.Known()) continue;
      Grow(at);
    }
    Drop(entries_[at]);
    if (entry.Known()) {
      const std::string_view name =
          std::string_view(saved.names_).substr(entry.name_offset, entry.name_length);
      entry.name_offset = static_cast<std::uint32_t>(names_.size());
      names_ += name;
    }
    entries_[at] = entry;
  }
  if (unused_ > 4096 && unused_ > names_.size() / 2) Pack();
}

void HostNameTable::Forget(int i) {
  if (i < 0 || static_cast<std::size_t>(i) >= entries_.size()) return;
  Entry& entry = entries_[static_cast<std::size_t>(i)];
  Drop(entry);
  entry = Entry{};
  if (static_cast<std::size_t>(i) < sizes_.size()) sizes_[static_cast<std::size_t>(i)] = 0;
}

void HostNameTable::Swap(int a, int b) {
  if (a < 0 || b < 0) return;
  const auto high = static_cast<std::size_t>(std::max(a, b));
  if (high >= entries_.size()) {
    // Two unknown names without exact sizes change nothing.
    const auto low = static_cast<std::size_t>(std::min(a, b));
    const bool holds =
        low < entries_.size() && (entries_[low].Known() || ExactSize(static_cast<int>(low)) != 0);
    if (!holds) return;
    Grow(high);
  }
  std::swap(entries_[static_cast<std::size_t>(a)], entries_[static_cast<std::size_t>(b)]);
  if (!sizes_.empty()) {
    std::swap(sizes_[static_cast<std::size_t>(a)], sizes_[static_cast<std::size_t>(b)]);
  }
}

void HostNameTable::ForgetFrom(int first) {
  const auto from = static_cast<std::size_t>(std::max(first, 0));
  if (from >= entries_.size()) return;
  for (std::size_t k = from; k < entries_.size(); ++k) Drop(entries_[k]);
  entries_.resize(from);
  if (!sizes_.empty()) sizes_.resize(from);
}

const VolumeMedium* HostNameTable::MediumOf(std::string_view label) const {
  const auto found = media_.find(WithoutTrailingBlanks(label));
  return found == media_.end() ? nullptr : &found->second;
}

void HostNameTable::SetMedium(std::string_view label, VolumeMedium medium) {
  const std::string_view key = WithoutTrailingBlanks(label);
  const auto found = media_.find(key);
  if (found != media_.end()) {
    found->second = std::move(medium);
  } else {
    media_.emplace(std::string(key), std::move(medium));
  }
}

void HostNameTable::RenameMedium(std::string_view from, std::string_view to) {
  const auto found = media_.find(WithoutTrailingBlanks(from));
  if (found == media_.end()) return;
  VolumeMedium medium = std::move(found->second);
  media_.erase(found);
  SetMedium(to, std::move(medium));
}

// ---- Paths ----

std::string_view PathBelowSource(std::string_view source, std::string_view path) {
  while (source.size() > 1 && source.back() == '/') source.remove_suffix(1);
  if (source.empty() || source == "/") return path;
  // The slash test keeps the source "/mnt/a" from matching "/mnt/ab/x". A path equal to the source
  // is returned whole.
  if (path.size() > source.size() && path.substr(0, source.size()) == source &&
      path[source.size()] == '/') {
    // The slash stays at the front: "/mnt/a/x/y" below "/mnt/a" gives "/x/y".
    return path.substr(source.size());
  }
  return path;
}

std::string CompanionFileName(std::string_view index_name) {
  // The extension starts after the last dot of the last path part.
  const std::size_t part = index_name.find_last_of("\\:/");
  const std::size_t from = part == std::string_view::npos ? 0 : part + 1;
  std::size_t dot = index_name.find_last_of('.');
  // A dot in a directory part is no extension: "A.B\LIST" becomes "A.B\LIST.!HN", while "LIST.IDX"
  // becomes "LIST.!HN".
  if (dot == std::string_view::npos || dot < from) dot = index_name.size();
  std::string name(index_name.substr(0, dot));
  // Blank padding of a 12-character name is not part of it.
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name + "." + std::string(kCompanionExtension);
}

// ---- Fingerprint ----

void VolumeFingerprint::AddBytes(const std::uint8_t* bytes, int count) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  for (int k = 0; k < count; ++k) {
    // This is the FNV-1a step: exclusive-or first, then a multiplication that wraps at 64 bits.
    // Another order or prime would make companions already written fail to match.
    hash_ ^= bytes[k];
    hash_ *= kPrime;
  }
}

void VolumeFingerprint::Add(const Record& record) {
  AddBytes(record.data() + kFingerprintStart, kBeforeDescription);
  AddBytes(record.data() + kAfterDescription, kRecordLength - kAfterDescription);
}

void VolumeFingerprint::AddWhole(const Record& record) {
  AddBytes(record.data() + kFingerprintStart, kFingerprintLength);
}

void VolumeFingerprint::AddDescription(const Record& record) {
  AddBytes(record.data() + fields::Description.offset, fields::Description.width);
}

// ---- Fields ----

namespace {

// EscapeField's text appended to out. Runs of bytes that stay as they are
// (printable ASCII but "\\", and valid UTF-8) go out whole.
void AppendEscaped(std::string& out, std::string_view bytes) {
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      ++i;
      continue;
    }
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8Length(bytes, i); length != 0) {
        i += length;
        continue;
      }
    }
    out.append(bytes.substr(run, i - run));
    switch (byte) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: AppendHexByte(out, byte);
    }
    run = ++i;
  }
  out.append(bytes.substr(run));
}

}  // namespace

std::string EscapeField(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  AppendEscaped(out, bytes);
  return out;
}

bool UnescapeField(std::string_view text, std::string& bytes) {
  bytes.clear();
  bytes.reserve(text.size());
  // Runs of bytes that stand for themselves go over whole: every host path
  // of a companion comes through here.
  static constexpr auto kSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : {'\\', '\t', '\n', '\r'}) special[c] = true;
    return special;
  }();
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!kSpecial[static_cast<unsigned char>(c)]) continue;
    if (c != '\\') return false;
    bytes.append(text.data() + run, i - run);
    run = i + 2;
    if (++i == text.size()) return false;
    switch (text[i]) {
      case '\\': bytes += '\\'; break;
      case 't': bytes += '\t'; break;
      case 'n': bytes += '\n'; break;
      case 'r': bytes += '\r'; break;
      case 'x': {
        if (i + 2 >= text.size()) return false;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        if (high < 0 || low < 0) return false;
        bytes += static_cast<char>(high << 4 | low);
        i += 2;
        run = i + 1;
        break;
      }
      default: return false;
    }
  }
  bytes.append(text.data() + run, text.size() - run);
  return true;
}

// ---- The companion text ----

std::uint64_t IndexHash(std::span<const std::uint8_t> index_bytes, std::uint64_t hash) {
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  for (std::uint8_t byte : index_bytes) {
    hash ^= byte;
    hash *= kPrime;
  }
  return hash;
}

namespace {

// The count, fingerprint and label fields of a section's V line, as text
// ("" when the line is no V line with a label at label_field).
std::string SectionKey(std::string_view line, std::size_t label_field) {
  std::string_view parts[9];
  if (label_field + 1 > std::size(parts) - 1 || !line.starts_with(kVolumeTag) ||
      SplitFields(line, parts, label_field + 1) < label_field + 1 || parts[0].size() != 1) {
    return std::string();
  }
  std::string key(parts[1]);
  key += '\t';
  key += parts[2];
  key += '\t';
  key += parts[label_field];
  return key;
}

}  // namespace

std::string CarriedSections(std::string_view old_text, std::span<const Record> committed,
                            int committed_in_use, std::string_view new_text, SectionFormat format) {
  const std::size_t first_end = new_text.find('\n');
  if (first_end == std::string_view::npos) return std::string();
  std::vector<std::string> keys;
  for (std::size_t from = first_end + 1; from < new_text.size();) {
    const std::size_t end = new_text.find('\n', from);
    std::string key = SectionKey(new_text.substr(from, end - from), format.label_field);
    if (!key.empty()) keys.push_back(std::move(key));
    if (end == std::string_view::npos) break;
    from = end + 1;
  }
  return CarriedSections(old_text, committed, committed_in_use, new_text.substr(0, first_end), keys,
                         format);
}

std::string CarriedSections(std::string_view old_text, std::span<const Record> committed,
                            int committed_in_use, std::string_view new_first_line,
                            std::span<const std::string> new_keys, SectionFormat format) {
  const std::size_t label_field = format.label_field;
  // Only a text of the same format can lend its sections.
  const std::string_view old_first = old_text.substr(0, old_text.find('\n'));
  const bool earlier = !format.earlier_first_line.empty() && old_first == format.earlier_first_line;
  if (old_first != new_first_line && !earlier) return std::string();
  // The volumes of the index on disk, as their V lines would name them.
  std::unordered_map<std::string, bool> wanted;
  const VolumeGroups groups = GroupByVolume(committed, committed_in_use);
  for (const auto& [label, volume] : groups.by_label) {
    const std::uint64_t fingerprint =
        format.whole_fingerprint ? volume.whole_fingerprint.Value() : volume.fingerprint.Value();
    wanted.emplace(std::to_string(volume.positions.size()) + "\t" + FingerprintText(fingerprint) +
                       "\t" + EscapeField(label),
                   false);
  }
  // Those the new text has a section for need none carried.
  for (const std::string& key : new_keys) {
    if (auto found = wanted.find(key); found != wanted.end()) found->second = true;
  }
  std::string carried;
  bool copying = false;
  bool first = true;
  // The section being copied: where it starts in carried, and its volume.
  // A section of the earlier version with a line of more fields than that
  // version has is one its readers drop: it is not carried.
  std::size_t section_start = 0;
  bool* section_volume = nullptr;
  bool spoiled = false;
  const auto end_section = [&]() {
    if (copying && spoiled) {
      carried.resize(section_start);
      *section_volume = false;
    }
    spoiled = false;
  };
  for (std::size_t from = 0; from < old_text.size();) {
    const std::size_t end = old_text.find('\n', from);
    // A last line without its LF is not part of the text.
    if (end == std::string_view::npos) break;
    const std::string_view line = old_text.substr(from, end + 1 - from);
    from = end + 1;
    if (first) {
      first = false;
      continue;
    }
    // Any other line goes with its section as it stands, damage included,
    // so that a section a reader would drop is never carried whole.
    if (IsVolumeLine(line)) {
      end_section();
      const auto found = wanted.find(SectionKey(line.substr(0, line.size() - 1), label_field));
      copying = found != wanted.end() && !found->second;
      // One section for each volume is enough.
      if (copying) {
        found->second = true;
        section_start = carried.size();
        section_volume = &found->second;
      }
    } else if (copying && earlier &&
               static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) >
                   format.earlier_most_tabs) {
      spoiled = true;
    }
    if (copying) carried.append(line);
  }
  end_section();
  return carried;
}

std::string FormatCompanion(std::span<const Record> table, int records_in_use,
                            const HostNameTable& names, std::optional<std::uint64_t> index_hash,
                            CompanionLayout* layout) {
  std::string text;
  WriteCompanion(table, records_in_use, names, index_hash, layout, 0, nullptr, nullptr, &text);
  return text;
}

void WriteCompanion(std::span<const Record> table, int records_in_use, const HostNameTable& names,
                    std::optional<std::uint64_t> index_hash, CompanionLayout* layout,
                    std::size_t piece, const std::function<void(std::string_view)>& sink,
                    std::vector<std::string>* keys, std::string* whole, std::uint64_t* table_hash) {
  // A line for each position a record is read from: the table's own room
  // beyond them is never looked at.
  if (layout != nullptr) {
    const int last = std::min(records_in_use, static_cast<int>(table.size()) - 1);
    *layout = CompanionLayout{
        CompanionLines(static_cast<std::size_t>(std::max(last, -1) + 1)), false, {}};
  }
  std::string own;
  std::string& text = sink ? own : *whole;
  // The bytes handed to the sink before those in text.
  std::size_t handed = 0;
  const auto hand_over = [&]() {
    if (sink && text.size() >= piece) {
      sink(text);
      handed += text.size();
      text.clear();
    }
  };
  const VolumeGroups groups = GroupByVolume(table, records_in_use, table_hash);
  if (table_hash != nullptr) index_hash = *table_hash;
  text.assign(kCompanionFirstLine);
  text += '\n';
  if (index_hash) {
    text += kIndexTag;
    text += '\t';
    text += FingerprintText(*index_hash);
    text += '\n';
  }
  // Room for every line at once (a path, its position and three more
  // bytes for each F line, a V line's fields for each volume): a text
  // grown by doubling would hold its old and new copies together at the
  // end, and room to spare is memory spent too.
  // Given in pieces, the text needs room for one piece and its last line.
  if (sink) {
    text.reserve(piece + 4096);
  } else {
    text.reserve(text.size() + names.PathBytes() +
                 12 * static_cast<std::size_t>(std::max(records_in_use, 0)) +
                 256 * groups.order.size());
  }
  std::string_view escaped_of;
  std::string escaped_directory;
  for (std::string_view label : groups.order) {
    const VolumeRecords& volume = groups.by_label.find(label)->second;
    const auto known = std::find_if(volume.positions.begin(), volume.positions.end(),
                                    [&](int i) { return names.Known(i); });
    const bool sized = std::any_of(volume.positions.begin(), volume.positions.end(),
                                   [&](int i) { return names.ExactSize(i) != 0; });
    const VolumeMedium* medium = names.MediumOf(label);
    if (known == volume.positions.end() && medium == nullptr && !sized) {
      if (layout != nullptr) layout->omitted = true;
      continue;
    }
    const std::size_t volume_line = text.size();
    if (layout != nullptr)
      layout->sections.push_back(static_cast<std::uint32_t>(handed + text.size()));
    text += kVolumeTag;
    text += '\t';
    text += std::to_string(volume.positions.size());
    text += '\t';
    text += FingerprintText(volume.fingerprint.Value());
    text += '\t';
    text += FingerprintText(volume.descriptions.Value());
    text += '\t';
    text += FingerprintText(volume.description_set);
    text += '\t';
    text += EscapeField(label);
    text += '\t';
    text += EscapeField(medium != nullptr                 ? std::string_view(medium->source)
                        : known != volume.positions.end() ? std::string_view(names.Source(*known))
                                                          : std::string_view());
    text += '\t';
    text += EscapeField(medium != nullptr ? medium->identity : std::string());
    if (keys != nullptr) {
      keys->push_back(
          SectionKey(std::string_view(text).substr(volume_line), kCompanionSections.label_field));
    }
    text += '\n';
    hand_over();
    for (int i : volume.positions) {
      const std::size_t start = handed + text.size();
      text += kFileTag;
      text += '\t';
      text += std::to_string(i);
      text += '\t';
      // A path's directory and its last part are escaped apart ("/" stays
      // as it is and ends no UTF-8 sequence), the directory once for the
      // files of it that come one after another.
      const HostNameTable::Parts parts = names.PartsOf(i);
      if (parts.has_directory) {
        if (parts.directory.data() != escaped_of.data() ||
            parts.directory.size() != escaped_of.size()) {
          escaped_of = parts.directory;
          escaped_directory.clear();
          AppendEscaped(escaped_directory, parts.directory);
          escaped_directory += '/';
        }
        text += escaped_directory;
      }
      AppendEscaped(text, parts.name);
      const std::uint64_t size = names.ExactSize(i);
      if (size != 0) {
        text += '\t';
        text += std::to_string(size);
      }
      if (layout != nullptr && (names.Known(i) || size != 0)) {
        layout->lines[static_cast<std::size_t>(i)] = {
            static_cast<std::uint32_t>(start),
            static_cast<std::uint32_t>(handed + text.size() - start)};
      }
      text += '\n';
      hand_over();
    }
  }
  if (sink && !text.empty()) sink(text);
}

bool ParseCompanionFileLine(std::string_view line, bool sizes, const Record& record,
                            CompanionFileLine& out) {
  std::string_view parts[4];
  const std::size_t fields = line.starts_with(kFileTag) ? SplitFields(line, parts, 4) : 0;
  out.exact_size = 0;
  return (fields == 3 || (fields == 4 && sizes)) && parts[0].size() == 1 &&
         ParseCount(parts[1], out.record) && UnescapeField(parts[2], out.path) &&
         (fields == 3 || ParseExactSize(parts[3], record, out.exact_size));
}

CompanionVersion CompanionVersionOf(std::string_view first_line) {
  if (first_line == kCompanionFirstLine) return CompanionVersion::kCurrent;
  if (first_line == kCompanionFirstLineV2) return CompanionVersion::kWithoutSizes;
  if (first_line == kCompanionFirstLineV1) return CompanionVersion::kEarliest;
  return CompanionVersion::kNone;
}

bool ParseCompanionVolumeLine(std::string_view line, CompanionVersion version,
                              CompanionVolumeLine& out) {
  // The earliest version: files, fingerprint, label, source.
  const bool earliest = version == CompanionVersion::kEarliest;
  const std::size_t volume_fields = earliest ? 5 : 8;
  const std::size_t texts = earliest ? 3 : 5;
  std::string_view parts[8];
  out.identity.clear();
  return IsVolumeLine(line) && SplitFields(line, parts, volume_fields) == volume_fields &&
         ParseCount(parts[1], out.files) && ParseFingerprint(parts[2], out.fingerprint) &&
         (earliest || (ParseFingerprint(parts[3], out.descriptions) &&
                       ParseFingerprint(parts[4], out.description_set))) &&
         UnescapeField(parts[texts], out.label) && UnescapeField(parts[texts + 1], out.source) &&
         (earliest || UnescapeField(parts[texts + 2], out.identity));
}

CompanionReader::CompanionReader(CompanionVersion version, VolumeGroups& groups,
                                 CompanionTarget& target, std::optional<std::uint64_t> index_hash)
    : version_(version), groups_(groups), target_(target), index_hash_(index_hash) {
  outcome_.readable = version != CompanionVersion::kNone;
}

void CompanionReader::Drop() {
  // Names given by a section that turns out damaged are taken back.
  for (std::size_t k = 0; k < taken_; ++k) target_.TakeBack(volume_->positions[k]);
  ++outcome_.volumes_dropped;
  volume_ = nullptr;
}

void CompanionReader::Close() {
  if (!in_section_) return;
  in_section_ = false;
  if (volume_ == nullptr) return;
  if (taken_ != volume_->positions.size()) {
    Drop();
    return;
  }
  volume_->taken = true;
  ++outcome_.volumes_matched;
  outcome_.sections.push_back(static_cast<std::uint32_t>(section_start_));
  outcome_.names += named_;
  target_.Taken(section_, static_cast<std::uint32_t>(section_start_));
  volume_ = nullptr;
}

void CompanionReader::Line(std::string_view line, std::uint64_t offset) {
  if (!outcome_.readable) return;
  // The I line, before the first section, names the index the text was
  // written for.
  if (lines_++ == 0 && line.starts_with(kIndexTag) && index_hash_) {
    std::string_view parts[2];
    std::uint64_t written_for = 0;
    outcome_.belongs = SplitFields(line, parts, 2) == 2 && parts[0].size() == 1 &&
                       ParseFingerprint(parts[1], written_for) && written_for == *index_hash_;
  }
  if (IsVolumeLine(line)) {
    Close();
    in_section_ = true;
    taken_ = 0;
    named_ = 0;
    section_start_ = offset;
    const bool damaged = !ParseCompanionVolumeLine(line, version_, section_);
    const auto found = damaged ? groups_.by_label.end() : groups_.by_label.find(section_.label);
    bool fits = found != groups_.by_label.end() && !found->second.taken &&
                found->second.positions.size() == static_cast<std::size_t>(section_.files);
    if (fits && version_ == CompanionVersion::kEarliest) {
      fits = found->second.whole_fingerprint.Value() == section_.fingerprint;
    } else if (fits) {
      const VolumeRecords& records = found->second;
      // The descriptions written, each on another record: they moved with
      // their files in a reading that came after this text.
      const bool moved = records.descriptions.Value() != section_.descriptions &&
                         records.description_set == section_.description_set;
      fits = records.fingerprint.Value() == section_.fingerprint && !moved;
    }
    volume_ = fits ? &found->second : nullptr;
    if (!fits) ++outcome_.volumes_dropped;
    return;
  }
  // A line before the first section belongs to nothing that can be
  // trusted; those of a section that fits nothing are passed over.
  if (volume_ == nullptr) return;
  // Each F line names the record it is for: the next file record of the
  // volume, by its position, or, where the volume's records moved up or
  // down together since (another volume removed), by that position
  // moved as far as the first one's. Any other line (a record of
  // another volume, two lines swapped, one too many) drops the whole
  // section.
  // Where the record holds its file's size only rounded, the line may
  // end in the exact size, which must round to the record's.
  if (taken_ >= volume_->positions.size() ||
      !ParseCompanionFileLine(line, version_ == CompanionVersion::kCurrent,
                              target_.RecordAt(volume_->positions[taken_]), file_line_)) {
    Drop();
    return;
  }
  const int record = file_line_.record;
  const int position = volume_->positions[taken_];
  // A text written for these very records names them where they are.
  if (taken_ == 0) shift_ = outcome_.belongs ? 0 : static_cast<std::int64_t>(record) - position;
  if (static_cast<std::int64_t>(record) - position != shift_) {
    Drop();
    return;
  }
  target_.Give(
      position, section_.source, file_line_.path, file_line_.exact_size,
      CompanionLine{static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(line.size())});
  if (!file_line_.path.empty()) ++named_;
  ++taken_;
}

CompanionOutcome CompanionReader::End() {
  Close();
  return outcome_;
}

namespace {

// A load's target: the host name table, and the lines by position.
class TableTarget : public CompanionTarget {
 public:
  TableTarget(std::span<const Record> table, HostNameTable& names, CompanionLines* lines)
      : table_(table), names_(names), lines_(lines) {}
  const Record& RecordAt(int position) override {
    return table_[static_cast<std::size_t>(position)];
  }
  void Give(int position, std::string_view source, std::string_view path, std::uint64_t exact,
            CompanionLine line) override {
    if (!path.empty()) names_.Set(position, source, path);
    names_.SetExactSize(position, exact);
    if (lines_ != nullptr && (!path.empty() || exact != 0)) {
      (*lines_)[static_cast<std::size_t>(position)] = line;
    }
  }
  void TakeBack(int position) override {
    names_.Forget(position);
    if (lines_ != nullptr) (*lines_)[static_cast<std::size_t>(position)] = {};
  }
  void Taken(const CompanionVolumeLine& section, std::uint32_t) override {
    if (!section.identity.empty()) {
      names_.SetMedium(section.label, VolumeMedium{section.source, section.identity});
    }
  }

 private:
  std::span<const Record> table_;
  HostNameTable& names_;
  CompanionLines* lines_;
};

CompanionOutcome ApplyCompanionText(std::string_view text, std::span<const Record> table,
                                    int records_in_use, HostNameTable& names,
                                    std::optional<std::uint64_t> index_hash, bool hash_table,
                                    CompanionLines* lines) {
  names.Reset(table.size());
  if (lines != nullptr) lines->assign(table.size(), CompanionLine{});

  // The text is read line by line and each section is matched against the
  // records as soon as its V line is read: a section that does not fit is
  // passed over without keeping anything of it, and one that fits gives
  // its names straight to the table, so that the memory taken is that of
  // the names kept, however large the text. Only whole lines count: a text
  // cut short ends in a part line, which is not read (its section then
  // falls short and is dropped).
  std::size_t from = 0;
  const auto next_line = [&](std::string_view& line) {
    const std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) return false;
    line = text.substr(from, end - from);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    from = end + 1;
    return true;
  };
  std::string_view line;
  if (!next_line(line)) return CompanionOutcome{};
  const CompanionVersion version = CompanionVersionOf(line);
  if (version == CompanionVersion::kNone) return CompanionOutcome{};

  std::uint64_t table_hash = 0;
  VolumeGroups groups = GroupByVolume(table, records_in_use, hash_table ? &table_hash : nullptr);
  if (hash_table) index_hash = table_hash;
  TableTarget target(table, names, lines);
  CompanionReader reader(version, groups, target, index_hash);
  while (next_line(line)) reader.Line(line, static_cast<std::uint64_t>(line.data() - text.data()));
  return reader.End();
}

}  // namespace

CompanionOutcome ApplyCompanion(std::string_view text, std::span<const Record> table,
                                int records_in_use, HostNameTable& names,
                                std::optional<std::uint64_t> index_hash, CompanionLines* lines) {
  return ApplyCompanionText(text, table, records_in_use, names, index_hash, false, lines);
}

CompanionOutcome ApplyCompanionToIndex(std::string_view text, std::span<const Record> table,
                                       int records_in_use, HostNameTable& names,
                                       CompanionLines* lines) {
  return ApplyCompanionText(text, table, records_in_use, names, std::nullopt, true, lines);
}

}  // namespace qb
