// Where the container's accessibility events go: Qt's accessibility (and
// through it the AT-SPI bridge), or a recorder that a test installs. Qt
// hands events to its own update handler only while a bridge is active,
// which the offscreen platform never has.
#pragma once

class QAccessibleEvent;

namespace pmqt {

using AccessibleEventSink = void (*)(QAccessibleEvent* event);
// Installs a sink (null: Qt's accessibility again); returns the previous one.
AccessibleEventSink SetAccessibleEventSink(AccessibleEventSink sink);

}  // namespace pmqt
