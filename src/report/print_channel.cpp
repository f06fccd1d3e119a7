#include "report/print_channel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "catalogue/formats.h"

namespace qb {

namespace {

constexpr std::string_view kDateStart = "Date : ";
constexpr std::string_view kProgramName = "Q U I L L B O X";
constexpr std::string_view kPageWord = "Page";

// How long a line waits for a busy printer between two looks at the keys.
constexpr int kPrinterLookMs = 50;
constexpr int kTitleColumn = 5;
// Print-file lines go out in blocks of about this many bytes: one write for
// many lines.
constexpr std::size_t kPrintFileBlock = 65536;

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

}  // namespace

void PrintChannel::Line(std::string_view text) {
  if (print_.OutputToPrinter) {
    // The user can stop the print with ESC, also while the printer takes
    // nothing: the line waits for it without blocking the keys and the end
    // requests.
    dos_.WritePrinterLine(text);
    while (dos_.PrinterBusy() && !dos_.FeedPrinter(kPrinterLookMs)) {
      if (keys_.EscPressed()) {
        print_.Interrupted = true;
        dos_.GiveUpPrinter();
      }
    }
    return;
  }
  print_.PendingLines.append(text);
  print_.PendingLines += "\r\n";
  if (print_.PendingLines.size() >= kPrintFileBlock) Flush();
}

bool FlushPrintFile(Dos& dos, PrintState& print) {
  if (print.PendingLines.empty()) return true;
  // The print file is made (or an old one emptied) with the first line
  // that reaches it: a run that prints nothing leaves whatever has the
  // name alone.
  if (print.PrintFileHandle < 0 && !print.PrintFileTried && !print.PrintFilePath.empty()) {
    print.PrintFileTried = true;
    print.PrintFileHandle = dos.CreateFile(print.PrintFilePath);
    if (print.PrintFileHandle < 0) {
      if (!print.PrintFileWriteFailed) print.PrintFileError = dos.DosErrorNumber();
      print.PrintFileWriteFailed = true;
      print.PendingLines.clear();
      return false;
    }
  }
  const bool written = dos.WriteText(print.PrintFileHandle, print.PendingLines);
  if (!written) {
    // Nothing is shown now: the report goes on, and the closing notice
    // tells that output was lost.
    if (!print.PrintFileWriteFailed) print.PrintFileError = dos.DosErrorNumber();
    print.PrintFileWriteFailed = true;
  }
  print.PendingLines.clear();
  return written;
}

bool PrintChannel::Interrupted() {
  // Keys typed while printing to the file are read and dropped; only the
  // printer can be stopped. A printer given up while it took nothing has
  // interrupted the print.
  if (print_.Interrupted || (keys_.EscPressed() && print_.OutputToPrinter)) {
    print_.Interrupted = true;
  }
  return print_.Interrupted;
}

void PreparePrintTitles(Dos& dos, PrintState& print) {
  const DosDate today = dos.Today();
  char date[32];
  std::snprintf(date, sizeof date, "%02d-%02d-%04d", today.month % 100, today.day % 100,
                today.year % 10000);
  const std::string start = std::string(kDateStart) + date;
  print.TitleText80 = start + TitleField(kTitleField80, kNameLead80);
  print.TitleText129 = start + TitleField(kTitleField129, kNameLead129);
}

void OpenPrintFile(Dos& dos, PrintState& print) {
  PreparePrintTitles(dos, print);
  // The file is named with its drive and directory so that the end of the
  // run finds it whatever directory is current then.
  const char drive = static_cast<char>(dos.GetCurrentDrive());
  std::string directory = dos.GetCurrentDirectory("");
  if (directory.empty()) directory = "\\";
  print.PrintFilePath = PathIn(drive, directory, kPrintFileName);
}

// A number that needs more than width keeps its blank, so that no digit is
// lost and it stays apart from the word before it.
std::string CountWithBlank(int n, int width) {
  std::string text = " " + std::to_string(n);
  if (static_cast<int>(text.size()) < width) {
    text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  }
  return text;
}

std::string PathIn(char drive, const std::string& directory, std::string_view name) {
  std::string path = std::string(1, drive) + ":" + directory;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + std::string(name);
}

std::string FormatPageNumber(int n) { return CountWithBlank(n, 4); }

std::string PrinterResetSequence(int printer_type) {
  // clang-format off
  switch (printer_type) {
    case 1: return "\x1b@";  // Epson
    case 2: return "\x1b" "E";  // DeskJet/LaserJet
    default: return std::string();
  }
  // clang-format on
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

std::string BlankReportLine(bool wide) {
  return std::string(static_cast<std::size_t>(wide ? kWideReportWidth : kReportWidth), ' ');
}

std::string TitleLine(const PrintState& print, bool wide, int page) {
  std::string line = BlankReportLine(wide);
  const std::string& title = wide ? print.TitleText129 : print.TitleText80;
  // A page number past 999 takes the column after its four positions,
  // which both widths have free.
  PlaceText(line, title + FormatPageNumber(page), kTitleColumn);
  return line;
}

}  // namespace qb
