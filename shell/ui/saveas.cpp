#include "shell/ui/saveas.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/overwrite.h"
#include "foundation/strokefont.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "project/exchange/zemwriter.h"
#include "shell/lastfiles.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"
#include "shell/ui/openfiles.h"

#include <QFileDialog>

#include <filesystem>

namespace
{
tsavefiledialoghook &savehook()
{
    static tsavefiledialoghook hook;
    return hook;
}

bool runsavefiledialog(QWidget &parent, tsavefiledialog &request)
{
    QFileDialog dialog(&parent, request.caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The command asks its own overwrite question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = request.filter.split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    if (request.type >= 1 && request.type <= filters.size())
        dialog.selectNameFilter(filters[request.type - 1]);
    if (!request.folder.empty())
        dialog.setDirectory(QString::fromStdString(nativepath(request.folder).string()));
    if (!request.name.empty())
        dialog.selectFile(QString::fromStdString(nativepath(request.name).string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    request.name = enginepath(std::filesystem::path(dialog.selectedFiles().front().toStdString()));
    request.type = int32_t(filters.indexOf(dialog.selectedNameFilter())) + 1;
    return true;
}

bool exchangetype(int32_t type)
{
    return zemversionofchoice(type) != 0;
}

// Type 1: the map file under the chosen name. A failed save has said so and
// leaves the map under its old name, the list and the caption as they were.
void saveasmap(TMainForm &form, tmapchild &window, tafile &map, const std::string &path)
{
    {
        thourglass busy;
        if (!map.save(path))
            return;
    }
    addlastfile(path);
    window.setWindowTitle(fromwin(path));
    form.UpdateMenuItems();
}

// Types 2 to 5: the map's project as an exchange file. The writer writes
// beside the file and replaces it only when whole; its own report of a failed
// write goes to the console, so the user is told here.
void saveaszem(tmapchild &window, tafile &map, const std::string &path, int32_t type)
{
    if (!map.gs().hascode() || map.gs().name().empty()) {
        plainmessage("Няма дефинирано държавно лесничейство"_w);
        return;
    }
    bool written = false;
    {
        thourglass busy;
        Tformprogressbar gauge(&window);
        gauge.show();
        tmapprogress progress(gauge);
        written = writeforestzem(map, path, type, textstrwidth, &progress);
    }
    if (!written) {
        showmsg(std::string("Грешка при запис на файла "_w) + path);
        return;
    }
    // What the version does not carry is said, so that nothing is left out unseen.
    const int32_t version = zemversionofchoice(type);
    std::string text = std::string("Файлът "_w) + path + std::string(" е записан."_w);
    const std::vector<std::string> lost = exchangelosses(map, version);
    if (!lost.empty()) {
        text += std::string("\nВерсия "_w) + std::to_string(version / 100) + "." +
                std::to_string(version % 100 / 10) + std::to_string(version % 10) +
                std::string(" не носи:"_w);
        for (const std::string &item : lost)
            text += "\n - " + item;
    }
    showmsg(text);
}
} // namespace

void setsavefiledialoghook(tsavefiledialoghook hook)
{
    savehook() = std::move(hook);
}

bool choosesavefile(QWidget &parent, tsavefiledialog &dialog)
{
    return savehook() ? savehook()(parent, dialog) : runsavefiledialog(parent, dialog);
}

void FileSaveAsItemClick(TMainForm &form, int32_t tag)
{
    tmapchild *window = form.activemapwindow();
    tafile *map = window ? window->curmapfile() : nullptr;
    if (!map)
        return;
    tsavefiledialog dialog;
    dialog.caption = QString::fromUtf8("Запис като");
    dialog.filter = dialogfilter("*.a|*.a|ZEM 2.00|*.zem|ZEM 2.10|*.zem|ZEM 2.11|*.zem|ZEM 2.12|*.zem| ");
    dialog.folder = form.loaddir();
    dialog.type = tag;
    dialog.name = exchangetype(tag) ? replaceextension(map->name, ".zem") : map->name;
    if (!choosesavefile(form, dialog) || dialog.name.empty())
        return;
    std::string path = dialog.name;
    if (exchangetype(dialog.type))
        path = replaceextension(path, ".zem");
    path = enginepath(std::filesystem::absolute(nativepath(path)));
    if (!overwriteallowed(path))
        return;
    // The tool button is not guarded as the menu is: an error ends the command here.
    try {
        // The dialog's first type stands for a type it did not name.
        if (exchangetype(dialog.type))
            saveaszem(*window, *map, path, dialog.type);
        else
            saveasmap(form, *window, *map, path);
    } catch (const std::exception &) {
        reportcommanderror(dialog.caption, std::current_exception());
    }
}
