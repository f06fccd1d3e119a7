// Fifos, sockets and devices where the program opens or creates a file
// are refused at once, and the printer never blocks the program.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kDeviceUnavailable = kErrDeviceUnavailable;

// Makes a host entry of a kind no open must wait on.
enum class Kind { kFifo, kSocket, kDeviceLink };

void MakeSpecial(const fs::path& path, Kind kind) {
  switch (kind) {
    case Kind::kFifo: ASSERT_EQ(0, mkfifo(path.c_str(), 0666)); break;
    case Kind::kSocket: {
      const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
      ASSERT_GE(fd, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      ASSERT_LT(path.string().size(), sizeof address.sun_path);
      std::strcpy(address.sun_path, path.c_str());
      ASSERT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address));
      close(fd);
      break;
    }
    case Kind::kDeviceLink:
      // Listed as a file (a link), it names a device.
      fs::create_symlink("/dev/zero", path);
      break;
  }
}

TEST_F(DosTest, FifosSocketsAndDevicesAreRefusedWithoutWaiting) {
  for (Kind kind : {Kind::kFifo, Kind::kSocket, Kind::kDeviceLink}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fs::remove_all(Root());
    fs::create_directories(Root());
    MakeSpecial(Root() / "K.!21", kind);
    MakeSpecial(Root() / ".quillbox-label", kind);
    Dos& d = Make();

    // The program creates a new index and the print file so; a link there
    // is refused as a link, whatever it names.
    const int refused = kind == Kind::kDeviceLink ? kErrLinkRefused : kDeviceUnavailable;
    d.CreateEmptyFile("K.!21");
    EXPECT_EQ(refused, d.DosErrorNumber());
    std::vector<std::uint8_t> buffer(128);
    if (kind == Kind::kDeviceLink) {
      // Only a link is listed, so only it can be opened by its name.
      EXPECT_EQ(-1, d.OpenFile("K.!21"));
      EXPECT_EQ(kDeviceUnavailable, d.DosErrorNumber());
      EXPECT_FALSE(d.LoadArray("K.!21", buffer, 128, 1));
      EXPECT_EQ(kDeviceUnavailable, d.DosErrorNumber());
      EXPECT_EQ(Dos::FileLock::kFailed, d.LockFile("K.!21", false));
      EXPECT_EQ(kDeviceUnavailable, d.DosErrorNumber());
    }
    EXPECT_EQ("", d.GetVolumeLabel("D"));
    EXPECT_EQ(refused, d.DosErrorNumber());
  }
}

TEST_F(DosTest, APrinterThatDoesNotReadNeverBlocks) {
  fs::create_directories(Root());
  Dos d(host, {{'D', Root().string()}}, Root().string(), std::string("|sleep 300"));
  // Far more than a pipe holds.
  const std::string line(1000, 'p');
  for (int i = 0; i < 300; ++i) d.WritePrinterLine(line);
  EXPECT_TRUE(d.PrinterBusy());
  EXPECT_FALSE(d.FeedPrinter(10));
  d.GiveUpPrinter();
  EXPECT_FALSE(d.PrinterBusy());
}

// True once the process is gone (or only a zombie waiting for its reaper).
bool ProcessEnded(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto paren = line.rfind(')');
  return paren != std::string::npos && paren + 2 < line.size() && line[paren + 2] == 'Z';
}

TEST_F(DosTest, AGivenUpPrinterLeavesNoProcessOfItsCommandBehind) {
  fs::create_directories(Root());
  const fs::path pid_file = Temp() / "printer.pid";
  // The shell runs the command as its own child: ending the shell alone
  // would leave it running.
  Dos d(host, {{'D', Root().string()}}, Root().string(),
        "|sleep 300 & echo $! > " + pid_file.string() + "; wait");
  const std::string line(1000, 'p');
  for (int i = 0; i < 300; ++i) d.WritePrinterLine(line);
  pid_t sleeper = 0;
  for (int tries = 0; tries < 500 && sleeper == 0; ++tries) {
    std::ifstream in(pid_file);
    if (!(in >> sleeper)) sleeper = 0;
    if (sleeper == 0) usleep(10000);
  }
  ASSERT_NE(0, sleeper) << "the printer command did not start";
  d.GiveUpPrinter();
  bool ended = ProcessEnded(sleeper);
  for (int tries = 0; tries < 500 && !ended; ++tries) {
    usleep(10000);
    ended = ProcessEnded(sleeper);
  }
  if (!ended) kill(sleeper, SIGKILL);
  EXPECT_TRUE(ended) << "the printer command's child outlived the printer";
}

TEST_F(DosTest, PrinterReachesItsDeviceOrCommandWhole) {
  fs::create_directories(Root());
  const fs::path out = Temp() / "printed";
  struct Case {
    const char* what;
    std::string setting;
  } cases[] = {
      {"a command that reads slowly", "|sleep 0.2; cat > " + out.string()},
      {"a device", "/dev/null"},
  };
  const std::string line(700, 'q');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(out);
    {
      Dos d(host, {{'D', Root().string()}}, Root().string(), c.setting);
      for (int i = 0; i < 200; ++i) {
        d.WritePrinterLine(line);
        while (d.PrinterBusy()) d.FeedPrinter(50);
      }
    }
    if (c.setting[0] == '|') {
      EXPECT_EQ(200u * (line.size() + 2), fs::file_size(out));
    }
  }
}

}  // namespace
}  // namespace qb::testing
