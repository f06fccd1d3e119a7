/*
 * Patterns and texts are brought to one form, upper-cased UTF-32, so a single comparison serves
 * code page 437 records and UTF-8 host names alike. A pattern is decoded and folded once, when it
 * is made; each match folds only its text, then compares by wild card, prefix or equality. Path
 * exclusions split both sides at "/" and give each part to the same matcher.
 */
#include "commands/name_pattern.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "console/code_page.h"

namespace qb {

namespace {

std::u32string Folded(std::u32string text) {
  for (char32_t& ch : text) ch = FoldCase(ch);
  return text;
}

std::u32string FoldedCp437(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  // Where char is signed, bytes from 0x80 up are negative; the cast brings them back to 128 to 255
  // for the conversion.
  for (char c : text) out += FoldCase(Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

// Wild-card match of the whole text. On a mismatch after a "*" the star
// takes one more character and the rest is tried again; remembering only
// the last star is enough, so the work stays within pattern x text steps.
bool GlobMatches(std::u32string_view pattern, std::u32string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t star = std::u32string_view::npos;
  std::size_t star_text = 0;
  while (t < text.size()) {
    if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (p < pattern.size() && pattern[p] == U'*') {
      star = p++;
      star_text = t;
    } else if (star != std::u32string_view::npos) {
      // A*BC on ABBC: the star first takes nothing, B matches, then C meets the second B. The star
      // takes the first B, and BC is tried again from the second one and fits.
      p = star + 1;
      t = ++star_text;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == U'*') ++p;
  // The text is used up: a "?" or other character still left in the pattern has nothing to stand
  // for.
  return p == pattern.size();
}

}  // namespace

char32_t FoldCase(char32_t ch) {
  // Both ranges lie 0x20 above their capitals: é (0xE9) becomes É (0xC9). ÿ (0xFF) stays out,
  // since 0x20 less would make it ß (0xDF).
  if (ch >= U'a' && ch <= U'z') return ch - (U'a' - U'A');
  // à to þ, but not ÷ (the division sign sits among the letters).
  if (ch >= 0xE0 && ch <= 0xFE && ch != 0xF7) return ch - 0x20;
  return ch;
}

NamePattern::NamePattern(std::string_view utf8, Plain plain)
    : folded_(Folded(DecodeUtf8(utf8))), plain_(plain) {
  wild_ = folded_.find_first_of(U"*?") != std::u32string::npos;
  // As in DOS, NAME. names the file without an extension: the whole name.
  if (!wild_ && folded_.ends_with(U'.')) plain_ = Plain::kWhole;
}

bool NamePattern::Matches(std::u32string_view text) const {
  if (wild_) return GlobMatches(folded_, text);
  // An empty pattern matches every text here, but only an empty text when compared whole.
  if (plain_ == Plain::kPrefix) return text.starts_with(folded_);
  return text == folded_;
}

bool NamePattern::MatchesCp437(std::string_view text) const { return Matches(FoldedCp437(text)); }

bool NamePattern::MatchesUtf8(std::string_view text) const {
  return Matches(Folded(DecodeUtf8(text)));
}

bool NamePattern::MatchesDosName(std::string_view name, std::string_view ext) const {
  std::u32string text = FoldedCp437(name);
  if (!ext.empty()) {
    text += U'.';
    text += FoldedCp437(ext);
    return Matches(text);
  }
  // README equals only the bare name, while README. and README.* need the dot, so both forms are
  // tried.
  return Matches(text) || Matches(text + U'.');
}

DescriptionWords::DescriptionWords(const std::vector<std::string>& utf8_texts) {
  for (const std::string& text : utf8_texts) {
    const std::u32string folded = Folded(DecodeUtf8(text));
    std::size_t start = 0;
    while (start < folded.size()) {
      const std::size_t blank = folded.find_first_of(U" \t", start);
      const std::size_t end = blank == std::u32string::npos ? folded.size() : blank;
      // Blanks in a row give empty pieces; kept, one would make Empty() false without narrowing
      // anything.
      if (end > start) words_.push_back(folded.substr(start, end - start));
      start = end + 1;
    }
  }
}

bool DescriptionWords::Matches(std::string_view cp437) const {
  const std::u32string description = FoldedCp437(cp437);
  for (const std::u32string& word : words_) {
    // A word may sit inside a longer one: ART is found in PARTY.
    if (description.find(word) == std::u32string::npos) return false;
  }
  return true;
}

namespace {

// The parts of a "/"-separated path, empty parts left out.
std::vector<std::string_view> PathParts(std::string_view path) {
  // The parts are views into path and last only as long as its text.
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

std::function<bool(std::string_view)> HostPathExclusion(const std::vector<std::string>& patterns) {
  std::vector<NamePattern> names;
  std::vector<std::vector<NamePattern>> paths;
  for (const std::string& pattern : patterns) {
    if (pattern.find('/') == std::string::npos) {
      names.emplace_back(pattern, NamePattern::Plain::kWhole);
      continue;
    }
    std::vector<NamePattern> parts;
    for (std::string_view part : PathParts(pattern))
      parts.emplace_back(part, NamePattern::Plain::kWhole);
    // A pattern of slashes alone has no parts; kept, it would match an empty path.
    if (!parts.empty()) paths.push_back(std::move(parts));
  }
  // The returned function owns its patterns, so the caller's strings need not outlive this call.
  return [names = std::move(names), paths = std::move(paths)](std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    for (const NamePattern& pattern : names) {
      if (pattern.MatchesUtf8(name)) return true;
    }
    if (paths.empty()) return false;
    const std::vector<std::string_view> parts = PathParts(path);
    for (const std::vector<NamePattern>& pattern : paths) {
      if (pattern.size() != parts.size()) continue;
      bool matched = true;
      for (std::size_t i = 0; i < parts.size() && matched; ++i) {
        matched = pattern[i].MatchesUtf8(parts[i]);
      }
      if (matched) return true;
    }
    return false;
  };
}

}  // namespace qb
