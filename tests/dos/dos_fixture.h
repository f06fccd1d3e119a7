// A Dos over a temporary tree: drive D: is the tree's d/ (where the run
// starts), A: is unmapped, and every host call passes through a FaultFs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos.h"
#include "dos/posix_host_fs.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {

class DosTest : public ::testing::Test {
 protected:
  std::filesystem::path Root() const { return dir_.path() / "d"; }
  void Put(const std::string& relative, std::string_view bytes = "x") {
    WriteFile(Root() / relative, bytes);
  }
  void MakeDir(const std::string& relative) {
    std::filesystem::create_directories(Root() / relative);
  }
  // Builds the Dos (again) with D: and any further mappings, starting in
  // D:'s root or the given directory below it.
  Dos& Make(std::vector<DriveMapping> more = {}, const std::string& start = "") {
    std::filesystem::create_directories(Root());
    more.push_back({'D', Root().string()});
    dos_.reset();
    dos_ = std::make_unique<Dos>(host, more, (Root() / start).string(), std::nullopt);
    return *dos_;
  }
  Dos& dos() { return *dos_; }
  const std::filesystem::path& Temp() const { return dir_.path(); }

  TempDir dir_;
  PosixHostFs real;
  FaultFs host{real};
  std::unique_ptr<Dos> dos_;
};

}  // namespace qb::testing
