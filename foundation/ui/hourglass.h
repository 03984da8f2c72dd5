// The hourglass cursor for the life of a guard, over a long operation of a
// command.
#pragma once

#include <QCursor>
#include <QGuiApplication>

class thourglass
{
  public:
    thourglass() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~thourglass() { QGuiApplication::restoreOverrideCursor(); }
    thourglass(const thourglass &) = delete;
    thourglass &operator=(const thourglass &) = delete;
};
