// A watch for the next popup menu: the test step runs on it once it is open,
// and must choose an item or close it. The watch ends with the step, or after
// about three seconds when no menu came.
#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>
#include <memory>

namespace kvtest
{

inline QTimer *onpopup(std::function<void(QMenu &)> step)
{
    auto *timer = new QTimer(qApp);
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, step, tries] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if ((!menu || !menu->isVisible()) && ++*tries < 300)
            return;
        timer->stop();
        timer->deleteLater();
        if (menu)
            step(*menu);
    });
    timer->start(10);
    return timer;
}

} // namespace kvtest
