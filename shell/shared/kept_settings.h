// The settings as the program last knew them, kept where any thread can
// write them to the profile: an end from outside (a signal, the display
// lost) must not wait for the main thread, which may be waiting on a
// display that does not answer, nor need the windows, which may be gone.
#pragma once

#include "shell/shared/settings.h"

// The start-up thread read the stored record (defaulted and brought onto a
// screen): from now on there is something to save.
void KeepStoredSettings(const SettingsRecord& stored);

// The main window's frame, hidden until the start-up thread places and
// shows it. From the moment it is shown, the place saved at an end from
// outside is the frame's own, followed through its moves and resizes
// (KeepFramePlace). Before that the stored place is kept: a window that was
// never placed never overwrites it.
void KeepFrame(HWND frame);

// The frame moved or changed its size (main thread).
void KeepFramePlace();

// The view, the flowed arrangement, the interval or the list mode of
// `current` changed (its place is not taken from it).
void KeepSettings(const SettingsRecord& current);

// The frame's place once it was placed, else the stored one: what
// QuitApplication and WM_SAVEAPPLICATION store, and the place written from
// now on.
SWP KeepFramePlacement();

// Writes "Settings" and "Delay" from what is kept. False, writing nothing,
// before the stored record was read. Any thread.
bool SaveKeptSettings();

// What an end from outside writes (pm::SetEndSaver): as SaveKeptSettings,
// with the frame's place as last followed, as if WM_SAVEAPPLICATION had
// come. Never calls the display. Any thread.
bool SaveSettingsForEnd();

// The profile is about to close: nothing is written from now on (the
// start-up thread may still be running and read the stored record late).
void StopKeepingSettings();

// Forgets everything (at the start of a run, and for tests).
void ForgetKeptSettings();
