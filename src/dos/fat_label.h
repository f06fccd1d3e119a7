// The FAT structures the program reads and writes itself: the boot
// sector's geometry, the root directory's volume-label entry, the free
// clusters, the volume's serial, and a new label written as DOS writes one.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dos/host_fs.h"

namespace qb {

// What a FAT boot sector tells.
struct FatGeometry {
  int kind = 0;  // 12, 16 or 32
  std::uint32_t bytes_per_sector = 0;
  std::uint32_t sectors_per_cluster = 0;
  std::uint32_t reserved_sectors = 0;
  std::uint32_t fat_count = 0;
  std::uint32_t root_entries = 0;  // FAT12/16: the fixed root directory's slots
  std::uint64_t fat_sectors = 0;
  std::uint64_t total_sectors = 0;
  std::uint32_t root_cluster = 0;  // FAT32: the root directory's first cluster
  std::uint64_t cluster_count = 0;
  std::uint64_t first_data_sector = 0;
  std::uint32_t label_field = 0;  // offset of the boot sector's label; 0 when it has none

  std::uint64_t ClusterBytes() const {
    return static_cast<std::uint64_t>(bytes_per_sector) * sectors_per_cluster;
  }
};

// Reads size bytes at offset (from the file system's start) into data:
// false when they cannot all be read.
using FatRead = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> data)>;

// One write of bytes at an offset from the file system's start.
struct FatWrite {
  std::uint64_t offset = 0;
  std::vector<std::uint8_t> bytes;
};

// The geometry of a FAT boot sector (its first 512 bytes); nullopt when the
// sector is no FAT boot sector or its numbers do not hang together.
std::optional<FatGeometry> ReadFatGeometry(std::span<const std::uint8_t> boot);

// The byte ranges of the root directory, in order: one for FAT12/16, one
// per cluster of the chain for FAT32 (a chain that loops or leaves the
// volume ends there). Empty when it cannot be read.
struct FatRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};
std::vector<FatRange> FatRootRanges(const FatGeometry& geometry, const FatRead& read);
// The byte ranges of the clusters of the chain that starts at cluster, in
// order, ended as the root's; empty when the table cannot be read.
std::vector<FatRange> FatChainRanges(const FatGeometry& geometry, const FatRead& read,
                                     std::uint32_t cluster);

// The label as stored: the root's volume-label entry, else the boot
// sector's field (which "NO NAME" leaves empty); trailing blanks cut.
std::string FatLabel(const FatGeometry& geometry, std::span<const std::uint8_t> boot,
                     const FatRead& read);

// The free clusters of the first FAT; nullopt when it cannot be read.
std::optional<std::uint64_t> FatFreeClusters(const FatGeometry& geometry, const FatRead& read);

// The writes that make label (11 characters, blank-padded) the volume's
// label: the root's label entry (replaced, or a new one in the first free
// slot) dated when, and the boot sector's field. ENOSPC when the root has
// no free slot, EIO when it cannot be read.
int PlanFatLabel(const FatGeometry& geometry, const FatRead& read, std::string_view label,
                 const HostTime& when, std::vector<FatWrite>& out);

// Bytes as upper-case hex digits, the last byte first (serials are
// little-endian numbers).
std::string HexNumber(std::span<const std::uint8_t> bytes);
bool AllZero(std::span<const std::uint8_t> bytes);
// A 32-bit serial as DOS shows it: XXXX-XXXX.
std::string DosSerial(std::span<const std::uint8_t> four);

// "fat:" and the boot sector's serial, "" for a disk formatted before DOS
// 4 (no extended boot signature) or a serial of zeros.
std::string FatIdentity(const FatGeometry& geometry, std::span<const std::uint8_t> boot);

// Size and free space in clusters of a volume whose image holds
// image_bytes from the file system's start on: only the clusters whose
// data the image holds count. host is asked between pieces of the table
// whether to stop (EINTR). 0, EINTR or EIO.
int FatSpace(const FatGeometry& geometry, std::uint64_t image_bytes, const FatRead& read,
             HostFs& host, HostSpace& out);

// Writes label into the image at path whose file system starts at
// fs_offset, dated by host's clock: 0, EROFS for an image the user may
// not write, EACCES for a full root directory, or the host's errno.
int WriteFatLabel(HostFs& host, const std::string& path, std::uint64_t fs_offset,
                  const FatGeometry& geometry, const FatRead& read, std::string_view label);

}  // namespace qb
