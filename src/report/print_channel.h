// The print channel: the printer or the print file, and the page frame.
#pragma once

#include <string>
#include <string_view>

#include "app/program.h"

namespace qb {

inline constexpr std::string_view kPrintFileName = "QUILLBOX.PRN";

// The texts a report prints as lines of their own.
inline constexpr std::string_view kFormFeedLine = "\f";
inline constexpr std::string_view kBlankLine = " ";

// Writes the text and CR LF to the destination of OutputToPrinter, then
// blank-fills both line buffers. A print-file write that fails sets
// FailurePlace 41 and is otherwise silent; a missing printer loses the line.
void PrintLine(Program& program, std::string_view text);

// Makes the title line texts from today's date. OpenPrintFile calls it.
void PreparePrintTitles(Program& program);

// Called once at start-up, with the start directory current: makes the
// title texts, creates QUILLBOX.PRN empty there (truncating an old one) and
// keeps it open. A failure is not reported; later writes then fail.
void OpenPrintFile(Program& program);

// Called once at the end of the run: closes the print file, clears rows 2
// to ScreenRows and shows where the file is and how many pages it holds,
// or deletes it when no page was printed to it.
void ClosePrintFile(Program& program);

// The page number as a blank and its digits, right-aligned in 4 positions
// (a longer number keeps its blank and runs one position further).
std::string FormatPageNumber(int n);

// The printer type's control sequences; empty for a type without codes.
std::string PrinterResetSequence(int printer_type);
std::string PrinterCondensedSequence(int printer_type);

// Writes the text into the line buffer from the 1-based column, over what
// stands there; what runs past the buffer's end is cut.
void PlaceText(std::string& line, std::string_view text, int col);

// Prints the title line of a page: the title text of the width (80 or 129
// columns) and the page number, from column 5.
void PrintTitleLine(Program& program, bool wide, int page);

}  // namespace qb
