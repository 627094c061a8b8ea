// The container with the real Qt display driver (offscreen platform): what
// a refresh costs in each view, counted per record, painting included.
//
//   ninja -C build container_bench && QT_QPA_PLATFORM=offscreen build/bench/container_bench
//
// Each case does what the program's refresh does to the container (walk
// the records, update a few fields, allocate, insert and invalidate new
// records one at a time, remove gone ones one at a time) and then lets Qt
// run until it is idle (scroll bars, layout, painting):
//   Steady  nothing came or went;
//   Churn   a tenth of the records replaced (k removed, k appended);
//   Burst   n/5 new records at once, then removed again (untimed);
//   Fill    n records into an empty container, shown and painted once;
//   Memory  resident memory per record: n records allocated, then inserted
//           and shown, and a burst added and removed again (run it alone).
// "per_record" is CPU time per record the container holds; "per_change"
// is CPU time per inserted or removed record.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/resident_memory.h"
#include "platform/qt/qt_driver.h"
#include "pm/pm.h"
#include "pm/pmtest.h"
#include "shell/resources/register_resources.h"

namespace {

// The program's record: a header and its own texts and numbers inline.
struct BenchRecord {
    RECORDCORE core;
    char name[255];
    char module[2049];
    ULONG priority;
    ULONG pid;
    ULONG threads;
    ULONG seen;
};
constexpr ULONG kExtra = sizeof(BenchRecord) - sizeof(RECORDCORE);

struct ViewCase {
    const char* name;
    ULONG attr;
};
const ViewCase kViews[] = {
    {"icon", CV_ICON},
    {"name", CV_NAME},
    {"text", CV_TEXT},
    {"name_flowed", CV_NAME | CV_FLOW},
    {"text_flowed", CV_TEXT | CV_FLOW},
    {"detail", CV_DETAIL | CA_DETAILSVIEWTITLES},
};

MRESULT OwnerProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) { return WinDefWindowProc(hwnd, msg, mp1, mp2); }

class Bench {
public:
    static Bench& Get() {
        static Bench bench;
        return bench;
    }

    // A fresh, shown container in the given view; its records are gone.
    void Open(ULONG attr) {
        if (frame_) WinDestroyWindow(frame_);
        ULONG flags = FCF_TITLEBAR | FCF_SIZEBORDER;
        frame_ = WinCreateStdWindow(HWND_DESKTOP, 0, &flags, "BenchOwner", "Bench", 0, 0, 1, &client_);
        WinSetWindowPos(frame_, 0, 20, 20, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
        cnr_ = WinCreateWindow(client_, WC_CONTAINER, "",
                               WS_VISIBLE | CCS_AUTOPOSITION | CCS_VERIFYPOINTERS | CCS_READONLY, 0, 0, 780, 560,
                               client_, HWND_TOP, 2, nullptr, nullptr);
        WinSetPresParam(cnr_, PP_FONTNAMESIZE, 7, const_cast<char*>("8.Helv"));
        InsertColumns();
        CNRINFO info{};
        info.cb = sizeof info;
        info.flWindowAttr = attr;
        WinSendMsg(cnr_, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
        Idle();
        next_ = 1;
    }

    // Appends one record the way a merge does.
    void Append() { Insert(Allocate()); }

    // A new record with the next process's values, not inserted.
    BenchRecord* Allocate() {
        auto* r = static_cast<BenchRecord*>(WinSendMsg(cnr_, CM_ALLOCRECORD, MPFROMLONG(kExtra), MPFROMLONG(1)));
        ULONG pid = next_++;
        std::snprintf(r->name, sizeof r->name, "prog%lu", static_cast<unsigned long>(pid % 97));
        std::snprintf(r->module, sizeof r->module, "/usr/lib/bench/bin/prog%lu", static_cast<unsigned long>(pid % 97));
        r->pid = pid;
        r->priority = 0x200;
        r->threads = 1 + pid % 8;
        r->core.pszIcon = r->core.pszName = r->core.pszText = r->name;
        r->core.hptrIcon = icon_;
        return r;
    }

    // Inserts a record at the end and invalidates it, one message each.
    void Insert(BenchRecord* r) {
        RECORDINSERT ri{};
        ri.cb = sizeof ri;
        ri.pRecordOrder = CMA_AS_PTR<RECORDCORE>(CMA_END);
        ri.zOrder = CMA_TOP;
        ri.cRecordsInsert = 1;
        WinSendMsg(cnr_, CM_INSERTRECORD, MPFROMP(r), MPFROMP(&ri));
        PRECORDCORE one[] = {&r->core};
        WinSendMsg(cnr_, CM_INVALIDATERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_NOREPOSITION));
    }

    // Walks every record and touches its numbers, as the merges of a
    // refresh that changes nothing do.
    void Touch() {
        for (auto* r = First(); r != nullptr; r = Next(r)) {
            r->seen = 1;
            r->threads = 1 + (r->threads % 8);
        }
    }

    // Removes `count` records, one call each, every tenth from the front.
    void RemoveSome(ULONG count) {
        std::vector<BenchRecord*> victims;
        ULONG i = 0;
        for (auto* r = First(); r != nullptr && victims.size() < count; r = Next(r), ++i) {
            if (i % 10 == 0) victims.push_back(r);
        }
        for (auto* r = Last(); r != nullptr && victims.size() < count; r = Prev(r)) victims.push_back(r);
        for (BenchRecord* r : victims) {
            PRECORDCORE one[] = {&r->core};
            WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
        }
    }

    void RemoveLast(ULONG count) {
        for (ULONG i = 0; i < count; ++i) {
            PRECORDCORE one[] = {&Last()->core};
            WinSendMsg(cnr_, CM_REMOVERECORD, MPFROMP(one), MPFROM2SHORT(1, CMA_FREE | CMA_INVALIDATE));
        }
    }

    // Lets the driver bring the window up to date and paint it.
    static void Idle() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        pmtest::PumpMessages();
    }

    ULONG Count() {
        CNRINFO info{};
        WinSendMsg(cnr_, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof info));
        return info.cRecords;
    }

private:
    Bench() {
        static int argc = 1;
        static char name[] = "container_bench";
        static char* argv[] = {name, nullptr};
        std::string error;
        if (!pmqt::InstallDriver(argc, argv, &error)) {
            std::fprintf(stderr, "no display driver: %s\n", error.c_str());
            std::exit(1);
        }
        HAB hab = WinInitialize(0);
        WinCreateMsgQueue(hab, 0);
        RegisterTaskwartResources();
        WinRegisterClass(hab, "BenchOwner", OwnerProc, CS_SIZEREDRAW, 0);
        icon_ = WinLoadPointer(HWND_DESKTOP, 0, 3);
    }

    void InsertColumns() {
        struct Spec {
            const char* title;
            ULONG flData;
            ULONG off;
        };
        const Spec specs[] = {
            {"Icon", CFA_BITMAPORICON | CFA_SEPARATOR, offsetof(RECORDCORE, hptrIcon)},
            {"Name", CFA_STRING | CFA_SEPARATOR, offsetof(BenchRecord, name)},
            {"Module", CFA_STRING | CFA_SEPARATOR, offsetof(BenchRecord, module)},
            {"Priorität", CFA_ULONG | CFA_SEPARATOR, offsetof(BenchRecord, priority)},
            {"PID", CFA_ULONG | CFA_SEPARATOR, offsetof(BenchRecord, pid)},
            {"Threads", CFA_ULONG, offsetof(BenchRecord, threads)},
        };
        auto* first = static_cast<FIELDINFO*>(WinSendMsg(cnr_, CM_ALLOCDETAILFIELDINFO, MPFROMSHORT(6), MPVOID));
        FIELDINFO* f = first;
        for (const Spec& s : specs) {
            f->flData = s.flData;
            f->flTitle = CFA_CENTER;
            f->pTitleData = const_cast<char*>(s.title);
            f->offStruct = s.off;
            f = f->pNextFieldInfo;
        }
        FIELDINFOINSERT fi{};
        fi.cb = sizeof fi;
        fi.pFieldInfoOrder = CMA_AS_PTR<FIELDINFO>(CMA_FIRST);
        fi.cFieldInfoInsert = 6;
        WinSendMsg(cnr_, CM_INSERTDETAILFIELDINFO, MPFROMP(first), MPFROMP(&fi));
    }

    BenchRecord* Query(void* after, USHORT cmd) {
        return static_cast<BenchRecord*>(
            WinSendMsg(cnr_, CM_QUERYRECORD, MPFROMP(after), MPFROM2SHORT(cmd, CMA_ITEMORDER)));
    }
    BenchRecord* First() { return Query(nullptr, CMA_FIRST); }
    BenchRecord* Last() { return Query(nullptr, CMA_LAST); }
    BenchRecord* Next(BenchRecord* r) { return Query(r, CMA_NEXT); }
    BenchRecord* Prev(BenchRecord* r) { return Query(r, CMA_PREV); }

    HWND frame_ = 0;
    HWND client_ = 0;
    HWND cnr_ = 0;
    HPOINTER icon_ = 0;
    ULONG next_ = 1;
};

void Fill(Bench& b, ULONG n) {
    for (ULONG i = 0; i < n; ++i) b.Append();
}

// A shown container in the view with n records, laid out and painted.
Bench& Filled(ULONG attr, ULONG n) {
    Bench& b = Bench::Get();
    b.Open(attr);
    Fill(b, n);
    Bench::Idle();
    return b;
}

// CPU time per `units` (records held, or records changed) of an iteration.
benchmark::Counter Per(ULONG units) {
    return benchmark::Counter(static_cast<double>(units),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Steady(benchmark::State& state, ULONG attr) {
    const auto n = static_cast<ULONG>(state.range(0));
    Bench& b = Filled(attr, n);
    for (auto _ : state) {
        b.Touch();
        Bench::Idle();
    }
    state.counters["per_record"] = Per(n);
}

void BM_Churn(benchmark::State& state, ULONG attr) {
    const auto n = static_cast<ULONG>(state.range(0));
    const ULONG k = n / 10;
    Bench& b = Filled(attr, n);
    for (auto _ : state) {
        b.Touch();
        for (ULONG i = 0; i < k; ++i) b.Append();
        b.RemoveSome(k);
        Bench::Idle();
    }
    state.counters["per_record"] = Per(n);
    state.counters["per_change"] = Per(2 * k);
}

void BM_Burst(benchmark::State& state, ULONG attr) {
    const auto n = static_cast<ULONG>(state.range(0));
    const ULONG k = n / 5;
    Bench& b = Filled(attr, n);
    for (auto _ : state) {
        b.Touch();
        for (ULONG i = 0; i < k; ++i) b.Append();
        Bench::Idle();
        state.PauseTiming();
        b.RemoveLast(k);
        Bench::Idle();
        state.ResumeTiming();
    }
    state.counters["per_change"] = Per(k);
}

void BM_Fill(benchmark::State& state, ULONG attr) {
    Bench& b = Bench::Get();
    const auto n = static_cast<ULONG>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        b.Open(attr);
        state.ResumeTiming();
        Fill(b, n);
        Bench::Idle();
    }
    state.counters["per_record"] = Per(n);
}

using bench::RssKib;

// Resident bytes per record: "allocated_bytes" for the record blocks alone
// (the program's bytes, the container's in front, the allocator's, the set
// of live records), "shown_bytes" for what inserting, laying out, painting
// and a burst that comes and goes add on top (the layout table, the
// driver's own), and "bytes_per_record" for both. The heap gives its free
// pages back before each reading.
void BM_Memory(benchmark::State& state, ULONG attr) {
    const auto n = static_cast<ULONG>(state.range(0));
    Bench& b = Bench::Get();
    double allocated = 0, shown = 0;
    for (auto _ : state) {
        b.Open(attr);
        // Fonts, glyphs and icon images come with the first records shown,
        // once: they are not a record's.
        for (int i = 0; i < 200; ++i) b.Append();
        Bench::Idle();
        b.RemoveLast(200);
        Bench::Idle();
        std::vector<BenchRecord*> records(n);
        malloc_trim(0);
        const long empty = RssKib();
        for (BenchRecord*& r : records) r = b.Allocate();
        malloc_trim(0);
        const long allocatedKib = RssKib();
        for (BenchRecord* r : records) b.Insert(r);
        Bench::Idle();
        // Records freed among others would leave holes of less than a page
        // in the heap, resident though the next records fill them: the
        // burst goes from the end.
        for (ULONG i = 0; i < n / 10; ++i) b.Append();
        Bench::Idle();
        b.RemoveLast(n / 10);
        Bench::Idle();
        malloc_trim(0);
        const long shownKib = RssKib();
        allocated = static_cast<double>(allocatedKib - empty) * 1024.0 / n;
        shown = static_cast<double>(shownKib - allocatedKib) * 1024.0 / n;
    }
    state.counters["allocated_bytes"] = allocated;
    state.counters["shown_bytes"] = shown;
    state.counters["bytes_per_record"] = allocated + shown;
}

void RegisterAll() {
    for (const ViewCase& v : kViews) {
        const ULONG attr = v.attr;
        auto add = [&](const char* what, void (*fn)(benchmark::State&, ULONG)) {
            benchmark::RegisterBenchmark((std::string(what) + "/" + v.name).c_str(),
                                         [fn, attr](benchmark::State& s) { fn(s, attr); })
                ->Arg(1000)
                ->Arg(5000)
                ->Arg(20000)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
        };
        add("Steady", BM_Steady);
        add("Churn", BM_Churn);
        add("Burst", BM_Burst);
        add("Fill", BM_Fill);
        benchmark::RegisterBenchmark((std::string("Memory/") + v.name).c_str(),
                                     [attr](benchmark::State& s) { BM_Memory(s, attr); })
            ->Arg(20000)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
