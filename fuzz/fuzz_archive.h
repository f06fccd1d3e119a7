// What the archive fuzz targets share: any bytes read as an archive the way
// a scan with --archives reads one. Every member is listed and the bytes of
// those that can be read are read to the end; a damaged or hostile archive
// must end its listing within the limits, never crash, hang or run out of
// memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "archive/archive_formats.h"
#include "archive/archive_reader.h"

namespace qb::fuzzing {

// Aborts, naming the promise broken, so that libFuzzer keeps the input.
inline void Promise(bool condition, const char* promise) {
  if (condition) return;
  std::fprintf(stderr, "broken: %s\n", promise);
  std::abort();
}

// Reads data with read (one of archive_formats' readers) under small
// limits and checks what every member and every content read promise.
template <typename Reader>
int FuzzArchiveReader(Reader read, const std::uint8_t* data, std::size_t size) {
  MemoryBytes bytes(std::string_view(reinterpret_cast<const char*>(data), size));
  ArchiveLimits limits;
  limits.members = 500;
  limits.unpacked_bytes = 4u << 20;
  std::size_t members = 0;
  read(bytes, limits, [&](const ArchiveMember& member, MemberContent* content) {
    ++members;
    Promise(members <= limits.members, "no more members than the limit");
    Promise(!member.path.empty() && member.path.size() <= limits.name_bytes,
            "a member has a path within the limit");
    Promise(member.path.front() != '/' && member.path.back() != '/', "paths are relative");
    if (content != nullptr) {
      char buffer[4096];
      std::uint64_t total = 0;
      for (std::int64_t got; (got = content->Read(buffer, sizeof buffer)) > 0;) {
        total += static_cast<std::uint64_t>(got);
        Promise(total <= limits.unpacked_bytes || member.size >= total,
                "reads stay within the bounds");
      }
    }
    return true;
  });
  return 0;
}

}  // namespace qb::fuzzing
