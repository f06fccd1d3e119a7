// The include check of .ci/check-layers: the tree as it stands passes, and
// a copy with one upward include, one include of a layer beside, or a
// folder that is no layer fails, naming the file and the line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

struct Result {
  int exit_code;
  std::string output;
};

Result CheckLayers(const fs::path& src, const fs::path& scratch) {
  const fs::path out = scratch / "check.out";
  const std::string command = "bash '" + std::string(QUILLBOX_SOURCE_DIR) + "/.ci/check-layers' '" +
                              src.string() + "' > '" + out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out)};
}

TEST(CheckLayers, PassesTheTreeAndFailsAWrongInclude) {
  TempDir dir;
  const fs::path real_src = fs::path(QUILLBOX_SOURCE_DIR) / "src";
  EXPECT_EQ(0, CheckLayers(real_src, dir.path()).exit_code);

  struct Case {
    const char* name;
    const char* file;  // under src/
    const char* line;  // appended to it
    const char* reported;
  } cases[] = {
      {"the catalogue includes a screen", "catalogue/formats.h", "#include \"screens/main_menu.h\"",
       "catalogue/formats.h:"},
      {"the scan includes the report beside it", "scan/scan_directory.cpp",
       "#include \"report/listing.h\"", "scan/scan_directory.cpp:"},
      {"a screen includes app", "screens/shell.cpp", "  #  include \"app/command_line.h\"",
       "screens/shell.cpp:"},
      {"the console includes the DOS layer", "console/keys.cpp", "#include \"dos/dos.h\"",
       "console/keys.cpp:"},
      {"a folder that is no layer", "extra/thing.h", "#include \"dos/dos.h\"", "extra/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path copy = dir.path() / "copy";
    fs::remove_all(copy);
    fs::create_directories(copy);
    fs::copy(real_src, copy / "src", fs::copy_options::recursive);
    fs::create_directories((copy / "src" / c.file).parent_path());
    std::ofstream(copy / "src" / c.file, std::ios::app) << c.line << "\n";
    const Result result = CheckLayers(copy / "src", dir.path());
    EXPECT_EQ(1, result.exit_code);
    EXPECT_NE(std::string::npos, result.output.find(c.reported)) << result.output;
  }
}

}  // namespace
}  // namespace qb::testing
