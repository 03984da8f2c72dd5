// A watch for the next modal dialog of a class: the test step runs on it once
// it shows, and must close it. The watch ends with the step, or after about
// three seconds when no such dialog came.
#pragma once

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

namespace kvtest
{

template <class T> QTimer *onmodal(std::function<void(T &)> step, bool *seen = nullptr)
{
    auto *timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, seen, tries] {
        auto *dialog = dynamic_cast<T *>(QApplication::activeModalWidget());
        if (!dialog && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (!dialog)
            return;
        if (seen)
            *seen = true;
        QApplication::processEvents();
        step(*dialog);
    });
    timer->start(10);
    return timer;
}

} // namespace kvtest
