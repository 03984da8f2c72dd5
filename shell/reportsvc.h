// What the shell and the cards use of the reports: the dispatcher of the
// numbered reports, which the reports install at start-up; until then the
// report commands and buttons stay disabled.
#pragma once

#include <cstdint>
#include <string>

class tafile;

class treportservice
{
  public:
    virtual ~treportservice() = default;
    // runreport: the report of the number over the map file's project;
    // compartment and sub-compartment (Windows-1251) only for the sketch.
    virtual void run(uint8_t number, tafile &map, const std::string &otdel, const std::string &pod) = 0;
    // Whether the number's report is there.
    virtual bool available(uint8_t number) const = 0;
};

// Null until the reports install themselves; the installer keeps it alive.
treportservice *reportservice();
void setreportservice(treportservice *service);
// The number's report is installed.
bool reportready(uint8_t number);

// The compartment the compartment card last started a report for (as the
// compartment table gives it); reports 11 and 15 name it.
std::string &cardcompartment();
