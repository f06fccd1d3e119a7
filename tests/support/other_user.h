// Files made by another user: how a test run as root makes the links and
// files a hostile user of a shared folder would put beside an index.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qb::testing {

// The user the files are made as (nobody).
inline constexpr unsigned kOtherUser = 65534;

// True when this process can act as another user (it runs as root); a
// test that needs it is skipped otherwise.
bool CanActAsOtherUser();

// Lets kOtherUser write the directory (mode 0777, no sticky bit: the
// kernel's guard for sticky folders must not be what protects the files)
// and runs work in a child process in that directory as kOtherUser, on
// names relative to it. False when the child could not do it.
bool AsOtherUserIn(const std::filesystem::path& directory, const std::function<bool()>& work);

// A symbolic link named name in directory to target, made by kOtherUser.
bool OtherUserLink(const std::filesystem::path& directory, const std::string& name,
                   const std::filesystem::path& target);

}  // namespace qb::testing
