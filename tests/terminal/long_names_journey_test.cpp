// Long names on a real terminal: a volume read from a tree of long UTF-8
// names, browsed in the long-name view (F2) through paging, panning and an
// edit that meets a character code page 437 lacks, then back; and the
// print file in UTF-8, read back by Python as UTF-8 with the real names.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/program_harness.h"
#include "terminal/journey_fixture.h"

namespace qb::testing {
namespace {

const std::string kLongFolder = "A folder name that goes on and on and on";

TEST_F(Journey, LongNamesInTheBrowseAndInAUtf8PrintFile) {
  std::vector<VolumeFile> files = {{"café.txt", 3, 2024, 7, 1},
                                   {"Preis 5€.txt", 5, 2024, 7, 2},
                                   {"日本語ファイル名.txt", 7, 2024, 7, 3},
                                   {kLongFolder + "/and a long file name.txt", 9, 2024, 7, 4}};
  for (int i = 1; i <= 20; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "Photos 2024/Été/IMG_2024_07_%02d.jpg", i);
    files.push_back({name, 100, 2024, 7, i});
  }
  PutFiles(DriveA(), files);
  Start([](TmuxSession::Options& options) {
    options.environment.emplace_back("QUILLBOX_PRINT_CHARSET", "UTF-8");
  });
  CreateIndex("cat");
  SetUpDrivesAB("DISK");
  StartAdding("n");
  TakeUpDisk(10);
  StopAdding(18);
  StatusIs(1, 24, 25);

  MainMenu(1);
  Search(3, "");
  SeeOnRow(8, " Volume      Directory");
  // café.txt keeps its name: code page 437 has É.
  SeeOnRow(9, " DISK001                                           CAFÉ     TXT");
  Press({"F2"});
  SeeOnRow(8, " Volume      Name below the volume's source                     Description");
  SeeOnRow(9, " DISK001     /café.txt");
  See(" DISK001     /日本語ファイル名.txt");
  See(" DISK001     /Preis 5€.txt");
  // Too long for its 50 columns: cut from the left behind the mark.
  const std::string long_path = "/" + kLongFolder + "/and a long file name.txt";
  See(" DISK001     «" + long_path.substr(long_path.size() - 49));
  SeeOnRow(4, "[F2]=Columns");
  SeeOnRow(25, DriveA().string() + "/café.txt");

  // Paging and panning keep the view.
  Press({"PgDn"});
  SeeOnRow(9, " DISK001     /Photos 2024/Été/IMG_2024_07_");
  SeeOnRow(25, DriveA().string() + "/Photos 2024/Été/IMG_2024_07_");
  Press({"Right"});
  SeeOnRow(8, "Volume      Name below the volume's source                     Description ");
  Press({"Home"});
  SeeOnRow(8, " Volume      Name below");

  // An edit in the view; the euro sign is refused with a message.
  Press({"Enter"});
  SeeOnRow(5, std::string(80, '_'));
  Type("Sommer ");
  Type("€");
  SeeOnRow(25, "That character is not in code page 437");
  Type("ok");
  Press({"Enter"});
  SeeGone(std::string(80, '_'));
  SeeGone("That character is not in code page 437");
  SeeOnRow(9, "Sommer ok");
  Press({"Home"});
  SeeOnRow(9, " DISK001     /Photos 2024/Été/IMG_2024_07_");
  SeeOnRow(9, "Sommer ok");

  // Back to the columns: the 8.3 names, the added rows gone.
  Press({"F2"});
  SeeOnRow(8, " Volume      Directory");
  SeeOnRow(9, " DISK001     PHOTOS~1\\");
  SeeGone("[F2]=Columns");
  SeeGone(DriveA().string());
  Press({"Escape"});

  // Layouts 1 and 2 of every file to the print file.
  for (int layout = 1; layout <= 2; ++layout) {
    MainMenu(6);
    Search(3, "");
    See(" Printer Detail Options");
    if (layout == 2) Press({"Down"});
    Press({"Enter"});
    SeeOnRow(15, "Output to:    File");
    Press({"Enter"});
    See("[  M A I N   M E N U  ]");
  }
  QuitIndex();
  QuitProgram();
  ASSERT_TRUE(Ok());

  // Python reads the file as UTF-8 (strictly: any other byte fails) and
  // gives each line's width in terminal columns with the line.
  std::string out;
  const std::string script =
      "import sys, unicodedata\n"
      "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
      "for line in text.split('\\r\\n'):\n"
      "    w = sum(2 if unicodedata.east_asian_width(c) in 'WF' else 1 for c in line)\n"
      "    print(w, line)\n";
  ASSERT_EQ(0, RunCommand("python3 -c " + ShellQuote(script) + " " +
                              ShellQuote((Work() / "QUILLBOX.PRN").string()),
                          &out))
      << out;
  // Layout 1: the file's own name in its 12 columns where it fits, on a
  // line of its own below where it does not.
  EXPECT_NE(std::string::npos, out.find("\n80 DISK001     café.txt     ")) << out;
  const std::size_t wide = out.find("\n80 DISK001     ______~1 TXT");
  ASSERT_NE(std::string::npos, wide) << out;
  EXPECT_EQ(out.find("\n", wide + 1), out.find("\n32             日本語ファイル名.txt\n", wide + 1))
      << out;
  // Layout 2: the path below the source, in its 50 columns.
  EXPECT_NE(std::string::npos, out.find("\n80 DISK001     /café.txt ")) << out;
  EXPECT_NE(std::string::npos, out.find("\n80 DISK001     /日本語ファイル名.txt ")) << out;
  EXPECT_NE(std::string::npos, out.find("/Photos 2024/Été/IMG_2024_07_")) << out;
  EXPECT_NE(std::string::npos,
            out.find("            /" + kLongFolder + "/and a long file name.txt"))
      << out;
  // The description typed in the browse, and the page frame as before.
  EXPECT_NE(std::string::npos, out.find("Sommer ok")) << out;
  EXPECT_NE(std::string::npos, out.find("Q U I L L B O X")) << out;
  EXPECT_NE(std::string::npos, out.find("1 Volumes     24 Files")) << out;
}

}  // namespace
}  // namespace qb::testing
