// Code page 437, the bytes of records, texts, labels and the print file,
// and UTF-8, the text of the terminal and of the host: the glyph of each
// byte and the conversions between the two. Pure functions; nothing here
// touches the terminal, so the command words use them as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qb {

// The code page 437 glyph of a byte as Unicode (0 shows as a blank).
char32_t Cp437ToUnicode(std::uint8_t byte);
// The code page 437 byte of a Unicode character, or -1 when it has none.
int UnicodeToCp437(char32_t ch);
// UTF-8 text of a code page 437 string.
std::string Cp437ToUtf8(std::string_view text);
// The same appended to out.
void AppendCp437AsUtf8(std::string& out, std::string_view text);

// The code points of UTF-8 text. A byte that does not begin or continue a
// well-formed sequence (a stray continuation, a cut or overlong sequence,
// a surrogate) gives U+FFFD, so host names that are not UTF-8 still decode.
std::u32string DecodeUtf8(std::string_view text);
// The columns a character takes on a terminal: 0 for a combining mark or
// another character drawn over the one before it (and for control
// characters), 2 for a wide one (East Asian ideographs and syllables,
// full-width forms, most emoji), 1 for any other.
int DisplayWidth(char32_t ch);

// The UTF-8 text of code points (anything above U+10FFFF, and surrogates,
// as U+FFFD).
std::string EncodeUtf8(std::u32string_view text);

}  // namespace qb
