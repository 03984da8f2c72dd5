// What a Word route did, seen from outside: the save dialogs it asked (each
// answered with the default name in the test's folder, or cancelled) and
// the files it handed to the desktop to open.
#pragma once

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "platform/office/office.h"
#include "platform/report/plaintext.h"
#include "reports/rvrpts.h"
#include "reports/ui/bgformsetup.h"
#include "shell/ui/saveas.h"

#include <QApplication>
#include <QPushButton>

#include <filesystem>
#include <string>
#include <vector>

namespace kvtest
{

struct twordroute {
    explicit twordroute(std::filesystem::path folder_) : folder(std::move(folder_))
    {
        setsavefiledialoghook([this](QWidget &, tsavefiledialog &d) {
            asked.push_back(d);
            if (cancel)
                return false;
            d.name = enginepath(folder / d.name);
            return true;
        });
        office::setopener([this](const std::filesystem::path &file) {
            opened.push_back(file);
            return opens;
        });
    }
    ~twordroute()
    {
        setsavefiledialoghook({});
        office::setopener({});
    }
    twordroute(const twordroute &) = delete;
    twordroute &operator=(const twordroute &) = delete;

    std::filesystem::path folder;
    bool cancel = false; // the save dialog is cancelled
    bool opens = true;   // the desktop has a program for RTF
    std::vector<tsavefiledialog> asked;
    std::vector<std::filesystem::path> opened;
};

// A report run whose set-up is the program's output dialog, in which "към
// WORD" is pressed once for each entry of presses (true: the save dialog is
// answered, false: cancelled); the report is then printed as after OK when
// print is set, its text kept (UTF-8).
class twordoutput : public reports::treportoutput
{
  public:
    twordoutput(twordroute &route, std::vector<bool> presses_, bool print_)
        : route_(route), presses(std::move(presses_)), print(print_)
    {
    }
    bool setup(reports::TfRVRPTS &module, reports::treportsystem &system) override
    {
        TBGSetup dialog;
        dialog.system = &system;
        dialog.module = &module;
        module.setuppending = false;
        dialog.show();
        QApplication::processEvents();
        enabled = dialog.Button2->isEnabled();
        for (const bool answer : presses) {
            route_.cancel = !answer;
            dialog.Button2->click();
            shownagain.push_back(dialog.isVisible());
            dialog.show();
        }
        route_.cancel = false;
        return print;
    }
    void deliver(reports::TfRVRPTS &, reports::treportsystem &, const report::Document &document) override
    {
        printed = cp1251::toutf8(report::plaintext(document));
    }
    bool choosekind(bool, int32_t &) override { return false; }
    void message(const std::string &text) override { messages.push_back(cp1251::toutf8(text)); }

    bool enabled = false;
    std::vector<bool> shownagain; // after each press: the dialog stayed for another choice
    std::string printed;
    std::vector<std::string> messages;

  private:
    twordroute &route_;
    std::vector<bool> presses;
    bool print;
};

} // namespace kvtest
