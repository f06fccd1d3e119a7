#include "report/print_channel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/formats.h"
#include "console/keys.h"

namespace qb {

namespace {

constexpr std::string_view kNoticeStart = "Print File output is on : ";
constexpr std::string_view kNoticePagesStart = "> ";
constexpr std::string_view kNoticePagesEnd = " Total Pages";
constexpr std::string_view kNoticeLost = "Not every line reached the Print File: ";
constexpr std::string_view kDateStart = "Date : ";
constexpr std::string_view kProgramName = "Q U I L L B O X";
constexpr std::string_view kPageWord = "Page";

constexpr int kWriteFailurePlace = 41;
// How long a line waits for a busy printer between two looks at the keys.
constexpr int kPrinterLookMs = 50;
constexpr int kTitleColumn = 5;
constexpr int kNoticeColumn = 5;
constexpr int kNoticeRow = 5;
constexpr int kNoticePagesRow = 7;
constexpr int kNoticeLostRow = 9;

// The title field of the 80-column reports: the name after eight blanks.
constexpr int kTitleField80 = 47;
constexpr int kNameLead80 = 8;
// The 129-column field puts the name in the middle of the condensed line:
// the field starts at column 22, so 36 blanks bring the name to columns 58
// to 72 of 129.
constexpr int kTitleField129 = 100;
constexpr int kNameLead129 = 36;

std::string TitleField(int width, int lead) {
  std::string field = std::string(static_cast<std::size_t>(lead), ' ') + std::string(kProgramName);
  field.resize(static_cast<std::size_t>(width) - kPageWord.size(), ' ');
  return field + std::string(kPageWord);
}

// A blank and the digits of n, right-aligned in width positions; a number
// that needs more keeps its blank and makes the text longer, so that no
// digit is lost and it stays apart from the word before it.
std::string CountWithBlank(int n, int width) {
  std::string text = " " + std::to_string(n);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

// The DOS path of a file in a directory of a drive; the root gives a
// single backslash.
std::string PathIn(char drive, const std::string& directory, std::string_view name) {
  std::string path = std::string(1, drive) + ":" + directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + std::string(name);
}

}  // namespace

void PrintLine(Program& program, std::string_view text) {
  PrintState& print = program.print;
  if (print.OutputToPrinter) {
    // A printer that is missing or not ready loses the line; the user can
    // stop the print with ESC, also while the printer takes nothing: the
    // line waits for it without blocking the keys and the end requests.
    Dos& dos = program.dos;
    dos.WritePrinterLine(text);
    while (dos.PrinterBusy() && !dos.FeedPrinter(kPrinterLookMs)) {
      if (PollKeyDos(program.console) == KeyEsc) {
        print.Interrupted = true;
        dos.GiveUpPrinter();
      }
    }
  } else {
    std::string line(text);
    line += "\r\n";
    if (!program.dos.WriteText(print.PrintFileHandle, line)) {
      // Nothing is shown now: the report goes on, and the closing notice
      // tells that output was lost.
      program.app.FailurePlace = kWriteFailurePlace;
      if (!print.PrintFileWriteFailed) print.PrintFileError = program.dos.DosErrorNumber();
      print.PrintFileWriteFailed = true;
    }
  }
  print.ReportLine80.assign(80, ' ');
  print.ReportLine129.assign(129, ' ');
}

void PreparePrintTitles(Program& program) {
  const DosDate today = program.dos.Today();
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                today.year % 10000);
  const std::string start = std::string(kDateStart) + date;
  program.print.TitleText80 = start + TitleField(kTitleField80, kNameLead80);
  program.print.TitleText129 = start + TitleField(kTitleField129, kNameLead129);
}

void OpenPrintFile(Program& program) {
  PreparePrintTitles(program);
  PrintState& print = program.print;
  Dos& dos = program.dos;
  // The file is named with its drive and directory so that the end of the
  // run finds it whatever directory is current then.
  const char drive = static_cast<char>(dos.GetCurrentDrive());
  std::string directory = dos.GetCurrentDirectory("");
  if (directory.empty()) directory = "\\";
  print.PrintFilePath = PathIn(drive, directory, kPrintFileName);
  dos.CreateEmptyFile(print.PrintFilePath);
  print.PrintFileHandle = dos.DosFailed() ? -1 : dos.OpenFile(print.PrintFilePath);
}

void ClosePrintFile(Program& program) {
  PrintState& print = program.print;
  Console& console = program.console;
  Dos& dos = program.dos;
  if (print.PrintFileHandle >= 0) dos.CloseFile(print.PrintFileHandle);
  print.PrintFileHandle = -1;
  ClearBlock(console.screen, 2, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  const std::string path =
      print.PrintFilePath.empty()
          ? PathIn(program.app.StartDrive, program.app.StartDirectory, kPrintFileName)
          : print.PrintFilePath;
  if (print.PrintFilePages == 0) {
    dos.DeleteFile(path);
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

std::string FormatPageNumber(int n) { return CountWithBlank(n, 4); }

std::string PrinterResetSequence(int printer_type) {
  switch (printer_type) {
    case 1: return "\x1b@";  // Epson
    case 2: return "\x1b" "E";  // DeskJet/LaserJet
    default: return std::string();
  }
}

std::string PrinterCondensedSequence(int printer_type) {
  switch (printer_type) {
    case 1: return PrinterResetSequence(1) + "\x0f";
    case 2: return PrinterResetSequence(2) + "\x1b(s16.67H";
    default: return std::string();
  }
}

void PlaceText(std::string& line, std::string_view text, int col) {
  if (col < 1) return;
  const std::size_t start = static_cast<std::size_t>(col - 1);
  if (start >= line.size()) return;
  const std::size_t count = std::min(text.size(), line.size() - start);
  line.replace(start, count, text.substr(0, count));
}

void PrintTitleLine(Program& program, bool wide, int page) {
  PrintState& print = program.print;
  std::string& line = wide ? print.ReportLine129 : print.ReportLine80;
  const std::string& title = wide ? print.TitleText129 : print.TitleText80;
  // A page number past 999 takes the column after its four positions,
  // which both buffers have free.
  PlaceText(line, title + FormatPageNumber(page), kTitleColumn);
  PrintLine(program, line);
}

}  // namespace qb
