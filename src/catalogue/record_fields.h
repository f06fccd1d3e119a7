// The 128-byte record: one table of field offsets and widths, and field
// access by name. Every other file reads and writes records through these
// names, never through raw offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

inline constexpr int kRecordLength = 128;
using Record = std::array<std::uint8_t, kRecordLength>;

struct FieldSpec {
  int offset;
  int width;
};

// Fields of a file record (and of a control record, which reuses them).
namespace fields {
inline constexpr FieldSpec Mark{0, 1};
inline constexpr FieldSpec Volume{1, 12};
inline constexpr FieldSpec Directory{13, 37};
inline constexpr FieldSpec PathCut{50, 1};
inline constexpr FieldSpec FileName{51, 9};
inline constexpr FieldSpec Ext{60, 3};
inline constexpr FieldSpec Filler{63, 1};
inline constexpr FieldSpec Description{64, 48};
inline constexpr FieldSpec Date{112, 8};
inline constexpr FieldSpec Size{120, 8};
// Control record: Date holds FreeBytes, Size holds UsedBytes; Directory
// holds "~", FileTally (8), 6 blanks, DirTally (8).
inline constexpr FieldSpec FreeBytes{112, 8};
inline constexpr FieldSpec UsedBytes{120, 8};
inline constexpr FieldSpec FileTally{14, 8};
inline constexpr FieldSpec DirTally{28, 8};

// Fields of the header record (element 0).
inline constexpr FieldSpec Signature{1, 12};
inline constexpr FieldSpec LabelStarter{13, 8};
inline constexpr FieldSpec LabelMode{21, 1};
inline constexpr FieldSpec PcName{22, 8};
inline constexpr FieldSpec PrinterType{50, 1};
inline constexpr FieldSpec SavedDate{51, 9};
inline constexpr FieldSpec Drive1{60, 1};
inline constexpr FieldSpec Drive2{61, 1};
inline constexpr FieldSpec PrintTo{62, 1};
inline constexpr FieldSpec FileCountText{64, 48};
inline constexpr FieldSpec LabelCounterText{112, 8};
inline constexpr FieldSpec RecordCountText{120, 8};
}  // namespace fields

// Record marks.
inline constexpr std::uint8_t MarkFile = 0x20;
inline constexpr std::uint8_t MarkControl = 0x7E;
inline constexpr std::uint8_t MarkPending = 0xAE;
inline constexpr std::uint8_t MarkRemoved = 0xFB;
// PathCut byte of a directory path that did not fit.
inline constexpr std::uint8_t kPathCutMark = 0xFB;

// What a record's mark says it is.
inline bool IsFileRecord(const Record& record) { return record[fields::Mark.offset] == MarkFile; }
inline bool IsControlRecord(const Record& record) {
  return record[fields::Mark.offset] == MarkControl;
}
inline bool IsRemoved(const Record& record) { return record[fields::Mark.offset] == MarkRemoved; }

inline constexpr std::string_view kSignature = "Config v.!21";
inline constexpr std::string_view kControlDescription = "> INTERNAL CONTROL RECORD";

// A copy of the field's bytes as text.
std::string ReadField(const Record& record, FieldSpec field);
// The field's bytes where they stand, for reading without a copy.
inline std::string_view FieldView(const Record& record, FieldSpec field) {
  return std::string_view(reinterpret_cast<const char*>(record.data()) + field.offset,
                          static_cast<std::size_t>(field.width));
}
// Stores the text into the field, cut or blank-padded to its width.
void StoreField(Record& record, FieldSpec field, std::string_view text);

}  // namespace qb
