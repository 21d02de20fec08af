// 7-bit JIS (ISO-2022-JP) brought to the Shift_JIS the engine holds: whole texts for the
// WHOIS replies, and the JIS stretches of mail bodies inside otherwise ordinary lines.
#pragma once

#include <array>
#include <string>
#include <string_view>

// Text in JIS: two-byte mode starts off, ESC $ turns it on and ESC ( off (each escape
// sequence three bytes, dropped); bytes in two-byte mode are taken in pairs.
std::string JisTextToSjis(std::string_view Text);

// A JIS X 0208 row/cell byte pair in Shift_JIS.
std::array<unsigned char, 2> JisPairToSjis(unsigned char J1, unsigned char J2);

// Converts in place every JIS stretch of Lines: from ESC $ B or ESC $ @ up to the
// ESC ( B or ESC ( J that ends it, or to the end of its line when none does (a mail body
// returns to ASCII before each line end, so a stretch never spans lines). Every other byte,
// escape sequences of other kinds included, stays as it is. False when Lines holds none.
bool JisStretchesToSjis(std::string& Lines);
