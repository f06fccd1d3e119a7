// The fuzzing script of CI and the long run, against a build folder of
// shell scripts posing as fuzzers: a run of clean fuzzers passes and names
// each one; one fuzzer that dies (without a word, by a signal, with a
// sanitizer report though it exits 0, or missing from the build) fails the
// whole run, while the clean one beside it still gets its summary line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Prints what libFuzzer prints at the end of a clean run.
constexpr const char* kCleanFuzzer =
    "#!/bin/sh\n"
    "echo '#2 INITED cov: 10 ft: 12 corp: 1/1b'\n"
    "echo 'stat::number_of_executed_units: 500'\n"
    "echo 'stat::average_exec_per_sec: 250'\n";

struct Result {
  int exit_code;
  std::string output;
};

// A folder of seed corpora and a build folder of fake fuzzers.
class FakeFuzzBuild {
 public:
  fs::path Build() const { return dir_.path() / "build"; }

  void AddFuzzer(const std::string& name, const std::string& script) {
    fs::create_directories(Build());
    WriteFile(Build() / name, script);
    fs::permissions(Build() / name, fs::perms::owner_all);
  }
  void AddSeeds(const std::string& name) { WriteFile(dir_.path() / "corpus" / name / "seed", "x"); }

  Result Run() {
    const fs::path out = dir_.path() / "run.out";
    // The script's own work folder (logs and artifacts) goes under the test's.
    fs::create_directories(dir_.path() / "tmp");
    const std::string command =
        "TMPDIR='" + (dir_.path() / "tmp").string() + "' bash '" +
        std::string(QUILLBOX_SOURCE_DIR) + "/fuzz/run-fuzzers.sh' -t 1 -b '" + Build().string() +
        "' -c '" + (dir_.path() / "corpus").string() + "' > '" + out.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(out)};
  }

 private:
  TempDir dir_;
};

constexpr const char* kCleanLine =
    "clean: 500 executions in 1s, 250 per second, cov: 10 ft: 12, corpus 1 files";

TEST(FuzzScript, RunsEveryCorpusFolderAndPassesCleanFuzzers) {
  FakeFuzzBuild build;
  for (const char* name : {"clean", "other"}) {
    build.AddSeeds(name);
    build.AddFuzzer(name, kCleanFuzzer);
  }
  const Result result = build.Run();
  EXPECT_EQ(0, result.exit_code) << result.output;
  EXPECT_NE(std::string::npos, result.output.find(kCleanLine)) << result.output;
  EXPECT_NE(std::string::npos, result.output.find("other: 500 executions")) << result.output;
  EXPECT_NE(std::string::npos, result.output.find("fuzzing: 2 fuzzers ran clean")) << result.output;
}

TEST(FuzzScript, AnyDeadFuzzerFailsTheRun) {
  struct Case {
    const char* name;
    const char* script;  // nullptr: the build lacks the fuzzer
    const char* reported;
  } cases[] = {
      {"exits non-zero without a word", "#!/bin/sh\nexit 3\n", "faulty: FAILED (exit 3)"},
      {"is killed by a signal", "#!/bin/sh\nkill -9 $$\n", "faulty: FAILED (exit 137)"},
      {"reports a sanitizer fault yet exits 0",
       "#!/bin/sh\necho '==7==ERROR: AddressSanitizer: heap-buffer-overflow'\n",
       "faulty: FAILED (exit 0)"},
      {"crashes and leaves its input",
       "#!/bin/sh\nfor a; do case $a in -artifact_prefix=*) p=${a#*=};; esac; done\n"
       "echo boom > \"${p}crash-1234\"\necho '==7== ERROR: libFuzzer: deadly signal'\nexit 1\n",
       "faulty-crash-1234"},
      {"is missing from the build", nullptr, "faulty: FAILED (exit 127)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFuzzBuild build;
    build.AddSeeds("clean");
    build.AddFuzzer("clean", kCleanFuzzer);
    build.AddSeeds("faulty");
    if (c.script) build.AddFuzzer("faulty", c.script);
    const Result result = build.Run();
    EXPECT_EQ(1, result.exit_code) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(c.reported)) << result.output;
    EXPECT_NE(std::string::npos, result.output.find(kCleanLine)) << result.output;
    EXPECT_NE(std::string::npos, result.output.find("fuzzing found a fault")) << result.output;
  }
}

}  // namespace
}  // namespace qb::testing
