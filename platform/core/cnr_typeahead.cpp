// Finding a record by typing the start of its text, as list views and file
// managers do: letters typed without a pause add up to one prefix, which is
// compared without regard to case, character by character (UTF-8).
#include <clocale>
#include <cwctype>
#include <string_view>
#include <vector>

#include "clock.h"
#include "cnr_impl.h"

namespace pm::internal {

namespace {

// Case folding by the C library's Unicode tables, whatever locale the
// program runs in ("Ä" and "ä" are one letter).
locale_t UnicodeCtype() {
    static const locale_t loc = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char32_t Fold(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
    const locale_t loc = UnicodeCtype();
    return loc ? static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc)) : c;
}

// The next character of s from *i, folded; a byte that starts no valid
// sequence stands for itself (kept apart from every real character).
char32_t NextFolded(std::string_view s, std::size_t* i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(*i);
    std::size_t len = 0;
    char32_t c = 0;
    if (b0 < 0x80) {
        len = 1;
        c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
    }
    if (len == 0 || *i + len > s.size()) {
        ++*i;
        return 0x110000 + b0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        if ((byte(*i + k) & 0xC0) != 0x80) {
            ++*i;
            return 0x110000 + b0;
        }
        c = (c << 6) | (byte(*i + k) & 0x3F);
    }
    *i += len;
    return Fold(c);
}

std::vector<char32_t> Folded(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) out.push_back(NextFolded(s, &i));
    return out;
}

bool StartsWith(std::string_view text, const std::vector<char32_t>& prefix) {
    std::size_t i = 0;
    for (char32_t want : prefix) {
        if (i >= text.size() || NextFolded(text, &i) != want) return false;
    }
    return true;
}

// The text a record is found by in the current view.
std::string_view SearchText(const Container& c, const RECORDCORE* record, char (&digits)[16]) {
    if (c.View() != CnrView::Detail) return CnrRecordText(record, c.View());
    for (const FIELDINFO* f : c.Columns()) {
        if ((f->flData & CFA_INVISIBLE) == 0 && (f->flData & CFA_STRING) != 0) {
            return c.CellTextView(*f, record, digits);
        }
    }
    return {};
}

PRECORDCORE NextWrapping(const Container& c, PRECORDCORE r) {
    PRECORDCORE next = c.NextRecord(r);
    return next != nullptr ? next : c.FirstRecord();
}

// The first record in item order from `from` on (after it when `skipFrom`,
// so that it comes last), wrapping around, whose text starts with the
// prefix; null when none does. No cursor: from the first record.
PRECORDCORE Find(const Container& c, PRECORDCORE from, bool skipFrom, const std::vector<char32_t>& prefix) {
    if (c.FirstRecord() == nullptr) return nullptr;
    if (from == nullptr) {
        from = c.FirstRecord();
        skipFrom = false;
    }
    char digits[16];
    PRECORDCORE r = skipFrom ? NextWrapping(c, from) : from;
    for (ULONG n = 0; n < c.RecordCount(); ++n, r = NextWrapping(c, r)) {
        if (StartsWith(SearchText(c, r, digits), prefix)) return r;
    }
    return nullptr;
}

// The whole prefix is one letter typed again and again ("ttt").
bool OneLetterRepeated(const std::vector<char32_t>& prefix) {
    if (prefix.size() < 2) return false;
    for (char32_t ch : prefix) {
        if (ch != prefix.front()) return false;
    }
    return true;
}

CnrTypeAhead& State(Container& c) { return CnrAccess::Impl(c).typeAhead; }

}  // namespace

bool CnrTypeAheadActive(Container& c) {
    const CnrTypeAhead& t = State(c);
    return !t.typed.empty() && ClockNowMs() - t.typedAtMs < kCnrTypeAheadPauseMs;
}

void CnrTypeAheadReset(Container& c) { State(c).typed.clear(); }

void CnrTypeText(HWND hwnd, std::string_view utf8) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr || utf8.empty()) return;
    if (!CnrTypeAheadActive(*c)) CnrTypeAheadReset(*c);
    CnrTypeAhead& t = State(*c);
    const bool fresh = t.typed.empty();
    t.typed.append(utf8);
    t.typedAtMs = ClockNowMs();
    const std::vector<char32_t> prefix = Folded(t.typed);
    PRECORDCORE cursor = c->CursoredRecord();
    // A new search looks past the record it starts from; a longer prefix
    // keeps to it while it still matches.
    PRECORDCORE target = Find(*c, cursor, fresh, prefix);
    if (target == nullptr && OneLetterRepeated(prefix)) {
        // No name starts "ttt": each press goes on to the next "t".
        target = Find(*c, cursor, true, {prefix.front()});
    }
    CnrMoveCursor(hwnd, target);
}

void CnrTypeAheadBackspace(HWND hwnd) {
    Container* c = ContainerFromWindow(hwnd);
    if (c == nullptr) return;
    if (!CnrTypeAheadActive(*c)) {
        CnrTypeAheadReset(*c);
        return;
    }
    CnrTypeAhead& t = State(*c);
    // Drop the last character, with all the bytes of its sequence.
    std::size_t end = t.typed.size() - 1;
    while (end > 0 && (static_cast<unsigned char>(t.typed[end]) & 0xC0) == 0x80) --end;
    t.typed.resize(end);
    t.typedAtMs = ClockNowMs();
    if (t.typed.empty()) return;
    CnrMoveCursor(hwnd, Find(*c, c->CursoredRecord(), false, Folded(t.typed)));
}

}  // namespace pm::internal
