/*
 * Filters the application's events so that Esc aborts a running operation and so that input cannot
 * change the document while a long walk lets waiting events run. The filter first looks for the
 * abort key, then, during a walk, swallows refused input, and passes the rest on.
 * installmessagepump() registers the pump and puts the filter on the application object, where it
 * sees events before their receivers do.
 */
#include "foundation/ui/messagepump.h"

#include "foundation/operation.h"
#include "foundation/pump.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QToolButton>

namespace
{

// A widget counts as inside itself. A null on either side gives false, so the active popup or
// modal widget can be passed unchecked.
bool within(const QWidget *widget, const QWidget *outer)
{
    return outer && widget && (widget == outer || outer->isAncestorOf(widget));
}

// Input the walk may take: Esc, its own dialogs and menus, and the buttons of
// the actions marked for it.
bool allowedduringwalk(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Shortcut events go to action or shortcut objects, which are not widgets, so they are refused
    // here. Other events pass: a window object relays its input to a widget, where the filter sees
    // it again.
    if (!widget)
        return event->type() != QEvent::Shortcut;
    if (within(widget, QApplication::activePopupWidget()) ||
        within(widget, QApplication::activeModalWidget()))
        return true;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
        return static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
    // An action without the property yields an invalid variant, which reads as false, so an
    // unmarked button is refused.
    if (auto *button = qobject_cast<QToolButton *>(widget))
        if (const QAction *action = button->defaultAction())
            return action->property(tabortkeyfilter::duringwalk).toBool();
    return false;
}

bool refusedduringwalk(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
        return !allowedduringwalk(watched, event);
    case QEvent::Close: {
        // A map window or a top-level window other than the walk's own dialog.
        auto *widget = qobject_cast<QWidget *>(watched);
        return widget && (widget->isWindow() || qobject_cast<QMdiSubWindow *>(widget)) &&
               !within(widget, QApplication::activeModalWidget()) &&
               !within(widget, QApplication::activePopupWidget());
    }
    default:
        return false;
    }
}

} // namespace

bool tabortkeyfilter::eventFilter(QObject *watched, QEvent *event)
{
    // Tested before the walk rule, which would let Esc through without raising the abort.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape &&
        runningoperation() && !QApplication::activeModalWidget() && !QApplication::activePopupWidget()) {
        raiseabort();
        return true;
    }
    if (longwalkwaiting() && refusedduringwalk(watched, event)) {
        // Returning true alone stops delivery; ignoring as well tells the sender of a close event
        // that the window stays open.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void installmessagepump()
{
    // Static because the engine keeps being served by this object after the function returns.
    static tqtmessagepump pump;
    static tabortkeyfilter *filter = nullptr;
    setmessagepump(&pump);
    // A repeated call adds no second filter, and without an application object only the pump is
    // registered.
    if (!filter && QCoreApplication::instance()) {
        filter = new tabortkeyfilter(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter);
    }
}
