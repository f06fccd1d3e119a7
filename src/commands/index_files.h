// The index files the command words read: where an INDEX argument points,
// which index files a directory holds, and reading one whole without the
// record table of a full-screen run.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/companion_file.h"
#include "catalogue/name_index.h"
#include "dos/dos.h"

namespace qb {

class HostFs;

// One index file on the host.
struct IndexLocation {
  std::string directory;  // absolute host directory holding it
  std::string host_name;  // its name there
  std::string shown;      // how messages and output name it
};

// An INDEX argument: a path to a .!21 file, or a name without extension
// (".!21" is added) in the working directory. Names are matched without
// regard to case where the exact name does not exist, as DOS would. The
// trouble, as one line, when it names no index file.
struct LocatedIndex {
  std::optional<IndexLocation> location;
  std::string trouble;
};
// How an INDEX that is a symbolic link is taken: read through to the file
// it names, whose own companion and name index are beside it (the words
// that only read), or as the link itself (add, which never writes through
// a link and says so).
enum class IndexLink { kReadThrough, kAsNamed };
LocatedIndex LocateIndex(HostFs& host, const std::string& working_directory, std::string_view arg,
                         IndexLink link);

// The index files (*.!21, any case) of the directory in name order;
// nullopt when it cannot be listed.
std::optional<std::vector<IndexLocation>> IndexFilesIn(HostFs& host, const std::string& directory);

struct IndexReadOutcome {
  // records[0] is the header; names holds the long host paths by the same
  // positions.
  std::optional<IndexContents> contents;
  std::string trouble;  // one line, e.g. "not an index file"
};

// Reads the index file, (with_host_names) the host names kept beside it
// and (with_hashes) the content hashes; trouble says why when it cannot be
// read or is no index file.
IndexReadOutcome ReadIndexFile(HostFs& host, const IndexLocation& location, bool with_hashes = true,
                               bool with_host_names = true);

// What a search of a shelf of index files keeps from one index to the
// next: the names of each directory it reads index files in, listed once
// and sorted (which spellings of the files beside an index it holds), and
// the room a name index's head and blocks are read into.
class ShelfSearch {
 public:
  // nullptr when the directory cannot be listed.
  const std::vector<std::string>* Names(HostFs& host, const std::string& directory);
  std::string head;
  std::string blocks;  // and the blocks of names read after it
  // The DOS layer over the directory, made once for all its index files:
  // making one looks for the DOS spelling of every directory above.
  Dos& DosIn(HostFs& host, const std::string& directory);

 private:
  std::map<std::string, std::optional<std::vector<std::string>>> listed_;
  std::map<std::string, std::unique_ptr<Dos>> dos_;
};

// An index file read for a search, with the name index beside it.
struct IndexSearchOutcome {
  // nullopt with trouble empty: no record can match, and it was not read.
  // With picked, only the header and the records that can match were read
  // (in file order, with their host paths and exact sizes by those
  // positions; sources are not read).
  std::optional<IndexContents> contents;
  bool picked = false;
  // The only positions whose records can match (ascending); nullopt: any.
  std::optional<std::vector<int>> candidates;
  std::string trouble;  // as ReadIndexFile gives it
  // Nothing was read: the name index cannot pick the records and none is
  // to be built, so the caller searches the index a piece at a time
  // (ScanIndexForSearch).
  bool scan = false;
};

// Reads the index file (without its hashes) for a search whose matches
// all have a name as query says (none: any record may match). The name index beside it picks the records that can match when
// it was built from the index and companion on disk, and those are then
// read alone with their companion lines; one that is missing or was built
// from other bytes is built anew from what was read (never told: a name
// index only speeds up searches). The answer never depends on it.
// shelf lists the directory, before anything in it is read, for the
// stamps.
IndexSearchOutcome ReadIndexForSearch(HostFs& host, const IndexLocation& location,
                                      const std::optional<NameIndexQuery>& query,
                                      ShelfSearch& shelf);

// The companion sections that apply to an index file, as the name index
// beside it names them, and the stamp of the index and its companion they
// were taken under.
struct StampedSections {
  std::vector<std::uint32_t> sections;  // NameIndex::sections
  std::string stamp;
};

// The sections, where the name index is stamped for the index and its
// companion as they are now and each of the three has one spelling that
// no other DOS name (dos_name, the index's) could stand for; nullopt
// anywhere else, when they are to be checked.
std::optional<StampedSections> StampedCompanionSections(HostFs& host, const IndexLocation& location,
                                                        const std::string& dos_name);

// Whether the index and its companion are still the files a stamp was
// taken of (neither replaced nor changed since).
bool StampStillFits(HostFs& host, const IndexLocation& location, const std::string& dos_name,
                    const std::string& stamp);

// The DOS name of a host name in its directory, as the DOS layer shows it:
// the name itself when it is a DOS name once upper-cased, else its alias
// among the directory's names; "" when it has none.
std::string DosNameIn(HostFs& host, const std::string& directory, const std::string& host_name);

}  // namespace qb
