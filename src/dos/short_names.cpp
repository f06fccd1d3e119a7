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
  // Next N to try per basis and extension, so that a directory of many
  // names with one basis is assigned in linear time.
  std::unordered_map<std::string, int> next_tail;
  for (const std::string& host : host_names) {
    std::string upper = UpperAscii(host);
    if (IsShortName(upper) && taken.insert(upper).second) {
      out.push_back(std::move(upper));
      continue;
    }
    std::string basis, ext;
    AliasParts(host, basis, ext);
    const std::string key = basis + "." + ext;
    int& n = next_tail[key];
    if (n == 0) n = 1;
    std::string alias;
    for (;; ++n) {
      std::string tail = "~" + std::to_string(n);
      if (tail.size() > 7) {
        alias.clear();  // a million aliases of one basis: give up on it
        break;
      }
      alias = basis.substr(0, 8 - tail.size()) + tail;
      if (!ext.empty()) alias += "." + ext;
      if (taken.insert(alias).second) break;
    }
    if (alias.empty()) {
      out.emplace_back();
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
