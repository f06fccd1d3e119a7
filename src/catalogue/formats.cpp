#include "catalogue/formats.h"
#include "catalogue/limits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <limits>

namespace qb {

namespace {

constexpr std::array<char, 4> kUnits = {'K', 'M', 'G', 'T'};
constexpr std::uint64_t kUnitBase = 1024;

// Right-aligns the text in width positions with blanks to its left.
std::string RightAlign(std::string_view text, int width) {
  std::string out(static_cast<std::size_t>(width), ' ');
  out.replace(out.size() - text.size(), text.size(), text);
  return out;
}

// The magnitude of n without overflow for the most negative value.
std::uint64_t Magnitude(std::int64_t n) {
  return n < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
}

// The decimal text of n in width positions. A number with more characters
// than the positions hold is written in the smallest binary unit that fits,
// rounded to the nearest whole unit; when even terabytes do not fit, the
// largest figure the positions can show stands in for it.
// The digits of n written right-aligned into width positions ending at
// end; false (nothing meaningful written) when they do not fit.
bool PutDigits(std::uint64_t n, char* end, int width) {
  do {
    if (width-- == 0) return false;
    *--end = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  return true;
}

std::string FitNumber(std::int64_t n, int width) {
  if (width < 1) return std::string();
  // Most numbers are sizes and counts that fit as they are.
  if (n >= 0) {
    std::string out(static_cast<std::size_t>(width), ' ');
    if (PutDigits(static_cast<std::uint64_t>(n), out.data() + out.size(), width)) return out;
  }
  const std::string sign = n < 0 ? "-" : "";
  const std::uint64_t magnitude = Magnitude(n);
  std::string text = sign + std::to_string(magnitude);
  if (static_cast<int>(text.size()) <= width) return RightAlign(text, width);

  std::uint64_t divisor = 1;
  for (char unit : kUnits) {
    divisor *= kUnitBase;
    // Half a unit rounds up; the magnitude is below 2^63, so no overflow.
    const std::uint64_t scaled = (magnitude + divisor / 2) / divisor;
    text = sign + std::to_string(scaled) + unit;
    if (static_cast<int>(text.size()) <= width) return RightAlign(text, width);
  }
  const int digits = width - 1 - static_cast<int>(sign.size());
  if (digits < 1) return std::string(static_cast<std::size_t>(width), '*');
  return RightAlign(sign + std::string(static_cast<std::size_t>(digits), '9') + 'T', width);
}

// Multiplies without passing the limit; saturates at it.
std::uint64_t SaturatingMultiply(std::uint64_t a, std::uint64_t b, std::uint64_t limit) {
  if (a != 0 && b > limit / a) return limit;
  return std::min(a * b, limit);
}

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

std::uint8_t ByteAt(const Record& record, FieldSpec field) {
  return record[static_cast<std::size_t>(field.offset)];
}

void PutByte(Record& record, FieldSpec field, std::uint8_t byte) {
  record[static_cast<std::size_t>(field.offset)] = byte;
}

// mm-dd-yy with leading zeros and a blank after it, as SavedDate holds it.
std::string SavedDateText(DosDate date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d ", std::clamp(date.month, 0, 99),
                std::clamp(date.day, 0, 99), ((date.year % 100) + 100) % 100);
  return text;
}

// The printer type as the one digit the header keeps.
std::uint8_t PrinterTypeDigit(int printer_type) {
  return static_cast<std::uint8_t>('0' + Magnitude(printer_type) % 10);
}

}  // namespace

std::string FormatNumber8(std::int64_t n) { return FitNumber(n, 8); }

std::string FormatCount(std::int64_t n, int width) { return FitNumber(n, width); }

std::string FormatFileDate(int year, int month, int day) {
  // The number mmddyy in seven positions gives a blank for the month's
  // leading zero and keeps the zeros of the day and the year.
  const int number =
      std::clamp(month, 0, 99) * 10000 + std::clamp(day, 0, 99) * 100 + ((year % 100) + 100) % 100;
  char aligned[7];
  std::fill(std::begin(aligned), std::end(aligned), ' ');
  PutDigits(static_cast<std::uint64_t>(number), std::end(aligned), 7);
  return std::string{aligned[1], aligned[2], '-',        aligned[3],
                     aligned[4], '-',        aligned[5], aligned[6]};
}

std::int64_t NumericValue(std::string_view text) {
  constexpr std::uint64_t kLimit = std::numeric_limits<std::int64_t>::max();
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  std::uint64_t value = 0;
  bool any_digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    any_digit = true;
    value = SaturatingMultiply(value, 10, kLimit);
    value = std::min<std::uint64_t>(value + static_cast<std::uint64_t>(c - '0'), kLimit);
  }
  if (!any_digit) return 0;
  // A unit letter after the digits scales a number written shortened.
  if (i < text.size()) {
    std::uint64_t unit = 1;
    for (char letter : kUnits) {
      unit *= kUnitBase;
      if (text[i] == letter) {
        value = SaturatingMultiply(value, unit, kLimit);
        break;
      }
    }
  }
  const auto signed_value = static_cast<std::int64_t>(value);
  return negative ? -signed_value : signed_value;
}

int ComputeCapacity(std::uint64_t free_bytes) {
  constexpr std::int64_t kReserve = 2000;
  constexpr std::int64_t kBytesPerPair = 384;
  // Free memory beyond what any capacity needs changes nothing; the cap
  // keeps the arithmetic in range.
  const std::int64_t free = static_cast<std::int64_t>(
      std::min<std::uint64_t>(free_bytes, std::numeric_limits<std::int32_t>::max()));
  const std::int64_t capacity = 2 * ((free - kReserve) / kBytesPerPair);
  return static_cast<int>(std::clamp<std::int64_t>(capacity, 0, kRecordLimit));
}

bool IsIndexHeader(const Record& record) {
  return ReadField(record, fields::Signature) == kSignature;
}

void DeriveHeaderValues(const Record& header, Catalogue& index) {
  SetupValues& setup = index.setup;
  index.LabelCounter = ClampToInt(NumericValue(ReadField(header, fields::LabelCounterText)));
  setup.Drive1 = static_cast<char>(ByteAt(header, fields::Drive1));
  setup.Drive2 = static_cast<char>(ByteAt(header, fields::Drive2));
  setup.PrintTo = static_cast<char>(ByteAt(header, fields::PrintTo));
  // A damaged count must not point outside the records that were loaded:
  // the file records are a prefix of records 1 to RecordsInUse.
  const std::int64_t file_count =
      NumericValue(ReadField(header, fields::FileCountText).substr(0, 5));
  index.FileRecordCount =
      static_cast<int>(std::clamp<std::int64_t>(file_count, 0, std::max(index.RecordsInUse, 0)));
  index.VolumeCount = index.RecordsInUse - index.FileRecordCount;
  setup.HardDiskMode = ByteAt(header, fields::Drive1) > static_cast<std::uint8_t>('B');
  setup.LabelMode = static_cast<char>(ByteAt(header, fields::LabelMode));
  setup.LabelStarter = ReadField(header, fields::LabelStarter);
  setup.PcName = ReadField(header, fields::PcName);
  setup.PrinterType = ClampToInt(NumericValue(ReadField(header, fields::PrinterType)));
  setup.PrinterHasCodes = setup.PrinterType != 3;
  setup.PrintToPrinter = setup.PrintTo == 'P';
  setup.AutoLabel = setup.LabelMode == 'A';
}

void StoreHeaderValues(Record& header, const Catalogue& index, DosDate today) {
  const SetupValues& setup = index.setup;
  StoreField(header, fields::Signature, kSignature);
  StoreField(header, fields::SavedDate, SavedDateText(today));
  // Bytes 13 to 49: the starter, then blanks; mode and name go over them.
  const FieldSpec starter_area{fields::LabelStarter.offset,
                               fields::PathCut.offset - fields::LabelStarter.offset};
  StoreField(header, starter_area, std::string_view(setup.LabelStarter).substr(0, 8));
  PutByte(header, fields::LabelMode, static_cast<std::uint8_t>(setup.LabelMode));
  StoreField(header, fields::PcName, setup.PcName);
  PutByte(header, fields::PrinterType, PrinterTypeDigit(setup.PrinterType));
  PutByte(header, fields::Drive1, static_cast<std::uint8_t>(setup.Drive1));
  PutByte(header, fields::Drive2, static_cast<std::uint8_t>(setup.Drive2));
  PutByte(header, fields::PrintTo, static_cast<std::uint8_t>(setup.PrintTo));
  StoreField(header, fields::FileCountText, FormatCount(index.FileRecordCount, 5));
  StoreField(header, fields::RecordCountText, FormatNumber8(index.RecordsInFile));
  StoreField(header, fields::LabelCounterText, FormatNumber8(index.LabelCounter));
}

void BuildNewHeader(Record& header, std::string_view pc_name, DosDate today) {
  PutByte(header, fields::Mark, 0x00);
  StoreField(header, fields::Signature, kSignature);
  const FieldSpec starter_area{fields::LabelStarter.offset,
                               fields::PathCut.offset - fields::LabelStarter.offset};
  StoreField(header, starter_area, "");
  PutByte(header, fields::LabelMode, 'M');
  StoreField(header, fields::PcName, pc_name);
  StoreField(header, fields::SavedDate, SavedDateText(today));
  StoreField(header, fields::Drive1, "A");
  StoreField(header, fields::Drive2, "A");
  StoreField(header, fields::PrintTo, "F");
  StoreField(header, fields::PrinterType, "1");
  StoreField(header, fields::Filler, " ");
  StoreField(header, fields::FileCountText, "    0");
  StoreField(header, fields::LabelCounterText, "00000000");
  StoreField(header, fields::RecordCountText, "       0");
}

Record MakeHeadingRecord() {
  Record heading{};
  StoreField(heading, fields::Volume, "Volume");
  StoreField(heading, fields::Directory, "Directory");
  StoreField(heading, fields::FileName, "File");
  StoreField(heading, fields::Ext, "Ext");
  StoreField(heading, fields::Description, "Description");
  StoreField(heading, fields::Date, "  Date  ");
  StoreField(heading, fields::Size, "    Size");
  // Bytes 0, 50 and 63 stay 0x00.
  return heading;
}

}  // namespace qb
