// The record table's sizing: the memory a run works with, and the table
// made for it by the capacity rule.
#pragma once

#include <cstdint>
#include <optional>

#include "catalogue/catalogue.h"
#include "dos/dos.h"

namespace qb {

// The free memory a run works with: the figure given, when there is one,
// else the host's.
std::uint64_t WorkingMemory(Dos& dos, const std::optional<std::uint64_t>& given);

// Makes the table for free_bytes by the capacity rule (ComputeCapacity):
// elements 0 to RecordCapacity, all bytes 0x00, and the host names sized
// to match. False, with the table untouched, below kMinimumCapacity
// records.
bool MakeRecordTable(Catalogue& index, std::uint64_t free_bytes);

}  // namespace qb
