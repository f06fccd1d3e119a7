// Disk images made by the file-system tools themselves (mkfs.fat, mcopy,
// xorriso, mke2fs, sfdisk), and what those tools read back from them, for
// tests that let the tools judge the program's reading and writing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace qb::testing {

// The exit status and standard output of a shell command. The command
// finds the tools of /usr/sbin and /sbin (mkfs.fat, mke2fs, ...) whoever
// runs it: Debian keeps them off an ordinary user's PATH.
struct ToolRun {
  int status = -1;
  std::string output;
};
ToolRun RunTool(const std::string& command);

// The tools of the list that cannot be found, as one sentence naming the
// Debian package of each ("needs mkfs.fat (apt-get install dosfstools)");
// "" when every one is there.
std::string MissingTools(std::initializer_list<std::string_view> tools);

}  // namespace qb::testing

// Skips the test, saying what to install, when a tool it needs is missing.
#define QB_NEEDS_TOOLS(...)                                                            \
  if (const std::string qb_missing_tools = ::qb::testing::MissingTools({__VA_ARGS__}); \
      !qb_missing_tools.empty())                                                       \
  GTEST_SKIP() << qb_missing_tools

namespace qb::testing {

// A path quoted for the shell.
std::string Quoted(const std::filesystem::path& path);

// Files with fixed dates under folder: readme.txt (2001-02-03 04:05:06),
// "Long File Name.text" (1999-12-31 23:59:58) and sub/DATA.BIN
// (2010-06-15 12:30:00), in local time.
void MakeSampleTree(const std::filesystem::path& folder);

// A FAT image of bits 12, 16 or 32 holding folder's files (dates kept),
// labelled unless label is empty. Fails the test when a tool fails.
void MakeFatImage(const std::filesystem::path& image, int bits, const std::string& label,
                  const std::filesystem::path& folder);
// An ISO 9660 image with Joliet and Rock Ridge names beside the primary ones.
void MakeIsoImage(const std::filesystem::path& image, const std::string& volume_id,
                  const std::filesystem::path& folder);
// An ext4 image of folder's files.
void MakeExtImage(const std::filesystem::path& image, const std::string& label,
                  const std::filesystem::path& folder);

// A FAT12 image (label WEB) whose directories make a web rather than a
// tree: the root holds `links` directory entries that all share the data
// of one directory, which holds `links` entries sharing the data of the
// next, and so on for `levels` levels; the last holds FILE.TXT. Read as a
// tree it has links^levels directories; it holds `levels` + 1.
void MakeFatWebImage(const std::filesystem::path& image, int levels, int links);

// One file or folder as mdir lists it.
struct MdirEntry {
  std::string path;  // DOS path from the root, "\SUB\DATA.BIN"
  bool directory = false;
  std::uint64_t size = 0;
  std::string stamp;  // "YYYY-MM-DD HH:MM"
};
// Every entry of the image but "." and "..", as `mdir -/ -a` shows them,
// and the free bytes it reports.
std::vector<MdirEntry> MdirListing(const std::filesystem::path& image, std::uint64_t& free_bytes);

}  // namespace qb::testing
