// The program's message pump (foundation/pump.h) and the keys it watches:
// Esc while a long operation runs raises that operation's abort flag.
#pragma once

#include <QObject>

class QEvent;

// Turns Esc into an abort of the running operation (toperation) when no
// modal dialog or popup is open; without a running operation Esc goes on as usual.
class tabortkeyfilter : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// Registers the Qt pump for the engine and installs the Esc filter on the
// application. Call once, after the application object exists.
void installmessagepump();
