#include "app/ui/uipost.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

namespace vantrel::ui {

platform::Post uithreadpost() {
    QPointer<QCoreApplication> app = QCoreApplication::instance();
    return [app](std::function<void()> task) {
        // QPointer is read from any thread here; the application object outlives every
        // layer that posts, so a stale read can only happen at the very end.
        if (QCoreApplication* a = app.data()) {
            QMetaObject::invokeMethod(a, std::move(task), Qt::QueuedConnection);
        }
    };
}

}  // namespace vantrel::ui
