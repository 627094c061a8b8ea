// Keeps the core told where the screens' work areas lie.
#pragma once

#include <QObject>

namespace pmqt {

// Publishes the work areas now and again whenever a screen comes, goes or
// changes, for as long as `context` lives.
void WatchWorkAreas(QObject* context);

}  // namespace pmqt
