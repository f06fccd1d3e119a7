// Host facts and devices: free memory, the date, the command interpreter
// and the printer.
#include "dos/dos_impl.h"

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

void Dos::Impl::ClosePrinter() {
  if (printer_fd < 0) return;
  if (printer_pid >= 0) {
    host.FinishPipe(printer_fd, printer_pid);
  } else {
    host.Close(printer_fd);
  }
  printer_fd = -1;
  printer_pid = -1;
}

void Dos::WritePrinterLine(std::string_view text) {
  // The printer is reached on the first line and kept for the run; a
  // printer that is missing or breaks loses its lines, as one that is not
  // ready.
  if (!impl_->printer_tried) impl_->OpenPrinter();
  if (impl_->printer_fd < 0) return;
  std::string line(text);
  line += "\r\n";
  const std::int64_t put = host_.WriteStream(impl_->printer_fd, line.data(), line.size());
  if (put < 0) impl_->ClosePrinter();
}

}  // namespace qb
