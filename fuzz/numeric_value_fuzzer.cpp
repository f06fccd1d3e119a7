// Reads any text as a stored number, and checks that numbers written in
// their fixed positions read back within the rounding of their unit.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "catalogue/formats.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The size of the unit a number text is written in: 1, or 1024 to the
// power of the place of its unit letter.
std::uint64_t UnitOf(const std::string& text) {
  std::uint64_t unit = 1;
  for (char letter : std::string_view("KMGT")) {
    unit *= 1024;
    if (!text.empty() && text.back() == letter) return unit;
  }
  return 1;
}

std::uint64_t Distance(std::int64_t a, std::int64_t b) {
  return a > b ? static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b)
               : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(a);
}

// The largest value a width shows in its largest unit, rounded to it.
std::uint64_t LargestShown(int width) {
  std::uint64_t nines = 0;
  for (int i = 1; i < width; ++i) nines = nines * 10 + 9;
  const std::uint64_t tera = std::uint64_t{1} << 40;
  if (nines > (std::numeric_limits<std::uint64_t>::max() - tera / 2) / tera) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  return nines * tera + tera / 2 - 1;
}

// A number written in width positions and read back.
void RoundTrip(std::int64_t n, int width) {
  const std::string text = width == 8 ? qb::FormatNumber8(n) : qb::FormatCount(n, width);
  Check(text.size() == static_cast<std::size_t>(width));
  if (n < 0) return;
  if (static_cast<std::uint64_t>(n) > LargestShown(width)) return;
  const std::int64_t back = qb::NumericValue(text);
  Check(back >= 0);
  // The reading saturates at the largest value it holds.
  Check(Distance(back, n) <= UnitOf(text) / 2 || back == std::numeric_limits<std::int64_t>::max());
  // A number that fits is written and read exactly.
  if (UnitOf(text) == 1) Check(back == n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t value = qb::NumericValue(text);
  // Without a minus sign after the leading blanks the value is not negative.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos || text[first] != '-') Check(value >= 0);
  // Reading stops at the end of the text as at a character that is neither
  // a digit, a blank nor a unit letter; trailing blanks change nothing.
  const std::string longer(text);
  Check(qb::NumericValue(longer + "x") == value);
  Check(qb::NumericValue(longer + " ") == value);

  if (size >= sizeof(std::int64_t)) {
    std::int64_t n;
    std::memcpy(&n, data, sizeof n);
    RoundTrip(n, 8);
    RoundTrip(n, 5);
    // Small values matter most: sizes, counts and counters of real disks.
    RoundTrip(n & 0xFFFFFFFF, 8);
    RoundTrip(n & 0xFFFFF, 5);
  }
  return 0;
}
