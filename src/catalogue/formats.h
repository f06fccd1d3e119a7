// Numbers and dates as record text, the capacity rule, and the two
// directions between the header record and the values kept beside the table.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "catalogue/catalogue.h"
#include "catalogue/record_fields.h"
#include "dos/dos.h"

namespace qb {

// The 8-character number of Size, FreeBytes, UsedBytes, LabelCounterText and
// RecordCountText: right-aligned with blanks ("       0"). A value of more
// than 8 digits is written scaled in the smallest binary unit that fits
// (1500000000 gives "1464844K").
std::string FormatNumber8(std::int64_t n);
// A count right-aligned with blanks in width positions (5 or 8), scaled as
// FormatNumber8 when it does not fit.
std::string FormatCount(std::int64_t n, int width);
// mm-dd-yy with a blank for a leading zero of the month (" 1-05-94").
std::string FormatFileDate(int year, int month, int day);
// The numeric value of a stored number text: leading blanks skipped, an
// optional "-", then digits (inner blanks skipped) up to the first other
// character; a K, M, G or T right after the digits scales the value. No
// digits gives 0.
std::int64_t NumericValue(std::string_view text);

// RecordCapacity from the free memory in bytes, capped at 32,766.
int ComputeCapacity(std::uint64_t free_bytes);

// True when the record carries the signature of an index file's header.
bool IsIndexHeader(const Record& record);
// Fills the counters and setup values from a loaded header (RecordsInUse
// must be set already).
void DeriveHeaderValues(const Record& header, Catalogue& index);
// Writes the setup values and counters into element 0 before a save.
void StoreHeaderValues(Record& header, const Catalogue& index, DosDate today);
// The header of a new index.
void BuildNewHeader(Record& header, std::string_view pc_name, DosDate today);

// The column-title record of the browse screen.
Record MakeHeadingRecord();

}  // namespace qb
