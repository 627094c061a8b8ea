// The container's records, columns and messages: allocation, item order,
// removal, pointer checks, sorting, emphasis, column binding and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/container.h"
#include "pm/pm.h"
#include "pm/pmtest.h"

namespace {

using pm::internal::Container;
using pm::internal::ContainerFromWindow;

// The owner's view of the notifications: code and record only.
struct Notified {
    USHORT code;
    PRECORDCORE record;
    ULONG mask;
    // Comparing all three fields lets a test match a whole vector of notes at once, order and
    // length included. The record is compared by address and is not read, so a note may name a
    // record freed since.
    bool operator==(const Notified&) const = default;
};
// A window procedure is a plain function without access to the fixture, so the notes go to a
// global. SetUp empties it, and a test clears it again before a step whose notes it wants alone.
std::vector<Notified> g_notes;

// Keeps CN_EMPHASIS and hands everything else to the default procedure, so other notifications
// never show up in the expected lists.
MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CONTROL && SHORT2FROMMP(mp1) == CN_EMPHASIS) {
        auto* n = static_cast<NOTIFYRECORDEMPHASIS*>(mp2);
        // The fields are copied out, so the test keeps no pointer to the notification structure
        // after the call returns.
        g_notes.push_back({CN_EMPHASIS, n->pRecord, n->fEmphasisMask});
        return nullptr;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// The program's own bytes behind each record header. Alloc passes this size as the extra bytes per
// record, and Data finds them again.
struct OwnData {
    char name[12];
    ULONG number;
};

// Each test gets a fresh owner window and one container, cnr_, whose WM_CONTROL messages end up in
// OwnerProc. The helpers build on each other: Alloc makes records, Named fills one, Add also
// inserts it, and Order reads the result back as a string.
class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        pmtest::Reset();
        g_notes.clear();
        hab_ = WinInitialize(0);
        hmq_ = WinCreateMsgQueue(hab_, 0);
        WinRegisterClass(hab_, "CnrTestOwner", OwnerProc, 0, 0);
        owner_ = WinCreateWindow(HWND_OBJECT, "CnrTestOwner", "", 0, 0, 0, 0, 0, 0, HWND_TOP, 1, nullptr, nullptr);
        // CCS_VERIFYPOINTERS matters here: several tests pass freed or foreign pointers on purpose
        // and expect an error answer.
        cnr_ = NewContainer(CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a null
        // window.
        ASSERT_NE(cnr_, 0u);
    }
    void TearDown() override { pmtest::Reset(); }

    HWND NewContainer(ULONG style) {
        return WinCreateWindow(owner_, WC_CONTAINER, "", WS_VISIBLE | style, 0, 0, 300, 200, owner_, HWND_TOP, 2,
                               nullptr, nullptr);
    }
    // Talks to cnr_ only; a test with a second container has to call WinSendMsg itself.
    MRESULT Send(ULONG msg, MPARAM mp1, MPARAM mp2) { return WinSendMsg(cnr_, msg, mp1, mp2); }

    RECORDCORE* Alloc(ULONG count = 1) {
        return static_cast<RECORDCORE*>(Send(CM_ALLOCRECORD, MPFROMLONG(sizeof(OwnData)), MPFROMLONG(count)));
    }
    // One RECORDCORE past the pointer is the first extra byte. This holds only for records
    // allocated with room for OwnData, not for those a test allocates with 8 extra bytes.
    static OwnData* Data(RECORDCORE* r) { return reinterpret_cast<OwnData*>(r + 1); }
    RECORDCORE* Named(const char* name, ULONG number = 0) {
        RECORDCORE* r = Alloc();
        // Copies at most 11 of the 12 bytes. The last one stays zero because new records are
        // zeroed, so a longer name is cut but still terminated.
        std::strncpy(Data(r)->name, name, sizeof Data(r)->name - 1);
        Data(r)->number = number;
        // The texts point into the record itself, so they live exactly as long as it does and need
        // no freeing of their own.
        r->pszIcon = r->pszName = r->pszText = Data(r)->name;
        return r;
    }
    // Answers the number of records in the container afterwards, or 0 when the insertion is
    // refused. The order is CMA_FIRST, CMA_END or a record already inserted, which the new one
    // then follows.
    ULONG Insert(RECORDCORE* r, ULONG count = 1, PRECORDCORE order = CMA_AS_PTR(CMA_END)) {
        RECORDINSERT ri{sizeof(RECORDINSERT), order, nullptr, FALSE, CMA_TOP, count};
        return LONGFROMMR(Send(CM_INSERTRECORD, MPFROMP(r), MPFROMP(&ri)));
    }
    RECORDCORE* Add(const char* name, ULONG number = 0) {
        RECORDCORE* r = Named(name, number);
        Insert(r);
        return r;
    }
    // For CMA_FIRST and CMA_LAST the record is null; CMA_NEXT and CMA_PREV start from the given
    // record. Null comes back at either end and for a record the container rejects.
    RECORDCORE* Query(RECORDCORE* r, USHORT cmd) {
        return static_cast<RECORDCORE*>(Send(CM_QUERYRECORD, MPFROMP(r), MPFROM2SHORT(cmd, CMA_ITEMORDER)));
    }
    // Joins the names by walking from the first record to the last, so \"abc\" stands for three
    // one-letter records. An empty container gives an empty string.
    std::string Order() {
        std::string s;
        for (RECORDCORE* r = Query(nullptr, CMA_FIRST); r != nullptr; r = Query(r, CMA_NEXT)) s += Data(r)->name;
        return s;
    }

    HAB hab_ = 0;
    HMQ hmq_ = 0;
    HWND owner_ = 0;
    HWND cnr_ = 0;
};

TEST_F(ContainerTest, AllocatedRecordsAreZeroedChainedAndNotInserted) {
    RECORDCORE* first = Alloc(3);
    ASSERT_NE(first, nullptr);
    int n = 0;
    // The chain must end in null after the third record, or the count checked below would be
    // wrong.
    for (RECORDCORE* r = first; r != nullptr; r = r->preccNextRecord, ++n) {
        EXPECT_EQ(r->cb, sizeof(RECORDCORE));
        EXPECT_EQ(r->flRecordAttr, 0u);
        EXPECT_EQ(r->pszText, nullptr);
        EXPECT_EQ(Data(r)->number, 0u);
        EXPECT_EQ(Data(r)->name[0], '\0');
    }
    EXPECT_EQ(n, 3);
    EXPECT_EQ(Query(nullptr, CMA_FIRST), nullptr);
    // One insertion takes the whole chain from its first record, and the chain order becomes the
    // item order.
    EXPECT_EQ(Insert(first, 3), 3u);
    EXPECT_EQ(Query(first, CMA_NEXT), first->preccNextRecord);
}

// The order grows as b, bc, abc and then abxc, which is why the last insertion answers 4.
TEST_F(ContainerTest, InsertionPlacesRecordsInItemOrder) {
    RECORDCORE* b = Add("b");
    Insert(Named("c"));  // at the end
    Insert(Named("a"), 1, CMA_AS_PTR(CMA_FIRST));
    EXPECT_EQ(Insert(Named("x"), 1, b), 4u);  // after b
    EXPECT_EQ(Order(), "abxc");
    EXPECT_EQ(Data(Query(nullptr, CMA_LAST))->name, std::string("c"));
    EXPECT_EQ(Data(Query(b, CMA_PREV))->name, std::string("a"));
    EXPECT_EQ(Query(Query(nullptr, CMA_LAST), CMA_NEXT), nullptr);
    EXPECT_EQ(Query(Query(nullptr, CMA_FIRST), CMA_PREV), nullptr);
}

TEST_F(ContainerTest, RemovedRecordStaysAllocatedUnlessFreed) {
    RECORDCORE* a = Add("a");
    RECORDCORE* b = Add("b");
    Add("c");
    // The message takes an array of record pointers, so the address of one pointer serves as an
    // array of one. The answer is the number of records left: three minus one.
    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVERECORD, MPFROMP(&b), MPFROM2SHORT(1, CMA_INVALIDATE))), 2u);
    EXPECT_EQ(Order(), "ac");
    EXPECT_EQ(Insert(b), 3u);  // removed, not freed: it can come back
    EXPECT_EQ(Order(), "acb");

    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVERECORD, MPFROMP(&a), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE))), 2u);
    EXPECT_EQ(Order(), "cb");
    // The pointer now dangles. It may be passed as a value to be checked, but Data(a) must not be
    // used any more.
    EXPECT_EQ(Insert(a), 0u);  // freed: unknown from now on
    EXPECT_EQ(Query(a, CMA_NEXT), nullptr);
}

TEST_F(ContainerTest, RemoveAllWithFreeEmptiesTheContainer) {
    for (const char* name : {"a", "b", "c"}) Add(name);
    // The address is saved before everything is freed, to have a stale pointer for the second
    // freeing below.
    RECORDCORE* b = Query(Query(nullptr, CMA_FIRST), CMA_NEXT);
    // A null array with count 0 means all records, and the answer 0 is the number left, not an
    // error.
    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVERECORD, nullptr, MPFROM2SHORT(0, CMA_FREE))), 0u);
    EXPECT_EQ(Query(nullptr, CMA_FIRST), nullptr);
    EXPECT_EQ(Send(CM_FREERECORD, MPFROMP(&b), MPFROMLONG(1)), MRFROMLONG(FALSE));  // already freed
    EXPECT_EQ(Order(), "");
    Add("d");
    EXPECT_EQ(Order(), "d");
}

TEST_F(ContainerTest, FreeRecordTakesOnlyRecordsOutsideTheContainer) {
    RECORDCORE* kept = Add("a");
    RECORDCORE* loose = Named("b");
    // A record still in the container has to be removed first; the refusal leaves it in place, as
    // the final order shows.
    EXPECT_EQ(Send(CM_FREERECORD, MPFROMP(&kept), MPFROMLONG(1)), MRFROMLONG(FALSE));
    EXPECT_EQ(Send(CM_FREERECORD, MPFROMP(&loose), MPFROMLONG(1)), MRFROMLONG(TRUE));
    EXPECT_EQ(Order(), "a");
}

// Every message that takes a record answers an error for a pointer that is
// no live record of this container, and never reads through it.
TEST_F(ContainerTest, VerifyPointersRejectsForeignAndStaleRecords) {
    RECORDCORE* inserted = Add("a");
    RECORDCORE* loose = Named("l");
    RECORDCORE* freed = Named("f");
    Send(CM_FREERECORD, MPFROMP(&freed), MPFROMLONG(1));
    HWND other = NewContainer(CCS_VERIFYPOINTERS);
    // A live record with valid memory, but allocated by the other container, so only a check of
    // ownership can reject it.
    auto* foreign = static_cast<RECORDCORE*>(WinSendMsg(other, CM_ALLOCRECORD, MPFROMLONG(8), MPFROMLONG(1)));
    RECORDCORE onStack{};
    auto* garbage = reinterpret_cast<RECORDCORE*>(std::uintptr_t{0x1238});

    struct Case {
        const char* what;
        RECORDCORE* record;
        bool loneOk;  // the loose record is right for insertion and freeing
    };
    const Case cases[] = {{"freed", freed, false},
                          {"foreign", foreign, false},
                          {"on the stack", &onStack, false},
                          {"garbage", garbage, false},
                          {"loose", loose, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The array messages need the address of a pointer that is not const, hence the local
        // copy.
        RECORDCORE* r = c.record;
        EXPECT_EQ(Query(r, CMA_NEXT), nullptr);
        EXPECT_EQ(Query(r, CMA_PREV), nullptr);
        // The error value differs from 0, which would mean that the last record was removed.
        EXPECT_EQ(LONGFROMMR(Send(CM_REMOVERECORD, MPFROMP(&r), MPFROM2SHORT(1, CMA_FREE))), 0xFFFFFFFFu);
        EXPECT_EQ(Send(CM_INVALIDATERECORD, MPFROMP(&r), MPFROM2SHORT(1, CMA_NOREPOSITION)), MRFROMLONG(FALSE));
        EXPECT_EQ(Send(CM_SETRECORDEMPHASIS, MPFROMP(r), MPFROM2SHORT(TRUE, CRA_SELECTED)), MRFROMLONG(FALSE));
        EXPECT_EQ(Send(CM_QUERYRECORDEMPHASIS, MPFROMP(r), MPFROMLONG(CRA_SELECTED)), nullptr);
        // A record may follow only one that is in the container.
        RECORDCORE* fresh = Named("n");
        EXPECT_EQ(Insert(fresh, 1, r), 0u);
        // The refused insertion left the record outside the container, so it can be freed here and
        // does not pile up over the cases.
        Send(CM_FREERECORD, MPFROMP(&fresh), MPFROMLONG(1));
        // Inserting the loose record would succeed and change the order checked at the end, so
        // that case stops here.
        if (!c.loneOk) {
            EXPECT_EQ(Insert(r), 0u);
            EXPECT_EQ(Send(CM_FREERECORD, MPFROMP(&r), MPFROMLONG(1)), MRFROMLONG(FALSE));
        }
    }
    EXPECT_EQ(Insert(inserted), 0u);  // already inserted
    // A bad entry anywhere in an array changes nothing.
    RECORDCORE* mixed[] = {inserted, freed};
    // The valid record comes first in the array, so a removal that checked entries one by one as
    // it went would already have taken it out.
    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVERECORD, MPFROMP(mixed), MPFROM2SHORT(2, CMA_FREE))), 0xFFFFFFFFu);
    EXPECT_EQ(Order(), "a");
}

SHORT ByNumber(PRECORDCORE a, PRECORDCORE b, PVOID storage) {
    ++*static_cast<int*>(storage);
    // The numbers are compared rather than subtracted: they are unsigned, so 0 - 1 would wrap to a
    // huge value.
    auto na = reinterpret_cast<OwnData*>(a + 1)->number, nb = reinterpret_cast<OwnData*>(b + 1)->number;
    return static_cast<SHORT>(na < nb ? -1 : na > nb ? 1 : 0);
}
// Ignores the records and goes by the call count alone: counts 1, 2 and 3 answer 0, 1 and -1, then
// the cycle repeats. No consistent order can satisfy this.
SHORT Contrary(PRECORDCORE, PRECORDCORE, PVOID storage) {
    return static_cast<SHORT>((++*static_cast<int*>(storage) % 3) - 1);  // answers at random
}

TEST_F(ContainerTest, SortIsStableAndSurvivesAnInconsistentComparator) {
    const std::pair<const char*, ULONG> items[] = {{"a", 2}, {"b", 1}, {"c", 2}, {"d", 1}, {"e", 0}, {"f", 2}};
    for (auto [name, number] : items) Add(name, number);
    int calls = 0;
    EXPECT_EQ(Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(&ByNumber), &calls), MRFROMLONG(TRUE));
    // Number 0 is e, number 1 is b and d, number 2 is a, c and f. Equal numbers keep their order
    // of insertion, which is what makes the sort stable.
    EXPECT_EQ(Order(), "ebdacf");
    EXPECT_GT(calls, 0);  // the user data reached the comparator

    EXPECT_EQ(Send(CM_SORTRECORD, reinterpret_cast<MPARAM>(&Contrary), &calls), MRFROMLONG(TRUE));
    std::string order = Order();
    // Sorting the letters removes the unpredictable order, so a lost or doubled record is all that
    // can make the comparison fail.
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, "abcdef");  // the same records, in some order
}

TEST_F(ContainerTest, EmphasisKeepsOneSelectionAndNotifiesEveryChange) {
    RECORDCORE* a = Add("a");
    RECORDCORE* b = Add("b");
    auto set = [this](RECORDCORE* r, bool on, ULONG attrs) {
        return Send(CM_SETRECORDEMPHASIS, MPFROMP(r), MPFROM2SHORT(on, static_cast<USHORT>(attrs)));
    };
    EXPECT_EQ(set(a, true, CRA_SELECTED), MRFROMLONG(TRUE));
    EXPECT_EQ(set(a, true, CRA_SELECTED), MRFROMLONG(TRUE));  // no change: no notification
    set(b, true, CRA_SELECTED | CRA_CURSORED);
    set(b, true, CRA_SOURCE);
    set(b, false, CRA_SOURCE);
    // Five calls give five notes: the second call gives none, and the third gives two, with both
    // of b's new attributes in a single mask.
    const std::vector<Notified> want = {{CN_EMPHASIS, a, CRA_SELECTED},
                                        {CN_EMPHASIS, a, CRA_SELECTED},  // a loses it before b gets it
                                        {CN_EMPHASIS, b, CRA_SELECTED | CRA_CURSORED},
                                        {CN_EMPHASIS, b, CRA_SOURCE},
                                        {CN_EMPHASIS, b, CRA_SOURCE}};
    EXPECT_EQ(g_notes, want);
    EXPECT_EQ(a->flRecordAttr & CRA_SELECTED, 0u);
    // CMA_FIRST searches from the top and finds b, since a has lost the selection. Starting from b
    // searches only behind it, so the next query answers null.
    EXPECT_EQ(Send(CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_AS_PTR(CMA_FIRST)), MPFROMLONG(CRA_SELECTED)), MRFROMP(b));
    EXPECT_EQ(Send(CM_QUERYRECORDEMPHASIS, MPFROMP(b), MPFROMLONG(CRA_SELECTED)), nullptr);

    // The whole container takes source emphasis; that is no record's change.
    g_notes.clear();
    EXPECT_EQ(Send(CM_SETRECORDEMPHASIS, nullptr, MPFROM2SHORT(TRUE, CRA_SOURCE)), MRFROMLONG(TRUE));
    EXPECT_TRUE(ContainerFromWindow(cnr_)->SourceEmphasis());
    Send(CM_SETRECORDEMPHASIS, nullptr, MPFROM2SHORT(FALSE, CRA_SOURCE));
    EXPECT_FALSE(ContainerFromWindow(cnr_)->SourceEmphasis());
    EXPECT_TRUE(g_notes.empty());
}

TEST_F(ContainerTest, RemovingTheSelectedRecordClearsSelectionAndCursor) {
    RECORDCORE* a = Add("a");
    Send(CM_SETRECORDEMPHASIS, MPFROMP(a), MPFROM2SHORT(TRUE, CRA_SELECTED | CRA_CURSORED));
    Send(CM_REMOVERECORD, MPFROMP(&a), MPFROM2SHORT(1, CMA_FREE));
    EXPECT_EQ(ContainerFromWindow(cnr_)->CursoredRecord(), nullptr);
    RECORDCORE* b = Add("b");
    g_notes.clear();
    Send(CM_SETRECORDEMPHASIS, MPFROMP(b), MPFROM2SHORT(TRUE, CRA_SELECTED));
    // A selection still remembered for the freed record would add a note for it ahead of this one.
    EXPECT_EQ(g_notes, (std::vector<Notified>{{CN_EMPHASIS, b, CRA_SELECTED}}));
}

TEST_F(ContainerTest, WindowAttributesAreSetAndQueried) {
    CNRINFO info{};
    info.cb = sizeof info;
    info.flWindowAttr = CV_DETAIL | CV_FLOW | CA_DETAILSVIEWTITLES | CA_DRAWICON;
    // The flag in mp2 names the field to take over, here the window attributes alone.
    EXPECT_EQ(Send(CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR)), MRFROMLONG(TRUE));
    Add("a");
    CNRINFO got{};
    EXPECT_EQ(LONGFROMMR(Send(CM_QUERYCNRINFO, MPFROMP(&got), MPFROMSHORT(sizeof got))), sizeof got);
    EXPECT_EQ(got.cb, sizeof(CNRINFO));
    EXPECT_EQ(got.flWindowAttr, info.flWindowAttr);
    EXPECT_EQ(got.cRecords, 1u);
    EXPECT_EQ(ContainerFromWindow(cnr_)->View(), pm::internal::CnrView::Detail);
}

// Each refusal the program can meet, once; the next call succeeds again.
TEST_F(ContainerTest, InjectedFaultsRefuseOnce) {
    FIELDINFO* spare = static_cast<FIELDINFO*>(Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(2), nullptr));
    ASSERT_NE(spare, nullptr);
    // The count of 1 inserts only the given column, even though it is still chained to the next
    // spare one.
    FIELDINFOINSERT fi{sizeof fi, CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 1};
    CNRINFO info{};
    info.flWindowAttr = CV_TEXT;
    struct Case {
        pmtest::Fault fault;
        std::function<MRESULT()> call;
    };
    const Case cases[] = {
        {pmtest::Fault::AllocRecord, [&] { return Send(CM_ALLOCRECORD, MPFROMLONG(8), MPFROMLONG(1)); }},
        {pmtest::Fault::AllocFieldInfo, [&] { return Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(1), nullptr); }},
        {pmtest::Fault::InsertFieldInfo,
         [&] {
             FIELDINFO* f = spare;
             // The chain is advanced before the call and set back if it is refused, so the retry
             // after the fault offers the same column again.
             spare = spare->pNextFieldInfo;  // a new column each time it succeeds
             MRESULT r = Send(CM_INSERTDETAILFIELDINFO, MPFROMP(f), MPFROMP(&fi));
             if (r == nullptr) spare = f;
             return r;
         }},
        {pmtest::Fault::SetCnrInfo, [&] { return Send(CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        pmtest::InjectFault(c.fault);
        // The injected fault is used up by the first call, so the same call made again must
        // succeed.
        EXPECT_EQ(c.call(), nullptr);
        EXPECT_NE(c.call(), nullptr);
    }
}

TEST_F(ContainerTest, ColumnsAreInsertedInOrderAndCountedBack) {
    auto alloc = [this](USHORT n) {
        return static_cast<FIELDINFO*>(Send(CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(n), nullptr));
    };
    FIELDINFO* three = alloc(3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(three->cb, sizeof(FIELDINFO));
    FIELDINFO* last = alloc(1);
    FIELDINFO* first = alloc(1);
    FIELDINFOINSERT fi{sizeof fi, CMA_AS_PTR<FIELDINFO>(CMA_FIRST), FALSE, 3};
    EXPECT_EQ(LONGFROMMR(Send(CM_INSERTDETAILFIELDINFO, MPFROMP(three), MPFROMP(&fi))), 3u);
    // The count stays at five columns in the end because a refused insertion adds none; 0 is the
    // refusal, as for records.
    EXPECT_EQ(LONGFROMMR(Send(CM_INSERTDETAILFIELDINFO, MPFROMP(three), MPFROMP(&fi))), 0u);  // already in
    fi.cFieldInfoInsert = 1;
    fi.pFieldInfoOrder = CMA_AS_PTR<FIELDINFO>(CMA_END);
    EXPECT_EQ(LONGFROMMR(Send(CM_INSERTDETAILFIELDINFO, MPFROMP(last), MPFROMP(&fi))), 4u);
    fi.pFieldInfoOrder = CMA_AS_PTR<FIELDINFO>(CMA_FIRST);
    EXPECT_EQ(LONGFROMMR(Send(CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fi))), 5u);
    // The three columns are reached through the links made at allocation, which must still be
    // intact after the other insertions.
    const std::vector<FIELDINFO*> want = {first, three, three->pNextFieldInfo, three->pNextFieldInfo->pNextFieldInfo,
                                          last};
    EXPECT_EQ(ContainerFromWindow(cnr_)->Columns(), want);
    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVEDETAILFIELDINFO, MPFROMP(&first), MPFROM2SHORT(1, CMA_FREE))), 4u);
    // The column was freed by the line before, so the stale pointer gives the error value instead
    // of a count.
    EXPECT_EQ(LONGFROMMR(Send(CM_REMOVEDETAILFIELDINFO, MPFROMP(&first), MPFROM2SHORT(1, CMA_FREE))), 0xFFFFFFFFu);
}

// Column binding: PSZ fields of the header, texts kept inline in the
// record's own bytes, numbers and icon handles; nothing outside the record.
TEST_F(ContainerTest, CellsReadTheBoundFieldWithinTheRecord) {
    RECORDCORE* r = Named("Zeta", 4711);
    r->hptrIcon = 77;
    Insert(r);
    Container* c = ContainerFromWindow(cnr_);
    struct Case {
        ULONG flData;
        ULONG offStruct;
        std::string text;
    };
    // Offsets count from the start of the record header. The first case follows a pointer stored
    // in the header, while the second reads characters lying in the record itself; both give the
    // same text.
    const Case cases[] = {
        {CFA_STRING, offsetof(RECORDCORE, pszName), "Zeta"},
        {CFA_STRING, sizeof(RECORDCORE) + offsetof(OwnData, name), "Zeta"},
        {CFA_ULONG, sizeof(RECORDCORE) + offsetof(OwnData, number), "4711"},
        {CFA_STRING, offsetof(RECORDCORE, cb), ""},             // not a text field of the header
        {CFA_ULONG, sizeof(RECORDCORE) + sizeof(OwnData), ""},  // behind the record
        {CFA_STRING, 1u << 20, ""},
    };
    for (const Case& k : cases) {
        // The column is described on the stack and never inserted, as CellText needs only its data
        // type and offset.
        FIELDINFO f{};
        f.flData = k.flData;
        f.offStruct = k.offStruct;
        EXPECT_EQ(c->CellText(f, r), k.text) << k.offStruct;
    }
    FIELDINFO icon{};
    icon.flData = CFA_BITMAPORICON;
    icon.offStruct = offsetof(RECORDCORE, hptrIcon);
    EXPECT_EQ(c->CellIcon(icon, r), 77u);
    // A text that fills the record to its end without a terminator stops there.
    std::memset(Data(r), 'x', sizeof(OwnData));
    FIELDINFO tail{};
    tail.flData = CFA_STRING;
    // Starts two bytes before the end of the record. The fill has overwritten every zero byte
    // there, so only the record's size can end the text, after two characters.
    tail.offStruct = sizeof(RECORDCORE) + sizeof(OwnData) - 2;
    EXPECT_EQ(c->CellText(tail, r), "xx");
}

}  // namespace
