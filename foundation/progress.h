// A progress window as engine code sees it; the program shows a real window
// behind it, tests count the steps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

class tprogress
{
  public:
    virtual ~tprogress() = default;
    virtual void setrange(int64_t maximum) = 0;
    virtual void setcaption(std::string_view caption) = 0; // Windows-1251
    virtual void stepit() = 0;
};

// The program's progress windows for the operations that show one of their
// own: a window shown until the object goes. Registered at start-up; until
// then (and in engine tests) there is none.
using tprogresswindows = std::function<std::unique_ptr<tprogress>()>;
void setprogresswindows(tprogresswindows open);
// A new shown window, or null when none is registered.
std::unique_ptr<tprogress> openprogresswindow();
