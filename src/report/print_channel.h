// The print channel: the printer or the print file, as one line sink, and
// the page frame every report shares (titles, page numbers, printer codes).
#pragma once

#include <string>
#include <string_view>

#include "dos/dos.h"
#include "report/line_sink.h"
#include "report/print_state.h"

namespace qb {

inline constexpr std::string_view kPrintFileName = "QUILLBOX.PRN";

// The texts a report prints as lines of their own.
inline constexpr std::string_view kFormFeedLine = "\f";
inline constexpr std::string_view kBlankLine = " ";

// The width of the lines of the 80-column reports and of the condensed one.
inline constexpr int kReportWidth = 80;
inline constexpr int kWideReportWidth = 129;

// What the print channel asks of the keyboard.
class KeyPoll {
 public:
  virtual ~KeyPoll() = default;
  // Reads a waiting key, if any (keys typed while printing are dropped):
  // true when it was ESC.
  virtual bool EscPressed() = 0;
};

// Writes the print-file lines held in the state (PendingLines): false when
// the file could not be made or the write failed, which is also kept in the
// state as PrintChannel keeps it. The closing of the print file calls it
// too, so that no held line is lost.
bool FlushPrintFile(Dos& dos, PrintState& print);

// The destination OutputToPrinter chooses. Each line goes out with CR LF.
// A printer that is missing or not ready loses the line; while a printer
// takes nothing, ESC gives it up and interrupts the print. A print-file
// write that fails sets PrintFileWriteFailed, keeps the first such DOS
// error in the state and is otherwise silent: the report goes on, and the
// closing notice tells of the loss.
//
// Print-file lines are held and written a block at a time: Flush (and the
// end of the channel) writes what is held, and a failure shows then.
class PrintChannel : public LineSink {
 public:
  PrintChannel(Dos& dos, PrintState& print, KeyPoll& keys)
      : dos_(dos), print_(print), keys_(keys) {}
  ~PrintChannel() override { Flush(); }
  PrintChannel(const PrintChannel&) = delete;
  PrintChannel& operator=(const PrintChannel&) = delete;

  void Line(std::string_view text) override;
  // Writes the print-file lines held so far: false when that failed.
  bool Flush() { return FlushPrintFile(dos_, print_); }
  // Polls the keys: an interruption already noted, or ESC while the
  // printer is the destination, interrupts the print (Interrupted is set).
  bool Interrupted() override;

 private:
  Dos& dos_;
  PrintState& print_;
  KeyPoll& keys_;
};

// Makes the title line texts from today's date. OpenPrintFile calls it.
void PreparePrintTitles(Dos& dos, PrintState& print);

// Called once at start-up, with the start directory current: makes the
// title texts and fixes the print file's path, QUILLBOX.PRN there. The
// file is created (an old one emptied) only when the first lines are
// written to it (FlushPrintFile), never through a link; a failure then
// counts as a failed write.
void OpenPrintFile(Dos& dos, PrintState& print);

// The DOS path of a file in a directory of a drive; the root gives a
// single backslash.
std::string PathIn(char drive, const std::string& directory, std::string_view name);

// The page number as a blank and its digits, right-aligned in 4 positions
// (a longer number keeps its blank and runs one position further).
std::string FormatPageNumber(int n);

// The decimal text of n with a blank before it, right-aligned in width
// positions; a longer number keeps its blank and makes the text longer.
std::string CountWithBlank(int n, int width);

// The printer type's control sequences; empty for a type without codes.
std::string PrinterResetSequence(int printer_type);
std::string PrinterCondensedSequence(int printer_type);

// Writes the text into the line from the 1-based column, over what stands
// there; what runs past the line's end is cut.
void PlaceText(std::string& line, std::string_view text, int col);

// A blank line of a report: 80 columns, or 129 for the wide one.
std::string BlankReportLine(bool wide);

// The title line of a page: the title text of the width (80 or 129
// columns) and the page number, from column 5.
std::string TitleLine(const PrintState& print, bool wide, int page);

}  // namespace qb
