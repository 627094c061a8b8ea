// The spin button control: a number between two limits. Arrows, keys and
// the wheel keep it within them; typed text is taken over only when the
// owner asks for the value (SPBM_QUERYVALUE) or the user spins.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/controls.h"
#include "core/queue.h"
#include "core/window_table.h"

namespace pm::internal {
namespace {

struct SpinState : ControlState {
    LONG lower = 0;
    LONG upper = 0;
    LONG value = 0;
};

SpinState* StateOf(HWND hwnd) { return dynamic_cast<SpinState*>(GetControlState(hwnd)); }

LONG Clamp(long long v, const SpinState& s) { return static_cast<LONG>(std::clamp<long long>(v, s.lower, s.upper)); }

// A decimal number with an optional sign and blanks around it; a number too
// long for 64 bits saturates (it is clamped to the limits anyway).
bool ParseNumber(const std::string& text, long long* out) {
    std::size_t i = 0, end = text.size();
    while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == end) return false;
    long long v = 0;
    for (; i < end; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v > 100000000000000LL ? v : v * 10 + (text[i] - '0');
    }
    *out = negative ? -v : v;
    return true;
}

std::string CurrentText(HWND hwnd) {
    WindowInfo info;
    return QueryWindowInfo(hwnd, &info) ? info.text : std::string();
}

// Takes a value (already within the limits) and shows it.
void Take(HWND hwnd, SpinState& s, LONG v) {
    s.value = v;
    WinSetWindowText(hwnd, std::to_string(v).c_str());
    if (DisplayDriver* d = core::ThreadDriver()) d->WindowChanged(hwnd, kChangedState);
}

MRESULT SetLimits(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    SpinState* s = StateOf(hwnd);
    const auto upper = static_cast<LONG>(LONGFROMMP(mp1));
    const auto lower = static_cast<LONG>(LONGFROMMP(mp2));
    if (!s || lower > upper) return MRFROMLONG(FALSE);
    s->lower = lower;
    s->upper = upper;
    Take(hwnd, *s, Clamp(s->value, *s));
    return MRFROMLONG(TRUE);
}

MRESULT SetCurrentValue(HWND hwnd, MPARAM mp1) {
    SpinState* s = StateOf(hwnd);
    if (!s) return MRFROMLONG(FALSE);
    const auto v = static_cast<LONG>(LONGFROMMP(mp1));
    Take(hwnd, *s, Clamp(v, *s));
    return MRFROMLONG(v >= s->lower && v <= s->upper ? TRUE : FALSE);
}

// A typed number, brought within the limits, or else the last value.
void TakeTyped(HWND hwnd, SpinState& s) {
    long long typed = 0;
    Take(hwnd, s, ParseNumber(CurrentText(hwnd), &typed) ? Clamp(typed, s) : s.value);
}

// Writes the value as a 32-bit number to mp1. With SPBQ_ALWAYSUPDATE a typed
// number is taken, brought to the nearest limit when outside them, and a
// text that is no number gives back the last value; the result says whether
// the typed text was a number within the limits.
MRESULT QueryValue(HWND hwnd, MPARAM mp1, MPARAM mp2) {
    SpinState* s = StateOf(hwnd);
    if (!s) return MRFROMLONG(FALSE);
    const USHORT how = SHORT2FROMMP(mp2);
    long long typed = 0;
    const bool number = ParseNumber(CurrentText(hwnd), &typed);
    const bool valid = number && typed >= s->lower && typed <= s->upper;
    if (how == SPBQ_ALWAYSUPDATE) {
        TakeTyped(hwnd, *s);
    } else if (how == SPBQ_UPDATEIFVALID && valid) {
        Take(hwnd, *s, static_cast<LONG>(typed));
    }
    if (mp1) std::memcpy(mp1, &s->value, sizeof s->value);
    return MRFROMLONG(how == SPBQ_DONOTUPDATE || valid ? TRUE : FALSE);
}

}  // namespace

}  // namespace pm::internal

namespace pm::driver {
using namespace internal;

bool QuerySpin(HWND hwnd, SpinInfo* info) {
    SpinState* s = StateOf(hwnd);
    if (!s || !info) return false;
    info->lower = s->lower;
    info->upper = s->upper;
    info->value = s->value;
    info->text = CurrentText(hwnd);
    return true;
}

void SpinStep(HWND hwnd, LONG steps) {
    SpinState* s = StateOf(hwnd);
    if (!s || !WinIsWindowEnabled(hwnd)) return;
    long long base = 0;
    if (!ParseNumber(CurrentText(hwnd), &base)) base = s->value;
    Take(hwnd, *s, Clamp(Clamp(base, *s) + static_cast<long long>(steps), *s));
}

void SpinTyped(HWND hwnd, const std::string& text) {
    if (!StateOf(hwnd) || !WinIsWindowEnabled(hwnd)) return;
    WinSetWindowText(hwnd, text.c_str());
}

void SpinFocusLost(HWND hwnd) {
    SpinState* s = StateOf(hwnd);
    if (!s || !WinIsWindowEnabled(hwnd)) return;
    TakeTyped(hwnd, *s);
}

}  // namespace pm::driver

namespace pm::internal {

MRESULT SpinButtonWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_CREATE:
        SetControlState(hwnd, std::make_unique<SpinState>());
        WinSetWindowText(hwnd, "0");
        return nullptr;
    case SPBM_SETLIMITS:
        return SetLimits(hwnd, mp1, mp2);
    case SPBM_SETCURRENTVALUE:
        return SetCurrentValue(hwnd, mp1);
    case SPBM_QUERYVALUE:
        return QueryValue(hwnd, mp1, mp2);
    default:
        return WinDefWindowProc(hwnd, msg, mp1, mp2);
    }
}

}  // namespace pm::internal
