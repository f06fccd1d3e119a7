// The print channel: the printer or the print file, and the page frame.
#pragma once

#include <string>
#include <string_view>

#include "app/program.h"

namespace qb {

inline constexpr std::string_view kPrintFileName = "QUILLBOX.PRN";

// Writes the text and CR LF to the destination of OutputToPrinter, then
// blank-fills both line buffers.
void PrintLine(Program& program, std::string_view text);
void OpenPrintFile(Program& program);
void ClosePrintFile(Program& program);
std::string FormatPageNumber(int n);

}  // namespace qb
