// The catalogue's limits, each written once: what one index holds at most,
// how many index files the index list offers, and the smallest record table
// a reading starts with.
#pragma once

namespace qb {

// Volumes one index holds; a reading past them is refused.
inline constexpr int kVolumeLimit = 100;
// Records the table holds at most, file and control records together.
inline constexpr int kRecordLimit = 32766;
// Index files the index list offers.
inline constexpr int kIndexFileLimit = 32;
// The smallest record table a reading is started with: less free memory
// than that is "insufficient memory".
inline constexpr int kMinimumCapacity = 50;

}  // namespace qb
