// The print channel's state: destination, layout, the print file and the
// page counts.
#pragma once

#include <string>

namespace qb {

struct PrintState {
  bool OutputToPrinter = false;
  // The print file in UTF-8 with the files' long names (the printer stays
  // code page 437); from QUILLBOX_PRINT_CHARSET.
  bool PrintFileUtf8 = false;
  int PrintLayout = 1;
  int PrintFilePages = 0;
  int PrintFileHandle = -1;
  // Set once the print file was created (or its creation failed): it is
  // made with the first lines written to it.
  bool PrintFileTried = false;
  bool Interrupted = false;
  // Title line texts, made once at start-up.
  std::string TitleText80;
  std::string TitleText129;
  // The print file as a DOS path with its drive ("D:\WORK\QUILLBOX.PRN"),
  // fixed when it is created; empty before that.
  std::string PrintFilePath;
  // Set when a line could not be written to the print file, with the DOS
  // error number of the first such write.
  bool PrintFileWriteFailed = false;
  // Print-file lines not written yet, with their CR LF: they go out a block
  // at a time (FlushPrintFile).
  std::string PendingLines;
  int PrintFileError = 0;
};

}  // namespace qb
