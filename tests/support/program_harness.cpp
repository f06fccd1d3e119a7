/*
 * Sets up the drive directories and default options, opens the Session on first need, and turns
 * the exception that ends a run into an exit code.
 */
#include "support/program_harness.h"

#include <optional>
#include <string>
#include <vector>

#include "app/run_program.h"
#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "screens/run_ended.h"

namespace qb::testing {

namespace fs = std::filesystem;

ProgramHarness::ProgramHarness(HostFs* host) : host_(host) {
  if (host_ == nullptr) {
    own_host_ = std::make_unique<PosixHostFs>();
    // Only the default host is owned here; one passed in stays the caller's and must outlive the
    // harness.
    host_ = own_host_.get();
  }
  fs::create_directories(DriveA());
  fs::create_directories(DriveB());
  fs::create_directories(Work());
  options.drives = {{'A', DriveA().string()}, {'B', DriveB().string()}, {'D', Work().string()}};
  options.working_directory = Work().string();
  // A table of 1,000 records unless a test asks for another size.
  options.free_memory = 2000 + 384 * 500;
}

ProgramHarness::~ProgramHarness() = default;

Session& ProgramHarness::Build() {
  // The options are read only at this first call, so changing them later does not rebuild the
  // Session.
  if (!program_) program_.reset(new Session(OpenSession(terminal, *host_, options)));
  return *program_;
}

int ProgramHarness::Run() {
  Session& program = Build();
  try {
    RunProgram(program);
  } catch (const RunEnded& end) {
    return end.exit_code;
  }
  return -1;  // RunProgram never returns normally
}

}  // namespace qb::testing
