// The built program never passes a control byte of its data to the
// terminal: records, labels and host names full of escape sequences and
// other control bytes are loaded, catalogued, listed and browsed, and every
// byte the program wrote is checked, as is the screen the terminal shows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "catalogue/formats.h"
#include "catalogue/record_fields.h"
#include "support/program_harness.h"
#include "terminal/tmux_session.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Escape sequences a terminal would act on: clear the screen, set the
// window title, move the cursor home, colour red; and the 8-bit CSI.
// clang-format off
const std::string kHostile = "\x1b[2J\x1b]0;PWNED\x07\x1b[H\x1b[31m\x9b" "2J";
// clang-format on

// Every C0 control byte, DEL and the 8-bit CSI, cut to the field's width.
std::string ControlBytes(std::size_t width) {
  std::string bytes;
  for (int b = 1; b < 0x20; ++b) bytes += static_cast<char>(b);
  bytes += "\x7f\x9b";
  std::string text = kHostile + bytes;
  text.resize(width, ' ');
  return text;
}

// One file record and the control record of its volume, every text field
// full of control bytes.
std::string HostileRecords() {
  Record file{};
  file.fill(' ');
  file[fields::Mark.offset] = MarkFile;
  // clang-format off
  const std::string label = "\x1b[2J\x07VOL\x1b" "c ";
  StoreField(file, fields::Volume, label);
  StoreField(file, fields::Directory, ControlBytes(fields::Directory.width));
  StoreField(file, fields::FileName, "\x1b[2J\x1b" "c\x07\x08");
  StoreField(file, fields::Ext, "\x1b\x9b\x07");
  StoreField(file, fields::Description, ControlBytes(fields::Description.width));
  StoreField(file, fields::Date, "\x1b[2J\x1b" "c\x07\x7f");
  StoreField(file, fields::Size, "\x1b]0;X\x07\x0d\x0a");

  Record control{};
  control.fill(' ');
  control[fields::Mark.offset] = MarkControl;
  StoreField(control, fields::Volume, label);
  StoreField(control, fields::Directory, "~       1             0");
  StoreField(control, fields::FileName, "~~~~~~~~");
  StoreField(control, fields::Ext, "~~~");
  StoreField(control, fields::Description, ControlBytes(fields::Description.width));
  StoreField(control, fields::FreeBytes, "\x1b[2J\x1b" "c\x07\x7f");
  StoreField(control, fields::UsedBytes, "       6");
  // clang-format on

  return std::string(reinterpret_cast<const char*>(file.data()), file.size()) +
         std::string(reinterpret_cast<const char*>(control.data()), control.size());
}

std::string HostileIndex() {
  Catalogue index;
  index.RecordsInUse = 2;
  index.RecordsInFile = 2;
  index.FileRecordCount = 1;
  index.VolumeCount = 1;
  Record header{};
  header.fill(' ');
  StoreHeaderValues(header, index, DosDate{2024, 5, 6});
  return std::string(reinterpret_cast<const char*>(header.data()), header.size()) +
         HostileRecords();
}

// The first byte offset at which text is not well-formed UTF-8 or holds a
// C1 control character (one a terminal may obey), or npos.
std::size_t FirstBadUtf8(const std::string& text) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = byte(i);
    std::size_t extra = 0;
    if (b >= 0x80) {
      if ((b & 0xE0) == 0xC0) {
        extra = 1;
      } else if ((b & 0xF0) == 0xE0) {
        extra = 2;
      } else if ((b & 0xF8) == 0xF0) {
        extra = 3;
      } else {
        return i;
      }
    }
    if (i + extra >= text.size()) return i;
    for (std::size_t k = 1; k <= extra; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return i;
    }
    if (b == 0xC2 && byte(i + 1) < 0xA0) return i;
    i += extra + 1;
  }
  return std::string::npos;
}

// The program in tmux, every byte it writes to the terminal recorded.
class RecordedRun {
 public:
  RecordedRun(const std::string& command, const fs::path& record) {
    std::random_device random;
    name_ = "quillbox-bytes-" + std::to_string(random()) + std::to_string(random());
    Tmux("start-server \\; set-option -g remain-on-exit on \\; new-session -d -s s -x 80 -y 25 " +
         ShellQuote("exec sleep 3600"));
    Tmux("pipe-pane -o -t s " + ShellQuote("cat >> " + ShellQuote(record.string())));
    Tmux("respawn-pane -k -t s " + ShellQuote(command));
  }
  ~RecordedRun() { Tmux("kill-server"); }

  std::string Screen() { return Tmux("capture-pane -p -J -t s"); }
  std::string Title() { return Tmux("display -p -t s '#{pane_title}'"); }
  void Press(std::string_view key) { Tmux("send-keys -t s " + ShellQuote(key)); }
  void Type(std::string_view text) { Tmux("send-keys -t s -l " + ShellQuote(text)); }
  ::testing::AssertionResult WaitFor(std::string_view text) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const std::string screen = Screen();
      if (screen.find(text) != std::string::npos) return ::testing::AssertionSuccess();
      if (std::chrono::steady_clock::now() >= until) {
        return ::testing::AssertionFailure() << "\"" << text << "\" did not show:\n" << screen;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

 private:
  std::string Tmux(const std::string& arguments) {
    std::string output;
    RunCommand("tmux -L " + name_ + " -f /dev/null " + arguments, &output);
    return output;
  }
  std::string name_;
};

TEST(ControlBytes, NeverReachTheTerminalRaw) {
  if (!TmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  TempDir dir;
  const fs::path a = dir.path() / "a";
  const fs::path work = dir.path() / "work";
  fs::create_directories(work);
  WriteFile(work / "EVIL.!21", HostileIndex());
  // clang-format off
  WriteFile(a / ".quillbox-label", "\x1b[2J\x07" "AB\x9b\n");
  for (const std::string name : {"\x1b[2J.txt", "bell\x07.txt", "csi\xc2\x9b" "2J", "tab\there"}) {
    // clang-format on
    WriteFile(a / name, "x");
  }
  WriteFile(a / ("sub\x1b]0;PWNED\x07") / "in.txt", "y");

  const fs::path record = dir.path() / "terminal.out";
  const std::string command =
      "cd " + ShellQuote(work.string()) + " && exec env TERM=tmux-256color QUILLBOX_DRIVES= " +
      ShellQuote("QUILLBOX_PRINTER=" + (dir.path() / "printer.out").string()) + " " +
      ShellQuote(QUILLBOX_BINARY) + " --drive " + ShellQuote("A=" + a.string()) + " --drive " +
      ShellQuote("D=" + work.string());
  RecordedRun run(command, record);
  const std::string title_before = run.Title();

  // The index with the hostile records, then the hostile volume added.
  ASSERT_TRUE(run.WaitFor("EVIL.!21"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("M A I N   M E N U"));
  run.Press("Down");
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("Prompt for File Descriptions?"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("Place disk in drive"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("Enter DOS label:"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("Finish"));
  run.Press("Escape");
  ASSERT_TRUE(run.WaitFor("M A I N   M E N U"));

  // The volume list.
  run.Press("Down");
  run.Press("Down");
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("VOL"));
  const std::string volume_list = run.Screen();
  run.Press("Escape");
  ASSERT_TRUE(run.WaitFor("M A I N   M E N U"));

  // Every record browsed, by file name.
  run.Press("Up");
  run.Press("Up");
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("Sort/Selection Options:"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("[ENTER] with no input will get ALL"));
  run.Press("Enter");
  ASSERT_TRUE(run.WaitFor("PWNED"));
  const std::string browse = run.Screen();

  for (const std::string& screen : {volume_list, browse}) {
    SCOPED_TRACE(screen);
    // Nothing cleared or moved the screen: the title and the frame stand.
    EXPECT_NE(std::string::npos, screen.find("Q U I L L B O X")) << "the title is gone";
    EXPECT_NE(std::string::npos, screen.find("\xe2\x86\x90[2J"))
        << "ESC [2J not shown as its glyph";
  }
  EXPECT_EQ(title_before, run.Title()) << "the data set the window title";

  const std::string bytes = ReadFile(record);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(std::string::npos, FirstBadUtf8(bytes)) << "a raw byte above 127 or a C1 control";
  // clang-format off
  for (const std::string planted :
       {"\x1b[2J", "\x1b]0;", "\x1b" "c", "\x07VOL", "PWNED\x07", "\x08\x09\x0a", "\x7f"}) {
    // clang-format on
    SCOPED_TRACE(planted.substr(1));
    EXPECT_EQ(std::string::npos, bytes.find(planted))
        << "the data's control bytes reached the terminal";
  }
  // Apart from curses' own sequences (ESC; SO or SI right after the "m" of
  // a colour change, as this terminal type's sgr writes them), its cursor
  // moves (CR, LF, BS, TAB) and the bell of a message, no control byte is
  // written.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 ||
        std::string_view("\x1b\r\n\b\t\x07").find(static_cast<char>(c)) != std::string_view::npos) {
      continue;
    }
    if ((c == 0x0e || c == 0x0f) && i > 0 && bytes[i - 1] == 'm') continue;
    ADD_FAILURE() << "control byte " << static_cast<int>(c) << " written at " << i;
    break;
  }
}

}  // namespace
}  // namespace qb::testing
