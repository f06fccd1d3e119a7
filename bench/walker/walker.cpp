// The minimal tree walker the cataloguing is measured against: getdents64
// for the names, one statx per entry for size, time and type, and one
// "size mtime path" line per entry, as find -printf '%s %T@ %p\n' writes.
//
//   quillbox_walker DIR > /dev/null
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

char out_buffer[1 << 16];

void Walk(int dir_fd, std::string& path) {
  alignas(8) char buffer[32768];
  for (;;) {
    const long got = syscall(SYS_getdents64, dir_fd, buffer, sizeof buffer);
    if (got <= 0) return;
    for (long at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + at);
      at += entry->d_reclen;
      const char* name = entry->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      struct statx st {};
      if (statx(dir_fd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_SIZE | STATX_MTIME, &st) !=
          0) {
        continue;
      }
      const std::size_t length = path.size();
      path += '/';
      path += name;
      std::printf("%llu %lld.%09u %s\n", static_cast<unsigned long long>(st.stx_size),
                  static_cast<long long>(st.stx_mtime.tv_sec), st.stx_mtime.tv_nsec, path.c_str());
      if (S_ISDIR(st.stx_mode)) {
        const int child = openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (child >= 0) {
          Walk(child, path);
          close(child);
        }
      }
      path.resize(length);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillbox_walker DIR\n");
    return 2;
  }
  std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
  const int fd = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    std::perror(argv[1]);
    return 1;
  }
  std::string path = argv[1];
  Walk(fd, path);
  close(fd);
  return 0;
}
