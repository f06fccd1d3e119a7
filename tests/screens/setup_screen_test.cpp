// The setup screen: its text, the moves between the fields, the drive and
// printer type refusals, the hard-disk skip rule and the starter string.
#include "screens/setup_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "console/screen.h"
#include "support/program_harness.h"
#include "support/scripted_terminal.h"

namespace qb {
namespace {

using testing::ProgramHarness;

// The name is padded to 12 characters, and the screen test expects the blank at its end too.
// Callers set their own values after this and before RunSetup.
Session& BuildForSetup(ProgramHarness& h) {
  Session& p = h.Build();
  p.index.IndexFileName = "MYDISKS.!21 ";
  p.app.LimitText = "  950";
  return p;
}

void Script(ProgramHarness& h, const std::vector<KeyCode>& keys) {
  for (KeyCode k : keys) h.terminal.Keys({k});
}

// Looks at one fixed place on each recorded screen, not for the text anywhere, and stops at the
// first match. It finds nothing unless RecordScreens was turned on before the run.
bool SomeScreenShows(const testing::ScriptedTerminal& t, int row, int col, std::string_view text) {
  for (const Screen& s : t.Screens()) {
    if (s.Text(row, col, static_cast<int>(text.size())) == text) return true;
  }
  return false;
}

TEST(SetupScreen, ShowsItsLinesTheFileNameAndTheValues) {
  ProgramHarness h;
  Session& p = BuildForSetup(h);
  // Drive 2, the printer type and the starter get values other than a new index's, so their lines
  // have to be drawn from the setup and not from fixed text.
  p.index.setup.Drive2 = 'B';
  p.index.setup.PrinterType = 2;
  p.index.setup.LabelStarter = "DSK     ";
  h.terminal.Keys({KeyEsc});
  RunSetup(p);

  const Screen& s = p.console.screen;
  EXPECT_EQ("    [ESC]-To Quit", s.Text(5, 1, 17));
  EXPECT_EQ("    1.  Drives to be Indexed:", s.Text(7, 1, 29));
  EXPECT_EQ("                                        Drive 1:  > A <", s.Text(8, 1, 55));
  EXPECT_EQ("            Can be same as Drive 1 ---> Drive 2:  > B <", s.Text(9, 1, 55));
  EXPECT_EQ("    2.  Options:", s.Text(11, 1, 16));
  EXPECT_EQ("        Normaly Print to File or Printer (F/P):   > F <", s.Text(12, 1, 55));
  EXPECT_EQ("       Automatic or Manual Disk Labeling (A/M):   > M <", s.Text(13, 1, 55));
  EXPECT_EQ("                          Printer Type (1/2/3):   > 2 <", s.Text(14, 1, 55));
  EXPECT_EQ("       [ 1-Epson  2-DeskJet/Laser  3-Neither ]", s.Text(15, 1, 46));
  EXPECT_EQ("    3.  Computer Generated Label Starter String:  > DSK      <", s.Text(17, 1, 62));
  EXPECT_EQ("    NOTE - This Set-Up is unique for : MYDISKS.!21 ", s.Text(19, 1, 51));
  // The text before the file name is 39 characters long, so column 40 is the first letter of the
  // name.
  EXPECT_EQ(p.console.colours.highlight, s.At(19, 40).attr);
  EXPECT_EQ(p.console.colours.highlight, s.At(8, 53).attr);  // Esc left Drive 1 highlighted
  EXPECT_EQ("[  File Status  ]", s.Text(23, 34, 17));
  EXPECT_FALSE(p.index.IndexChanged);
}

// Each case starts from a new index's values (drives A and A, print file,
// manual labels, Epson, blank starter, counter 5) plus its own changes.
TEST(SetupScreen, MovesBetweenFieldsAndStoresWhatIsAccepted) {
  // The state after the visit. The flags kept beside these values are worked out from them in the
  // checks: P means PrintToPrinter, A means AutoLabel, a printer type other than 3 means
  // PrinterHasCodes, and a drive 1 above B means HardDiskMode.
  struct Want {
    char drive1, drive2, print_to, label_mode;
    int printer_type;
    const char* starter;
    int label_counter;
    // Storing the value a field already has is no change: q on the print field gives F, which was
    // there before, so the index stays unchanged.
    bool changed;
  };
  struct Case {
    const char* name;
    bool auto_label;
    char drive1;
    // An accepted letter moves on to the next field without ENTER. In c, p, 3 the c sets both
    // drives, p answers the print field and 3 goes to the printer type, since drive 2 and the
    // labelling are passed over. After a refused q the ENTER answers the message, and the same
    // field is asked again.
    std::vector<KeyCode> keys;
    Want want;
  };
  // clang-format off
  const std::vector<Case> cases = {
      {"Enter on every field keeps every value", false, 'A',
       {KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEnter, KeyEsc},
       {'A', 'A', 'F', 'M', 1, "        ", 5, false}},
      {"a blank drive cannot be confirmed with Enter", false, ' ',
       {KeyEnter, KeyEnter, 'b', KeyEsc},
       {'B', 'A', 'F', 'M', 1, "        ", 5, true}},
      {"drive C is copied to drive 2 and skips the diskette fields", false, 'A',
       {'c', 'p', '3', KeyEsc},
       {'C', 'C', 'P', 'M', 3, "        ", 5, true}},
      {"a drive that does not exist is refused and asked again", false, 'A',
       {'q', KeyEnter, 'b', 'q', KeyEnter, 'a', KeyEsc},
       {'B', 'A', 'F', 'M', 1, "        ", 5, true}},
      {"a refused drive left with Esc keeps its old letter", false, 'A',
       {'q', KeyEnter, KeyEsc},
       {'A', 'A', 'F', 'M', 1, "        ", 5, false}},
      {"leaving a hard disk for a diskette drive offers the labelling again", false, 'C',
       {'a', 'a', KeyEnter, 'a', KeyEsc},
       {'A', 'A', 'F', 'A', 1, "        ", 5, true}},
      {"any letter but P prints to the file", false, 'A',
       {KeyDown, KeyDown, 'q', KeyEsc},
       {'A', 'A', 'F', 'M', 1, "        ", 5, false}},
      {"any letter but A means manual labels", true, 'A',
       {KeyDown, KeyDown, KeyDown, 'x', KeyEsc},
       {'A', 'A', 'F', 'M', 1, "        ", 5, true}},
      {"printer type 4 is asked again; Up on drive 1 wraps to it", false, 'A',
       {KeyUp, '4', '2', KeyEsc},
       {'A', 'A', 'F', 'M', 2, "        ", 5, true}},
      {"Right and Left move like Down and Up", false, 'A',
       {KeyRight, KeyRight, KeyLeft, KeyRight, 'p', KeyEsc},
       {'A', 'A', 'P', 'M', 1, "        ", 5, true}},
      {"manual labels: printer type goes back to drive 1", false, 'A',
       {KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter, 'b', KeyEsc},
       {'B', 'A', 'F', 'M', 1, "        ", 5, true}},
      {"eight typed characters end the starter edit and reset the counter", true, 'A',
       {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, 'd', 'i', 's', 'k', 'e', 't', 't', 'e',
        KeyEsc},
       {'A', 'A', 'F', 'A', 1, "DISKETTE", 0, true}},
      {"Down on the starter string goes to drive 1 without storing", true, 'A',
       {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, 'x', 'y', KeyDown, 'b', KeyEsc},
       {'B', 'A', 'F', 'A', 1, "        ", 5, true}},
      {"Esc in the starter string leaves it unchanged", true, 'A',
       {KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, 'x', 'y', KeyEsc},
       {'A', 'A', 'F', 'A', 1, "        ", 5, false}},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramHarness h;
    Session& p = BuildForSetup(h);
    // A reference, so the checks after RunSetup read what the screen stored and not the values set
    // here.
    SetupValues& setup = p.index.setup;
    setup.Drive1 = c.drive1;
    // Letters above B count as hard disks. The blank drive of the second case compares below B and
    // so starts in diskette mode.
    setup.HardDiskMode = c.drive1 > 'B';
    // On a hard disk drive 2 is the same as drive 1; the case that starts on C needs this to begin
    // from a state the screen itself would leave.
    if (setup.HardDiskMode) setup.Drive2 = c.drive1;
    if (c.auto_label) {
      // The letter and the flag hold the same choice and have to be set together. Automatic labels
      // also open the starter string, five Downs from drive 1; with manual labels the printer type
      // is the last field and leads back to drive 1.
      setup.LabelMode = 'A';
      setup.AutoLabel = true;
    }
    // The counter starts above zero so that a reset shows. The case that stores DISKETTE expects
    // 0; the cases that leave the starter alone expect 5.
    p.index.LabelCounter = 5;
    Script(h, c.keys);
    RunSetup(p);

    // The script of each case ends with ESC, so a key left over means that the screen was left too
    // early.
    EXPECT_EQ(0u, h.terminal.KeysLeft());
    EXPECT_EQ(c.want.drive1, setup.Drive1);
    EXPECT_EQ(c.want.drive2, setup.Drive2);
    EXPECT_EQ(c.want.print_to, setup.PrintTo);
    EXPECT_EQ(c.want.print_to == 'P', setup.PrintToPrinter);
    EXPECT_EQ(c.want.label_mode, setup.LabelMode);
    EXPECT_EQ(c.want.label_mode == 'A', setup.AutoLabel);
    EXPECT_EQ(c.want.printer_type, setup.PrinterType);
    EXPECT_EQ(c.want.printer_type != 3, setup.PrinterHasCodes);
    EXPECT_EQ(c.want.drive1 > 'B', setup.HardDiskMode);
    EXPECT_EQ(c.want.starter, setup.LabelStarter);
    EXPECT_EQ(c.want.label_counter, p.index.LabelCounter);
    EXPECT_EQ(c.want.changed, p.index.IndexChanged);
  }
}

// The refusal is looked for in the recorded screens, since c has been accepted by the time
// RunSetup returns. The final screen then shows what the C brought about.
TEST(SetupScreen, ShowsTheRefusalAndTheHardDiskValues) {
  ProgramHarness h;
  Session& p = BuildForSetup(h);
  h.terminal.RecordScreens(true);
  Script(h, {'q', KeyEnter, 'c', KeyEsc});
  RunSetup(p);
  EXPECT_TRUE(SomeScreenShows(h.terminal, 25, 10, "Not a valid drive letter"));
  const Screen& s = p.console.screen;
  EXPECT_EQ("C", s.Text(9, 53, 1));   // drive 2 follows drive 1
  EXPECT_EQ("M", s.Text(13, 53, 1));  // a hard disk keeps its own label
  // From drive 1 on row 8 the highlight has gone straight to the print field on row 12, past drive
  // 2 on row 9.
  EXPECT_EQ(p.console.colours.highlight, s.At(12, 53).attr);
}

// Automatic labels are set first because the starter string is passed over without them. The x
// replaces the first character in place, so OLDNAME shows as XLDNAME until ESC.
TEST(SetupScreen, StarterEditShowsItsHintAndEscShowsBlanks) {
  ProgramHarness h;
  Session& p = BuildForSetup(h);
  p.index.setup.LabelMode = 'A';
  p.index.setup.AutoLabel = true;
  p.index.setup.LabelStarter = "OLDNAME ";
  h.terminal.RecordScreens(true);
  Script(h, {KeyUp, KeyEnter, 'x', KeyEsc});
  RunSetup(p);
  EXPECT_TRUE(SomeScreenShows(h.terminal, 17, 64, "Edit & [ENTER]"));
  EXPECT_TRUE(SomeScreenShows(h.terminal, 17, 53, "XLDNAME "));
  // ESC blanks the field on the screen but not the value: the stored starter is still OLDNAME, and
  // the index does not count as changed.
  EXPECT_EQ("        ", p.console.screen.Text(17, 53, 8));
  EXPECT_EQ("OLDNAME ", p.index.setup.LabelStarter);
  EXPECT_FALSE(p.index.IndexChanged);
}

}  // namespace
}  // namespace qb
