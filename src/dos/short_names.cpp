#include "dos/short_names.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qb {

namespace {

bool IsNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // DOS takes the code page's letters and signs in names; 0xFF is a
  // blank that shows as nothing.
  if (c >= 0x80 && c < 0xFF) return true;
  // clang-format off
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
  // clang-format on
}

// The character an alias gets for one host byte: upper case, or "_" for
// what DOS refuses (and for every byte of a non-ASCII character).
char AliasChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return IsNameChar(c) ? static_cast<char>(c) : '_';
}

// The Unicode character of each code page 437 byte from 0x80 on, for
// host names in UTF-8 (the console's code page table holds the same
// glyphs; a test keeps the two alike).
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The upper-case byte of a code page 437 letter that has one there.
unsigned char UpperCp437(unsigned char c) {
  switch (c) {
    case 0x87: return 0x80;  // ç Ç
    case 0x81: return 0x9A;  // ü Ü
    case 0x82: return 0x90;  // é É
    case 0x84: return 0x8E;  // ä Ä
    case 0x86: return 0x8F;  // å Å
    case 0x91: return 0x92;  // æ Æ
    case 0x94: return 0x99;  // ö Ö
    case 0xA4: return 0xA5;  // ñ Ñ
    case 0xE5: return 0xE4;  // σ Σ
    case 0xED: return 0xE8;  // φ Φ
    default: return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
  }
}

// The code page 437 byte of a Unicode character from U+0080 on, 0 when the
// code page has none.
unsigned char Cp437Of(char32_t ch) {
  for (int k = 0; k < 128; ++k) {
    if (kUpperHalf[k] == ch) return static_cast<unsigned char>(0x80 + k);
  }
  return 0;
}

// A host name (UTF-8) in code page 437, upper case where the code page has
// the letter's upper case: a character the code page lacks, or a byte that
// is not UTF-8, becomes one "_" and sets lossy. ASCII stays as it is but
// for its letters.
void NameInCodePage(std::string_view host, std::string& out, bool& lossy) {
  out.clear();
  lossy = false;
  for (std::size_t i = 0; i < host.size();) {
    const auto lead = static_cast<unsigned char>(host[i]);
    if (lead < 0x80) {
      out += static_cast<char>(UpperCp437(lead));
      ++i;
      continue;
    }
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
    char32_t ch = length == 0 ? 0 : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = i + k < host.size() ? static_cast<unsigned char>(host[i + k]) : 0;
      if ((next & 0xC0) != 0x80) {
        length = 0;
        break;
      }
      ch = ch << 6 | (next & 0x3F);
    }
    const unsigned char byte = length == 0 ? 0 : Cp437Of(ch);
    // The blank of 0xFF is no character to show in a name.
    if (byte == 0 || byte == 0xFF) {
      out += '_';
      lossy = true;
    } else {
      out += static_cast<char>(UpperCp437(byte));
    }
    i += length == 0 ? 1 : length;
  }
}

// Basis and extension of an alias, Windows-style: blanks dropped, leading
// dots dropped, the extension after the last dot, the other dots dropped.
// stripped is room the caller keeps from one name to the next.
void AliasParts(std::string_view host, std::string& stripped, std::string& basis,
                std::string& ext) {
  stripped.clear();
  for (char c : host) {
    if (c != ' ' && (c != '.' || !stripped.empty())) stripped += c;
  }
  const std::size_t last_dot = stripped.rfind('.');
  std::string_view name_part = stripped;
  std::string_view ext_part;
  if (last_dot != std::string::npos) {
    name_part = std::string_view(stripped).substr(0, last_dot);
    ext_part = std::string_view(stripped).substr(last_dot + 1);
  }
  basis.clear();
  for (char c : name_part) {
    if (c == '.') continue;
    if (basis.size() == 8) break;
    basis += AliasChar(static_cast<unsigned char>(c));
  }
  if (basis.empty()) basis = "_";
  ext.clear();
  for (char c : ext_part) {
    if (ext.size() == 3) break;
    ext += AliasChar(static_cast<unsigned char>(c));
  }
}

// Eight characters, the dot and three.
constexpr std::size_t kLongestShortName = 12;

// Tails run from ~1 to ~999999: seven characters at most.
constexpr int kTailLimit = 1000000;

int DigitCount(int n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

int Power10(int digits) {
  int p = 1;
  while (digits-- > 0) p *= 10;
  return p;
}

// The names of the form PREFIX~N.EXT taken so far, grouped by prefix and
// extension, so that the first free N of a group is found without probing
// every taken one: each group holds, for every taken N, a link to a higher
// N that may be free (path halving keeps the chains short).
class AliasFamilies {
 public:
  class Family {
   public:
    // The smallest N >= from not taken.
    int FirstFree(int from) {
      int n = from;
      for (;;) {
        auto it = links_.find(n);
        if (it == links_.end()) return n;
        auto after = links_.find(it->second);
        if (after != links_.end()) it->second = after->second;
        n = it->second;
      }
    }
    void Take(int n) { links_[n] = n + 1; }
    bool Taken(int n) const { return links_.contains(n); }

   private:
    std::unordered_map<int, int> links_;
  };

  // The family of PREFIX~N.EXT names (empty when none is taken yet).
  Family& Of(std::string_view prefix, std::string_view ext) {
    key_.assign(prefix);
    key_ += '.';
    key_ += ext;
    return families_[key_];
  }

  // Records a taken name; names not of that form are no alias of anything.
  void Claim(std::string_view name) {
    Parts parts;
    if (Split(name, parts)) Of(parts.prefix, parts.ext).Take(parts.n);
  }

  // Whether the name is of that form and taken.
  bool Taken(std::string_view name) {
    Parts parts;
    if (!Split(name, parts)) return false;
    key_.assign(parts.prefix);
    key_ += '.';
    key_ += parts.ext;
    const auto found = families_.find(key_);
    return found != families_.end() && found->second.Taken(parts.n);
  }

 private:
  struct Parts {
    std::string_view prefix;
    std::string_view ext;
    int n = 0;
  };
  static bool Split(std::string_view name, Parts& parts) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    parts.ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    const std::size_t tilde = base.rfind('~');
    if (tilde == std::string_view::npos || tilde == 0) return false;
    const std::string_view digits = base.substr(tilde + 1);
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return false;
    parts.n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      parts.n = parts.n * 10 + (c - '0');
    }
    parts.prefix = base.substr(0, tilde);
    return true;
  }

  // PREFIX.EXT: at most 12 characters, kept in the string itself.
  std::string key_;
  std::unordered_map<std::string, Family> families_;
};

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsShortName(std::string_view name) {
  std::size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  for (char c : base) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  for (char c : ext) {
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string NameOfCodePageBytes(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out += c;
      continue;
    }
    const char32_t ch = kUpperHalf[byte - 0x80];
    if (ch < 0x800) {
      out += static_cast<char>(0xC0 | (ch >> 6));
    } else {
      out += static_cast<char>(0xE0 | (ch >> 12));
      out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (ch & 0x3F));
  }
  return out;
}

bool IsAsciiShortName(std::string_view upper) {
  return std::all_of(upper.begin(), upper.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
         IsShortName(upper);
}

namespace {

// The DOS names of a directory whose every host name is a DOS name once
// upper-cased (ASCII, no "~") and differs from every other in more than
// case: each keeps its own, as the rule below would give them, without
// its sets and families. nullopt for any other directory.
std::optional<std::vector<std::string>> PlainShortNames(
    const std::vector<std::string>& host_names) {
  std::vector<std::string> out;
  out.reserve(host_names.size());
  for (const std::string& host : host_names) {
    if (host.find('~') != std::string::npos) return std::nullopt;
    std::string upper = UpperAscii(host);
    if (!IsAsciiShortName(upper)) return std::nullopt;
    out.push_back(std::move(upper));
  }
  std::vector<std::string_view> sorted(out.begin(), out.end());
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return std::nullopt;
  return out;
}

}  // namespace

std::vector<std::string> AssignShortNames(const std::vector<std::string>& host_names) {
  if (std::optional<std::vector<std::string>> plain = PlainShortNames(host_names)) return *plain;
  std::vector<std::string> out;
  out.reserve(host_names.size());
  // The 8.3 names kept so far; the aliases given are in their families.
  std::unordered_set<std::string> taken;
  AliasFamilies families;
  // Next N to try per basis and extension.
  std::unordered_map<std::string, int> next_tail;
  std::string stripped;
  std::string basis;
  std::string ext;
  std::string key;
  std::string mapped;
  for (const std::string& host : host_names) {
    // Each character of the name in the code page, one byte each: a name
    // of no more than 12 of them may keep it, unless some character had
    // to become "_".
    bool lossy = false;
    NameInCodePage(host, mapped, lossy);
    if (!lossy && mapped.size() <= kLongestShortName && IsShortName(mapped) &&
        !families.Taken(mapped) && taken.insert(mapped).second) {
      families.Claim(mapped);
      out.push_back(mapped);
      continue;
    }
    AliasParts(mapped, stripped, basis, ext);
    key.assign(basis);
    key += '.';
    key += ext;
    int& n = next_tail[key];
    if (n == 0) n = 1;
    std::string alias;
    // Each tail length has its own prefix of the basis; within it the first
    // N not taken is the alias. The alias names its own family, so taking
    // it is claiming it.
    while (n < kTailLimit) {
      const int digits = DigitCount(n);
      const std::string_view prefix =
          std::string_view(basis).substr(0, static_cast<std::size_t>(7 - digits));
      AliasFamilies::Family& family = families.Of(prefix, ext);
      const int free = family.FirstFree(n);
      if (free < Power10(digits)) {
        n = free;
        family.Take(n);
        alias.assign(prefix);
        alias += '~';
        alias += std::to_string(n);
        if (!ext.empty()) {
          alias += '.';
          alias += ext;
        }
        break;
      }
      n = Power10(digits);
    }
    if (alias.empty()) {
      out.emplace_back();  // a million aliases of one basis: give up on it
      continue;
    }
    ++n;
    out.push_back(std::move(alias));
  }
  return out;
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

std::optional<std::string> NormalizeName(std::string_view text, bool allow_wildcards) {
  if (text.empty()) return std::nullopt;
  std::string upper = UpperAscii(text);
  std::size_t dot = upper.find('.');
  std::string base = upper.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : upper.substr(dot + 1);
  if (ext.find('.') != std::string::npos) return std::nullopt;
  auto valid = [&](const std::string& part) {
    for (char c : part) {
      const bool wild = c == '*' || c == '?';
      if (!(IsNameChar(static_cast<unsigned char>(c)) || (allow_wildcards && wild))) return false;
    }
    return true;
  };
  if (!valid(base) || !valid(ext)) return std::nullopt;
  if (base.empty() && !(allow_wildcards && !ext.empty())) return std::nullopt;
  if (base.size() > 8) base.resize(8);
  if (ext.size() > 3) ext.resize(3);
  return ext.empty() ? base : base + "." + ext;
}

std::string PatternTemplate(std::string_view pattern) {
  std::string out(11, ' ');
  std::size_t dot = pattern.find('.');
  std::string_view base = pattern.substr(0, dot);
  std::string_view ext =
      dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
  auto fill = [&](std::string_view part, std::size_t at, std::size_t width) {
    for (std::size_t i = 0; i < part.size() && i < width; ++i) {
      if (part[i] == '*') {
        for (std::size_t j = i; j < width; ++j) out[at + j] = '?';
        return;
      }
      out[at + i] = part[i];
    }
  };
  fill(base, 0, 8);
  fill(ext, 8, 3);
  return out;
}

bool MatchesTemplate(const std::string& pattern_template, std::string_view dos_name) {
  const std::string name = PatternTemplate(dos_name);
  for (std::size_t i = 0; i < 11; ++i) {
    if (pattern_template[i] != '?' && pattern_template[i] != name[i]) return false;
  }
  return true;
}

}  // namespace qb
