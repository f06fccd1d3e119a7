// Table positions by host path, for finding the files of a volume read
// before. A scan looks up the files of one directory one after another, so
// the paths are kept grouped by directory: a directory is found once in a
// small table, and its files' names lie together in a table of their own.
// Nothing is allocated per path, and one index is reused volume after
// volume without giving its room back.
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
  // Makes the paths added so far findable.
  void Build();

  // The position of the path, 0 when it was not added.
  int Find(std::string_view path) const;
  bool Empty() const { return pending_.empty(); }

 private:
  // A path splits after its last "/": the directory with that "/" (empty
  // for a path without one, so that "a" and "/a" stay apart) and the name.
  struct Pending {
    std::uint32_t directory;  // into directories_
    std::uint32_t name_offset;
    std::uint32_t name_length;
    std::uint32_t name_hash;
    int position;
  };
  struct Directory {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint64_t hash;
    // Its names' slots: slots_[first_slot, first_slot + slot_count).
    std::uint32_t first_slot = 0;
    std::uint32_t slot_count = 0;
    std::uint32_t names = 0;
  };
  struct Slot {
    std::uint32_t name_hash = 0;
    int position = 0;  // 0: a free slot
    std::uint32_t name_offset = 0;
    std::uint32_t name_length = 0;
  };

  std::string_view Text(std::uint32_t offset, std::uint32_t length) const {
    return std::string_view(text_).substr(offset, length);
  }
  std::string_view DirectoryText(std::uint32_t number) const {
    return Text(directories_[number].offset, directories_[number].length);
  }
  // The directory's number, -1 when unknown.
  std::int64_t FindDirectory(std::string_view directory, std::uint64_t hash) const;
  std::uint32_t DirectoryNumber(std::string_view directory);
  void GrowDirectorySlots();

  // Directory and name bytes, each directory once.
  std::string text_;
  std::vector<Pending> pending_;
  std::vector<Directory> directories_;
  // Open addressing over directories_: each entry is a directory's number
  // plus one, 0 when free; the size is a power of two, at most half full.
  std::vector<std::uint32_t> directory_slots_;
  std::uint32_t last_directory_ = 0;
  bool have_last_ = false;
  // Every directory's open-addressing table of its names, one after another.
  std::vector<Slot> slots_;
  // The directory Find found last: a scan asks for one directory's files
  // one after another, and its path need not be hashed again for each.
  mutable std::int64_t found_last_ = -1;
};

}  // namespace qb
