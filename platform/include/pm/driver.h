// The driver interface: the one way between the platform core and a display
// driver. This header holds what the core calls in a driver
// (pm::DisplayDriver) and what a driver tells the core about the display;
// pm/driver_view.h, included here, holds what a driver may read from the
// core and call in it (namespace pm::driver). A driver includes nothing else
// of the core: the core's own headers are not on its include path.
//
// The core keeps all state (windows, positions, texts, controls); a driver
// shows it and turns user input into the platform's own messages, sent to
// the windows through the core's normal dispatch. The core calls the driver
// only on the driver's thread (the thread that installed it), except
// Wake(), which any thread may call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pm/driver_view.h"
#include "pm/pmbase.h"
#include "pm/session.h"

struct RECORDCORE;

namespace pm {

// What changed about a window, for DisplayDriver::WindowChanged.
enum ChangeFlags : ULONG {
    kChangedPos = 0x01,
    kChangedVisibility = 0x02,
    kChangedText = 0x04,
    kChangedIcon = 0x08,
    kChangedStyle = 0x10,
    kChangedState = 0x20,  // control state (records, view, items, enabled...)
    kChangedFont = 0x40,
    kChangedZOrder = 0x80,
    kChangedFocus = 0x100,  // the window became its dialog's focus control
};

// What happened to a container's records, for
// DisplayDriver::ContainerRecordsChanged.
enum class CnrChange {
    Inserted,   // the records are in the item order now
    Removing,   // the records leave the item order (and may be freed) right after the call
    Changed,    // their texts may have changed (no records: any record's)
    Emphasis,   // their selection or cursor changed
    Reordered,  // the item order changed (sorting); no records
    View,       // the view changed; no records
};

// One image of a drag: the pointer handle drawn with its lower-left corner
// at (cxOffset, cyOffset) pels from the pointer.
struct DragImageView {
    LHANDLE hImage;
    LONG cxOffset;
    LONG cyOffset;
};

class DisplayDriver {
public:
    virtual ~DisplayDriver() = default;

    // Window lifecycle and state, called on the driver's thread.
    virtual void WindowCreated(HWND hwnd) = 0;
    virtual void WindowDestroyed(HWND hwnd) = 0;
    virtual void WindowChanged(HWND hwnd, ULONG changes) = 0;
    // A part of the window (null: all of it) must be drawn again.
    virtual void Invalidate(HWND hwnd, const RECTL* rect) = 0;
    // Activate the window and bring it to the top.
    virtual void Activate(HWND hwnd) = 0;

    // Loop integration: wait until input, a wake-up or the time-out
    // (milliseconds, -1 for none) and deliver the input as messages.
    virtual void WaitForEvents(int timeoutMs) = 0;
    // Any thread: make a pending WaitForEvents return.
    virtual void Wake() = 0;

    // Pointer and screen.
    virtual void SetPointer(HPOINTER hptr) = 0;
    virtual POINTL PointerPos() = 0;  // desktop coordinates, lower-left origin
    virtual SIZEL ScreenSize() = 0;

    // Modal and popup interaction; return false when the driver cannot show
    // it (the core then asks the testing responders).
    virtual bool ShowMessageBox(HWND hwndBox) = 0;
    virtual bool ShowPopupMenu(HWND hwndMenu, LONG x, LONG y, ULONG flags) = 0;

    // A drag from hwndSource begins (DrgDrag): grab the pointer and let the
    // images follow it; report moves, the release and Escape through the
    // drag entry points of pm/driver_view.h. False when the driver
    // cannot run it (the core then asks the testing responder).
    virtual bool BeginDrag(HWND /*hwndSource*/, const std::vector<DragImageView>& /*images*/) { return false; }
    // The drop reply (DOR_*) at the pointer's place, shown as the pointer.
    virtual void ShowDragReply(USHORT /*reply*/) {}
    // The drag is over: release the grab and hide the images.
    virtual void EndDrag() {}

    // A container's records changed (accessibility follows the list). Called
    // once a message with every record it touched; the records may be read
    // during the call only.
    virtual void ContainerRecordsChanged(HWND /*hwnd*/, CnrChange /*what*/, std::span<RECORDCORE* const> /*records*/) {}

    // Whether the screen shows the record at a window point of the
    // container: it was drawn there by the last paint of that spot. A hit
    // test accepts only such a record; until the driver has drawn a new
    // layout, clicks act on the picture the user sees, not on the new one.
    virtual bool RecordShownAt(HWND /*hwnd*/, const RECORDCORE* /*record*/, POINTL /*windowPoint*/) { return true; }

    // Average character width and height of the dialog font, in pels, for
    // dialog units.
    virtual SIZEL DialogFontSize() = 0;
};

// The driver tells the core where its screens' work areas lie (desktop
// coordinates), whenever they change; an empty list withdraws them.
void PublishWorkAreas(std::vector<RECTL> areas);

// The driver tells the core of every native top-level window it makes (an
// X window id under X11) and of its end, so that the desktop's window list
// can tell this program's own windows from other programs' by the window
// rather than by a process id. Any thread may call them.
void AddOwnNativeWindow(std::uint64_t id);
void RemoveOwnNativeWindow(std::uint64_t id);

// Installs the driver for the calling thread (null removes it). The core
// owns no driver; the caller keeps it alive until removed.
void SetDisplayDriver(DisplayDriver* driver);
DisplayDriver* CurrentDisplayDriver();

}  // namespace pm
