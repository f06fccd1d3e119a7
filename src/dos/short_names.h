// DOS 8.3 names for host names: which host names keep their own name, the
// deterministic BASIS~N.EXT aliases of the others, and DOS wildcard
// patterns.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// The text with ASCII letters upper-cased; other bytes unchanged.
std::string UpperAscii(std::string_view text);

// Code page 437 bytes as the UTF-8 of their characters (0x90 is "É"), the
// text a name read from a FAT entry is handed on as; ASCII stays as it is.
std::string NameOfCodePageBytes(std::string_view bytes);

// True when the text is a DOS name as it stands: 1-8 name characters and an
// optional dot with 1-3 extension characters, all of them characters DOS
// allows in names (upper-case letters, digits, ! # $ % & ' ( ) - @ ^ _ ` {
// } ~).
bool IsShortName(std::string_view name);
// IsShortName for a host name upper-cased that holds only ASCII: such a
// name is its own DOS name as it stands. A host name with other bytes is
// UTF-8 that the code page rule maps first (or gives an alias), so only a
// listing of its directory tells its DOS name.
bool IsAsciiShortName(std::string_view upper);

// The DOS names of one directory's host names, which must come in byte
// order. A host name that is a DOS name once upper-cased keeps it unless an
// earlier one claimed it; any other gets the first free BASIS~N.EXT alias
// (N counting up from 1 per basis).
std::vector<std::string> AssignShortNames(const std::vector<std::string>& host_names);

// A name or pattern as the program typed it, in DOS form: upper case, the
// name part cut to 8 characters and the extension to 3, as DOS does.
// nullopt when it holds a character DOS refuses in names, more than one
// dot, or is empty. Wildcards are kept when allow_wildcards is set.
std::optional<std::string> NormalizeName(std::string_view text, bool allow_wildcards);

// True when the text holds a * or ? wildcard.
bool HasWildcards(std::string_view text);

// A DOS pattern in its 11-character directory-entry form: name and
// extension blank-padded, "*" filling the rest of its part with "?".
std::string PatternTemplate(std::string_view pattern);

// True when the DOS name matches the template ("?" matches any character,
// also a missing one).
bool MatchesTemplate(const std::string& pattern_template, std::string_view dos_name);

}  // namespace qb
