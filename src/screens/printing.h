// The print channel as the screens use it: lines, titles and listings of
// the run's session, with ESC read from its console, the print file opened
// at start-up and its notice at the end.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "report/line_sink.h"
#include "report/print_channel.h"
#include "report/print_state.h"
#include "screens/session.h"

namespace qb {

// ESC from the console, read without waiting.
class ConsoleKeys : public KeyPoll {
 public:
  explicit ConsoleKeys(Console& console) : console_(console) {}
  bool EscPressed() override;

 private:
  Console& console_;
};

// The print file in UTF-8: code page 437 lines as UTF-8 (control bytes as
// they are, for the printer codes and page ends), and the long names of
// the listed files in place of their 8.3 names where they fit the columns,
// else on a line of their own below. Lines for the printer pass unchanged.
class Utf8PrintFile : public LineSink {
 public:
  Utf8PrintFile(PrintChannel& channel, const PrintState& print)
      : channel_(channel), print_(print) {}
  void Line(std::string_view text) override;
  bool TakesLongNames() const override { return !print_.OutputToPrinter; }
  int NamedLine(std::string_view text, const LongName& name) override;
  bool Interrupted() override { return channel_.Interrupted(); }

 private:
  PrintChannel& channel_;
  const PrintState& print_;
};

// The session's print channel for one report: its destination and its
// print file, with the keys of its console; in UTF-8 where
// the print file is asked so.
class SessionPrint {
 public:
  explicit SessionPrint(Session& session)
      : keys_(session.console),
        channel_(session.dos, session.print, keys_),
        utf8_(channel_, session.print),
        utf8_file_(session.print.PrintFileUtf8) {}
  LineSink& channel() { return utf8_file_ ? static_cast<LineSink&>(utf8_) : channel_; }

 private:
  ConsoleKeys keys_;
  PrintChannel channel_;
  Utf8PrintFile utf8_;
  bool utf8_file_;
};

// Writes one line to the program's print channel (PrintChannel::Line).
void PrintLine(Session& session, std::string_view text);

// Prints the title line of a page (TitleLine) of the width (80 or 129
// columns).
void PrintTitleLine(Session& session, bool wide, int page);

// Called once at the end of the run: closes the print file, clears rows 2
// to ScreenRows and shows where the file is and how many pages it holds,
// or deletes it when no page was printed to it.
void ClosePrintFile(Session& session);

// After ClosePrintFile, for the normal screen once the terminal is given
// back: the host path of the print file, as a line, when something was
// printed to it; "" otherwise.
std::string PrintFileHostNotice(Session& session);

// Prints records first to last in PrintLayout (WriteListing);
// selection_text heads the pages. Layout 4 without printer codes is
// refused with a message. Leaves PrintState::Interrupted set when ESC
// stopped it; a finished listing to the file adds its pages to
// PrintFilePages.
void PrintListing(Session& session, int first, int last, const std::string& selection_text);

}  // namespace qb
