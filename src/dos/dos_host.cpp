// Host facts and devices: free memory, the date, the command interpreter
// and the printer.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dos/dos.h"
#include "dos/dos_errors.h"
#include "dos/dos_impl.h"
#include "dos/host_fs.h"

namespace qb {

std::uint64_t Dos::FreeMemory(int /*selector*/) {
  // Every selector asks for room to work in; on the host that is its
  // available memory, whether DOS would have meant the largest block, the
  // stack or the string space.
  return host_.AvailableMemory();
}

DosDate Dos::Today() {
  const HostTime now = host_.LocalTime(host_.Now());
  return DosDate{now.year, now.month, now.day};
}

ShellResult Dos::RunCommandInterpreter(const std::string& program) {
  error_ = 0;
  ShellResult result;
  if (program.empty()) {
    error_ = kErrFileNotFound;
    return result;
  }
  // The interpreter starts in the current directory of the current drive
  // (the process's own stays where it is); a drive that is not ready
  // leaves it in the directory the program was started in.
  std::string directory;
  const int drive = impl_->current;
  if (!impl_->drives[drive].root.empty()) {
    directory = impl_->HostPath(drive, impl_->drives[drive].cwd);
    HostStat st;
    if (host_.Stat(directory, st) != 0 || st.kind != HostStat::Kind::kDirectory) directory.clear();
  }
  bool started = false;
  int status = 0;
  const int err = host_.RunProgram(program, directory, started, status);
  result.started = started;
  result.exit_status = status;
  if (!started) error_ = err != 0 ? DosErrorFromErrno(err, DosOp::kOpen) : kErrFileNotFound;
  // Whatever ran may have changed any directory.
  impl_->Invalidate();
  return result;
}

void Dos::Impl::OpenPrinter() {
  printer_tried = true;
  std::optional<std::string> setting = printer_setting;
  if (!setting) {
    if (!host.FindProgram("lp")) return;
    setting = "|lp -o raw";
  }
  if (setting->empty()) return;
  if ((*setting)[0] == '|') {
    int fd = -1;
    int pid = -1;
    if (host.StartPipe(setting->substr(1), fd, pid) == 0) {
      printer_fd = fd;
      printer_pid = pid;
    }
    return;
  }
  int fd = -1;
  if (host.Open(*setting, HostOpen::kAppend, 0666, fd) == 0) printer_fd = fd;
}

void Dos::Impl::ClosePrinter(bool wait) {
  if (printer_fd < 0) return;
  // What still waits gets a short time to go, and a printer command the
  // time to finish its work; a printer that does not read must not hold up
  // the end of the run.
  constexpr int kClosingWaitMs = 1000;
  constexpr int kSlices = 20;
  constexpr int kCommandGraceMs = 3000;
  for (int slice = 0; wait && slice < kSlices && !printer_backlog.empty(); ++slice) {
    FeedPrinter(kClosingWaitMs / kSlices);
  }
  printer_backlog.clear();
  if (printer_fd < 0) return;  // it broke meanwhile
  if (printer_pid >= 0) {
    host.FinishPipe(printer_fd, printer_pid, wait ? kCommandGraceMs : 0);
  } else {
    host.Close(printer_fd);
  }
  printer_fd = -1;
  printer_pid = -1;
}

bool Dos::Impl::FeedPrinter(int timeout_ms) {
  while (printer_fd >= 0 && !printer_backlog.empty()) {
    const std::int64_t put =
        host.WriteStream(printer_fd, printer_backlog.data(), printer_backlog.size());
    if (put == -EAGAIN) {
      if (timeout_ms <= 0 || host.WaitWritable(printer_fd, timeout_ms) != 0) return false;
      // Woken: one more try, then the time given is used up.
      timeout_ms = 0;
      continue;
    }
    if (put < 0) {
      // A printer that broke loses what waited for it.
      printer_backlog.clear();
      ClosePrinter(false);
      return true;
    }
    printer_backlog.erase(0, static_cast<std::size_t>(put));
  }
  return printer_backlog.empty();
}

void Dos::WritePrinterLine(std::string_view text) {
  // The printer is reached on the first line and kept for the run; a
  // printer that is missing or breaks loses its lines, as one that is not
  // ready.
  if (!impl_->printer_tried) impl_->OpenPrinter();
  if (impl_->printer_fd < 0) return;
  impl_->printer_backlog.append(text);
  impl_->printer_backlog += "\r\n";
  impl_->FeedPrinter(0);
}

bool Dos::PrinterBusy() const { return !impl_->printer_backlog.empty(); }

bool Dos::PrinterReachable() {
  if (!impl_->printer_tried) impl_->OpenPrinter();
  return impl_->printer_fd >= 0;
}

bool Dos::FeedPrinter(int timeout_ms) { return impl_->FeedPrinter(timeout_ms); }

void Dos::GiveUpPrinter() {
  impl_->ClosePrinter(false);
  impl_->printer_tried = false;
}

}  // namespace qb
