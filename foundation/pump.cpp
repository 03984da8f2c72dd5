#include "foundation/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace
{
tmessagepump *registeredpump = nullptr;

// Often enough for Esc and a new redraw to feel immediate; rarer pumping would
// make a paint stop late, more frequent would cost the paint its speed.
constexpr long long pumpinterval = 50;

long long monotonicms()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

void setmessagepump(tmessagepump *pump)
{
    registeredpump = pump;
}

tmessagepump *messagepump()
{
    return registeredpump;
}

bool longwalkwaiting()
{
    auto *pump = dynamic_cast<tqtmessagepump *>(registeredpump);
    return pump && pump->running_;
}

void pumpmessages()
{
    if (registeredpump)
        registeredpump->pump();
}

tqtmessagepump::tqtmessagepump(tclock clock) : clock_(clock ? clock : monotonicms) {}

void tqtmessagepump::pump()
{
    if (running_ || !QCoreApplication::instance())
        return;
    const long long now = clock_();
    if (lastpump_ >= 0 && now - lastpump_ < pumpinterval)
        return;
    lastpump_ = now;
    struct guard {
        bool &flag;
        explicit guard(bool &f) : flag(f) { flag = true; }
        ~guard() { flag = false; }
    } running(running_);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}
