// The patterns of the command words: DOS wild cards over file names,
// volume labels and host names, and the words of a description search.
// Case does not matter; record text is code page 437 and typed text UTF-8,
// and both are compared as the characters they stand for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qb {

// One pattern as typed (UTF-8). "*" stands for any run of characters, "?"
// for exactly one. A pattern without either matches the texts that begin
// with it when it was made for prefixes (as the full-screen search does),
// else only the text itself.
class NamePattern {
 public:
  enum class Plain { kPrefix, kWhole };
  explicit NamePattern(std::string_view utf8, Plain plain = Plain::kPrefix);

  // True when the code page 437 text (blank-padding already trimmed)
  // matches.
  bool MatchesCp437(std::string_view text) const;
  // True when the UTF-8 text (a host name) matches.
  bool MatchesUtf8(std::string_view text) const;
  // True when the DOS name, NAME or NAME.EXT from a record's FileName and
  // Ext (code page 437, trimmed), matches. As in DOS, a name without an
  // extension also answers to a pattern that ends in "." or ".*".
  bool MatchesDosName(std::string_view name, std::string_view ext) const;

 private:
  bool Matches(std::u32string_view text) const;

  std::u32string folded_;
  bool wild_ = false;
  Plain plain_;
};

// The words of --desc: a description matches when it holds every word,
// anywhere and in any case.
class DescriptionWords {
 public:
  // Each text is split at blanks; no words at all matches every
  // description.
  explicit DescriptionWords(const std::vector<std::string>& utf8_texts);
  bool Empty() const { return words_.empty(); }
  // The description as stored (code page 437).
  bool Matches(std::string_view cp437) const;

 private:
  std::vector<std::u32string> words_;
};

// The test of --exclude, given an entry's host path below its volume's
// root ("share/man"): true when one of the patterns matches. A pattern
// without "/" is a name and matches the path's last part, at any depth; a
// pattern with "/" is a path below the root ("share/man", "*/cache"; a
// leading or trailing "/" changes nothing) and matches the whole path,
// part by part, where "*" and "?" never stand for a "/". Each part as in
// NamePattern, as a whole, case not minded.
std::function<bool(std::string_view)> HostPathExclusion(const std::vector<std::string>& patterns);

// The character as an upper-case letter where it is a lower-case letter of
// ASCII or of the Latin-1 letters that code page 437 holds; every other
// character as it is.
char32_t FoldCase(char32_t ch);

}  // namespace qb
