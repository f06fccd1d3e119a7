#include "catalogue/index_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

#include "catalogue/formats.h"
#include "catalogue/host_names.h"
#include "dos/dos_errors.h"

namespace qb {

namespace {

// Records read at once: a read of 64 KB costs little more than one of a
// record.
constexpr int kWindowRecords = 512;
// The room a reader of companion lines starts with; it grows for a longer
// line.
constexpr std::size_t kScanRoom = std::size_t{64} << 10;
constexpr std::size_t kSectionRoom = std::size_t{16} << 10;

std::span<const std::uint8_t> BytesOf(const Record& record) {
  return {record.data(), record.size()};
}

}  // namespace

// The whole lines of the companion from an offset on, read a piece at a
// time; the room is taken at the first line asked for.
class IndexStream::Lines {
 public:
  Lines(Dos& dos, int handle, std::uint64_t size, std::uint64_t from, std::size_t room)
      : dos_(dos), handle_(handle), size_(size), start_(from), room_(room) {}

  // The next line that ends in LF (without it, and without a CR before
  // it) and where it begins; false at the end of the text, or when it
  // cannot be read on.
  bool Next(std::string_view& line, std::uint64_t& offset) {
    for (;;) {
      const std::string_view held = std::string_view(buffer_).substr(begin_, end_ - begin_);
      const std::size_t newline = held.find('\n');
      if (newline != std::string_view::npos) {
        line = held.substr(0, newline);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        offset = start_ + begin_;
        begin_ += newline + 1;
        return true;
      }
      if (start_ + end_ >= size_ || !Refill()) return false;
    }
  }

 private:
  bool Refill() {
    // What is left of the last line moves to the front, and the room
    // doubles for a line longer than it.
    buffer_.erase(0, begin_);
    start_ += begin_;
    end_ -= begin_;
    begin_ = 0;
    if (buffer_.size() < room_) buffer_.resize(room_);
    if (end_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
    const std::uint64_t left = size_ - (start_ + end_);
    const std::size_t want = static_cast<std::size_t>(
        std::min<std::uint64_t>(left, static_cast<std::uint64_t>(buffer_.size() - end_)));
    const std::int64_t got = dos_.ReadBytes(
        handle_, {reinterpret_cast<std::uint8_t*>(buffer_.data()) + end_, want}, start_ + end_);
    if (got <= 0) return false;
    end_ += static_cast<std::size_t>(got);
    return true;
  }

  Dos& dos_;
  int handle_;
  std::uint64_t size_;
  std::uint64_t start_;  // where buffer_ begins in the text
  std::size_t room_;
  std::string buffer_;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

IndexStream::IndexStream(Dos& dos, std::string_view index_name,
                         std::optional<std::vector<std::uint32_t>> sections)
    : dos_(dos), companion_name_(CompanionFileName(index_name)), sections_(std::move(sections)) {
  const std::int64_t size = dos.GetFileSize(index_name);
  if (dos.DosFailed() || size < 0) {
    dos_error_ = dos.DosFailed() ? dos.DosErrorNumber() : kErrFileNotFound;
    return;
  }
  // A trailing part shorter than a record is ignored, as a whole read
  // ignores it.
  const std::int64_t count = std::min(size / kRecordLength, kMostIndexRecords + 1);
  if (count < 1) {
    status_ = IndexReadStatus::kNotAnIndex;
    return;
  }
  const std::string host_path = dos.HostPathOf(index_name);
  if (!host_path.empty()) handle_ = dos.OpenFileForReading(host_path);
  if (handle_ < 0) {
    dos_error_ = dos.DosErrorNumber() != 0 ? dos.DosErrorNumber() : kErrFileNotFound;
    return;
  }
  records_ = static_cast<int>(count - 1);
  window_ = std::make_unique<RecordWindow>(dos, handle_, records_ + 1, kWindowRecords);
  const Record* header = window_->At(0);
  if (header == nullptr) {
    dos_error_ = dos.DosErrorNumber() != 0 ? dos.DosErrorNumber() : kErrInputPastEnd;
    return;
  }
  header_ = *header;
  status_ = IsIndexHeader(header_) ? IndexReadStatus::kRead : IndexReadStatus::kNotAnIndex;
}

IndexStream::~IndexStream() {
  if (companion_handle_ >= 0) dos_.CloseFile(companion_handle_);
  if (handle_ >= 0) dos_.CloseFile(handle_);
}

namespace {

// A check of the sections that keeps where each that fits begins.
class SectionCheck : public CompanionTarget {
 public:
  explicit SectionCheck(const std::function<const Record*(int)>& record_at)
      : record_at_(record_at) {}
  const Record& RecordAt(int position) override {
    const Record* record = record_at_(position);
    // A record that cannot be read again fits no size.
    static const Record kNone{};
    return record != nullptr ? *record : kNone;
  }
  void Give(int, std::string_view, std::string_view, std::uint64_t, CompanionLine) override {}
  void TakeBack(int) override {}
  void Taken(const CompanionVolumeLine& section, std::uint32_t offset) override {
    found.emplace_back(section.label, offset);
  }
  std::vector<std::pair<std::string, std::uint64_t>> found;

 private:
  const std::function<const Record*(int)>& record_at_;
};

}  // namespace

bool IndexStream::CheckedSections(std::vector<std::pair<std::string, std::uint64_t>>& found) {
  const std::int64_t size = dos_.GetFileSize(companion_name_);
  Lines first(dos_, companion_handle_, static_cast<std::uint64_t>(size), 0, kScanRoom);
  std::string_view line;
  std::uint64_t offset = 0;
  if (!first.Next(line, offset)) return true;
  const CompanionVersion version = CompanionVersionOf(line);
  if (version == CompanionVersion::kNone) return true;
  if (sections_) {
    // Known: each named section's V line gives its label.
    CompanionVolumeLine volume;
    for (std::uint32_t at : *sections_) {
      Lines section(dos_, companion_handle_, static_cast<std::uint64_t>(size), at, kSectionRoom);
      if (section.Next(line, offset) && ParseCompanionVolumeLine(line, version, volume)) {
        found.emplace_back(volume.label, at);
      }
    }
    return true;
  }
  // Checked: the volumes' fingerprints and the hash of the index bytes,
  // then every section against them.
  VolumeGrouper grouper;
  std::uint64_t hash = IndexHash(BytesOf(header_));
  for (int position = 1; position <= records_; ++position) {
    const Record* record = window_->At(position);
    if (record == nullptr) return false;
    grouper.Add(position, *record, &hash);
  }
  const std::function<const Record*(int)> record_at = [&](int position) {
    return window_->At(position);
  };
  SectionCheck check(record_at);
  CompanionReader reader(version, grouper.Groups(), check, hash);
  while (first.Next(line, offset)) reader.Line(line, offset);
  reader.End();
  found = std::move(check.found);
  return true;
}

bool IndexStream::ForEach(const std::function<void(const StreamedRecord&)>& take) {
  if (status_ != IndexReadStatus::kRead) return false;
  // A companion that is missing, too large or cannot be opened gives no
  // names, as for a whole load.
  std::vector<std::pair<std::string, std::uint64_t>> sections;
  const std::int64_t companion_size =
      dos_.FileExists(companion_name_) ? dos_.GetFileSize(companion_name_) : -1;
  if (companion_size > 0 && companion_size <= kLargestCompanion) {
    const std::string host_path = dos_.HostPathOf(companion_name_);
    if (!host_path.empty()) companion_handle_ = dos_.OpenFileForReading(host_path);
  }
  CompanionVersion version = CompanionVersion::kNone;
  if (companion_handle_ >= 0) {
    if (!CheckedSections(sections)) {
      dos_error_ = dos_.DosErrorNumber() != 0 ? dos_.DosErrorNumber() : kErrInputPastEnd;
      return false;
    }
    Lines first(dos_, companion_handle_, static_cast<std::uint64_t>(companion_size), 0, 256);
    std::string_view line;
    std::uint64_t offset = 0;
    if (first.Next(line, offset)) version = CompanionVersionOf(line);
  }

  // Each section that applies gives the file records of its volume their
  // names in order, one F line each: a reader of its own for each.
  struct Section {
    Lines lines;
    bool started = false;
    bool spent = false;
  };
  std::unordered_map<std::string, Section, TextHash, std::equal_to<>> by_label;
  for (const auto& [label, at] : sections) {
    by_label.try_emplace(
        label, Section{Lines(dos_, companion_handle_, static_cast<std::uint64_t>(companion_size),
                             at, kSectionRoom)});
  }
  const bool sizes = version == CompanionVersion::kCurrent;
  CompanionFileLine parsed;
  // The Volume field of the last record looked up, as it stands.
  std::array<std::uint8_t, fields::Volume.width> last_volume{};
  Section* last = nullptr;
  bool looked = false;
  for (int position = 1; position <= records_; ++position) {
    const Record* record = window_->At(position);
    if (record == nullptr) {
      dos_error_ = dos_.DosErrorNumber() != 0 ? dos_.DosErrorNumber() : kErrInputPastEnd;
      return false;
    }
    StreamedRecord streamed{position, record, {}, 0};
    if (!by_label.empty() && !IsRemoved(*record) && !IsControlRecord(*record)) {
      const auto volume = record->begin() + fields::Volume.offset;
      if (!looked || !std::equal(last_volume.begin(), last_volume.end(), volume)) {
        const auto found = by_label.find(CompanionLabelOf(*record));
        last = found == by_label.end() ? nullptr : &found->second;
        std::copy(volume, volume + fields::Volume.width, last_volume.begin());
        looked = true;
      }
      if (last != nullptr && !last->spent) {
        std::string_view line;
        std::uint64_t offset = 0;
        // The V line first.
        bool read = last->started || last->lines.Next(line, offset);
        last->started = true;
        read = read && last->lines.Next(line, offset);
        if (read && ParseCompanionFileLine(line, sizes, *record, parsed)) {
          streamed.host_path = parsed.path;
          streamed.exact_size = parsed.exact_size;
        } else {
          last->spent = true;
        }
      }
    }
    take(streamed);
  }
  return true;
}

bool IndexStream::Reread(int first, int count,
                         const std::function<void(int, const Record&)>& take) {
  if (status_ != IndexReadStatus::kRead) return false;
  for (int position = first; position < first + count; ++position) {
    const Record* record = window_->At(position);
    if (record == nullptr) return false;
    take(position, *record);
  }
  return true;
}

}  // namespace qb
