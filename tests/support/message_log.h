// Message-sequence checks: compare what windows received (pmtest's record)
// with an expected table and print both side by side on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pm/pmtest.h"
#include "pm/pmwin.h"

namespace msglog {

// What a row checks besides window, message and delivery.
enum Check : unsigned {
    kNoParams = 0,
    kMp1 = 1,
    kMp2 = 2,
    kParams = kMp1 | kMp2,
    kOptional = 4,  // may be missing
};

struct Expected {
    HWND hwnd;
    ULONG msg;
    pmtest::Delivery how;
    unsigned check = kNoParams;
    MPARAM mp1 = nullptr;
    MPARAM mp2 = nullptr;
};

using Filter = std::function<bool(const pmtest::RecordedMsg&)>;

// Keeps messages to the given windows only.
Filter ToWindows(std::vector<HWND> hwnds);
// Leaves out the given messages.
Filter Without(std::vector<ULONG> msgs);
Filter Both(Filter a, Filter b);

std::vector<pmtest::RecordedMsg> Select(const std::vector<pmtest::RecordedMsg>& got, const Filter& keep);

// Success when the (filtered) record equals the table row for row. When
// the table has no DefProc row, DefProc records are left out as well.
::testing::AssertionResult MatchSequence(const std::vector<pmtest::RecordedMsg>& got, const std::vector<Expected>& want,
                                         const Filter& keep = {});

std::string MessageName(ULONG msg);
std::string Describe(const pmtest::RecordedMsg& m);

}  // namespace msglog
