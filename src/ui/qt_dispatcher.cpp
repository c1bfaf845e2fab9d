/*
 * Runs posted tasks on the main thread by queuing them to a QObject moved there; IsUiThread
 * compares the calling thread with that object's thread.
 */
#include "ui/qt_dispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace korvex {

TQtDispatcher::TQtDispatcher() {
    // Without an application object, the context stays on the constructing thread.
    if (QCoreApplication::instance())
        FContext.moveToThread(QCoreApplication::instance()->thread());
}

void TQtDispatcher::Post(std::function<void()> task) {
    QMetaObject::invokeMethod(&FContext, std::move(task), Qt::QueuedConnection);
}

bool TQtDispatcher::IsUiThread() const {
    return QThread::currentThread() == FContext.thread();
}

} // namespace korvex
