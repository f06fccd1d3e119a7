/*
 * Exercises the file services of the DOS layer: whole arrays loaded and saved, numbered records
 * read and written through handles, text appended, and files created and deleted. Results are
 * checked on two sides, through the layer's return values and error numbers and by reading the
 * host files directly. Arrays are described by an element size and a count, records by a handle, a
 * number from 1 and a length. Handles come from OpenFile and stop working after CloseFile.
 */
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "dos_fixture.h"
#include "support/fault_fs.h"
#include "support/temp_tree.h"

namespace qb::testing {
namespace {

namespace fs = std::filesystem;

// Neighbouring bytes differ, so lost or shifted data shows: the values run 3, 10, 17 and so on,
// wrap past 255 (index 37 gives 6) and repeat after 256 bytes.
std::vector<std::uint8_t> Pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return bytes;
}

TEST_F(DosTest, ArraysMoveInBlocksOf32768Bytes) {
  Dos& d = Make();
  // 128 x 300 is 38400 bytes, one full block of 32768 and a rest of 5632.
  const std::vector<std::uint8_t> table = Pattern(38400);
  ASSERT_TRUE(d.SaveArray("CAT.!21", table, 128, 300));
  EXPECT_EQ((std::vector<std::size_t>{32768, 5632}), host.Transfers(HostCall::kWrite));
  EXPECT_EQ(std::string(table.begin(), table.end()), ReadFile(Root() / "CAT.!21"));

  std::vector<std::uint8_t> back(38400);
  ASSERT_TRUE(d.LoadArray("cat.!21", back, 128, 300));
  EXPECT_EQ((std::vector<std::size_t>{32768, 5632}), host.Transfers(HostCall::kRead));
  EXPECT_EQ(table, back);
  // No temporary file is left beside it.
  EXPECT_EQ(1, std::distance(fs::directory_iterator(Root()), fs::directory_iterator()));
}

TEST_F(DosTest, ArrayServicesRefuseBadArguments) {
  Put("SHORT.DAT", std::string(1000, 'x'));
  Dos& d = Make();
  std::vector<std::uint8_t> buffer(4096);
  // The buffer holds 4096 bytes and the file 1000, which separates two refusals: 128 x 10 = 1280
  // fits the buffer but not the file (62), while 128 x 33 = 4224 exceeds the buffer itself (83).
  struct Case {
    const char* what;
    std::string name;
    int element_size;
    std::int64_t count;
    int want;
  } cases[] = {
      {"file shorter than asked", "SHORT.DAT", 128, 10, 62},
      {"size 0", "SHORT.DAT", 0, 10, 83},
      {"unknown size code", "SHORT.DAT", -7, 10, 83},
      {"count 0", "SHORT.DAT", 128, 0, 83},
      {"more than the memory given", "SHORT.DAT", 128, 33, 83},
      {"empty name", "", 1, 1, 64},
      {"name of 65 characters", std::string(65, 'A'), 1, 1, 64},
      {"missing file", "NONE.DAT", 1, 1, 53},
      {"missing directory", "NODIR\\X.DAT", 1, 1, 76},
      {"drive without disk", "A:X.DAT", 1, 1, 71},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(d.LoadArray(c.name, buffer, c.element_size, c.count));
    EXPECT_EQ(c.want, d.DosErrorNumber());
  }
  // Size codes -1 .. -4 stand for 2, 4, 4 and 8 bytes.
  EXPECT_TRUE(d.LoadArray("SHORT.DAT", buffer, -4, 125));
  // Code -4 means 8 bytes, so 125 elements take exactly the 1000 bytes of the file and 126 would
  // need 1008.
  EXPECT_FALSE(d.LoadArray("SHORT.DAT", buffer, -4, 126));
  EXPECT_EQ(62, d.DosErrorNumber());
  EXPECT_TRUE(d.SaveArray("TWO.DAT", buffer, -1, 3));
  // Code -1 means 2 bytes, so three elements make 6.
  EXPECT_EQ(6u, fs::file_size(Root() / "TWO.DAT"));
  EXPECT_FALSE(d.SaveArray("BAD NAME.DAT", buffer, 1, 1));
  EXPECT_EQ(64, d.DosErrorNumber());
}

TEST_F(DosTest, SaveArrayReplacesAndRefusesReadOnly) {
  Put("old.dat", "previous contents");
  Put("locked.dat", "keep");
  chmod((Root() / "locked.dat").c_str(), 0444);
  Dos& d = Make();
  const std::vector<std::uint8_t> bytes = Pattern(10);
  ASSERT_TRUE(d.SaveArray("OLD.DAT", bytes, 10, 1));
  // The existing host file is replaced under its own name.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFile(Root() / "old.dat"));
  // The set of names shows that no second file called OLD.DAT appeared and no temporary file
  // stayed.
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Root())) names.insert(e.path().filename());
  EXPECT_EQ((std::set<std::string>{"locked.dat", "old.dat"}), names);

  // Replacing a file without write permission is refused with 87 before its contents change.
  EXPECT_FALSE(d.SaveArray("LOCKED.DAT", bytes, 10, 1));
  EXPECT_EQ(87, d.DosErrorNumber());
  EXPECT_EQ("keep", ReadFile(Root() / "locked.dat"));
}

TEST_F(DosTest, RecordsAreReadAndWrittenInPlace) {
  std::string content;
  // Four records of 128 bytes filled with a, b, c and d, so the first byte tells which record was
  // read.
  for (char c = 'a'; c < 'e'; ++c) content += std::string(128, c);
  Put("REC.DAT", content);
  Dos& d = Make();
  const int handle = d.OpenFile("rec.dat");
  // Handles 0 to 4 belong to the standard devices, so files start at 5.
  ASSERT_GE(handle, 5);
  std::vector<std::uint8_t> record(128);
  // Record n starts at (n - 1) x 128: number 3 at byte 256. Number 5 would start at 512, the end
  // of the file, and gives 62; number 0 is no record and gives 82.
  struct Case {
    std::int64_t number;
    bool ok;
    char first;
    int error;
  } cases[] = {{1, true, 'a', 0},
               {3, true, 'c', 0},
               {4, true, 'd', 0},
               {5, false, 0, 62},
               {0, false, 0, 82}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(c.ok, d.ReadRecord(handle, record, c.number, 128));
    EXPECT_EQ(c.error, d.DosErrorNumber());
    if (c.ok) {
      EXPECT_EQ(c.first, static_cast<char>(record[0]));
    }
  }
  std::vector<std::uint8_t> z(128, 'z');
  ASSERT_TRUE(d.WriteRecord(handle, z, 2, 128));
  EXPECT_FALSE(d.ReadRecord(handle, record, 1, 0));
  EXPECT_EQ(83, d.DosErrorNumber());
  d.CloseFile(handle);
  EXPECT_FALSE(d.DosFailed());
  const std::string after = ReadFile(Root() / "REC.DAT");
  // Writing record 2 changes bytes 128 to 255 in place and must not lengthen the file.
  EXPECT_EQ(std::string(128, 'z'), after.substr(128, 128));
  EXPECT_EQ(512u, after.size());

  // A closed handle is refused like one that was never opened.
  EXPECT_FALSE(d.ReadRecord(handle, record, 1, 128));
  EXPECT_EQ(52, d.DosErrorNumber());
}

TEST_F(DosTest, HandlesOfTheStandardDevicesAreRefused) {
  Dos& d = Make();
  // The five device handles and one that was never given out, 99, get the same error.
  for (int handle : {0, 1, 2, 3, 4, 99}) {
    SCOPED_TRACE(handle);
    d.CloseFile(handle);
    EXPECT_EQ(52, d.DosErrorNumber());
  }
  EXPECT_EQ(-1, d.OpenFile("NONE.TXT"));
  EXPECT_EQ(53, d.DosErrorNumber());
}

TEST_F(DosTest, PrintFileIsCreatedEmptyAndAppendedTo) {
  Put("QUILLBOX.PRN", "old report");
  Dos& d = Make();
  // Creating over an existing file empties it, so the old report is gone before the first line is
  // written.
  d.CreateEmptyFile("quillbox.prn");
  ASSERT_FALSE(d.DosFailed());
  EXPECT_EQ(0, d.GetFileSize("QUILLBOX.PRN"));
  const int handle = d.OpenFile("QUILLBOX.PRN");
  ASSERT_GE(handle, 5);
  EXPECT_TRUE(d.WriteText(handle, "line 1\r\n"));
  EXPECT_TRUE(d.WriteText(handle, "line 2\r\n"));
  // Empty text is refused with 83 and adds nothing to the file.
  EXPECT_FALSE(d.WriteText(handle, ""));
  EXPECT_EQ(83, d.DosErrorNumber());
  d.CloseFile(handle);
  EXPECT_EQ("line 1\r\nline 2\r\n", ReadFile(Root() / "QUILLBOX.PRN"));

  d.DeleteFile("QUILLBOX.PRN");
  EXPECT_FALSE(d.DosFailed());
  // Asking after a missing file is no error, but deleting one is.
  EXPECT_FALSE(d.FileExists("QUILLBOX.PRN"));
  EXPECT_FALSE(d.DosFailed());
  d.DeleteFile("QUILLBOX.PRN");
  EXPECT_EQ(53, d.DosErrorNumber());
}

TEST_F(DosTest, ReadOnlyFilesOpenButRefuseWrites) {
  Put("ro.dat", std::string(128, 'r'));
  chmod((Root() / "ro.dat").c_str(), 0444);
  Dos& d = Make();
  // Refused as it is for an ordinary user (root could open it anyway).
  host.Add({HostCall::kOpen, 1, EACCES, false, (Root() / "ro.dat").string()});
  // The first open is refused, yet a handle still comes back, good for reading; the refusal shows
  // up later, when a record is written.
  const int handle = d.OpenFile("RO.DAT");
  ASSERT_GE(handle, 5);
  std::vector<std::uint8_t> record(128);
  EXPECT_TRUE(d.ReadRecord(handle, record, 1, 128));
  EXPECT_FALSE(d.WriteRecord(handle, record, 1, 128));
  EXPECT_EQ(75, d.DosErrorNumber());
  d.CloseFile(handle);
  // The refusal is set up again for the create call. Creating over a read-only file gives 87,
  // unlike the 75 from writing through its handle.
  host.Add({HostCall::kOpen, 1, EACCES, false, (Root() / "ro.dat").string()});
  d.CreateEmptyFile("RO.DAT");
  EXPECT_EQ(87, d.DosErrorNumber());
}

}  // namespace
}  // namespace qb::testing
