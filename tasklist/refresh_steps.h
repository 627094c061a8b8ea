// A refresh in steps: the listing is read and walked on a thread of its own,
// and the merges run on the container's thread a slice at a time, so that
// the thread which draws and answers the user is never kept for a whole
// refresh. The merges keep the order of the walk (the order the user sees),
// and the container is changed only on its own thread.
//
// The steps: the reader thread takes the snapshot, walks its tree into a
// list of merges and posts UM_REFRESH_LISTED to the client. Its handler
// clears the seen marks and merges the first kMergesPerStep processes; each
// further slice runs when REFRESH_STEP_TIMER fires, a few milliseconds
// later, so that input and painting come between; the last step sweeps.
// RefreshTaskList (a whole refresh at once) drops a refresh in steps first.
#pragma once

#include "pm/pm.h"

// Merges a step makes at most.
inline constexpr ULONG kMergesPerStep = 2000;
// The pause between two steps, in which the loop serves input and painting.
inline constexpr ULONG kStepPauseMs = 2;

// Off by default (every refresh then is whole); the running program turns it
// on. Window-list mode always refreshes whole. Tests may take smaller slices.
void SetRefreshInSteps(bool on, ULONG mergesPerStep = kMergesPerStep);

// Starts a refresh of the list for `client` (its timer, its first showing).
// True when it is done at once (refreshing whole), false while it runs in
// steps. A refresh already under way is left to finish.
bool StartRefreshInSteps(HWND client);
// UM_REFRESH_LISTED with the number it carries, and REFRESH_STEP_TIMER: the
// next step. True when that step ended the refresh.
bool TakeRefreshListing(ULONG number);
bool ContinueRefreshInSteps();
// True while a refresh in steps is under way (listing or merging).
bool RefreshInStepsUnderWay();
// Drops a refresh in steps under way: what it merged stays, nothing is swept.
void CancelRefreshInSteps();
// Ends the reader thread (the window that asked for refreshes goes away).
void StopRefreshReader();
