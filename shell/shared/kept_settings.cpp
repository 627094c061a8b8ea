// The kept settings: a copy of the SettingsRecord under a lock of its own.
#include "shell/shared/kept_settings.h"

#include <mutex>

#include "shell/shared/globals.h"

namespace {

struct Kept {
    std::mutex lock;
    SettingsRecord record{};
    bool read = false;     // the stored record was read
    bool stopped = false;  // the profile closes: nothing more to write
    HWND frame = 0;
    bool placed = false;  // the frame was shown (at the place it was given)
    SWP followed{};       // the frame's place as last seen, once placed
};

Kept& K() {
    static Kept kept;
    return kept;
}

// Follows the frame's place once it was placed: the start-up thread gives
// the frame its place and shows it in one step. The kept lock held; the
// query reads the window system's own state, never the display. A frame
// already gone (at the exit) leaves the place last seen.
void FollowFrameLocked(Kept& k) {
    SWP swp{};
    if (k.frame == 0 || !WinQueryWindowPos(k.frame, &swp)) return;
    if (swp.fl & SWP_SHOW) k.placed = true;
    if (k.placed) k.followed = swp;
}

bool WriteLocked(const Kept& k, const SWP& place) {
    if (!k.read || k.stopped) return false;
    SettingsRecord record = k.record;
    record.swp = place;
    PrfWriteProfileData(hiniProfile, kProfileApp, kKeySettings, &record, sizeof record);
    const USHORT delay = LOUSHORT(record.ulDelay);
    BYTE delayBytes[2] = {static_cast<BYTE>(delay & 0xFF), static_cast<BYTE>(delay >> 8)};
    PrfWriteProfileData(hiniProfile, kProfileApp, kKeyDelay, delayBytes, sizeof delayBytes);
    return true;
}

}  // namespace

void KeepStoredSettings(const SettingsRecord& stored) {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    k.record = stored;
    k.read = true;
}

void KeepFrame(HWND frame) {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    k.frame = frame;
    FollowFrameLocked(k);
}

void KeepFramePlace() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    FollowFrameLocked(k);
}

void KeepSettings(const SettingsRecord& current) {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    const SWP swp = k.record.swp;
    k.record = current;
    k.record.swp = swp;
}

SWP KeepFramePlacement() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    FollowFrameLocked(k);
    if (k.placed) k.record.swp = k.followed;
    return k.record.swp;
}

bool SaveKeptSettings() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    return WriteLocked(k, k.record.swp);
}

bool SaveSettingsForEnd() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    FollowFrameLocked(k);
    return WriteLocked(k, k.placed ? k.followed : k.record.swp);
}

void StopKeepingSettings() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    k.stopped = true;
}

void ForgetKeptSettings() {
    Kept& k = K();
    std::lock_guard lk(k.lock);
    k.record = SettingsRecord{};
    k.read = false;
    k.stopped = false;
    k.frame = 0;
    k.placed = false;
    k.followed = SWP{};
}
