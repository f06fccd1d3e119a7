#include "support/program_harness.h"

#include <fstream>
#include <random>
#include <sstream>

#include "dos/posix_host_fs.h"
#include "screens/run_ended.h"

namespace qb::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (;;) {
    fs::path p = fs::temp_directory_path() / ("quillbox-test-" + std::to_string(rd()));
    std::error_code ec;
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave directories without write permission behind.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

void WriteFile(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

ProgramHarness::ProgramHarness(HostFs* host) : host_(host) {
  if (host_ == nullptr) {
    own_host_ = std::make_unique<PosixHostFs>();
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

Program& ProgramHarness::Build() {
  if (!program_) program_ = std::make_unique<Program>(terminal, *host_, options);
  return *program_;
}

int ProgramHarness::Run() {
  Program& program = Build();
  try {
    RunProgram(program);
  } catch (const RunEnded& end) {
    return end.exit_code;
  }
  return -1;  // RunProgram never returns normally
}

}  // namespace qb::testing
