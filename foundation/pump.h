// The program-wide message pump that long walks call to let waiting events run
// (a redraw request, Esc, the closing of a window) before they poll their abort flag.
#pragma once

class tmessagepump
{
  public:
    virtual ~tmessagepump() = default;
    // Runs the events that are waiting, without blocking.
    virtual void pump() = 0;
};

// Registered at start-up (not owned); null leaves events waiting.
void setmessagepump(tmessagepump *pump);
tmessagepump *messagepump();
// Pumps through the registered pump, when there is one.
void pumpmessages();
// True while the pump lets waiting events run from inside a long walk (a
// paint, a trace, a deletion, a check, a file read). The walk holds pointers
// into the document, so nothing those events start may change it: the
// program's input filter (foundation/ui/messagepump.h) lets only Esc, the
// stop and view buttons and the walk's own dialogs through meanwhile.
bool longwalkwaiting();

// The pump of the program: the Qt event loop, at most about 20 times a second
// and never inside itself (an event handler that polls again only returns).
class tqtmessagepump : public tmessagepump
{
  public:
    // Milliseconds since some fixed start; the program's is the monotonic clock.
    using tclock = long long (*)();
    explicit tqtmessagepump(tclock clock = nullptr);
    void pump() override;

  private:
    tclock clock_;
    bool running_ = false;
    long long lastpump_ = -1;
    friend bool longwalkwaiting();
};
