// The layer's side of the testing interface (pm/pmtest.h): the lock that
// every piece of test bookkeeping takes, and the slot that holds a test's
// function answering instead of the user.
#pragma once

#include <mutex>
#include <utility>

#include "pm/pmtest.h"
#include "pm/services.h"

namespace pm::core {

// Locks a mutex of the test bookkeeping; counted for pmtest::BookkeepingCount.
// Callers check pmtest::Bookkeeping() first, so the running program never
// gets here.
std::unique_lock<std::mutex> LockBookkeeping(std::mutex& mutex);
// Called by every part of the testing interface that makes a seam keep something.
void TurnOnBookkeeping();

// A test's function that answers instead of the user where no display asks
// (a message box, a popup menu, a drag). Set through pm/pmtest.h and empty
// again after pmtest::Reset; asking costs the running program one relaxed
// load. Keep one per process and never destroy it (the reset hook refers to it).
template <class Fn>
class ResponderSlot {
public:
    void Set(Fn fn) {
        std::call_once(hooked_, [this] { pm::AddResetHook([this] { Replace(nullptr); }); });
        TurnOnBookkeeping();
        Replace(std::move(fn));
    }
    // A copy, so that it runs without the lock held; empty without a test.
    Fn Get() {
        if (!pmtest::Bookkeeping()) return nullptr;
        auto lk = LockBookkeeping(mutex_);
        return fn_;
    }

private:
    void Replace(Fn fn) {
        auto lk = LockBookkeeping(mutex_);
        std::swap(fn_, fn);
        lk.unlock();  // the old function ends outside the lock
    }
    std::mutex mutex_;
    std::once_flag hooked_;
    Fn fn_;
};

}  // namespace pm::core
