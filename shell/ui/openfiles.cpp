/*
 * Takes the user's choice of files and passes it to the map windows. The commands choose through
 * choosefrom, which asks the installed hook or the platform dialog and remembers the folder for
 * the next time. The two commands that open map files hand the paths to a topening, which makes a
 * window when it needs one and counts the successful reads; guarded runs the loop and then calls
 * finish. The ZEM and text imports and the adding of elements deal with their window directly.
 * Paths are engine paths throughout and become native ones only for the Qt dialogs. Since a window
 * may close during a read or a dialog, it is held by QPointer and tested with alive.
 */
#include "shell/ui/openfiles.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/runerror.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/services/shellsvc.h"
#include "project/tables/dmdata.h"
#include "shell/lastfiles.h"
#include "shell/ui/mainform.h"
#include "shell/ui/mapwinif.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QPointer>

#include <filesystem>

namespace
{
// Holds the replacement for the file dialog. While it is empty, choosefiles runs the real one.
tfiledialoghook &dialoghook()
{
    static tfiledialoghook hook;
    return hook;
}

const QString mapfilter = QStringLiteral("*.a (*.a)");
const QString zemfilter = QString::fromUtf8("Zem файл (*.zem)");

// The folder a file dialog starts in: the one last used, else the data
// folder, else the user's home; never the folder the program was started in.
std::string startfolder()
{
    if (const TMainForm *form = mainform(); form && !isblank(form->loaddir()))
        return form->loaddir();
    std::error_code ec;
    // The error code overload keeps a missing or unreadable folder from throwing. It simply counts
    // as no folder, and the home folder is taken.
    if (const std::filesystem::path data = findfile(datafolder()); std::filesystem::is_directory(data, ec))
        return enginepath(data);
    return enginepath(std::filesystem::path(QDir::homePath().toStdString()));
}

// The real dialog behind choosefiles. An empty request folder leaves the starting place to Qt, and
// only existing files can be chosen.
std::vector<std::string> rundialog(QWidget &parent, const tfiledialog &request)
{
    QFileDialog dialog(&parent);
    dialog.setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setNameFilter(request.filter);
    if (!request.folder.empty())
        dialog.setDirectory(QString::fromStdString(nativepath(request.folder).string()));
    std::vector<std::string> chosen;
    if (dialog.exec() != QDialog::Accepted)
        return chosen;
    for (const QString &file : dialog.selectedFiles())
        chosen.push_back(enginepath(std::filesystem::path(file.toStdString())));
    return chosen;
}

// The chosen path is written only when the dialog is accepted with a file. On cancel it keeps its
// value and the result is false.
bool runsavedialog(const tsavedialogrequest &request, std::string &chosen)
{
    QFileDialog dialog(QApplication::activeWindow());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(dialogfilter(request.filter));
    // Qt's option has the opposite sense: setting it turns the question about overwriting off,
    // hence the negation.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.overwriteprompt);
    if (!request.defaultext.empty())
        dialog.setDefaultSuffix(QString::fromStdString(request.defaultext));
    dialog.setDirectory(QString::fromStdString(
        nativepath(request.initialdir.empty() ? startfolder() : request.initialdir).string()));
    if (!request.filename.empty())
        dialog.selectFile(QString::fromStdString(nativepath(request.filename).string()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = enginepath(std::filesystem::path(dialog.selectedFiles().front().toStdString()));
    return true;
}

std::string folderof(const std::string &path)
{
    std::string folder, name, extension;
    splitpathname(path, folder, name, extension);
    return folder;
}

// The form in which two paths are compared: blanks trimmed and letters raised by the Windows-1251
// rules, so Cyrillic names that differ only in case match as well.
std::string upperkey(std::string_view path)
{
    return cp1251::uppercase(trimblanks(path));
}

// A window left without a map file closes itself from the event loop, and one
// that closed stays hidden until it is freed.
bool alive(const QPointer<tmapchild> &window)
{
    // The pointer turns null once the window is deleted. The other two tests catch the time before
    // that, when the object still exists but must not be used for further reads.
    return window && !window->isHidden() && window->mapfilecount() > 0;
}

// Map files read into one window for one command: the first into the
// window's current map file, each further one into a new empty map file.
class topening
{
  public:
    // Without a window one is made at the first read.
    topening(TMainForm &form, tmapchild *window) : form_(form), window_(window) {}

    // Null also for a window that has closed since the last read, so callers need not test it
    // again.
    tmapchild *window() const { return alive(window_) ? window_.data() : nullptr; }

    // Compares with the map files the window holds at this moment, so a path chosen twice in one
    // command is found the second time once its first read has given the map that name. Without a
    // window nothing is there yet.
    bool has(const std::string &path) const
    {
        const tmapchild *target = window();
        if (!target)
            return false;
        const std::string key = upperkey(path);
        for (int32_t i = 0; i < target->mapfilecount(); ++i)
            if (const tafile *map = target->mapfile(i); map && upperkey(map->name) == key)
                return true;
        return false;
    }

    void read(const std::string &path)
    {
        // A window made for the command closes itself when its first read
        // fails; the files after it get a window of their own.
        if (!alive(window_)) {
            window_ = form_.newmapwindow();
            made_ = true;
            // The count belongs to the current window. With it back at zero, the first file goes
            // into the new window's own map file and not into an added one.
            read_ = 0;
            if (!window_)
                return;
        }
        // Only successful reads count. If the first read fails in a window that stays open, the
        // next path is read without another empty map file being added.
        if (read_ > 0)
            window_->newmapfile();
        if (!window_->FormOpen(path))
            return;
        ++read_;
        addlastfile(path);
    }

    // Nothing read: a window made for the command goes again.
    void abandon()
    {
        // Only a window made here and still without a read file is closed. The window handed to
        // the constructor belongs to the user and stays open even when no file could be read.
        if (read_ == 0 && made_ && alive(window_))
            window_->close();
    }

    void finish()
    {
        // After an exception this is the second call. It does nothing more if the window is
        // already hidden or freed, because alive then gives false.
        abandon();
        if (read_ > 0 && alive(window_)) {
            form_.mdiarea().setActiveSubWindow(window_);
            // The operation runs on the form, so the window is made the active one first. It is
            // run only with several map files in the window.
            if (window_->mapfilecount() > 1)
                form_.runoperation(ttoolop::showallfiles);
            window_->setFocus();
        }
        form_.UpdateMenuItems();
    }

  private:
    TMainForm &form_;
    // A failed read may lead to the window being deleted. A plain pointer would then dangle, while
    // this one becomes null.
    QPointer<tmapchild> window_;
    bool made_ = false;
    int32_t read_ = 0;
};

// The windows read and report their files themselves; whatever else goes
// wrong is said here, and a window made for nothing goes.
template <class tbody> void guarded(topening &opening, const QString &caption, tbody body)
{
    // An exception ends the loop over the files, so the paths after it are not tried, but those
    // already read stay open. The unused window goes before the message is shown. In both cases
    // finish runs last, so the menus are brought up to date.
    try {
        body();
    } catch (const std::exception &) {
        opening.abandon();
        reportcommanderror(caption, std::current_exception());
    }
    opening.finish();
}
} // namespace

void setfiledialoghook(tfiledialoghook hook)
{
    dialoghook() = std::move(hook);
}

void registersavedialog()
{
    setsavedialog(runsavedialog);
}

// The parts are taken in pairs of description and pattern: "Maps|*.a|All|*.*" becomes "Maps
// (*.a);;All (*.*)". A last part without a partner is dropped, as in "Maps|*.a|All", which gives
// "Maps (*.a)".
QString dialogfilter(const std::string &filter)
{
    const QStringList parts = fromwin(filter).split(QLatin1Char('|'));
    QStringList entries;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        entries << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
    return entries.join(QStringLiteral(";;"));
}

std::vector<std::string> choosefiles(QWidget &parent, const tfiledialog &dialog)
{
    return dialoghook() ? dialoghook()(parent, dialog) : rundialog(parent, dialog);
}

namespace
{
// The map-file and exchange-file dialogs start where the last one ended.
std::vector<std::string> choosefrom(TMainForm &form, const QString &filter, bool multiple)
{
    std::vector<std::string> files = choosefiles(form, {filter, startfolder(), multiple});
    // A cancelled dialog leaves the remembered folder as it was. Otherwise the folder of the first
    // file is kept.
    if (!files.empty())
        form.setloaddir(folderof(files.front()));
    return files;
}
} // namespace

void openwindowclick(TMainForm &form)
{
    const std::vector<std::string> files = choosefrom(form, mapfilter, true);
    if (files.empty())
        return;
    // No window is passed, so one is made only when a path really has to be read. If each chosen
    // file is already open, no new window appears.
    topening opening(form, nullptr);
    guarded(opening, QString::fromUtf8("Отваряне на прозорец"), [&] {
        for (const std::string &path : files)
            if (!form.activateopenfile(path))
                opening.read(path);
    });
}

void openfileclick(TMainForm &form)
{
    const std::vector<std::string> files = choosefrom(form, mapfilter, true);
    if (files.empty())
        return;
    tmapchild *active = form.activemapwindow();
    // The first read of a topening goes into the current map file. The empty one added here takes
    // it, so the map file the user had before is not read over.
    if (active)
        active->newmapfile();
    topening opening(form, active);
    guarded(opening, QString::fromUtf8("Отваряне на файл"), [&] {
        for (const std::string &path : files)
            if (!opening.has(path))
                opening.read(path);
    });
}

void newfileclick(TMainForm &form)
{
    if (tmapchild *window = form.activemapwindow()) {
        window->newmapfile();
        form.UpdateMenuItems();
    }
}

void addfileclick(TMainForm &form)
{
    // The file dialog and the reads below process events, so the window may go away meanwhile. The
    // pointer then becomes null and the loop stops.
    QPointer<tmapchild> window = form.activemapwindow();
    if (!window)
        return;
    const std::vector<std::string> files = choosefrom(form, mapfilter, true);
    for (const std::string &path : files) {
        if (!alive(window))
            break;
        form.setloaddir(folderof(path));
        window->addmapfile(path);
    }
    form.UpdateMenuItems();
}

void zemin1Click(TMainForm &form)
{
    const std::vector<std::string> files = choosefrom(form, zemfilter, false);
    if (files.empty())
        return;
    // The window is made only after a file is chosen, so a cancelled dialog leaves none behind.
    QPointer<tmapchild> window = form.newmapwindow();
    if (!window)
        return;
    // The window reports what goes wrong in the import itself; a failed
    // import closes the window below.
    bool imported = false;
    try {
        imported = window->FormOpenZem(files.front());
    } catch (const std::exception &) {
        reportcommanderror(QString::fromUtf8("ZEM 2.10 / 2.11 / 2.12 тест лесоустройство"),
                           std::current_exception());
    }
    // Reached after an exception too, with imported still false. The window is then closed unless
    // it has already gone by itself.
    if (alive(window)) {
        const tafile *map = window->curmapfile();
        if (imported && map) {
            std::string folder, name, extension;
            splitpathname(map->name, folder, name, extension);
            // The last-files list gets the project's map file and not the exchange file: the map's
            // folder and name are joined with the extension ".a".
            addlastfile(folder + name + ".a");
            form.mdiarea().setActiveSubWindow(window);
        } else {
            window->close();
        }
    }
    form.UpdateMenuItems();
}

void readtextclick(TMainForm &form, ttextimport kind)
{
    QPointer<tmapchild> window = form.activemapwindow();
    if (!window || !window->curmapfile())
        return;
    const QString filter =
        kind == ttextimport::areas ? QStringLiteral("AR files (*.ar)") : QStringLiteral("Txt files (*.txt)");
    const std::vector<std::string> files = choosefrom(form, filter, false);
    // The window is tested again, since it may have closed while the dialog was open.
    if (files.empty() || !alive(window))
        return;
    switch (kind) {
    case ttextimport::points:
        window->Formreadtxt(files.front());
        break;
    case ttextimport::leso:
        window->Formreadleso(files.front());
        break;
    case ttextimport::zemls:
        window->Formreadzemls(files.front());
        break;
    case ttextimport::areas:
        window->Formreadar(files.front());
        break;
    }
    form.UpdateMenuItems();
}

// The error is thrown again to learn its type. A tmapfileerror adds its line number to the text,
// anything else gets the general wording, and both end with the error's own description.
void reportfileerror(const std::string &path, std::exception_ptr error)
{
    std::string text;
    try {
        std::rethrow_exception(error);
    } catch (const tmapfileerror &e) {
        text = std::string("Грешен формат на файла "_w) + path + std::string(", ред "_w) +
               std::to_string(e.line());
    } catch (...) {
        text = std::string("Грешка при четене на файла "_w) + path;
    }
    showmsg(text + ": " + commanderrortext(error));
}

void reportcommanderror(const QString &caption, std::exception_ptr error)
{
    QString name = caption;
    // The caption may carry the mark of a menu shortcut, which would show up in the message:
    // "&Open" is reported as "Open".
    name.remove(QLatin1Char('&'));
    showmsg(std::string("Грешка при \""_w) + towin(name) + "\": " + commanderrortext(error));
}
