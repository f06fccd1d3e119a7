/*
 * Builds disk images by running file-system tools through the shell, and parses what mdir lists in
 * them. RunTool carries each command and adds the environment that the tools need; the image
 * makers call it by way of MustRun, which turns a nonzero status into a test failure. Paths go
 * through Quoted, while labels are set between plain quotes and so must hold none. MakeSampleTree
 * fills a folder that the image makers can copy from. MakeFatWebImage goes further: once the tools
 * have made an ordinary tree, it rewrites directory entries in the image's bytes.
 */
#include "support/disk_images.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>

#include <sys/wait.h>

#include "support/temp_tree.h"

namespace qb::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSystemTools =
    "export PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1; ";

// The Debian package of each tool the tests run.
struct ToolPackage {
  std::string_view tool;
  std::string_view package;
};
// clang-format off
constexpr ToolPackage kToolPackages[] = {
    {"mkfs.fat", "dosfstools"}, {"fsck.fat", "dosfstools"}, {"mcopy", "mtools"},
    {"mdir", "mtools"},         {"mlabel", "mtools"},       {"mshowfat", "mtools"},
    {"xorriso", "xorriso"},     {"mke2fs", "e2fsprogs"},    {"debugfs", "e2fsprogs"},
    {"dumpe2fs", "e2fsprogs"},  {"mkntfs", "ntfs-3g"},      {"ntfscp", "ntfs-3g"},
    {"mkfs.exfat", "exfatprogs"}, {"sfdisk", "fdisk"},      {"ncdu", "ncdu"},
    {"tmux", "tmux"},           {"blkid", "util-linux"},    {"mattrib", "mtools"},
    {"mdel", "mtools"},
};
// clang-format on

}  // namespace

ToolRun RunTool(const std::string& command) {
  ToolRun run;
  // The redirection at the end merges error output into the text, so a failure message can show
  // it. In a chain of commands it applies to the last one only.
  FILE* pipe = popen((std::string(kSystemTools) + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    run.output.append(buffer.data(), got);
  }
  const int status = pclose(pipe);
  // An end by signal gives -1, the same as a pipe that never opened.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string MissingTools(std::initializer_list<std::string_view> tools) {
  std::string missing;
  for (std::string_view tool : tools) {
    if (RunTool("command -v " + std::string(tool) + " >/dev/null").status == 0) continue;
    std::string_view package = tool;
    for (const ToolPackage& known : kToolPackages) {
      if (known.tool == tool) package = known.package;
    }
    missing += (missing.empty() ? "needs " : ", ") + std::string(tool) + " (apt-get install " +
               std::string(package) + ")";
  }
  return missing;
}

// Inside single quotes only the quote itself needs care: it closes the string, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'.
std::string Quoted(const fs::path& path) {
  std::string out = "'";
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

namespace {

void MustRun(const std::string& command) {
  const ToolRun run = RunTool(command);
  // ASSERT_EQ returns from this function alone, so the caller goes on to its next step with the
  // failure recorded.
  ASSERT_EQ(0, run.status) << command << "\n" << run.output;
}

}  // namespace

void MakeSampleTree(const fs::path& folder) {
  WriteFile(folder / "readme.txt", "hello, disk\n");
  WriteFile(folder / "Long File Name.text", std::string(700, 'L'));
  WriteFile(folder / "sub" / "DATA.BIN", std::string(3000, 'D'));
  MustRun("touch -d '2001-02-03 04:05:06' " + Quoted(folder / "readme.txt"));
  MustRun("touch -d '1999-12-31 23:59:58' " + Quoted(folder / "Long File Name.text"));
  MustRun("touch -d '2010-06-15 12:30:00' " + Quoted(folder / "sub" / "DATA.BIN"));
  // Comes last because creating DATA.BIN changes the date of sub. The seconds are all even, which
  // FAT's two-second steps can store.
  MustRun("touch -d '2005-05-05 05:05:04' " + Quoted(folder / "sub"));
}

void MakeFatImage(const fs::path& image, int bits, const std::string& label,
                  const fs::path& folder) {
  // The smallest sizes that the kinds allow with one sector per cluster.
  const int kilobytes = bits == 12 ? 1440 : bits == 16 ? 8192 : 34000;
  // mkfs.fat -C creates the image file but not the folder above it, and refuses a file that
  // exists.
  fs::create_directories(image.parent_path());
  std::string command = "mkfs.fat -C -F " + std::to_string(bits) + " -s 1 ";
  if (!label.empty()) command += "-n '" + label + "' ";
  MustRun(command + Quoted(image) + " " + std::to_string(kilobytes));
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    MustRun("mcopy -s -m -i " + Quoted(image) + " " + Quoted(entry.path()) + " ::/");
  }
}

void MakeFatWebImage(const fs::path& image, int levels, int links) {
  fs::create_directories(image.parent_path());
  // Clusters of 2048 bytes: a directory of up to 62 entries fits its first.
  MustRun("mkfs.fat -C -F 12 -s 4 -n WEB " + Quoted(image) + " 1440");
  auto name = [](int level, int k) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%02d", 'A' + level, k % 100);
    return std::string(text);
  };
  // The tree that is made a web: each level's directories below the first
  // of the level above.
  std::vector<std::string> containers = {""};
  for (int level = 0; level < levels; ++level) {
    // One mmd call creates the entries in the order of k, so the first of a level stands before
    // its siblings; the rewriting below depends on that.
    std::string command = "mmd -i " + Quoted(image);
    for (int k = 1; k <= links; ++k) command += " ::" + containers.back() + "/" + name(level, k);
    MustRun(command);
    containers.push_back(containers.back() + "/" + name(level, 1));
  }
  const fs::path file = image.parent_path() / "FILE.TXT";
  WriteFile(file, "the one file");
  MustRun("mcopy -i " + Quoted(image) + " " + Quoted(file) + " ::" + containers.back() + "/");

  std::string bytes = ReadFile(image);
  auto le16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
  };
  const std::size_t sector = le16(0x0B);
  const std::size_t cluster_bytes = sector * static_cast<unsigned char>(bytes[0x0D]);
  // The root directory follows the reserved sectors and the FAT copies, and the data area follows
  // the root's entries of 32 bytes each.
  const std::size_t root =
      (le16(0x0E) + static_cast<unsigned char>(bytes[0x10]) * le16(0x16)) * sector;
  const std::size_t data = root + le16(0x11) * 32;
  // Each container's entries of its level, pointed at the first one's data.
  std::size_t at = root;
  for (int level = 0; level < levels; ++level) {
    std::size_t first_cluster = 0;
    std::size_t next = 0;
    for (std::size_t entry = at; entry < at + cluster_bytes; entry += 32) {
      const std::string entry_name = bytes.substr(entry, 3);
      if (entry_name.size() != 3 || entry_name[0] != 'A' + level) continue;
      if (entry_name == name(level, 1)) {
        first_cluster = le16(entry + 26);
        // Cluster numbers start at 2: cluster 5 lies 3 * 2048 bytes into the data area.
        next = data + (first_cluster - 2) * cluster_bytes;
      } else if (first_cluster != 0) {
        // Only the start cluster changes. The sibling's own cluster stays allocated in the FAT
        // with no entry leading to it.
        bytes[entry + 26] = static_cast<char>(first_cluster & 0xFF);
        bytes[entry + 27] = static_cast<char>(first_cluster >> 8);
      }
    }
    // Returns before the image is written back when a level's first directory was not found.
    ASSERT_NE(0u, first_cluster) << "level " << level;
    at = next;
  }
  WriteFile(image, bytes);
}

void MakeIsoImage(const fs::path& image, const std::string& volume_id, const fs::path& folder) {
  fs::create_directories(image.parent_path());
  MustRun("xorriso -as mkisofs -quiet -J -R -V '" + volume_id + "' -o " + Quoted(image) + " " +
          Quoted(folder));
}

void MakeExtImage(const fs::path& image, const std::string& label, const fs::path& folder) {
  fs::create_directories(image.parent_path());
  // The image is 4 MiB whatever the folder holds, so the files must fit.
  MustRun("mke2fs -q -F -t ext4 -L '" + label + "' -d " + Quoted(folder) + " " + Quoted(image) +
          " 4M");
}

std::vector<MdirEntry> MdirListing(const fs::path& image, std::uint64_t& free_bytes) {
  // In the C locale mdir shows a byte of a name beyond ASCII as one '_',
  // keeping its columns.
  const ToolRun run = RunTool("LC_ALL=C mdir -/ -a -i " + Quoted(image) + " ::");
  // An EXPECT, since an ASSERT cannot be used in a function that returns a value. free_bytes is
  // set only when the line reporting it is found.
  EXPECT_EQ(0, run.status) << run.output;
  std::vector<MdirEntry> entries;
  const std::regex folder_line(R"(^Directory for ::(/.*?)\s*$)");
  // NAME(8) EXT(3) then a size or <DIR>, the date and the time.
  const std::regex entry_line(R"(^(.{8}) (.{3})\s+(<DIR>|\d+)\s+(\d{4}-\d\d-\d\d)\s+(\d+):(\d\d))");
  const std::regex free_line(R"(^\s*([\d ]+) bytes free)");
  std::string folder;
  std::istringstream lines(run.output);
  std::string line;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, folder_line)) {
      // Entries that follow belong to this folder. The root becomes empty, so its files get one
      // backslash: \README.TXT.
      folder = m[1].str() == "/" ? "" : m[1].str();
      for (char& c : folder) c = c == '/' ? '\\' : static_cast<char>(std::toupper(c));
    } else if (std::regex_search(line, m, entry_line)) {
      auto trim = [](std::string text) {
        // A blank extension has no last character to find; npos + 1 wraps to 0 and the whole text
        // is erased.
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
      };
      std::string name = trim(m[1].str());
      const std::string ext = trim(m[2].str());
      if (name == "." || name == "..") continue;
      for (char& c : name) c = static_cast<char>(std::toupper(c));
      std::string upper_ext = ext;
      for (char& c : upper_ext) c = static_cast<char>(std::toupper(c));
      MdirEntry entry;
      entry.path = folder + "\\" + name + (upper_ext.empty() ? "" : "." + upper_ext);
      entry.directory = m[3].str() == "<DIR>";
      entry.size = entry.directory ? 0 : std::stoull(m[3].str());
      const int hour = std::stoi(m[5].str());
      char stamp[32];
      // Pads the hour, so 4:05 comes out as 04:05.
      std::snprintf(stamp, sizeof stamp, "%s %02d:%s", m[4].str().c_str(), hour,
                    m[6].str().c_str());
      entry.stamp = stamp;
      entries.push_back(entry);
    } else if (std::regex_search(line, m, free_line)) {
      std::string digits;
      // The number is printed in groups, so 1 457 664 is read as 1457664.
      for (char c : m[1].str()) {
        if (c != ' ') digits += c;
      }
      free_bytes = std::stoull(digits);
    }
  }
  return entries;
}

}  // namespace qb::testing
