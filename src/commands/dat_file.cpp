/*
 * Expat walks the XML text and calls handlers that fill one DatParser, which reaches them as user
 * data. They tell where an element stands by its depth, with flags for being inside a header or a
 * game. A handler that objects records its reason and stops the parser. ParseDat then reports that
 * reason, or else expat's own error, with the line number; only a parse that ended well hands its
 * DatFile out, so a partly built one is never returned.
 */
#include "commands/dat_file.h"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>
#include <tuple>
#include <utility>

#include "catalogue/file_hashes.h"

namespace qb {

namespace {

// What the handlers build, and why they stopped where they did.
struct DatParser {
  XML_Parser parser = nullptr;
  DatFile dat;
  std::string trouble;
  // Elements now open, the current one included: the root is 1, a game 2, a rom 3.
  int depth = 0;
  bool in_game = false;
  bool in_header = false;
  bool in_header_name = false;
  // Counted over all games together, since kMostDatRoms bounds the whole file and not one game.
  std::size_t roms = 0;

  void Stop(std::string why) {
    // The first reason wins, because a stopped expat may still make a few more calls. XML_FALSE
    // makes the stop final, so XML_Parse returns an error.
    if (trouble.empty()) trouble = std::move(why);
    XML_StopParser(parser, XML_FALSE);
  }
};

std::string_view Attribute(const XML_Char** attributes, std::string_view name) {
  // Expat passes names and values in turn, ended by a null name: name, value, name, value, null.
  // Hence the step of 2.
  for (int k = 0; attributes[k] != nullptr; k += 2) {
    if (name == attributes[k]) return attributes[k + 1];
  }
  return {};
}

template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> HexAttribute(const XML_Char** attributes,
                                                        std::string_view name) {
  std::array<std::uint8_t, N> bytes{};
  if (!ParseHex(Attribute(attributes, name), bytes)) return std::nullopt;
  return bytes;
}

void OnStart(void* data, const XML_Char* element, const XML_Char** attributes) {
  auto& p = *static_cast<DatParser*>(data);
  ++p.depth;
  const std::string_view name(element);
  if (p.depth > kDeepestDatElement) return p.Stop("elements nested too deep");
  if (p.depth == 1) {
    if (name != "datafile")
      return p.Stop("the root element is <" + std::string(name) + ">, not <datafile>");
    return;
  }
  if (p.depth == 2) {
    if (name == "header") p.in_header = true;
    if (name == "game" || name == "machine") {
      if (p.dat.games.size() == kMostDatGames) return p.Stop("more games than a DAT may hold");
      // The game is pushed before in_game is set, so games.back() exists whenever a rom is read.
      p.dat.games.push_back({std::string(Attribute(attributes, "name")), {}});
      p.in_game = true;
    }
    return;
  }
  if (p.depth == 3 && p.in_header && name == "name") p.in_header_name = true;
  if (p.depth == 3 && p.in_game && (name == "rom" || name == "disk")) {
    if (++p.roms > kMostDatRoms) return p.Stop("more files than a DAT may hold");
    DatRom rom;
    rom.name = Attribute(attributes, "name");
    const std::string_view size = Attribute(attributes, "size");
    std::uint64_t value = 0;
    // The number must fill the whole attribute: "512" gives 512, while "512k", "-1" or a missing
    // size leaves rom.size unset. Zero is a real size and differs from unset.
    if (const auto [end, error] = std::from_chars(size.data(), size.data() + size.size(), value);
        !size.empty() && error == std::errc() && end == size.data() + size.size()) {
      rom.size = value;
    }
    if (const auto crc = HexAttribute<4>(attributes, "crc")) {
      // The first byte is the highest: bytes 12 34 56 78 (hex) become 0x12345678.
      rom.crc32 = static_cast<std::uint32_t>((*crc)[0]) << 24 |
                  static_cast<std::uint32_t>((*crc)[1]) << 16 |
                  static_cast<std::uint32_t>((*crc)[2]) << 8 | (*crc)[3];
    }
    rom.md5 = HexAttribute<16>(attributes, "md5");
    rom.sha1 = HexAttribute<20>(attributes, "sha1");
    rom.no_dump = Attribute(attributes, "status") == "nodump";
    p.dat.games.back().roms.push_back(std::move(rom));
  }
}

void OnEnd(void* data, const XML_Char* element) {
  auto& p = *static_cast<DatParser*>(data);
  const std::string_view name(element);
  // Depth is lowered last, so here it is still that of the element being closed.
  if (p.depth == 2) {
    p.in_game = false;
    p.in_header = false;
  }
  if (p.depth == 3 && name == "name") p.in_header_name = false;
  --p.depth;
}

void OnText(void* data, const XML_Char* text, int length) {
  auto& p = *static_cast<DatParser*>(data);
  // Expat may deliver one name in several calls, as around an "&amp;", so the pieces are appended.
  // The limit is tested before each append, so the last piece may carry the name past 4096 bytes.
  if (p.in_header_name && p.dat.name.size() < 4096)
    p.dat.name.append(text, static_cast<std::size_t>(length));
}

// Entities are what the attacks on XML readers are made of (expansion
// bombs, external files and URLs); no DAT needs one.
void OnEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                         const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<DatParser*>(data)->Stop("it declares entities, which a DAT is read without");
}

}  // namespace

DatRead ParseDat(std::string_view text) {
  DatRead read;
  if (text.size() > kLargestDat) {
    read.trouble = "larger than " + std::to_string(kLargestDat >> 20) + " MB";
    return read;
  }
  DatParser p;
  p.parser = XML_ParserCreate(nullptr);
  if (p.parser == nullptr) {
    read.trouble = "no memory for the XML reader";
    return read;
  }
  XML_SetUserData(p.parser, &p);
  XML_SetElementHandler(p.parser, OnStart, OnEnd);
  XML_SetCharacterDataHandler(p.parser, OnText);
  XML_SetEntityDeclHandler(p.parser, OnEntityDeclaration);
  // The DTD a DAT names (by URL) is never fetched or read.
  XML_SetParamEntityParsing(p.parser, XML_PARAM_ENTITY_PARSING_NEVER);

  // In pieces, so that no length has to fit an int.
  constexpr std::size_t kPiece = std::size_t{1} << 24;
  std::size_t at = 0;
  bool ok = true;
  // The body runs once even for empty text, so that expat gets its final call and reports the lack
  // of a root. A text of 40 MB goes in as 16, 16 and 8 MB, with only the third marked last.
  do {
    const std::size_t length = std::min(kPiece, text.size() - at);
    const bool last = at + length == text.size();
    ok = XML_Parse(p.parser, text.data() + at, static_cast<int>(length),
                   last ? XML_TRUE : XML_FALSE) == XML_STATUS_OK;
    at += length;
  } while (ok && at < text.size());
  if (!ok || !p.trouble.empty()) {
    const auto line = XML_GetCurrentLineNumber(p.parser);
    // A handler's reason goes before expat's, which after a stop would say only that parsing was
    // aborted. Line and error are read while the parser still exists.
    read.trouble =
        "line " + std::to_string(line) + ": " +
        (p.trouble.empty() ? std::string(XML_ErrorString(XML_GetErrorCode(p.parser))) : p.trouble);
  } else if (p.depth != 0 || text.empty()) {
    read.trouble = "no <datafile> element";
  } else {
    read.dat = std::move(p.dat);
  }
  XML_ParserFree(p.parser);
  return read;
}

}  // namespace qb
