// A refresh in steps: listing and walk on a reader thread, the merges in
// slices on the container's thread.
#include "tasklist/refresh_steps.h"

#include <condition_variable>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "pm/procstat.h"
#include "shell/shared/globals.h"
#include "tasklist/process_walk.h"
#include "shell/shared/record_index.h"
#include "tasklist/task_list.h"

namespace {

// The merges of one walk, in its order; the texts in one block, so that
// handing a listing over costs no allocation per process.
struct Listing {
    struct Merge {
        std::size_t text;  // offset into texts
        ULONG priority;
        ULONG pid;
        ULONG threads;
        ULONGLONG startTime;
    };
    bool complete = false;  // false: no snapshot could be had
    std::vector<Merge> merges;
    std::vector<char> texts;
};

// Reads and walks a snapshot whenever asked, and tells the client by a
// posted message. One request at a time: the driver asks again only after
// it took the answer.
class ListingReader {
public:
    ListingReader() : thread_([this] { Run(); }) {}
    ~ListingReader() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    void Ask(HWND client, ULONG number) {
        {
            std::lock_guard lock(mutex_);
            client_ = client;
            asked_ = number;
        }
        wake_.notify_all();
    }

    // The listing read for `number`, if that is the one read last.
    bool Take(ULONG number, Listing& out) {
        std::lock_guard lock(mutex_);
        if (readFor_ != number) {
            return false;
        }
        out = std::move(ready_);
        ready_ = Listing{};
        readFor_ = 0;
        return true;
    }

private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || asked_ != 0; });
            if (stop_) {
                return;
            }
            const ULONG number = std::exchange(asked_, 0);
            const HWND client = client_;
            lock.unlock();
            Listing listing = Read();
            lock.lock();
            ready_ = std::move(listing);
            readFor_ = number;
            lock.unlock();
            WinPostMsg(client, UM_REFRESH_LISTED, MPFROMLONG(number), MPVOID);
            lock.lock();
        }
    }

    Listing Read() {
        Listing listing;
        BYTE* buffer = TakeProcessSnapshot(bufferSize_);
        if (buffer == nullptr) {
            return listing;
        }
        listing.complete = true;
        listing.merges.reserve(expected_);
        listing.texts.reserve(expectedText_);
        WalkProcessTree(buffer, bufferSize_, {},
                        [&listing](PCSZ text, ULONG priority, ULONG pid, ULONG threads, ULONGLONG startTime) {
                            const std::size_t at = listing.texts.size();
                            for (PCSZ p = text; *p != '\0'; ++p) {
                                listing.texts.push_back(*p);
                            }
                            listing.texts.push_back('\0');
                            listing.merges.push_back({at, priority, pid, threads, startTime});
                        });
        std::free(buffer);
        expected_ = listing.merges.size() + listing.merges.size() / 8;
        expectedText_ = listing.texts.size() + listing.texts.size() / 8;
        return listing;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    HWND client_ = 0;
    ULONG asked_ = 0;    // the request waiting to be read (0: none)
    ULONG readFor_ = 0;  // the request ready_ answers (0: none)
    Listing ready_;
    // Used by the reader thread alone.
    ULONG bufferSize_ = procstat::kInitialBufferSize;
    std::size_t expected_ = 0;
    std::size_t expectedText_ = 0;
    std::thread thread_;  // last: starts once the rest is made
};

struct Steps {
    bool on = false;
    std::size_t mergesPerStep = kMergesPerStep;
    ListingReader* reader = nullptr;  // made at the first refresh in steps
    HWND client = 0;
    ULONG number = 0;      // of the refresh under way, or of the last one
    bool asked = false;    // the reader is reading for `number`
    bool merging = false;  // the listing is being merged
    Listing listing;
    std::size_t next = 0;  // the next merge of the listing
};

Steps g_steps;

// A record removed between two steps (ending a task) drops the refresh's
// index; the next step builds it again from the records, leaving their seen
// marks as they are.
void EnsureRecordIndex() {
    RecordIndex& index = RefreshIndex;
    if (index.Active()) {
        return;
    }
    index.Begin();
    for (TaskRecord* record = FirstRecord(); record != nullptr; record = NextRecord(record)) {
        index.Add(record, record->ulPid, record->hwndTask);
    }
}

void StopStepTimer() {
    if (g_steps.client != 0) {
        WinStopTimer(habMain, g_steps.client, REFRESH_STEP_TIMER);
    }
}

void Finish() {
    g_steps.merging = false;
    g_steps.listing = Listing{};
    g_steps.next = 0;
}

// Merges the next slice; the last one sweeps. True when the refresh ended.
bool Step() {
    EnsureRecordIndex();
    const std::size_t end = std::min(g_steps.listing.merges.size(), g_steps.next + g_steps.mergesPerStep);
    for (; g_steps.next < end; ++g_steps.next) {
        const Listing::Merge& m = g_steps.listing.merges[g_steps.next];
        PCSZ text = g_steps.listing.texts.data() + m.text;
        MergeProcessRecord(text, text, m.priority, m.pid, m.threads, m.startTime);
    }
    if (g_steps.next < g_steps.listing.merges.size()) {
        WinStartTimer(habMain, g_steps.client, REFRESH_STEP_TIMER, kStepPauseMs);
        return false;
    }
    StopStepTimer();
    SweepUnseenRecords();
    Finish();
    return true;
}

}  // namespace

void SetRefreshInSteps(bool on, ULONG mergesPerStep) {
    if (!on) {
        CancelRefreshInSteps();
    }
    g_steps.on = on;
    g_steps.mergesPerStep = std::max<ULONG>(mergesPerStep, 1);
}

bool RefreshInStepsUnderWay() { return g_steps.asked || g_steps.merging; }

bool StartRefreshInSteps(HWND client) {
    if (!g_steps.on || Settings.fSwitchList != 0) {
        RefreshTaskList();
        return true;
    }
    if (RefreshInStepsUnderWay()) {
        return false;
    }
    if (g_steps.reader == nullptr) {
        g_steps.reader = new ListingReader;
    }
    g_steps.client = client;
    g_steps.number = g_steps.number % 0xFFFF + 1;  // never 0
    g_steps.asked = true;
    g_steps.reader->Ask(client, g_steps.number);
    return false;
}

bool TakeRefreshListing(ULONG number) {
    // An answer to a refresh dropped since, or to no refresh in steps.
    if (!g_steps.asked || number != g_steps.number || g_steps.reader == nullptr) {
        return false;
    }
    Listing listing;
    if (!g_steps.reader->Take(number, listing)) {
        return false;
    }
    g_steps.asked = false;
    // The mode changed meanwhile (which refreshes whole), or no snapshot
    // could be had: the records stay as they are.
    if (!listing.complete || Settings.fSwitchList != 0) {
        return true;
    }
    g_steps.listing = std::move(listing);
    g_steps.next = 0;
    g_steps.merging = true;
    ClearSeenMarks();
    return Step();
}

bool ContinueRefreshInSteps() {
    StopStepTimer();
    if (!g_steps.merging) {
        return false;
    }
    return Step();
}

void CancelRefreshInSteps() {
    if (!RefreshInStepsUnderWay()) {
        return;
    }
    StopStepTimer();
    // The reader's answer to this number will be dropped.
    g_steps.asked = false;
    g_steps.number = g_steps.number % 0xFFFF + 1;
    Finish();
    RefreshIndex.End();
}

void StopRefreshReader() {
    CancelRefreshInSteps();
    delete g_steps.reader;
    g_steps.reader = nullptr;
    g_steps.client = 0;
}
