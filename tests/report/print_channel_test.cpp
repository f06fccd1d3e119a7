// The print channel in front of a printer that stops taking bytes: the
// lines wait without blocking the keys, and ESC gives the printer up.
#include "report/print_channel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dos/posix_host_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// Answers ESC at the nth look at the keys, and counts the looks.
class EscAt : public KeyPoll {
 public:
  explicit EscAt(int nth) : nth_(nth) {}
  bool EscPressed() override { return ++looks == nth_; }
  int looks = 0;

 private:
  int nth_;
};

TEST(PrintChannel, EscGivesUpAPrinterThatTakesNothing) {
  TempDir dir;
  PosixHostFs host;
  Dos dos(host, {{'D', dir.path().string()}}, dir.path().string(), std::string("|sleep 300"));
  PrintState print;
  print.OutputToPrinter = true;
  EscAt keys(3);
  PrintChannel channel(dos, print, keys);

  // Far more than a pipe holds: the printer stops taking them long before.
  const std::string line(100, 'p');
  int lines = 0;
  while (!print.Interrupted && lines < 5000) {
    channel.Line(line);
    ++lines;
  }
  EXPECT_TRUE(print.Interrupted);
  EXPECT_LT(lines, 5000);
  // The keys were read only while the printer was full, until ESC.
  EXPECT_EQ(3, keys.looks);
  EXPECT_TRUE(channel.Interrupted());
  EXPECT_FALSE(dos.PrinterBusy());
  // A printer given up is no failure of the channel.
  EXPECT_TRUE(channel.Flush());
  EXPECT_FALSE(print.PrintFileWriteFailed);
}

}  // namespace
}  // namespace qb::testing
