// The program's message pump (foundation/pump.h) and the keys it watches:
// Esc while a long operation runs raises that operation's abort flag.
#pragma once

#include <QObject>

class QEvent;

// Turns Esc into an abort of the running operation (toperation) when no
// modal dialog or popup is open; without a running operation Esc goes on as usual.
//
// While a long walk lets waiting events run (longwalkwaiting), it refuses the
// user's input that could change the document under the walk: mouse
// buttons, wheel, keys and shortcuts, and closing a window. What gets through
// is Esc, the buttons of actions marked as allowed during a walk (stop, zoom,
// redraw: they abort or restart a paint and change nothing), and input to a
// dialog or menu the walk itself opened.
class tabortkeyfilter : public QObject
{
  public:
    using QObject::QObject;

    // The property that marks an action allowed during a walk.
    static constexpr const char *duringwalk = "duringwalk";

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Registers the Qt pump for the engine and installs the Esc filter on the
// application. Call once, after the application object exists.
void installmessagepump();
