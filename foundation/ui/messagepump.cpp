#include "foundation/ui/messagepump.h"

#include "foundation/operation.h"
#include "foundation/pump.h"

#include <QApplication>
#include <QKeyEvent>

bool tabortkeyfilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        runningoperation() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        raiseabort();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void installmessagepump()
{
    static tqtmessagepump pump;
    static tabortkeyfilter *filter = nullptr;
    setmessagepump(&pump);
    if (!filter && QCoreApplication::instance()) {
        filter = new tabortkeyfilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}
