#pragma once

#include <QCoroTask>
#include <QObject>

#include <functional>

namespace kavoro {

// Starts `action` as a new main-thread task each time `view` is shown by the app (not when its
// window is restored from minimised). Nothing keeps a handle
// to the task: hiding or destroying the view does not cancel it, and a view shown again
// before a run has finished starts a second run.
void onTask(QObject* view, std::function<QCoro::Task<>()> action);

} // namespace kavoro
