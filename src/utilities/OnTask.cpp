#include "utilities/OnTask.h"

#include <QCoreApplication>
#include <QEvent>

#include <memory>

namespace kavoro {

namespace {

using Action = std::function<QCoro::Task<>()>;

// Holds the action by shared pointer so a run keeps it (and anything a coroutine lambda
// captured) alive after the view is gone.
QCoro::Task<> runDetached(std::shared_ptr<Action> action) {
    co_await (*action)();
}

class AppearanceFilter : public QObject {
public:
    AppearanceFilter(QObject* view, Action action)
        : QObject(view), m_action(std::make_shared<Action>(std::move(action))) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A spontaneous show is the window system's (a window restored from minimised), not a
        // new appearance of the view.
        if (watched == parent() && event->type() == QEvent::Show && !event->spontaneous()) {
            // Queued on the application, so the run starts after the view has appeared, as a task
            // of its own, even if the view is destroyed in the meantime.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [action = m_action] { runDetached(action); },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::shared_ptr<Action> m_action;
};

} // namespace

void onTask(QObject* view, std::function<QCoro::Task<>()> action) {
    view->installEventFilter(new AppearanceFilter(view, std::move(action)));
}

} // namespace kavoro
