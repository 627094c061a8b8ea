/*
 * Puts recorded window messages into words, filters them and compares them with an expected table.
 * MatchSequence narrows the record with Select, then walks table and record forward once, pairing
 * them through Matches and collecting the diff text on the way. Expected and received lines share
 * the same helpers for handles, names and delivery, so they read alike. The functions keep no
 * state between calls.
 */
#include "support/message_log.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace msglog {
namespace {

const char* HowName(pmtest::Delivery how) {
    switch (how) {
    case pmtest::Delivery::Sent:
        return "sent";
    case pmtest::Delivery::Posted:
        return "posted";
    case pmtest::Delivery::DefProc:
        return "defproc";
    }
    return "?";
}

std::string Hex(std::uintptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", static_cast<unsigned long>(v));
    return buf;
}

// Parameters appear only when the row checks them, so an expected line shows just what was
// demanded, whereas Describe always prints both.
std::string DescribeExpected(const Expected& e) {
    std::string s = Hex(e.hwnd) + " " + MessageName(e.msg) + " " + HowName(e.how);
    if (e.check & kMp1) s += " mp1=" + Hex(reinterpret_cast<std::uintptr_t>(e.mp1));
    if (e.check & kMp2) s += " mp2=" + Hex(reinterpret_cast<std::uintptr_t>(e.mp2));
    if (e.check & kOptional) s += " (optional)";
    return s;
}

// Window, message and delivery always count, parameters only when their bit is set. kOptional has
// no effect here; MatchSequence deals with it.
bool Matches(const Expected& e, const pmtest::RecordedMsg& m) {
    if (e.hwnd != m.hwnd || e.msg != m.msg || e.how != m.how) return false;
    if ((e.check & kMp1) && e.mp1 != m.mp1) return false;
    if ((e.check & kMp2) && e.mp2 != m.mp2) return false;
    return true;
}

}  // namespace

std::string MessageName(ULONG msg) {
    switch (msg) {
    case WM_CREATE:
        return "WM_CREATE";
    case WM_DESTROY:
        return "WM_DESTROY";
    case WM_ENABLE:
        return "WM_ENABLE";
    case WM_SHOW:
        return "WM_SHOW";
    case WM_MOVE:
        return "WM_MOVE";
    case WM_SIZE:
        return "WM_SIZE";
    case WM_COMMAND:
        return "WM_COMMAND";
    case WM_PAINT:
        return "WM_PAINT";
    case WM_TIMER:
        return "WM_TIMER";
    case WM_CLOSE:
        return "WM_CLOSE";
    case WM_QUIT:
        return "WM_QUIT";
    case WM_CONTROL:
        return "WM_CONTROL";
    case WM_PRESPARAMCHANGED:
        return "WM_PRESPARAMCHANGED";
    case WM_SAVEAPPLICATION:
        return "WM_SAVEAPPLICATION";
    default:
        break;
    }
    // Messages named above never get here. WM_USER plus 5 becomes "WM_USER+5", and unnamed ones
    // below WM_USER appear in hex.
    if (msg >= WM_USER) return "WM_USER+" + std::to_string(msg - WM_USER);
    return Hex(msg);
}

std::string Describe(const pmtest::RecordedMsg& m) {
    return Hex(m.hwnd) + " " + MessageName(m.msg) + " " + HowName(m.how) +
           " mp1=" + Hex(reinterpret_cast<std::uintptr_t>(m.mp1)) +
           " mp2=" + Hex(reinterpret_cast<std::uintptr_t>(m.mp2));
}

// The filter holds its own copy of the list, so it may outlive the caller's. An empty list keeps
// nothing.
Filter ToWindows(std::vector<HWND> hwnds) {
    return
        [hwnds](const pmtest::RecordedMsg& m) { return std::find(hwnds.begin(), hwnds.end(), m.hwnd) != hwnds.end(); };
}

// The opposite edge from ToWindows: an empty list drops nothing.
Filter Without(std::vector<ULONG> msgs) {
    return [msgs](const pmtest::RecordedMsg& m) { return std::find(msgs.begin(), msgs.end(), m.msg) == msgs.end(); };
}

// Both filters must be set, as calling an empty std::function throws; only Select accepts an empty
// one. b is not asked when a rejects.
Filter Both(Filter a, Filter b) {
    return [a, b](const pmtest::RecordedMsg& m) { return a(m) && b(m); };
}

std::vector<pmtest::RecordedMsg> Select(const std::vector<pmtest::RecordedMsg>& got, const Filter& keep) {
    std::vector<pmtest::RecordedMsg> out;
    for (const auto& m : got)
        if (!keep || keep(m)) out.push_back(m);
    return out;
}

::testing::AssertionResult MatchSequence(const std::vector<pmtest::RecordedMsg>& got, const std::vector<Expected>& want,
                                         const Filter& keep) {
    // Decided over the whole table: a single DefProc row brings in all DefProc records that pass
    // the filter, and each then needs a row of its own.
    const bool wantsDefProc =
        std::any_of(want.begin(), want.end(), [](const Expected& e) { return e.how == pmtest::Delivery::DefProc; });
    auto actual = Select(got, keep);
    if (!wantsDefProc)
        actual = Select(actual, [](const pmtest::RecordedMsg& m) { return m.how != pmtest::Delivery::DefProc; });
    std::size_t i = 0, j = 0;
    bool ok = true;
    std::ostringstream diff;
    // Walk both lists; an optional row that does not match is skipped.
    while (i < want.size() || j < actual.size()) {
        // A match is taken at once, even by an optional row. For a single received A, the table
        // "A, optional A" passes, but "optional A, A" fails because the optional row uses it up.
        // Put the required row first.
        if (i < want.size() && j < actual.size() && Matches(want[i], actual[j])) {
            diff << "    " << Describe(actual[j]) << "\n";
            ++i, ++j;
        } else if (i < want.size() && (want[i].check & kOptional)) {
            // Also reached once the record is used up, so optional rows at the table's end do no
            // harm.
            ++i;
        } else {
            // Both sides move on together, without realigning. Expected A, B against a received B
            // alone prints - A, + B, - B, so look at the first difference first.
            ok = false;
            if (i < want.size()) diff << "  - " << DescribeExpected(want[i++]) << "\n";
            if (j < actual.size()) diff << "  + " << Describe(actual[j++]) << "\n";
        }
    }
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "message sequence differs (- expected, + received):\n" << diff.str();
}

}  // namespace msglog
