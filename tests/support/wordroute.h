// What a Word route did, seen from outside: the save dialogs it asked (each
// answered with the default name in the test's folder, or cancelled) and
// the files it handed to the desktop to open.
#pragma once

#include "foundation/files.h"
#include "platform/office/office.h"
#include "shell/ui/saveas.h"

#include <filesystem>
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

} // namespace kvtest
