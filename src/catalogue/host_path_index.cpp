/*
 * Maps paths to integer positions through two levels of hash tables: one over the directories, and
 * one for each directory's names, cut from the shared slots_. Add only appends bytes to text_ and
 * a record to pending_; Build then groups the records by directory and fills entries_, names_ and
 * slots_, which Find reads. Both levels probe linearly, use power-of-two sizes so that a mask
 * replaces a division, and store numbers plus one so that 0 means free. Find remembers its last
 * hit, so lookups in the order of adding need a comparison but no hash.
 */
#include "catalogue/host_path_index.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <functional>

namespace qb {

namespace {

// Must be a power of two: the probes mask with size - 1, and doubling keeps it one.
constexpr std::size_t kFirstDirectorySlots = 64;

std::uint64_t HashOf(std::string_view text) { return std::hash<std::string_view>{}(text); }

struct Split {
  std::string_view directory;
  std::string_view name;
};

// "dir/sub/f" gives "dir/sub/" and "f"; a path that ends in "/" gives an empty name.
Split SplitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return Split{std::string_view(), path};
  return Split{path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Whether the path is a name in the directory (which ends with its "/", or
// is empty): paths come a directory at a time, and this is cheaper than
// looking for the last "/" of a long path.
bool InDirectory(std::string_view path, std::string_view directory) {
  // The search for another "/" starts after the directory: "a/b/c" begins with "a/" but belongs to
  // "a/b/", so it is refused here.
  return path.size() >= directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path.find('/', directory.size()) == std::string_view::npos;
}

// Room for a directory's names with a third or more of the slots free, so
// that a probe ends soon.
std::uint32_t SlotCountFor(std::uint32_t names) {
  // The bit_ceil makes the count usable as a mask, and at least one slot stays free, without which
  // a probe for an absent name would not end. 5 names give 5 + 2 + 1 = 8 slots; 6 give 10, rounded
  // up to 16.
  return std::bit_ceil(std::max<std::uint32_t>(2, names + names / 2 + 1));
}

}  // namespace

void HostPathIndex::Clear() {
  text_.clear();
  pending_.clear();
  directories_.clear();
  // Zeroed, not emptied, so the table keeps its grown size for the next volume.
  std::fill(directory_slots_.begin(), directory_slots_.end(), 0);
  // last_directory_ would otherwise point into the emptied directories_.
  have_last_ = false;
  entries_.clear();
  names_.clear();
  slots_.clear();
  found_directory_ = -1;
  found_name_ = -1;
}

// The loop ends because the table is at most half full. The stored hash is compared first, so the
// text is read only when the hashes agree.
std::int64_t HostPathIndex::FindDirectory(std::string_view directory, std::uint64_t hash) const {
  if (directory_slots_.empty()) return -1;
  const std::size_t mask = directory_slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t entry = directory_slots_[i];
    if (entry == 0) return -1;
    const Directory& known = directories_[entry - 1];
    if (known.hash == hash && Text(known.offset, known.length) == directory) return entry - 1;
  }
}

void HostPathIndex::GrowDirectorySlots() {
  const std::size_t size = std::max(kFirstDirectorySlots, directory_slots_.size() * 2);
  directory_slots_.assign(size, 0);
  const std::size_t mask = size - 1;
  // Placed again from the stored hashes; no texts are compared, since each directory is listed
  // once.
  for (std::uint32_t number = 0; number < directories_.size(); ++number) {
    std::size_t i = directories_[number].hash & mask;
    while (directory_slots_[i] != 0) i = (i + 1) & mask;
    directory_slots_[i] = number + 1;
  }
}

std::uint32_t HostPathIndex::DirectoryNumber(std::string_view directory) {
  const std::uint64_t hash = HashOf(directory);
  const std::int64_t found = FindDirectory(directory, hash);
  if (found >= 0) {
    last_directory_ = static_cast<std::uint32_t>(found);
  } else {
    Directory added;
    // Taken before the bytes are appended. Offsets are kept instead of views because text_ may
    // move as it grows.
    added.offset = static_cast<std::uint32_t>(text_.size());
    added.length = static_cast<std::uint32_t>(directory.size());
    added.hash = hash;
    text_ += directory;
    directories_.push_back(added);
    last_directory_ = static_cast<std::uint32_t>(directories_.size() - 1);
    // The new directory is already in directories_, so growing places it too; only the other
    // branch has to. The first directory makes 64 slots, and the 33rd (66 > 64) makes 128.
    if (directories_.size() * 2 > directory_slots_.size()) {
      GrowDirectorySlots();
    } else {
      const std::size_t mask = directory_slots_.size() - 1;
      std::size_t i = hash & mask;
      while (directory_slots_[i] != 0) i = (i + 1) & mask;
      directory_slots_[i] = last_directory_ + 1;
    }
  }
  have_last_ = true;
  return last_directory_;
}

void HostPathIndex::Add(std::string_view path, int position) {
  const Split split = SplitPath(path);
  Add(split.directory, split.name, position);
}

void HostPathIndex::Add(std::string_view directory, std::string_view name, int position) {
  // The files of one directory mostly come one after another.
  const std::uint32_t number = have_last_ && DirectoryText(last_directory_) == directory
                                   ? last_directory_
                                   : DirectoryNumber(directory);
  Pending added;
  added.directory = number;
  // Read only after the directory's number is known, as DirectoryNumber may itself append to
  // text_.
  added.name_offset = static_cast<std::uint32_t>(text_.size());
  added.name_length = static_cast<std::uint32_t>(name.size());
  added.name_hash = static_cast<std::uint32_t>(HashOf(name));
  added.position = position;
  text_ += name;
  pending_.push_back(added);
  ++directories_[number].names;
}

// Lays everything out anew from pending_, which is kept, so it can run again after more paths are
// added.
void HostPathIndex::Build() {
  found_directory_ = -1;
  found_name_ = -1;
  std::uint32_t entry_count = 0;
  std::uint32_t slot_count = 0;
  for (Directory& directory : directories_) {
    directory.first_entry = entry_count;
    entry_count += directory.names;
    directory.first_slot = slot_count;
    directory.slot_count = SlotCountFor(directory.names);
    slot_count += directory.slot_count;
  }
  // Each directory's names in the order they were added: first where each
  // path goes, then the paths' names copied in that order.
  std::vector<std::uint32_t> placed(directories_.size(), 0);
  // A counting sort that keeps the order of adding: paths in directories 0, 1, 0 have first
  // entries 0 and 2, and pending_at becomes 0, 2, 1.
  std::vector<std::uint32_t> pending_at(entry_count);
  for (std::uint32_t k = 0; k < pending_.size(); ++k) {
    const std::uint32_t number = pending_[k].directory;
    pending_at[directories_[number].first_entry + placed[number]++] = k;
  }
  entries_.resize(entry_count);
  names_.clear();
  for (std::uint32_t at = 0; at < entry_count; ++at) {
    const Pending& path = pending_[pending_at[at]];
    entries_[at] = Entry{static_cast<std::uint32_t>(names_.size()), path.name_length,
                         path.name_hash, path.position};
    names_ += Text(path.name_offset, path.name_length);
  }

  slots_.assign(slot_count, Slot{});
  for (const Directory& directory : directories_) {
    const std::uint32_t mask = directory.slot_count - 1;
    for (std::uint32_t at = directory.first_entry; at < directory.first_entry + directory.names;
         ++at) {
      Entry& entry = entries_[at];
      // A name's home slot is relative to its directory's first_slot, and the mask wraps the probe
      // within that directory's own slots.
      for (std::uint32_t i = entry.name_hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[directory.first_slot + i];
        if (slot.entry == 0) {
          slot = Slot{entry.name_hash, at + 1};
          break;
        }
        const Entry& first = entries_[slot.entry - 1];
        if (first.name_hash == entry.name_hash && NameOf(first) == NameOf(entry)) {
          // The same path again: it finds the first position whichever
          // way it is found.
          entry.position = first.position;
          break;
        }
      }
    }
  }
}

// Changes found_directory_ and found_name_ although const, so calls on one index must not overlap
// between threads.
int HostPathIndex::Find(std::string_view path) const {
  if (slots_.empty()) return 0;
  std::int64_t number = found_directory_;
  std::string_view name;
  if (number >= 0 && InDirectory(path, DirectoryText(static_cast<std::uint32_t>(number)))) {
    name = path.substr(directories_[static_cast<std::size_t>(number)].length);
  } else {
    const Split split = SplitPath(path);
    number = FindDirectory(split.directory, HashOf(split.directory));
    if (number < 0) return 0;
    name = split.name;
    found_directory_ = number;
    // Makes the directory's first name the next one tried.
    found_name_ = -1;
  }
  const Directory& directory = directories_[static_cast<std::size_t>(number)];
  // A directory added since the last Build has no names yet.
  if (directory.slot_count == 0) return 0;
  // The name after the last one found, before any hashing.
  const std::int64_t next = found_name_ + 1;
  if (next < directory.names) {
    const Entry& entry = entries_[directory.first_entry + static_cast<std::uint32_t>(next)];
    if (NameOf(entry) == name) {
      found_name_ = next;
      return entry.position;
    }
  }
  // Cut to 32 bits exactly as Add cuts it, or the stored hashes would not match.
  const auto hash = static_cast<std::uint32_t>(HashOf(name));
  const std::uint32_t mask = directory.slot_count - 1;
  for (std::uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot& slot = slots_[directory.first_slot + i];
    // A free slot ends the probe: the name is not here. found_name_ stays as it was, so after a
    // miss the same next name is still tried first.
    if (slot.entry == 0) return 0;
    const Entry& entry = entries_[slot.entry - 1];
    if (slot.name_hash == hash && NameOf(entry) == name) {
      // Turns the slot's plus-one number into a place within the directory, so that the following
      // call tries the name after this one.
      found_name_ = slot.entry - 1 - directory.first_entry;
      return entry.position;
    }
  }
}

}  // namespace qb
