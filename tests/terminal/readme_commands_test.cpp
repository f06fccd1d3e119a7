// The README's two commands from a fresh clone, run as an ordinary user
// runs them (no /usr/sbin on the PATH, no root): examples/run-sample.sh in
// tmux, through the stack of sample disk images on E:, and, when asked for,
// cmake --workflow --preset test. And the sample run from where it is
// installed.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/disk_images.h"
#include "support/temp_tree.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// The account made for these tests when they run as root.
constexpr std::string_view kUserName = "quillbox-reader";
// The PATH of an ordinary Debian user: no sbin folders.
constexpr std::string_view kUserPath = "/usr/local/bin:/usr/bin:/bin";
// The variable that asks for the whole build and test run from the clone.
constexpr const char* kWorkflowSetting = "QUILLBOX_FRESH_CLONE_WORKFLOW";

// How a command runs as the ordinary user: a prefix for its command line,
// or why there is no such user here.
struct OrdinaryUser {
  std::string name;
  std::string prefix;
  std::string why_not;
};

OrdinaryUser FindOrdinaryUser() {
  OrdinaryUser user;
  std::string switch_user;
  if (geteuid() == 0) {
    const std::string name(kUserName);
    if (getpwnam(name.c_str()) == nullptr &&
        RunCommand("PATH=\"$PATH:/usr/sbin:/sbin\" useradd -m -s /bin/bash " + name) != 0) {
      user.why_not = "running as root, and useradd cannot make the user " + name;
      return user;
    }
    if (RunCommand("command -v runuser >/dev/null") != 0) {
      user.why_not = "running as root, and runuser (util-linux) is missing";
      return user;
    }
    switch_user = "runuser -u " + name + " -- ";
  }
  const passwd* entry =
      geteuid() == 0 ? getpwnam(std::string(kUserName).c_str()) : getpwuid(geteuid());
  if (entry == nullptr) {
    user.why_not = "no account to run as";
    return user;
  }
  user.name = entry->pw_name;
  user.prefix = switch_user + "env -i HOME=" + ShellQuote(entry->pw_dir) + " USER=" + user.name +
                " LOGNAME=" + user.name + " PATH=" + std::string(kUserPath) +
                " LANG=C.UTF-8 TERM=tmux-256color CMAKE_BUILD_PARALLEL_LEVEL=4 ";
  return user;
}

// A fresh clone of the sources' committed state, owned by the user.
::testing::AssertionResult Clone(const OrdinaryUser& user, const fs::path& into) {
  std::string said;
  if (RunCommand("git clone -q --no-hardlinks " + ShellQuote(QUILLBOX_SOURCE_DIR) + " " +
                     ShellQuote(into.string()),
                 &said) != 0) {
    return ::testing::AssertionFailure() << "git clone: " << said;
  }
  if (geteuid() == 0 &&
      RunCommand("chown -R " + user.name + ": " + ShellQuote(into.parent_path().string()), &said) !=
          0) {
    return ::testing::AssertionFailure() << "chown: " << said;
  }
  return ::testing::AssertionSuccess();
}

class FreshClone : public Journey {
 protected:
  void SetUp() override {
    Journey::SetUp();
    if (IsSkipped()) return;
    if (RunCommand("git --version") != 0) GTEST_SKIP() << "git is not installed";
    user_ = FindOrdinaryUser();
    if (!user_.why_not.empty()) GTEST_SKIP() << user_.why_not;
    ASSERT_TRUE(Clone(user_, Root()));
  }
  fs::path Root() const { return dir_.path() / "quillbox"; }
  // Runs the command line as the user in the folder; its status, and what
  // it wrote in output.
  int AsUser(const fs::path& folder, const std::string& command, std::string* output = nullptr) {
    return RunCommand("cd " + ShellQuote(folder.string()) + " && " + user_.prefix + command,
                      output);
  }

  OrdinaryUser user_;

 private:
  TempDir dir_;
};

TEST_F(FreshClone, RunSampleOpensTheSampleAndTheStackOnEReadsAsDisks) {
  StartCommand(user_.prefix + ShellQuote((Root() / "examples" / "run-sample.sh").string()),
               Root().string());
  // It builds the program first.
  ASSERT_TRUE(Session().WaitFor("Select Index File to Activate...", std::chrono::minutes(15)));
  const std::string first = Session().Screen();
  EXPECT_NE(std::string::npos, first.find("SAMPLE.!21")) << first;
  // The disk images tutorial, with the stack on E: as both drives.
  CreateIndex("images");
  SetUpDrives("e", "e", "DISK");
  StartAdding("n");
  TakeUpDisk(10);
  TakeUpDisk(18);
  TakeUpDisk(10);
  StopAdding(18);
  StatusIs(3, 11, 14);
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  const fs::path work = Root() / "examples" / "work";
  for (const char* image : {"disk1.img", "disk2.img", "disk3.iso"}) {
    EXPECT_TRUE(fs::is_regular_file(work / "volumes" / "images" / image)) << image;
  }
  const std::string program = ShellQuote((Root() / "build" / "quillbox").string());
  std::string sample;
  EXPECT_EQ(0, AsUser(work, program + " list SAMPLE", &sample));
  EXPECT_TRUE(sample.starts_with("GAMES_1993 ")) << sample;
  EXPECT_NE(std::string::npos, sample.find("\nPAPERS94 ")) << sample;
  std::string images;
  EXPECT_EQ(0, AsUser(work, program + " list IMAGES", &images));
  for (const char* label : {"CLIPART_95 ", "\nDISK001 ", "\nSAMPLE_CD "}) {
    EXPECT_NE(std::string::npos, images.find(label)) << images;
  }
  // The label the program gave the unlabelled image is in the image.
  QB_NEEDS_TOOLS("mlabel");
  const ToolRun label =
      RunTool("mlabel -s -i " + Quoted(work / "volumes" / "images" / "disk2.img") + " ::");
  EXPECT_NE(std::string::npos, label.output.find("DISK001")) << label.output;
}

TEST_F(FreshClone, TheWholeBuildAndTestRunPasses) {
  const char* asked = std::getenv(kWorkflowSetting);
  if (asked == nullptr || std::string(asked) != "1") {
    GTEST_SKIP() << "builds and runs every test again: set " << kWorkflowSetting
                 << "=1 to run it (bash .ci/run does)";
  }
  std::string output;
  const int status = AsUser(Root(), "cmake --workflow --preset test", &output);
  EXPECT_EQ(0, status) << output.substr(output.size() > 20000 ? output.size() - 20000 : 0);
  EXPECT_NE(std::string::npos, output.find("100% tests passed"))
      << output.substr(output.size() > 4000 ? output.size() - 4000 : 0);
}

// Without the image tools the sample maker says which are missing and
// what to install, on its error stream, and still makes the diskettes; it
// finds mkfs.fat in /usr/sbin though the PATH lacks it.
TEST(SampleScript, SaysWhichImageToolsAreMissing) {
  TempDir dir;
  const fs::path bin = dir.path() / "bin";
  fs::create_directories(bin);
  // Only what the script needs besides the image tools.
  for (const char* tool : {"bash", "rm", "mkdir", "head", "tr", "touch", "dirname"}) {
    std::string where;
    ASSERT_EQ(0, RunCommand(std::string("command -v ") + tool, &where)) << tool;
    where.erase(where.find_last_not_of('\n') + 1);
    fs::create_symlink(where, bin / tool);
  }
  const std::string script =
      ShellQuote(std::string(QUILLBOX_SOURCE_DIR) + "/examples/make-sample-volumes.sh");
  std::string errors;
  // Its error stream alone.
  ASSERT_EQ(0, RunCommand("(env -i PATH=" + ShellQuote(bin.string()) + " " + script + " " +
                              ShellQuote((dir.path() / "v").string()) + " 2>&1 >/dev/null)",
                          &errors));
  const bool fat_tools = fs::exists("/usr/sbin/mkfs.fat") || fs::exists("/sbin/mkfs.fat");
  EXPECT_EQ(std::string("no sample images: missing ") + (fat_tools ? "" : "mkfs.fat ") +
                "mcopy xorriso (apt-get install dosfstools mtools xorriso)\n",
            errors);
  EXPECT_TRUE(fs::is_regular_file(dir.path() / "v" / "a" / "GAMES" / "DOOM" / "DOOM.EXE"));
  EXPECT_FALSE(fs::exists(dir.path() / "v" / "images"));
}

// Installed, run-sample.sh runs the installed program on a sample in the
// user's cache folder.
TEST_F(Journey, TheInstalledSampleRunsFromWhereItIsInstalled) {
  TempDir prefix;
  const fs::path build = fs::path(QUILLBOX_BINARY).parent_path();
  std::string said;
  ASSERT_EQ(0, RunCommand("cmake --install " + ShellQuote(build.string()) + " --prefix " +
                              ShellQuote(prefix.path().string()),
                          &said))
      << said;
  const fs::path script =
      prefix.path() / "share" / "doc" / "quillbox" / "examples" / "run-sample.sh";
  const fs::path cache = prefix.path() / "cache";
  StartCommand(ShellQuote(script.string()), "/", [&](TmuxSession::Options& options) {
    options.environment = {{"XDG_CACHE_HOME", cache.string()}};
  });
  See("SAMPLE.!21");
  QuitProgram();
  const fs::path work = cache / "quillbox" / "sample";
  EXPECT_TRUE(fs::is_regular_file(work / "SAMPLE.!21"));
  EXPECT_TRUE(fs::is_regular_file(work / "volumes" / "images" / "disk1.img"));
}

}  // namespace
}  // namespace qb::testing
