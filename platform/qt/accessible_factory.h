// The accessible interfaces of the driver's own widgets, for Qt's
// accessibility (screen readers over AT-SPI).
#pragma once

namespace pmqt {

// Installs, once, the factory that gives the container peers, the static
// controls and the message boxes their interfaces.
void InstallAccessibleFactory();

}  // namespace pmqt
