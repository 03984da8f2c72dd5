// A progress window as engine code sees it; the program shows a real window
// behind it, tests count the steps.
#pragma once

#include <cstdint>
#include <string_view>

class tprogress
{
  public:
    virtual ~tprogress() = default;
    virtual void setrange(int64_t maximum) = 0;
    virtual void setcaption(std::string_view caption) = 0; // Windows-1251
    virtual void stepit() = 0;
};
