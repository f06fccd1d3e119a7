// Journeys through the built program started with --hash: the progress the
// add screen shows while a volume's content is hashed, the hashes kept
// beside the index (judged by sha1sum), and ESC stopping the hashing.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "support/disk_images.h"
#include "support/temp_tree.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// The SHA-1s of the hash file's H lines (its fifth field).
std::multiset<std::string> KeptSha1s(const fs::path& hash_file) {
  std::multiset<std::string> kept;
  std::istringstream lines(ReadFile(hash_file));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("H\t", 0) == 0) kept.insert(line.substr(line.rfind('\t') + 1));
  }
  return kept;
}

std::string Sha1Sum(const fs::path& file) {
  const ToolRun run = RunTool("sha1sum " + Quoted(file));
  EXPECT_EQ(0, run.status) << file;
  return run.output.substr(0, 40);
}

// Drive A's files with an archive among them, read with --archives too:
// the progress line on row 22 ends at every byte hashed, members' bytes
// included, and the hash file holds the SHA-1s sha1sum gives of the files
// and of the member's bytes.
TEST_F(Journey, HashesAVolumeShowingTheProgressAndKeepsTheToolsHashes) {
  QB_NEEDS_TOOLS("zip", "sha1sum");
  PutSampleVolumes();
  const fs::path packed = DriveA().parent_path() / "packed";
  std::mt19937 random(29);
  std::string bytes(700000, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  WriteFile(packed / "LEVEL2.WAD", bytes);
  ASSERT_EQ(0, RunTool("cd " + Quoted(packed) + " && zip -q " +
                       Quoted(DriveA() / "GAMES" / "LEVELS.ZIP") + " LEVEL2.WAD")
                   .status);
  std::multiset<std::string> want = {Sha1Sum(packed / "LEVEL2.WAD")};
  std::uint64_t total = fs::file_size(packed / "LEVEL2.WAD");
  for (const auto& entry : fs::recursive_directory_iterator(DriveA())) {
    if (!entry.is_regular_file() || entry.path().filename() == ".quillbox-label") continue;
    want.insert(Sha1Sum(entry.path()));
    total += entry.file_size();
  }
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, "%.1f",
                static_cast<double>(total) / (1024.0 * 1024.0));

  Start(nullptr, {"--hash", "--archives"});
  CreateIndex("cat");
  SetUpDrivesAB("DISK");
  StartAdding("n");
  TakeUpDisk(10);
  SeeOnRow(22, "Hashing: " + std::string(megabytes) + " of " + megabytes + " MB hashed, 100%");
  StopAdding(18);
  // Seven files, the archive and its member; their control record.
  StatusIs(1, 9, 10);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());
  EXPECT_EQ(want, KeptSha1s(Work() / "CAT.!HS"));
}

// A volume too large to hash in a moment: the progress comes with an
// estimate, and ESC stops the hashing; the volume is not catalogued, and
// no hashes are kept.
TEST_F(Journey, EscStopsTheHashingAndLeavesTheIndexAsItWas) {
  PutFiles(DriveA(), {{"README.TXT", 1440, 1993, 12, 21}});
  WriteFile(DriveA() / ".quillbox-label", "LARGE\n");
  // A sparse file: gigabytes to hash that take no room.
  WriteFile(DriveA() / "HUGE.BIN", "");
  fs::resize_file(DriveA() / "HUGE.BIN", std::uintmax_t{16} << 30);

  Start(nullptr, {"--hash"});
  CreateIndex("cat");
  SetUpDrivesAB("DISK");
  StartAdding("n");
  TakeUpDisk(10);
  SeeOnRow(22, "Hashing: ");
  SeeOnRow(22, "left");
  Press({"Escape"});
  See("Hashing stopped: the volume is as it was");
  // The message's key ends the adding.
  Press({"Enter"});
  See("[  M A I N   M E N U  ]");
  StatusIs(0, 0, 0);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());
  EXPECT_FALSE(fs::exists(Work() / "CAT.!HS"));
}

}  // namespace
}  // namespace qb::testing
