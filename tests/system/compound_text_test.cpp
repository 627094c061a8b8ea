// COMPOUND_TEXT titles of older X clients, decoded to UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/sys/compound_text.h"

namespace {

// Runs a table of encoded titles through CompoundTextToUtf8 and compares each result with the
// expected UTF-8 bytes. The rows cover character sets chosen by escape sequences, UTF-8 and
// extended segments, control characters, and input that is unknown, malformed or cut short.
// Undecodable bytes in a segment come out as U+FFFD, one per byte, while escapes and unfinished
// sequences leave nothing behind.
TEST(CompoundText, DecodesSegmentsAndNeverShowsTheirEscapes) {
    const struct {
        const char* what;
        // A literal is split where a hex escape would swallow a following letter such as e or d.
        // In the extended segment, \x80\x8C encodes the length 0*128 + 12: ten bytes of name, \x02
        // and \xA4, so the appended y lies outside it.
        std::string text;
        std::string expected;
    } cases[] = {
        {"ASCII", "Editor", "Editor"},
        {"Latin-1 in GR from the start",
         "Gr\xFC\xDF"
         "e",
         "Grüße"},
        {"Latin-1 chosen again",
         "\x1B-AStra\xDF"
         "e",
         "Straße"},
        {"ASCII chosen for GL", "\x1B(BDatei", "Datei"},
        {"Latin-2",
         "\x1B-B\xB3\xF3"
         "d\xBC",
         "łódź"},
        {"Cyrillic", "\x1B-L\xBF\xE0\xD8\xD2\xD5\xE2", "Привет"},
        {"Greek", "\x1B-F\xE1\xE2\xE3", "αβγ"},
        {"JIS X 0208 in GL", "\x1B$(B\x46\x7C\x4B\x5C", "日本"},
        {"GB 2312 in GR", "\x1B$)A\xD6\xD0\xCE\xC4", "中文"},
        {"KS C 5601 in GR", "\x1B$)C\xC7\xD1\xB1\xDB", "한글"},
        {"UTF-8 segment", "a\x1B%G\xE2\x9C\x93\x1B%@b", "a✓b"},
        {"controls inside a UTF-8 segment",
         "\x1B%Gx\x1B[31m\xC2\x9B"
         "2]\ty",
         "x[31m2] y"},
        {"invalid UTF-8 in a UTF-8 segment", "\x1B%G\xFF\xE2\x9C", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a code point above U+10FFFF in a UTF-8 segment", "\x1B%G\xF6\xBF\xA6\xBFok",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDok"},
        {"extended segment of a named encoding", std::string("x\x1B%/1\x80\x8Ciso8859-15\x02\xA4", 19) + "y", "x€y"},
        {"direction marks are left out",
         "\x9B"
         "2]abc\x9B]",
         "abc"},
        {"tab and line feed become blanks", "a\tb\nc", "a b c"},
        {"other controls are dropped", std::string("a\x01\x7F\x85z"), "az"},
        {"a set not known: replacement characters", "\x1B-Z\xC1\xC2", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"ASCII in GR", "\x1B)BN\xC1\xFF\xA0\xE2", "NAb"},
        {"an unknown sequence shows nothing", "\x1B#5ok", "ok"},
        {"an escape cut off at the end", "Ende\x1B$", "Ende"},
        {"half a double-byte character at the end", "\x1B$(B\x46", ""},
    };
    for (const auto& c : cases) {
        // A mismatch doesn't stop the loop, and the label tells which row failed.
        EXPECT_EQ(pm::sys::CompoundTextToUtf8(c.text), c.expected) << c.what;
    }
}

}  // namespace
