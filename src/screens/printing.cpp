#include "screens/printing.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "catalogue/padded_text.h"
#include "console/code_page.h"
#include "console/key_codes.h"
#include "console/keys.h"
#include "console/screen.h"
#include "dos/dos.h"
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

namespace {

// Code page 437 text as UTF-8; control bytes stay the bytes they are, and
// a 0 byte (an unused byte of a record) is a blank.
std::string PrintFileText(std::string_view text) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x80) continue;
    out += Cp437ToUtf8(text.substr(from, i - from));
    if (i < text.size()) out += text[i] == '\0' ? ' ' : text[i];
    from = i + 1;
  }
  return out;
}

}  // namespace

void Utf8PrintFile::Line(std::string_view text) {
  if (print_.OutputToPrinter) {
    channel_.Line(text);
  } else {
    channel_.Line(PrintFileText(text));
  }
}

int Utf8PrintFile::NamedLine(std::string_view text, const LongName& name) {
  // Host bytes that are no UTF-8 come out as U+FFFD, and control
  // characters as their code page 437 glyphs: the file stays UTF-8 text.
  std::u32string chars = DecodeUtf8(name.name);
  int width = 0;
  for (char32_t& ch : chars) {
    if (ch < 0x20 || ch == 0x7F) ch = Cp437ToUnicode(static_cast<std::uint8_t>(ch));
    width += DisplayWidth(ch);
  }
  const std::string long_name = EncodeUtf8(chars);
  const std::size_t start = static_cast<std::size_t>(name.col - 1);
  if (print_.OutputToPrinter || start + static_cast<std::size_t>(name.width) > text.size()) {
    Line(text);
    return 1;
  }
  if (width <= name.width) {
    channel_.Line(PrintFileText(text.substr(0, start)) + long_name +
                  std::string(static_cast<std::size_t>(name.width - width), ' ') +
                  PrintFileText(text.substr(start + static_cast<std::size_t>(name.width))));
    return 1;
  }
  Line(text);
  channel_.Line(std::string(start, ' ') + long_name);
  return 2;
}

void PrintLine(Session& session, std::string_view text) {
  SessionPrint print(session);
  print.channel().Line(text);
}

void PrintTitleLine(Session& session, bool wide, int page) {
  PrintLine(session, TitleLine(session.print, wide, page));
}

namespace {

// The print file as a DOS path with its drive.
std::string PrintFileDosPath(const PrintState& print, const AppState& app) {
  return print.PrintFilePath.empty() ? PathIn(app.StartDrive, app.StartDirectory, kPrintFileName)
                                     : print.PrintFilePath;
}

}  // namespace

std::string PrintFileHostNotice(Session& session) {
  if (session.print.PrintFilePages == 0) return {};
  const std::string host_path =
      session.dos.HostPathOf(PrintFileDosPath(session.print, session.app));
  if (host_path.empty()) return {};
  return std::string(kNoticeHostPath) + host_path + "\n";
}

void ClosePrintFile(Session& session) {
  PrintState& print = session.print;
  Console& console = session.console;
  Dos& dos = session.dos;
  // A failure here is in the state already and the notice below tells it.
  FlushPrintFile(dos, print);
  if (print.PrintFileHandle >= 0) dos.CloseFile(print.PrintFileHandle);
  print.PrintFileHandle = -1;
  ClearBlock(console.screen, 2, 1, console.ScreenRows, kScreenColumns, console.colours.normal);
  const std::string path = PrintFileDosPath(session.print, session.app);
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

void PrintListing(Session& session, int first, int last, const std::string& selection_text) {
  PrintState& print = session.print;
  Console& console = session.console;
  print.Interrupted = false;
  SessionPrint channel(session);
  const ListingOutcome outcome = WriteListing(session.index, first, last, selection_text,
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
