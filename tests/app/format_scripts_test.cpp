// The layout scripts of CI, run by clang-format itself on files outside the
// tree: .ci/check-format names each file the style would change and fails,
// leaves alone a file laid out already and a table kept between the
// clang-format off and on markers, and passes once .ci/apply-format has
// laid the files out.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/disk_images.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

// The pointer's star tells the project's style from clang-format's own default.
constexpr const char* kLaidOut = "int* Same(int* p) { return p; }\n";
constexpr const char* kCramped = "int *Same( int *p ){return p;}\n";
constexpr const char* kKeptTable =
    "// clang-format off\n"
    "const int kGrid[] = {1,  2,\n"
    "                     3,  4};\n"
    "// clang-format on\n";

ToolRun RunScript(const std::string& script, const std::string& files) {
  return RunTool("bash " + Quoted(std::string(QUILLBOX_SOURCE_DIR) + "/.ci/" + script) + " " +
                 files);
}

TEST(FormatScripts, CheckNamesWhatApplyLaysOut) {
  QB_NEEDS_TOOLS("clang-format-14");
  TempDir dir;
  WriteFile(dir.path() / "laid_out.cpp", kLaidOut);
  WriteFile(dir.path() / "cramped.cpp", kCramped);
  WriteFile(dir.path() / "kept_table.cpp", kKeptTable);
  const std::string files = Quoted(dir.path() / "laid_out.cpp") + " " +
                            Quoted(dir.path() / "cramped.cpp") + " " +
                            Quoted(dir.path() / "kept_table.cpp");

  const ToolRun before = RunScript("check-format", files);
  EXPECT_EQ(1, before.status) << before.output;
  EXPECT_NE(std::string::npos, before.output.find("cramped.cpp")) << before.output;
  EXPECT_EQ(std::string::npos, before.output.find("laid_out.cpp")) << before.output;
  EXPECT_EQ(std::string::npos, before.output.find("kept_table.cpp")) << before.output;

  const ToolRun apply = RunScript("apply-format", files);
  ASSERT_EQ(0, apply.status) << apply.output;
  EXPECT_EQ(kLaidOut, ReadFile(dir.path() / "cramped.cpp"));
  EXPECT_EQ(kLaidOut, ReadFile(dir.path() / "laid_out.cpp"));
  EXPECT_EQ(kKeptTable, ReadFile(dir.path() / "kept_table.cpp"));

  const ToolRun after = RunScript("check-format", files);
  EXPECT_EQ(0, after.status) << after.output;
}

}  // namespace
}  // namespace qb::testing
