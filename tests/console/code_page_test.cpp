/*
 * Checks the conversions between code page 437 bytes, Unicode characters and UTF-8 text, first for
 * single characters and then for strings. Tables of fixed cases pin chosen results. Loops over the
 * bytes then convert there and back, so that the two directions cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "console/code_page.h"
#include "console/screen.h"

namespace qb {
namespace {

TEST(CodePage, GlyphsOfTheBytes) {
  struct Case {
    int byte;
    char32_t glyph;
  } cases[] = {
      {0, U' '},   {1, U'☺'},   {2, U'☻'},        {7, U'•'},   {13, U'♪'},  {24, U'↑'},
      {25, U'↓'},  {26, U'→'},  {27, U'←'},       {31, U'▼'},  {32, U' '},  {65, U'A'},
      {126, U'~'}, {127, U'⌂'}, {128, U'Ç'},      {158, U'₧'}, {174, U'«'}, {176, U'░'},
      {179, U'│'}, {196, U'─'}, {201, U'╔'},      {218, U'┌'}, {224, U'α'}, {230, U'µ'},
      {251, U'√'}, {254, U'■'}, {255, U'\u00A0'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.byte);
    EXPECT_EQ(c.glyph, Cp437ToUnicode(static_cast<std::uint8_t>(c.byte)));
  }
}

TEST(CodePage, EveryByteHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  // Starts at 1 because byte 0 shows as a blank just like byte 32, so its glyph would count as
  // shared.
  for (int byte = 1; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(byte));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph shared with another byte";
    EXPECT_EQ(byte, UnicodeToCp437(glyph));
  }
}

TEST(CodePage, CharactersWithoutAByte) {
  // ASCII controls stay themselves; characters outside the code page have
  // no byte.
  EXPECT_EQ(10, UnicodeToCp437(U'\n'));
  // Byte 127 is reached from two characters, this control and its glyph U+2302.
  EXPECT_EQ(0x7F, UnicodeToCp437(U'\x7F'));
  for (char32_t ch : {U'€', U'\u00A4', U'ő', U'\u4E2D', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(ch));
    EXPECT_EQ(-1, UnicodeToCp437(ch));
  }
}

TEST(CodePage, Utf8OfAText) {
  EXPECT_EQ("", Cp437ToUtf8(""));
  // The explicit length 7 keeps the leading zero byte, which would end a plain C string; it comes
  // out as a space.
  EXPECT_EQ(" A\u263A\u2302\u00E9\u2550\u00A0",
            Cp437ToUtf8(std::string("\0A\x01\x7F\x82\xCD\xFF", 7)));
}

TEST(CodePage, DecodesUtf8AndReplacesWhatIsNotUtf8) {
  // clang-format off
  struct Case {
    std::string_view bytes;
    // The number of U+FFFD counts: the cut E2 98 gives one, C0 AF two, and the "(" that interrupts
    // a sequence is kept.
    std::u32string_view want;
  } cases[] = {
      {"", U""},
      {"DOOM.EXE", U"DOOM.EXE"},
      {"caf\xC3\xA9 \xE2\x98\xBA \xF0\x9F\x98\x80", U"café ☺ \U0001F600"},
      // A stray continuation byte, a lead byte cut by an ASCII one, a lead
      // byte at the end, an overlong slash, an encoded surrogate.
      {"a\x80" "b", U"a\uFFFDb"},
      {"\xC3(", U"\uFFFD("},
      {"x\xE2\x98", U"x\uFFFD"},
      {"\xC0\xAF", U"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", U"\uFFFD"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.bytes));
    EXPECT_EQ(c.want, DecodeUtf8(c.bytes));
  }
}

TEST(CodePage, EncodesEveryByteOfTheCodePageSoItDecodesBack) {
  std::u32string glyphs;
  for (int byte = 1; byte < 256; ++byte) glyphs += Cp437ToUnicode(static_cast<std::uint8_t>(byte));
  // Has no code page byte; it adds a four-byte sequence to the round trip.
  glyphs += U"\U0001F600";
  EXPECT_EQ(glyphs, DecodeUtf8(EncodeUtf8(glyphs)));
  // Built from its number, since a literal cannot name a surrogate; it is encoded as U+FFFD.
  EXPECT_EQ("\xEF\xBF\xBD", EncodeUtf8(std::u32string(1, char32_t{0xD800})));
}

}  // namespace
}  // namespace qb
