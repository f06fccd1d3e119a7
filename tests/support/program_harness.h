// A whole program in-process for scenario tests: a scripted terminal, a
// temporary tree with the drives A: (a/), B: (b/) and D: (work/, where the
// program starts, so index and print files land there), and a Session
// built over them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "app/run_program.h"
#include "dos/host_fs.h"
#include "screens/session.h"
#include "support/scripted_terminal.h"
#include "support/temp_tree.h"

namespace qb::testing {

class ProgramHarness {
 public:
  // host: the file system to run on; nullptr uses the real one.
  explicit ProgramHarness(HostFs* host = nullptr);
  ~ProgramHarness();

  std::filesystem::path DriveA() const { return dir_.path() / "a"; }
  std::filesystem::path DriveB() const { return dir_.path() / "b"; }
  std::filesystem::path Work() const { return dir_.path() / "work"; }

  ScriptedTerminal terminal;
  StartOptions options;  // adjust before Build() or Run()

  // Builds the Session (once); later calls return the same one.
  Session& Build();
  // Builds if needed and runs the whole program; returns the exit code of
  // the RunEnded that ended it.
  int Run();

 private:
  TempDir dir_;
  std::unique_ptr<HostFs> own_host_;
  HostFs* host_;
  std::unique_ptr<Session> program_;
};

}  // namespace qb::testing
