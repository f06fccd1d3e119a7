#include "dos/short_names.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qb {

namespace {

bool IsNameChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '(': case ')':
    case '-': case '@': case '^': case '_': case '`': case '{': case '}': case '~':
      return true;
    default:
      return false;
  }
}

// The character an alias gets for one host byte: upper case, or "_" for
// what DOS refuses (and for every byte of a non-ASCII character).
char AliasChar(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  return IsNameChar(c) ? static_cast<char>(c) : '_';
}

// Basis and extension of an alias, Windows-style: blanks dropped, leading
// dots dropped, the extension after the last dot, the other dots dropped.
void AliasParts(std::string_view host, std::string& basis, std::string& ext) {
  std::string stripped;
  for (char c : host) {
    if (c != ' ') stripped += c;
  }
  std::size_t first = stripped.find_first_not_of('.');
  stripped = first == std::string::npos ? std::string() : stripped.substr(first);
  std::size_t last_dot = stripped.rfind('.');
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
  // Records a taken name; names not of that form are no alias of anything.
  void Claim(std::string_view name) {
    const std::size_t dot = name.find('.');
    const std::string_view base = name.substr(0, dot);
    const std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    const std::size_t tilde = base.rfind('~');
    if (tilde == std::string_view::npos || tilde == 0) return;
    const std::string_view digits = base.substr(tilde + 1);
    if (digits.empty() || digits.size() > 6 || digits[0] == '0') return;
    int n = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return;
      n = n * 10 + (c - '0');
    }
    next_[Key(base.substr(0, tilde), ext)][n] = n + 1;
  }

  // The smallest N >= from with PREFIX~N.EXT not taken.
  int FirstFree(std::string_view prefix, std::string_view ext, int from) {
    auto group = next_.find(Key(prefix, ext));
    if (group == next_.end()) return from;
    std::unordered_map<int, int>& links = group->second;
    int n = from;
    for (;;) {
      auto it = links.find(n);
      if (it == links.end()) return n;
      auto after = links.find(it->second);
      if (after != links.end()) it->second = after->second;
      n = it->second;
    }
  }

 private:
  static std::string Key(std::string_view prefix, std::string_view ext) {
    std::string key(prefix);
    key += '.';
    key += ext;
    return key;
  }

  std::unordered_map<std::string, std::unordered_map<int, int>> next_;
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

std::vector<std::string> AssignShortNames(const std::vector<std::string>& host_names) {
  std::vector<std::string> out;
  out.reserve(host_names.size());
  std::unordered_set<std::string> taken;
  taken.reserve(host_names.size() * 2);
  AliasFamilies families;
  // Next N to try per basis and extension.
  std::unordered_map<std::string, int> next_tail;
  for (const std::string& host : host_names) {
    std::string upper = UpperAscii(host);
    if (IsShortName(upper) && taken.insert(upper).second) {
      families.Claim(upper);
      out.push_back(std::move(upper));
      continue;
    }
    std::string basis, ext;
    AliasParts(host, basis, ext);
    int& n = next_tail[basis + "." + ext];
    if (n == 0) n = 1;
    std::string alias;
    // Each tail length has its own prefix of the basis; within it the first
    // N not taken is the alias.
    while (n < kTailLimit) {
      const int digits = DigitCount(n);
      const std::string prefix = basis.substr(0, static_cast<std::size_t>(7 - digits));
      const int free = families.FirstFree(prefix, ext, n);
      if (free < Power10(digits)) {
        n = free;
        alias = prefix + "~" + std::to_string(n);
        if (!ext.empty()) alias += "." + ext;
        break;
      }
      n = Power10(digits);
    }
    if (alias.empty()) {
      out.emplace_back();  // a million aliases of one basis: give up on it
      continue;
    }
    ++n;
    taken.insert(alias);
    families.Claim(alias);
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
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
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
