// The abort flag of the long operation that runs now. Esc pressed while it
// runs (seen by the program's message pump) and a redraw request raise it; the
// operation polls it after each pumped step and stops.
#pragma once

// Lives on the stack of the operation; a nested operation takes over the flag
// until it ends.
class toperation
{
  public:
    toperation();
    ~toperation();
    toperation(const toperation &) = delete;
    toperation &operator=(const toperation &) = delete;

    bool aborted() const { return aborted_; }
    void abort() { aborted_ = true; }

  private:
    bool aborted_ = false;
    toperation *outer_;
};

// The innermost running operation, or null.
toperation *runningoperation();
// Raises the flag of the running operation; false when none runs.
bool raiseabort();
