// The toplevel model: pending changes become visible at "done", as the
// protocol asks, so that a title and its state are never seen half-made.
#include "toplevel_list.h"

#include <algorithm>

namespace pm::sys {

// The caller holds mu_, and the pointer is good only until entries_ next grows or shrinks.
ToplevelList::Entry* ToplevelList::FindLocked(std::uint32_t id) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.current.id == id; });
    return it == entries_.end() ? nullptr : &*it;
}

void ToplevelList::ChangedLocked() {
    ++generation_;
    changed_.notify_all();
}

// A repeated id is ignored. The generation stays as it is, since Listed does not show the entry
// before its first Done.
void ToplevelList::Opened(std::uint32_t id) {
    std::lock_guard lock(mu_);
    if (FindLocked(id) != nullptr) return;
    Entry e;
    e.current.id = id;
    // Done copies pending over current, id included; left at 0, the entry could not be found
    // afterwards.
    e.pending.id = id;
    entries_.push_back(std::move(e));
}

void ToplevelList::Title(std::uint32_t id, std::string_view title) {
    std::lock_guard lock(mu_);
    if (Entry* e = FindLocked(id)) e->pending.title.assign(title);
}

void ToplevelList::AppId(std::uint32_t id, std::string_view appId) {
    std::lock_guard lock(mu_);
    if (Entry* e = FindLocked(id)) e->pending.appId.assign(appId);
}

void ToplevelList::Activated(std::uint32_t id, bool activated) {
    std::lock_guard lock(mu_);
    if (Entry* e = FindLocked(id)) e->pending.activated = activated;
}

void ToplevelList::Done(std::uint32_t id) {
    std::lock_guard lock(mu_);
    Entry* e = FindLocked(id);
    if (e == nullptr) return;
    // Copied, not moved, so pending keeps its values for the next round: if only the title changes
    // before the next Done, the app id and the activated flag stay as they were.
    e->current = e->pending;
    e->listed = true;
    ChangedLocked();
}

void ToplevelList::Closed(std::uint32_t id) {
    std::lock_guard lock(mu_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.current.id == id; });
    if (it == entries_.end()) return;
    // Erasing shifts the later entries down and so keeps the announcement order.
    entries_.erase(it);
    ChangedLocked();
}

void ToplevelList::Clear() {
    std::lock_guard lock(mu_);
    entries_.clear();
    ChangedLocked();
}

std::vector<Toplevel> ToplevelList::Listed() const {
    std::lock_guard lock(mu_);
    // Readers get copies and can use them without the lock while the protocol thread goes on
    // writing.
    std::vector<Toplevel> out;
    out.reserve(entries_.size());
    for (const Entry& e : entries_) {
        if (e.listed) out.push_back(e.current);
    }
    return out;
}

std::uint64_t ToplevelList::Generation() const {
    std::lock_guard lock(mu_);
    return generation_;
}

bool ToplevelList::WaitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mu_);
    // The predicate also covers spurious wake-ups: it returns true only if the generation moved
    // away from `seen`.
    return changed_.wait_for(lock, timeout, [&] { return generation_ != seen; });
}

}  // namespace pm::sys
