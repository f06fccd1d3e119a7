// The hashing's progress line: bytes done of how many, and an estimate of
// the time left from the rate so far once there is a rate to go by.
#include <gtest/gtest.h>
#include <cstdint>

#include "scan/content_hasher.h"

namespace qb::testing {
namespace {

TEST(HashingProgressText, GivesBytesPercentAndAnEstimate) {
  constexpr std::uint64_t kMb = 1024 * 1024;
  struct Case {
    std::uint64_t done, total;
    double seconds;
    const char* want;
  } cases[] = {
      {0, 100 * kMb, 0.0, "0.0 of 100.0 MB hashed, 0%"},
      {25 * kMb, 100 * kMb, 0.5, "25.0 of 100.0 MB hashed, 25%"},  // too soon for a rate
      {25 * kMb, 100 * kMb, 10.0, "25.0 of 100.0 MB hashed, 25%, about 0:30 left"},
      {1 * kMb, 100 * kMb, 40.0, "1.0 of 100.0 MB hashed, 1%, about 66:00 left"},
      {100 * kMb, 100 * kMb, 9.0, "100.0 of 100.0 MB hashed, 100%"},
      {0, 0, 0.0, "0.0 of 0.0 MB hashed, 100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(c.want, HashingProgressText(c.done, c.total, c.seconds));
  }
}

}  // namespace
}  // namespace qb::testing
