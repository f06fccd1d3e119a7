#include "screens/printing.h"

#include <string>

#include "catalogue/padded_text.h"
#include "console/keys.h"
#include "report/listing.h"

namespace qb {

namespace {

constexpr std::string_view kNoticeStart = "Print File output is on : ";
constexpr std::string_view kNoticePagesStart = "> ";
constexpr std::string_view kNoticePagesEnd = " Total Pages";
// The line after the notice on the normal screen, at the notice's column.
constexpr std::string_view kNoticeHostPath = "    On this computer: ";
constexpr std::string_view kNoticeLost = "Not every line reached the Print File: ";
constexpr std::string_view kCondensedRefused = "Can't print condensed with this Printer Type";

constexpr int kNoticeColumn = 5;
constexpr int kNoticeRow = 5;
constexpr int kNoticePagesRow = 7;
constexpr int kNoticeLostRow = 9;

}  // namespace

bool ConsoleKeys::EscPressed() { return PollKeyDos(console_) == KeyEsc; }

void PrintLine(Program& program, std::string_view text) {
  ProgramPrint print(program);
  print.channel().Line(text);
}

void PrintTitleLine(Program& program, bool wide, int page) {
  PrintLine(program, TitleLine(program.print, wide, page));
}

void OpenPrintFile(Program& program) { OpenPrintFile(program.dos, program.print); }

namespace {

// The print file as a DOS path with its drive.
std::string PrintFileDosPath(const Program& program) {
  const PrintState& print = program.print;
  return print.PrintFilePath.empty()
             ? PathIn(program.app.StartDrive, program.app.StartDirectory, kPrintFileName)
             : print.PrintFilePath;
}

}  // namespace

std::string PrintFileHostNotice(Program& program) {
  if (program.print.PrintFilePages == 0) return {};
  const std::string host_path = program.dos.HostPathOf(PrintFileDosPath(program));
  if (host_path.empty()) return {};
  return std::string(kNoticeHostPath) + host_path + "\n";
}

void ClosePrintFile(Program& program) {
  PrintState& print = program.print;
  Console& console = program.console;
  Dos& dos = program.dos;
  FlushPrintFile(dos, print, program.app.FailurePlace);
  if (print.PrintFileHandle >= 0) dos.CloseFile(print.PrintFileHandle);
  print.PrintFileHandle = -1;
  ClearBlock(console.screen, 2, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  const std::string path = PrintFileDosPath(program);
  if (print.PrintFilePages == 0) {
    // Only a print file this run made goes; any other is not this run's.
    if (print.PrintFileTried && !print.PrintFileWriteFailed) dos.DeleteFile(path);
    return;
  }
  const Attr highlight = console.colours.highlight;
  PrintAt(console.screen, std::string(kNoticeStart) + path, kNoticeRow, kNoticeColumn, highlight);
  PrintAt(console.screen,
          std::string(kNoticePagesStart) + CountWithBlank(print.PrintFilePages, 5) +
              std::string(kNoticePagesEnd),
          kNoticePagesRow, kNoticeColumn, highlight);
  if (print.PrintFileWriteFailed) {
    PrintAt(console.screen, std::string(kNoticeLost) + DosErrorText(print.PrintFileError),
            kNoticeLostRow, kNoticeColumn, console.colours.message);
  }
}


void PrintListing(Program& program, int first, int last, const std::string& selection_text) {
  PrintState& print = program.print;
  Console& console = program.console;
  print.Interrupted = false;
  ProgramPrint channel(program);
  const ListingOutcome outcome = WriteListing(program.index, first, last, selection_text,
                                              print.PrintLayout, print, channel.channel());
  if (outcome.status == ListingStatus::kCondensedRefused) {
    ClearBlock(console.screen, 5, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
    ShowMessage(console, kCondensedRefused);
    return;
  }
  if (outcome.status == ListingStatus::kPrinted && !print.OutputToPrinter) {
    print.PrintFilePages += outcome.pages;
  }
}

}  // namespace qb
