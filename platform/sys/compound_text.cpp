// COMPOUND_TEXT as the X Consortium's standard describes it: GL starts as
// ASCII and GR as the right half of ISO 8859-1; escape sequences put other
// sets into GL or GR; CSI sequences only mark the direction of the text.
// The character sets beyond Latin-1 are converted by iconv.
#include "compound_text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <map>
#include <string>

namespace pm::sys {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kCsi = 0x9B;
constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// One character set as iconv names it; `wide` sets take two bytes a
// character, each with its high bit set (the EUC form).
struct Charset {
    const char* iconvName = nullptr;  // null: not known
    bool wide = false;
    bool latin1 = false;  // decoded without iconv
    bool ascii = false;
};

Charset NinetySixSet(unsigned char final) {
    switch (final) {
    case 'A':
        return {"ISO-8859-1", false, true};
    case 'B':
        return {"ISO-8859-2"};
    case 'C':
        return {"ISO-8859-3"};
    case 'D':
        return {"ISO-8859-4"};
    case 'F':
        return {"ISO-8859-7"};
    case 'G':
        return {"ISO-8859-6"};
    case 'H':
        return {"ISO-8859-8"};
    case 'L':
        return {"ISO-8859-5"};
    case 'M':
        return {"ISO-8859-9"};
    case 'V':
        return {"ISO-8859-10"};
    case 'Y':
        return {"ISO-8859-13"};
    case '_':
        return {"ISO-8859-14"};
    case 'b':
        return {"ISO-8859-15"};
    case 'f':
        return {"ISO-8859-16"};
    default:
        return {};
    }
}

Charset NinetyFourSet(unsigned char final) {
    switch (final) {
    case 'B':
    case 'J':
        return {nullptr, false, false, true};  // ASCII, JIS X 0201 Roman
    case 'I':
        return {"JIS_X0201"};  // half-width katakana
    default:
        return {};
    }
}

Charset DoubleByteSet(unsigned char final) {
    switch (final) {
    case 'A':
        return {"EUC-CN", true};  // GB 2312
    case 'B':
        return {"EUC-JP", true};  // JIS X 0208
    case 'C':
        return {"EUC-KR", true};  // KS C 5601
    default:
        return {};
    }
}

// Past a CSI sequence that starts at text[i] after the CSI byte:
// parameters (0x30..0x3F), intermediates (0x20..0x2F), a final byte
// (0x40..0x7E). Only the direction of the text is marked by them.
std::size_t SkipCsi(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const auto ch = static_cast<unsigned char>(text[i++]);
        if (ch >= 0x40 && ch <= 0x7E) break;
        if (ch < 0x20 || ch > 0x3F) return i - 1;  // not part of a sequence after all
    }
    return i;
}

// Bytes of the well-formed UTF-8 character at the start of text (no
// overlong forms, surrogates or code points above U+10FFFF); 0 if none.
std::size_t Utf8Length(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        const auto ch = static_cast<unsigned char>(text[k]);
        if (ch < (k == 1 ? low : 0x80) || ch > (k == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

class Decoder {
public:
    ~Decoder() {
        for (auto& [name, cd] : converters_) {
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
        }
    }

    std::string Run(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size()) {
            const auto ch = static_cast<unsigned char>(text[i]);
            if (ch == kEsc) {
                i = Escape(text, i);
            } else if (ch == kCsi) {
                i = SkipCsi(text, i + 1);
            } else if (ch == '\t' || ch == '\n') {
                out_ += ' ';
                ++i;
            } else if (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) {
                ++i;  // other controls carry nothing to show
            } else if (ch == 0x20) {
                out_ += ' ';
                ++i;
            } else {
                i = Character(text, i, ch >= 0xA0 ? gr_ : gl_);
            }
        }
        return std::move(out_);
    }

private:
    // One character of the set in GL or GR, from text[i].
    std::size_t Character(std::string_view text, std::size_t i, const Charset& set) {
        const auto ch = static_cast<unsigned char>(text[i]);
        if (set.ascii) {
            // A set of 94 characters has none at 0x20/0xA0 and 0x7F/0xFF.
            const char c = static_cast<char>(ch & 0x7F);
            if (c > 0x20 && c < 0x7F) out_ += c;
            return i + 1;
        }
        if (set.latin1) {
            const unsigned char c = ch | 0x80;
            out_ += static_cast<char>(0xC0 | (c >> 6));
            out_ += static_cast<char>(0x80 | (c & 0x3F));
            return i + 1;
        }
        if (set.wide) {
            if (i + 1 >= text.size()) return text.size();
            const char pair[2] = {static_cast<char>(ch | 0x80), static_cast<char>(text[i + 1] | 0x80)};
            Convert(set.iconvName, std::string_view(pair, 2));
            return i + 2;
        }
        const char one = static_cast<char>(ch | 0x80);
        Convert(set.iconvName, std::string_view(&one, 1));
        return i + 1;
    }

    // ESC, intermediate bytes (0x20..0x2F), a final byte (0x30..0x7E).
    std::size_t Escape(std::string_view text, std::size_t at) {
        std::size_t i = at + 1;
        std::string intermediates;
        while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20 &&
               static_cast<unsigned char>(text[i]) <= 0x2F) {
            intermediates += text[i++];
        }
        if (i >= text.size()) return text.size();
        const auto final = static_cast<unsigned char>(text[i++]);
        if (intermediates == "(") {
            gl_ = NinetyFourSet(final);
        } else if (intermediates == ")") {
            gr_ = NinetyFourSet(final);
        } else if (intermediates == "-") {
            gr_ = NinetySixSet(final);
        } else if (intermediates == "$(") {
            gl_ = DoubleByteSet(final);
        } else if (intermediates == "$)") {
            gr_ = DoubleByteSet(final);
        } else if (intermediates == "%" && final == 'G') {
            return Utf8Segment(text, i);
        } else if (intermediates == "%/" && final >= '0' && final <= '4') {
            return ExtendedSegment(text, i);
        }
        return i;  // any other sequence: nothing to show
    }

    // UTF-8 up to ESC % @ (or the end).
    std::size_t Utf8Segment(std::string_view text, std::size_t i) {
        const std::size_t end = text.find("\x1B%@", i);
        AppendShown(text.substr(i, end == std::string_view::npos ? text.npos : end - i));
        return end == std::string_view::npos ? text.size() : end + 3;
    }

    // M L (the length, 7 bits each with the high bit set), the encoding's
    // name up to STX, then the text in that encoding.
    std::size_t ExtendedSegment(std::string_view text, std::size_t i) {
        if (i + 2 > text.size()) return text.size();
        const std::size_t length = (static_cast<std::size_t>(static_cast<unsigned char>(text[i]) & 0x7F) << 7) |
                                   (static_cast<unsigned char>(text[i + 1]) & 0x7F);
        i += 2;
        const std::string_view segment = text.substr(i, length);
        const std::size_t stx = segment.find('\x02');
        if (stx != std::string_view::npos) {
            const std::string name(segment.substr(0, stx));
            Convert(name.c_str(), segment.substr(stx + 1));
        }
        return std::min(text.size(), i + length);
    }

    // Bytes of one set to UTF-8; what cannot be converted becomes U+FFFD.
    void Convert(const char* charset, std::string_view bytes) {
        iconv_t cd = Converter(charset);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            out_ += kReplacement;
            return;
        }
        char* in = const_cast<char*>(bytes.data());
        std::size_t inLeft = bytes.size();
        while (inLeft > 0) {
            char buffer[256];
            char* outAt = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(cd, &in, &inLeft, &outAt, &outLeft);
            AppendShown(std::string_view(buffer, static_cast<std::size_t>(outAt - buffer)));
            if (rc == static_cast<std::size_t>(-1) && errno == EINVAL) {
                out_ += kReplacement;  // a character cut off at the end
                break;
            }
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG) {
                out_ += kReplacement;  // a byte that is no character of the set
                ++in;
                --inLeft;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
            }
        }
    }

    // UTF-8 (iconv's output, or a UTF-8 segment as it stands) checked
    // strictly: a malformed sequence becomes U+FFFD. Control characters a
    // segment may carry (an ESC inside a UTF-8 segment, C1 controls) are
    // left out; tab and line feed become blanks.
    void AppendShown(std::string_view utf8) {
        std::size_t i = 0;
        while (i < utf8.size()) {
            const std::size_t length = Utf8Length(utf8.substr(i));
            if (length == 0) {
                out_ += kReplacement;
                ++i;
                continue;
            }
            const auto ch = static_cast<unsigned char>(utf8[i]);
            const bool c1 = ch == 0xC2 && static_cast<unsigned char>(utf8[i + 1]) < 0xA0;
            if (ch == '\t' || ch == '\n') {
                out_ += ' ';
            } else if (ch >= 0x20 && ch != 0x7F && !c1) {
                out_.append(utf8.substr(i, length));
            }
            i += length;
        }
    }

    iconv_t Converter(const char* charset) {
        if (charset == nullptr) return reinterpret_cast<iconv_t>(-1);
        auto [it, added] = converters_.try_emplace(charset, reinterpret_cast<iconv_t>(-1));
        if (added) it->second = iconv_open("UTF-8", charset);
        return it->second;
    }

    Charset gl_{nullptr, false, false, true};
    Charset gr_{"ISO-8859-1", false, true};
    std::map<std::string, iconv_t> converters_;
    std::string out_;
};

}  // namespace

std::string CompoundTextToUtf8(std::string_view text) { return Decoder().Run(text); }

}  // namespace pm::sys
