// Reads any bytes as a Microsoft cabinet (CAB), the way a scan with
// --archives does: every member is listed. A damaged or hostile archive must end its listing, within
// the limits, never crash, hang or run out of memory.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "archive/archive_formats.h"

namespace {

void Check(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  qb::MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  qb::ArchiveLimits limits;
  limits.members = 500;
  limits.unpacked_bytes = 4u << 20;
  std::size_t members = 0;
  qb::archive_formats::ReadCab(bytes, limits, [&](const qb::ArchiveMember& member, qb::MemberContent* content) {
    ++members;
    Check(members <= limits.members, "no more members than the limit");
    Check(!member.path.empty() && member.path.size() <= limits.name_bytes,
          "a member has a path within the limit");
    Check(member.path.front() != '/' && member.path.back() != '/', "paths are relative");
    if (content != nullptr) {
      char buffer[4096];
      std::uint64_t total = 0;
      for (std::int64_t got; (got = content->Read(buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::uint64_t>(got);
        Check(total <= limits.unpacked_bytes || member.size >= total, "reads stay within the bounds");
      }
    }
    return true;
  });
  return 0;
}
