// The container's geometry and input: record rectangles in each view, icon
// arrangement, the rectangle query, and what clicks, keys and drags tell
// the owner.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/container.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "support/null_driver.h"

namespace {

using namespace pm::internal;

struct Note {
    USHORT id;
    USHORT code;
    PRECORDCORE record;
    ULONG extra;  // emphasis mask, or the key flag of CN_ENTER
    bool operator==(const Note&) const = default;
};
std::vector<Note> g_notes;
CNRDRAGINIT g_drag;
std::function<void(const Note&)> g_onNote;

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg != WM_CONTROL) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    Note n{SHORT1FROMMP(mp1), SHORT2FROMMP(mp1), nullptr, 0};
    switch (n.code) {
    case CN_EMPHASIS:
        n.record = static_cast<NOTIFYRECORDEMPHASIS*>(mp2)->pRecord;
        n.extra = static_cast<NOTIFYRECORDEMPHASIS*>(mp2)->fEmphasisMask;
        break;
    case CN_ENTER:
        n.record = static_cast<NOTIFYRECORDENTER*>(mp2)->pRecord;
        n.extra = static_cast<NOTIFYRECORDENTER*>(mp2)->fKey;
        break;
    case CN_INITDRAG:
        g_drag = *static_cast<CNRDRAGINIT*>(mp2);
        n.record = g_drag.pRecord;
        break;
    default:
        n.record = static_cast<PRECORDCORE>(mp2);
        break;
    }
    g_notes.push_back(n);
    if (g_onNote) g_onNote(n);
    return nullptr;
}

constexpr USHORT kId = 2;
constexpr ULONG kSel = CRA_SELECTED | CRA_CURSORED;

class ContainerViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        g_notes.clear();
        g_onNote = nullptr;
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, "CnrViewOwner", OwnerProc, 0, 0);
        owner_ =
            WinCreateWindow(HWND_DESKTOP, "CnrViewOwner", "", 0, 100, 50, 400, 300, 0, HWND_TOP, 1, nullptr, nullptr);
        MakeContainer(CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY);
    }
    void TearDown() override {
        g_onNote = nullptr;
        pmtest::Reset();
    }

    void MakeContainer(ULONG style) {
        if (cnr_) WinDestroyWindow(cnr_);
        cnr_ = WinCreateWindow(owner_, WC_CONTAINER, "", WS_VISIBLE | style, 10, 20, 200, 100, owner_, HWND_TOP, kId,
                               nullptr, nullptr);
        ASSERT_NE(cnr_, 0u);
        c_ = ContainerFromWindow(cnr_);
        ASSERT_NE(c_, nullptr);
        // Six pels per byte, lines of twelve: easy sums.
        c_->SetMetrics({[](std::string_view s) { return static_cast<LONG>(6 * s.size()); }, 12});
        records_.clear();
    }
    RECORDCORE* Add(const char* text, POINTL at = {20, 20}) {
        auto* r = static_cast<RECORDCORE*>(WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(16), MPFROMLONG(1)));
        std::strncpy(reinterpret_cast<char*>(r + 1), text, 15);
        r->pszIcon = r->pszName = r->pszText = reinterpret_cast<char*>(r + 1);
        r->ptlIcon = at;
        RECORDINSERT ri{sizeof ri, CMA_AS_PTR(CMA_END), nullptr, FALSE, CMA_TOP, 1};
        WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(r), MPFROMP(&ri));
        records_.push_back(r);
        return r;
    }
    void AddThree() {
        for (const char* t : {"a", "bb", "ccc"}) Add(t);
    }
    void SetView(ULONG attrs) {
        CNRINFO info{};
        info.cb = sizeof info;
        info.flWindowAttr = attrs;
        WinSendMsg(cnr_, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    }
    RECTL Bounds(RECORDCORE* r) {
        CnrRecordLayout l;
        EXPECT_TRUE(c_->RecordLayout(r, &l));
        return l.bounds;
    }
    void Invalidate(USHORT flags) { WinSendMsg(cnr_, CM_INVALIDATERECORD, nullptr, MPFROM2SHORT(0, flags)); }

    HAB hab_ = 0;
    HMQ hmq_ = 0;
    HWND owner_ = 0;
    HWND cnr_ = 0;
    Container* c_ = nullptr;
    std::vector<RECORDCORE*> records_;
};

void ExpectRect(const RECTL& got, const RECTL& want, const std::string& what) {
    EXPECT_TRUE(got.xLeft == want.xLeft && got.yBottom == want.yBottom && got.xRight == want.xRight &&
                got.yTop == want.yTop)
        << what << ": got {" << got.xLeft << ", " << got.yBottom << ", " << got.xRight << ", " << got.yTop
        << "}, want {" << want.xLeft << ", " << want.yBottom << ", " << want.xRight << ", " << want.yTop << "}";
}

FIELDINFO* InsertColumns(HWND cnr) {
    auto* first = static_cast<FIELDINFO*>(WinSendMsg(cnr, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(2), nullptr));
    first->flData = CFA_BITMAPORICON;
    first->pTitleData = const_cast<char*>("Icon");
    first->offStruct = offsetof(RECORDCORE, hptrIcon);
    FIELDINFO* name = first->pNextFieldInfo;
    name->flData = CFA_STRING;
    name->pTitleData = const_cast<char*>("Name");
    name->offStruct = offsetof(RECORDCORE, pszName);
    FIELDINFOINSERT fi{sizeof fi, CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 2};
    WinSendMsg(cnr, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fi));
    return first;
}

// Window 200 x 100; records "a", "bb", "ccc" (6, 12, 18 pels of text).
// Rows start at the top (y 96 inside the margin) and run downwards.
TEST_F(ContainerViewTest, RecordRectanglesInEachView) {
    InsertColumns(cnr_);
    AddThree();
    struct Case {
        const char* view;
        ULONG attrs;
        RECTL a, bb, ccc;
    };
    const Case cases[] = {
        // Icons in a row, texts centred below.
        {"icon", CV_ICON, {4, 50, 36, 96}, {44, 50, 76, 96}, {84, 50, 116, 96}},
        // Icon and text side by side, one column.
        {"name", CV_NAME, {4, 64, 46, 96}, {4, 28, 52, 60}, {4, -8, 58, 24}},
        // Flowed: the third row would cross the bottom, so a second column.
        {"name flowed", CV_NAME | CV_FLOW, {4, 64, 46, 96}, {4, 28, 52, 60}, {60, 64, 114, 96}},
        {"text", CV_TEXT, {4, 84, 10, 96}, {4, 68, 16, 80}, {4, 52, 22, 64}},
        // Rows under a 20-pel heading; columns 40 (icon) and 32 ("Name") wide.
        {"detail", CV_DETAIL | CA_DETAILSVIEWTITLES, {4, 44, 76, 80}, {4, 8, 76, 44}, {4, -28, 76, 8}},
        {"detail without headings", CV_DETAIL, {4, 60, 76, 96}, {4, 24, 76, 60}, {4, -12, 76, 24}},
    };
    for (const Case& k : cases) {
        SetView(k.attrs);
        ExpectRect(Bounds(records_[0]), k.a, std::string(k.view) + " a");
        ExpectRect(Bounds(records_[1]), k.bb, std::string(k.view) + " bb");
        ExpectRect(Bounds(records_[2]), k.ccc, std::string(k.view) + " ccc");
    }
    SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
    ASSERT_EQ(c_->DetailColumns().size(), 2u);
    EXPECT_EQ(c_->DetailColumns()[0].cx, 40);
    EXPECT_EQ(c_->DetailColumns()[1].xLeft, 44);
    EXPECT_EQ(c_->HeadingHeight(), 20);
    ExpectRect(c_->ContentRect(), {4, -28, 76, 100}, "detail content");
}

// The icon and text rectangles inside each record's area, as the driver
// draws them: a text narrower and one wider than the icon, an empty one.
// Seven pels per byte, so that halves are rounded.
TEST_F(ContainerViewTest, IconAndTextRectanglesInEachView) {
    MakeContainer(CCS_VERIFYPOINTERS | CCS_READONLY);  // icons stay where they are put
    c_->SetMetrics({[](std::string_view s) { return static_cast<LONG>(7 * s.size()); }, 12});
    RECORDCORE* narrow = Add("a", {20, 20});
    RECORDCORE* wide = Add("abcdefghijklmn", {100, 20});  // 98 pels
    RECORDCORE* empty = Add("", {20, 100});
    struct Case {
        const char* view;
        ULONG attrs;
        RECORDCORE* record;
        RECTL bounds, icon, text;
    };
    const Case cases[] = {
        // The text centred under the icon, a gap below it.
        {"icon, narrow", CV_ICON, narrow, {20, 6, 52, 52}, {20, 20, 52, 52}, {33, 6, 40, 18}},
        {"icon, wide", CV_ICON, wide, {67, 6, 165, 52}, {100, 20, 132, 52}, {67, 6, 165, 18}},
        {"icon, empty", CV_ICON, empty, {20, 100, 52, 132}, {20, 100, 52, 132}, {}},
        {"mini icon, wide", CV_ICON | CV_MINI, wide, {59, 6, 157, 36}, {100, 20, 116, 36}, {59, 6, 157, 18}},
        // Rows of 32 pels from the top (96) down: the icon, a gap, the text
        // centred in the row.
        {"name, narrow", CV_NAME, narrow, {4, 64, 47, 96}, {4, 64, 36, 96}, {40, 74, 47, 86}},
        {"name, wide", CV_NAME, wide, {4, 28, 138, 60}, {4, 28, 36, 60}, {40, 38, 138, 50}},
        {"name, empty", CV_NAME, empty, {4, -8, 36, 24}, {4, -8, 36, 24}, {}},
        {"mini name, narrow", CV_NAME | CV_MINI, narrow, {4, 80, 31, 96}, {4, 80, 20, 96}, {24, 82, 31, 94}},
        // Rows of 12 pels, the text alone; an empty one keeps a gap's width.
        {"text, wide", CV_TEXT, wide, {4, 68, 102, 80}, {}, {4, 68, 102, 80}},
        {"text, empty", CV_TEXT, empty, {4, 52, 8, 64}, {}, {}},
        // Cells come from the columns (none here: rows of no width).
        {"detail", CV_DETAIL, wide, {4, 64, 4, 80}, {}, {}},
    };
    for (const Case& k : cases) {
        SetView(k.attrs);
        CnrRecordLayout l;
        ASSERT_TRUE(c_->RecordLayout(k.record, &l)) << k.view;
        EXPECT_EQ(l.record, k.record) << k.view;
        ExpectRect(l.bounds, k.bounds, std::string(k.view) + " bounds");
        ExpectRect(l.icon, k.icon, std::string(k.view) + " icon");
        ExpectRect(l.text, k.text, std::string(k.view) + " text");
        if (k.bounds.xLeft == k.bounds.xRight) continue;  // nothing a rectangle meets
        // The rectangle query hands out the same rectangles.
        bool visited = false;
        c_->RecordsInRect(k.bounds, [&](const CnrRecordLayout& seen) {
            if (seen.record != k.record) return true;
            visited = true;
            ExpectRect(seen.icon, k.icon, std::string(k.view) + " icon in the query");
            ExpectRect(seen.text, k.text, std::string(k.view) + " text in the query");
            return false;
        });
        EXPECT_TRUE(visited) << k.view;
    }
}

TEST_F(ContainerViewTest, FlowedTextFillsAColumnThenStartsTheNext) {
    SetView(CV_TEXT | CV_FLOW);
    for (const char* t : {"1", "2", "3", "4", "5", "6", "777"}) Add(t);
    ExpectRect(Bounds(records_[5]), {4, 4, 10, 16}, "last of the first column");
    ExpectRect(Bounds(records_[6]), {18, 84, 36, 96}, "first of the second column");
}

TEST_F(ContainerViewTest, AutopositionArrangesRowsOnInsertRemoveAndSize) {
    AddThree();
    EXPECT_EQ(records_[2]->ptlIcon.x, 84);
    EXPECT_EQ(records_[2]->ptlIcon.y, 64);
    // A position set by hand is drawn there until the next arrangement.
    records_[0]->ptlIcon = {150, 10};
    Invalidate(CMA_ERASE);
    ExpectRect(Bounds(records_[0]), {150, -4, 182, 42}, "moved by hand");
    // Icons are arranged again by the next layout (a query, painting or
    // hit testing), once however many records came or went.
    Add("d");
    c_->ContentRect();
    EXPECT_EQ(records_[0]->ptlIcon.x, 4);
    // Narrower: two icons a row.
    WinSetWindowPos(cnr_, 0, 0, 0, 90, 100, SWP_SIZE);
    c_->ContentRect();
    EXPECT_EQ(records_[2]->ptlIcon.x, 4);
    EXPECT_EQ(records_[2]->ptlIcon.y, 14);
    RECORDCORE* gone = records_[0];
    WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(&gone), MPFROM2SHORT(1, CMA_FREE));
    c_->ContentRect();
    EXPECT_EQ(records_[1]->ptlIcon.x, 4);
}

TEST_F(ContainerViewTest, WithoutAutopositionIconsStayWhereTheProgramPutsThem) {
    MakeContainer(CCS_VERIFYPOINTERS);
    RECORDCORE* a = Add("a", {20, 20});
    Add("bb", {20, 20});
    ExpectRect(Bounds(a), {20, 6, 52, 52}, "as inserted");
    // Overlapping icons: the later record is on top.
    EXPECT_EQ(c_->RecordAt({25, 30}), records_[1]);
    a->ptlIcon.x += 30;
    a->ptlIcon.y -= 10;
    Invalidate(CMA_ERASE);
    ExpectRect(Bounds(a), {50, -4, 82, 42}, "moved");
    EXPECT_EQ(c_->RecordAt({60, 30}), a);
}

TEST_F(ContainerViewTest, OneRectangleQueryServesPaintingAndHitTesting) {
    AddThree();
    std::vector<PRECORDCORE> met;
    c_->RecordsInRect({40, 60, 90, 70}, [&met](const CnrRecordLayout& l) {
        met.push_back(l.record);
        return true;
    });
    EXPECT_EQ(met, (std::vector<PRECORDCORE>{records_[1], records_[2]}));
    EXPECT_EQ(c_->RecordAt({50, 70}), records_[1]);
    EXPECT_EQ(c_->RecordAt({40, 70}), nullptr);  // between two icons
    EXPECT_EQ(c_->RecordAt({150, 10}), nullptr);
    // Scrolled: window points move, workspace rectangles do not.
    c_->ScrollTo({40, 0});
    EXPECT_EQ(CnrRecordAtWindowPoint(cnr_, {10, 70}), records_[1]);
    ExpectRect(c_->WorkspaceToWindow(Bounds(records_[1])), {4, 50, 36, 96}, "in the window");
}

// Input at window points: (10, 80) is on "a", (50, 80) on "bb", (150, 10)
// on empty space.
TEST_F(ContainerViewTest, MouseInputNotifiesTheOwner) {
    AddThree();
    RECORDCORE* a = records_[0];
    RECORDCORE* bb = records_[1];
    CnrButton1Down(cnr_, {10, 80});
    CnrButton1Down(cnr_, {50, 80});
    CnrButton1Down(cnr_, {150, 10});  // empty space changes nothing
    CnrButton1DblClk(cnr_, {50, 80});
    CnrButton1DblClk(cnr_, {150, 10});
    CnrContextMenu(cnr_, {10, 80});
    CnrContextMenu(cnr_, {150, 10});
    const std::vector<Note> want = {
        {kId, CN_EMPHASIS, a, kSel},       {kId, CN_EMPHASIS, a, kSel},     {kId, CN_EMPHASIS, bb, kSel},
        {kId, CN_ENTER, bb, FALSE},        {kId, CN_ENTER, nullptr, FALSE}, {kId, CN_CONTEXTMENU, a, 0},
        {kId, CN_CONTEXTMENU, nullptr, 0},
    };
    EXPECT_EQ(g_notes, want);
    EXPECT_EQ(c_->CursoredRecord(), bb);
}

TEST_F(ContainerViewTest, KeysMoveTheCursorAndNotifyTheOwner) {
    AddThree();
    RECORDCORE *a = records_[0], *bb = records_[1], *ccc = records_[2];
    struct Step {
        CnrKey key;
        std::vector<Note> notes;
    };
    const Step steps[] = {
        {CnrKey::Enter, {{kId, CN_ENTER, nullptr, TRUE}}},  // no cursor yet
        {CnrKey::Down, {{kId, CN_EMPHASIS, a, kSel}}},      // the first record takes the cursor
        {CnrKey::Down, {{kId, CN_EMPHASIS, a, kSel}, {kId, CN_EMPHASIS, bb, kSel}}},
        {CnrKey::End, {{kId, CN_EMPHASIS, bb, kSel}, {kId, CN_EMPHASIS, ccc, kSel}}},
        {CnrKey::Down, {}},  // already the last
        {CnrKey::Enter, {{kId, CN_ENTER, ccc, TRUE}}},
        {CnrKey::ContextMenu, {{kId, CN_CONTEXTMENU, ccc, 0}}},
        {CnrKey::Help, {{kId, CN_HELP, ccc, 0}}},
        {CnrKey::Home, {{kId, CN_EMPHASIS, ccc, kSel}, {kId, CN_EMPHASIS, a, kSel}}},
    };
    for (const Step& s : steps) {
        g_notes.clear();
        CnrKeyPress(cnr_, s.key);
        EXPECT_EQ(g_notes, s.notes) << "key " << static_cast<int>(s.key);
    }
    // The keyboard's context-menu request and F1 as messages.
    g_notes.clear();
    WinSendMsg(cnr_, WM_CONTEXTMENU, MPFROM2SHORT(0, 0), MPFROM2SHORT(0, TRUE));
    WinSendMsg(cnr_, WM_HELP, nullptr, nullptr);
    EXPECT_EQ(g_notes, (std::vector<Note>{{kId, CN_CONTEXTMENU, a, 0}, {kId, CN_HELP, a, 0}}));
}

TEST_F(ContainerViewTest, CursorMovesScrollTheRecordIntoView) {
    SetView(CV_TEXT);
    for (int i = 0; i < 12; ++i) Add("x");
    CnrKeyPress(cnr_, CnrKey::End);
    RECTL shown = c_->WorkspaceToWindow(Bounds(records_.back()));
    EXPECT_GE(shown.yBottom, 0);
    EXPECT_LE(shown.yTop, 100);
    EXPECT_LT(c_->Origin().y, 0);
}

// Typing the start of a name moves the cursor to the next record whose
// name starts so, in every view, as an arrow key would move it: the same
// CN_EMPHASIS notes and nothing else (no CN_ENTER). Case is ignored for
// every letter ("ä" finds "Äpfel"); a pause of a second starts a new
// search after the cursored record, Backspace shortens the typed text.
TEST_F(ContainerViewTest, TypingTheStartOfANameMovesTheCursorThere) {
    InsertColumns(cnr_);
    pmtest::UseManualClock(true);
    struct Step {
        ULONG pauseMs;      // before the input
        const char* typed;  // nullptr: Backspace
        int cursor;         // the cursored record after it (-1: none)
    };
    // 0 Xvfb, 1 bash, 2 xterm, 3 Äpfel, 4 xterm, 5 Erstes Terminal, 6 äther, 7 Erstes
    const Step steps[] = {
        {0, "x", 0},             // no cursor yet: the first "x…" from the top
        {100, "t", 2},           // "xt": the cursored Xvfb no more, the next xterm
        {100, "e", 2},           // "xte": still it
        {100, nullptr, 2},       // Backspace: "xt", still it
        {1000, "x", 4},          // a pause: a new search after the cursor
        {1000, "Ä", 6},          // "äther" for "Ä"
        {1000, "ä", 3},          // and "Äpfel" for "ä", round the end
        {1000, "q", 3},          // nothing starts with "q": the cursor stays
        {1000, "x", 4},          //
        {100, "x", 0},           // "xx" is no name: one "x" again, the next one
        {1000, "erstes", 5},     // typed at once (an input method)
        {100, " ", 5},           // a blank while typing belongs to the name
        {100, "t", 5},           //
        {100, nullptr, 5},       // "erstes "
        {100, nullptr, 5},       // "erstes"
        {1000, "Erstes", 7},     // from after the cursor
        {1000, "\xC3\xA4t", 6},  // one UTF-8 character and one more
        {100, nullptr, 6},       // Backspace takes "t"
        {100, nullptr, 6},       // and "ä" whole; nothing typed now
        {100, "b", 1},           // a new search
    };
    const struct {
        const char* name;
        ULONG attrs;
    } views[] = {{"icon", CV_ICON}, {"name", CV_NAME}, {"text", CV_TEXT}, {"detail", CV_DETAIL | CA_DETAILSVIEWTITLES}};
    for (const auto& v : views) {
        SCOPED_TRACE(v.name);
        WinSendMsg(cnr_, CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE));
        records_.clear();
        for (const char* t :
             {"Xvfb", "bash", "xterm", "\xC3\x84pfel", "xterm", "Erstes Terminal", "\xC3\xA4ther", "Erstes"}) {
            Add(t);
        }
        SetView(v.attrs);
        pmtest::AdvanceClock(kCnrTypeAheadPauseMs);
        PRECORDCORE cursor = nullptr;
        for (const Step& s : steps) {
            SCOPED_TRACE(s.typed ? s.typed : "Backspace");
            pmtest::AdvanceClock(s.pauseMs);
            g_notes.clear();
            if (s.typed) {
                CnrTypeText(cnr_, s.typed);
            } else {
                CnrKeyPress(cnr_, CnrKey::Backspace);
            }
            PRECORDCORE want = s.cursor < 0 ? nullptr : records_[static_cast<std::size_t>(s.cursor)];
            std::vector<Note> notes;
            if (want != cursor) {
                if (cursor) notes.push_back({kId, CN_EMPHASIS, cursor, kSel});
                notes.push_back({kId, CN_EMPHASIS, want, kSel});
            }
            EXPECT_EQ(g_notes, notes);
            EXPECT_EQ(c_->CursoredRecord(), want);
            ASSERT_TRUE(want == nullptr || (want->flRecordAttr & CRA_SELECTED));
            cursor = want;
        }
    }
}

// Space selects the cursored record unless a typed search is going on; an
// arrow key ends the search, so that the next letter starts a new one.
TEST_F(ContainerViewTest, SpaceAndArrowKeysOutsideATypedSearch) {
    pmtest::UseManualClock(true);
    for (const char* t : {"ab", "a b", "b"}) Add(t);
    pmtest::AdvanceClock(kCnrTypeAheadPauseMs);
    CnrTypeText(cnr_, "a");
    EXPECT_EQ(c_->CursoredRecord(), records_[0]);
    CnrKeyPress(cnr_, CnrKey::Space);
    CnrTypeText(cnr_, "b");
    EXPECT_EQ(c_->CursoredRecord(), records_[1]) << "\"a b\" after a typed blank";
    CnrKeyPress(cnr_, CnrKey::Up);
    EXPECT_EQ(c_->CursoredRecord(), records_[0]);
    CnrTypeText(cnr_, "a");
    EXPECT_EQ(c_->CursoredRecord(), records_[1]) << "a new search after the arrow key";
    pmtest::AdvanceClock(kCnrTypeAheadPauseMs);
    g_notes.clear();
    CnrKeyPress(cnr_, CnrKey::Space);
    EXPECT_EQ(c_->CursoredRecord(), records_[1]) << "after a pause Space selects";
    EXPECT_EQ(g_notes, std::vector<Note>{}) << "it is selected already";
}

// Keys come to the container as WM_CHAR: a virtual key moves the cursor, a
// character finds a record (a character outside the BMP as two UTF-16
// units), and what the container does not use is answered FALSE, so that
// the driver passes it on.
TEST_F(ContainerViewTest, CharMessagesMoveTheCursorAndFindRecords) {
    pmtest::UseManualClock(true);
    for (const char* t : {"a", "\xF0\x9F\x98\x80 smile", "b"}) Add(t);
    auto key = [&](USHORT flags, USHORT ch, USHORT vk) {
        return LONGFROMMR(WinSendMsg(cnr_, WM_CHAR, MPFROMSH2CH(flags, 1, 0), MPFROM2SHORT(ch, vk)));
    };
    EXPECT_EQ(key(KC_VIRTUALKEY, 0, VK_END), TRUE);
    EXPECT_EQ(c_->CursoredRecord(), records_[2]);
    EXPECT_EQ(key(KC_VIRTUALKEY | KC_KEYUP, 0, VK_HOME), FALSE) << "a release does nothing";
    EXPECT_EQ(c_->CursoredRecord(), records_[2]);
    pmtest::AdvanceClock(kCnrTypeAheadPauseMs);
    EXPECT_EQ(key(KC_CHAR, 0xD83D, 0), TRUE) << "half a pair is kept";
    EXPECT_EQ(c_->CursoredRecord(), records_[2]);
    EXPECT_EQ(key(KC_CHAR, 0xDE00, 0), TRUE);
    EXPECT_EQ(c_->CursoredRecord(), records_[1]) << "the pair found the record";
    EXPECT_EQ(key(KC_CHAR, 0xDE00, 0), FALSE) << "a lone low half is no text";
    EXPECT_EQ(key(KC_CHAR | KC_CTRL, 'a', 0), FALSE) << "a shortcut is for someone else";
    EXPECT_EQ(key(KC_VIRTUALKEY, 0, VK_ESC), FALSE);
    EXPECT_EQ(key(KC_CHAR, 0x1B, 0), FALSE) << "a control character is no text";
    EXPECT_EQ(c_->CursoredRecord(), records_[1]);
}

TEST_F(ContainerViewTest, DragStartReportsRecordAndPointerOnTheDesktop) {
    AddThree();
    CnrBeginDrag(cnr_, {10, 80});
    ASSERT_EQ(g_notes.size(), 1u);
    EXPECT_EQ(g_notes[0].code, CN_INITDRAG);
    EXPECT_EQ(g_drag.hwndCnr, cnr_);
    EXPECT_EQ(g_drag.pRecord, records_[0]);
    // Owner at (100, 50) on the desktop, container at (10, 20) in it.
    EXPECT_EQ(g_drag.x, 120);
    EXPECT_EQ(g_drag.y, 150);
    EXPECT_EQ(g_drag.cx, 4 - 10);  // icon corner minus pointer
    EXPECT_EQ(g_drag.cy, 64 - 80);
    CnrBeginDrag(cnr_, {150, 10});
    EXPECT_EQ(g_drag.pRecord, nullptr);
}

// The owner may remove records while it handles a notification; records
// already gone are not reported.
TEST_F(ContainerViewTest, RecordRemovedByTheOwnerIsNotReported) {
    AddThree();
    RECORDCORE* a = records_[0];
    RECORDCORE* bb = records_[1];
    CnrButton1Down(cnr_, {10, 80});
    g_notes.clear();
    g_onNote = [this, bb](const Note& n) {
        if (n.code == CN_EMPHASIS && n.record != bb) {
            RECORDCORE* victim = bb;
            WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(&victim), MPFROM2SHORT(1, CMA_FREE));
        }
    };
    CnrButton1Down(cnr_, {50, 80});
    EXPECT_EQ(g_notes, (std::vector<Note>{{kId, CN_EMPHASIS, a, kSel}}));
    EXPECT_EQ(c_->CursoredRecord(), nullptr);
}

// The headings and what lies beside the visible part are never a record,
// whatever is scrolled under them: every click there is on the background.
TEST_F(ContainerViewTest, HeadingsAndSpaceBesideTheVisiblePartAreBackground) {
    InsertColumns(cnr_);
    SetView(CV_DETAIL | CA_DETAILSVIEWTITLES);
    for (int i = 0; i < 20; ++i) Add("x");
    const LONG heading = c_->HeadingHeight();
    ASSERT_GT(heading, 0);
    // Scrolled down by three rows: the fourth record now lies under the headings.
    c_->ScrollTo({0, -3 * c_->RowHeight()});
    const POINTL onHeadings{20, 100 - heading / 2};
    ASSERT_NE(c_->RecordAt(c_->WindowToWorkspace(onHeadings)), nullptr) << "no record scrolled under the headings";
    const POINTL firstRow{20, 100 - heading - 2};
    ASSERT_NE(CnrRecordAtWindowPoint(cnr_, firstRow), nullptr);
    // A driver that shows a scroll bar along the bottom, 20 pels high.
    c_->SetViewSize({200, 80});
    const POINTL underBar{20, 10};
    ASSERT_NE(c_->RecordAt(c_->WindowToWorkspace(underBar)), nullptr);

    for (const POINTL& pt : {onHeadings, underBar}) {
        g_notes.clear();
        CnrButton1Down(cnr_, pt);
        CnrButton1DblClk(cnr_, pt);
        CnrContextMenu(cnr_, pt);
        CnrBeginDrag(cnr_, pt);
        EXPECT_EQ(CnrRecordAtWindowPoint(cnr_, pt), nullptr);
        const std::vector<Note> want = {
            {kId, CN_ENTER, nullptr, FALSE}, {kId, CN_CONTEXTMENU, nullptr, 0}, {kId, CN_INITDRAG, nullptr, 0}};
        EXPECT_EQ(g_notes, want) << "at " << pt.x << "," << pt.y;
        EXPECT_EQ(c_->CursoredRecord(), nullptr);
    }
}

// A record the display does not show at the point (it has not drawn the
// current layout yet) is not hit: the click is on what the user sees.
class NotShownDriver : public testsupport::NullDriver {
public:
    bool RecordShownAt(HWND, const RECORDCORE*, POINTL) override { return false; }
};

TEST_F(ContainerViewTest, ARecordTheDisplayDoesNotShowThereIsNotHit) {
    AddThree();
    ASSERT_EQ(CnrRecordAtWindowPoint(cnr_, {10, 80}), records_[0]);
    NotShownDriver driver;
    pm::SetDisplayDriver(&driver);
    CnrButton1Down(cnr_, {10, 80});
    CnrContextMenu(cnr_, {10, 80});
    pm::SetDisplayDriver(nullptr);
    EXPECT_EQ(g_notes, (std::vector<Note>{{kId, CN_CONTEXTMENU, nullptr, 0}}));
}

// An icon placed by hand keeps its place when a scroll bar comes or goes
// (the visible part changes, the window does not) and when the window's
// height changes (as seen from the upper left corner); a new window size
// re-flows the rows only while no icon was placed by hand.
TEST_F(ContainerViewTest, IconsPlacedByHandStayWhenScrollBarsOrTheWindowSizeChange) {
    AddThree();
    c_->ContentRect();
    // Untouched: a narrower visible part (a vertical scroll bar) re-flows.
    c_->SetViewSize({90, 100});
    c_->ContentRect();
    EXPECT_EQ(records_[2]->ptlIcon.x, 4) << "not re-flowed for the narrower visible part";
    c_->SetViewSize({200, 100});
    c_->ContentRect();
    ASSERT_EQ(records_[2]->ptlIcon.x, 84);

    records_[1]->ptlIcon = {150, 10};  // dropped near the lower right corner
    RECORDCORE* moved = records_[1];
    WinSendMsg(cnr_, CM_INVALIDATERECORD, MPFROMP(&moved), MPFROM2SHORT(1, CMA_ERASE));
    c_->ContentRect();
    const POINTL others[] = {records_[0]->ptlIcon, records_[2]->ptlIcon};

    c_->SetViewSize({180, 80});  // both scroll bars appear
    c_->ContentRect();
    EXPECT_EQ(records_[1]->ptlIcon.x, 150);
    EXPECT_EQ(records_[1]->ptlIcon.y, 10);

    pmtest::ResetWorkCounts();
    WinSetWindowPos(cnr_, 0, 0, 0, 220, 120, SWP_SIZE);  // 20 pels wider and higher
    c_->ContentRect();
    EXPECT_EQ(pmtest::WorkCount(pmtest::Work::CnrArrangeAll), 0u) << "everything was arranged again";
    EXPECT_EQ(records_[1]->ptlIcon.x, 150);
    EXPECT_EQ(records_[1]->ptlIcon.y, 30) << "the dropped icon did not keep its distance from the top";
    EXPECT_EQ(records_[0]->ptlIcon.x, others[0].x);
    EXPECT_EQ(records_[0]->ptlIcon.y, others[0].y + 20);
    EXPECT_EQ(records_[2]->ptlIcon.y, others[1].y + 20);
    EXPECT_EQ(c_->RecordAt({160, 40}), records_[1]);
}

}  // namespace
