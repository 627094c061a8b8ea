#include "accessible_factory.h"

#include <QAccessibleWidget>

#include "container_accessible.h"
#include "container_peer.h"
#include "message_box.h"
#include "peer.h"

namespace pmqt {

namespace {

QAccessibleInterface* MakeAccessible(const QString&, QObject* object) {
    if (auto* peer = dynamic_cast<ContainerPeer*>(object)) {
        return new ContainerAccessible(peer);
    }
    // Drawn by the driver itself: Qt sees a plain widget without a role.
    if (auto* label = dynamic_cast<StaticPeer*>(object)) {
        return new QAccessibleWidget(label, label->AccessibleRole());
    }
    // A dialog of our own: read out as an alert, as a message box is.
    if (auto* box = dynamic_cast<MessageBoxDialog*>(object)) {
        return new QAccessibleWidget(box, QAccessible::AlertMessage);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(&MakeAccessible);
    }
}

}  // namespace pmqt
