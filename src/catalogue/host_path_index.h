// Table positions by host path, for finding the files of a volume read
// before. A scan looks up the files of one directory one after another, and
// mostly in the order in which they were added, so the paths are kept
// grouped by directory: a directory is found once in a small table, its
// names lie together, and the name after the last one found is tried
// before any hashing. Nothing is allocated per path, and one index is
// reused volume after volume without giving its room back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

class HostPathIndex {
 public:
  // Forgets every path; the room stays for the next volume.
  void Clear();
  // Adds a path (host bytes, compared exactly) with its table position,
  // which must not be 0. A path added twice keeps its first position.
  // Paths added after Build are found only after the next Build.
  void Add(std::string_view path, int position);
  // The same for a path given as its directory, ending with its "/" (or
  // empty for a path without one), and its name.
  void Add(std::string_view directory, std::string_view name, int position);
  // Makes the paths added so far findable.
  void Build();

  // The position of the path, 0 when it was not added.
  int Find(std::string_view path) const;
  bool Empty() const { return pending_.empty(); }

 private:
  // A path splits after its last "/": the directory with that "/" (empty
  // for a path without one, so that "a" and "/a" stay apart) and the name.
  struct Pending {
    std::uint32_t directory;    // into directories_
    std::uint32_t name_offset;  // into text_
    std::uint32_t name_length;
    std::uint32_t name_hash;
    int position;
  };
  struct Directory {
    std::uint32_t offset;  // into text_
    std::uint32_t length;
    std::uint64_t hash;
    std::uint32_t names = 0;
    // Its names: entries_[first_entry, first_entry + names), and their
    // open-addressing table slots_[first_slot, first_slot + slot_count).
    std::uint32_t first_entry = 0;
    std::uint32_t first_slot = 0;
    std::uint32_t slot_count = 0;
  };
  struct Entry {
    std::uint32_t name_offset;  // into names_
    std::uint32_t name_length;
    std::uint32_t name_hash;
    int position;
  };
  struct Slot {
    std::uint32_t name_hash = 0;
    std::uint32_t entry = 0;  // into entries_, plus one; 0: a free slot
  };

  std::string_view Text(std::uint32_t offset, std::uint32_t length) const {
    return std::string_view(text_).substr(offset, length);
  }
  std::string_view DirectoryText(std::uint32_t number) const {
    return Text(directories_[number].offset, directories_[number].length);
  }
  std::string_view NameOf(const Entry& entry) const {
    return std::string_view(names_).substr(entry.name_offset, entry.name_length);
  }
  // The directory's number, -1 when unknown.
  std::int64_t FindDirectory(std::string_view directory, std::uint64_t hash) const;
  std::uint32_t DirectoryNumber(std::string_view directory);
  void GrowDirectorySlots();

  // Directory bytes, each directory once, and the added names.
  std::string text_;
  std::vector<Pending> pending_;
  std::vector<Directory> directories_;
  // Open addressing over directories_: each entry is a directory's number
  // plus one, 0 when free; the size is a power of two, at most half full.
  std::vector<std::uint32_t> directory_slots_;
  std::uint32_t last_directory_ = 0;
  bool have_last_ = false;

  // Made by Build: every directory's names, one directory after another
  // in the order they were added, and their bytes in the same order.
  std::vector<Entry> entries_;
  std::string names_;
  std::vector<Slot> slots_;
  // Where Find found the last path: its directory and its name's place
  // among the directory's names (-1 before the first).
  mutable std::int64_t found_directory_ = -1;
  mutable std::int64_t found_name_ = -1;
};

}  // namespace qb
