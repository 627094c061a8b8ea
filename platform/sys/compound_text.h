// COMPOUND_TEXT, the ISO 2022 text encoding of older X clients' WM_NAME,
// decoded to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace pm::sys {

// The text in UTF-8. ASCII and the ISO 8859 parts (Latin-1 unless an
// escape sequence chooses another), the East Asian double-byte sets, the
// extended segments of a named encoding and UTF-8 segments are decoded;
// a character of a set that is not known becomes U+FFFD. Escape and
// direction sequences never reach the text; tab and line feed become
// blanks, other control characters are dropped.
std::string CompoundTextToUtf8(std::string_view text);

}  // namespace pm::sys
