/*
 * Each export takes the same path: a file name is chosen in the save dialog, the work runs inside
 * withprogress, the finished book is saved and then handed to the desktop. A cancelled dialog ends
 * the call before anything is built or written. Exceptions thrown during the work end in one
 * place, where they become a message and false. Reading the 1ГТ form back has its own error
 * handling, because several of its outcomes are messages and not exceptions. The report routines
 * call the same functions without an owner window.
 */
#include "exports/ui/xlsbooks.h"

#include "exports/datasetxls.h"
#include "exports/ogf1xls.h"
#include "exports/protocolxls.h"
#include "exports/xlsexport.h"
#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "platform/xls/xlsread.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/tablelayer.h"
#include "reports/gt1.h"
#include "reports/rvrpts.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"

#include <QApplication>

#include <functional>
#include <memory>
#include <system_error>

namespace exports
{

namespace fs = std::filesystem;

namespace
{

// Goes through a filesystem path to cut off the file name, then back to the string form that the
// dialogs take as their folder.
std::string mapfolder(const tafile &map)
{
    return enginepath(nativepath(trimblanks(map.name)).parent_path());
}

// Can still give null, when there is no owner and no window is active, so callers that need a
// reference keep a spare widget.
QWidget *parentof(QWidget *owner)
{
    return owner ? owner : QApplication::activeWindow();
}

// Runs the writing with the hourglass and a progress window on top; a
// failure is shown and gives false.
bool withprogress(QWidget *owner, const std::function<void(Tformprogressbar &)> &work)
{
    // The hourglass and the progress window live inside the try block, so unwinding destroys both
    // before the handler runs and the message is not covered by a window that stays on top. Only
    // exceptions derived from std::exception become false; others pass through to the caller.
    try {
        thourglass busy;
        Tformprogressbar progress(parentof(owner));
        // Set before show(), because Qt hides a visible window when its flags change.
        progress.setWindowFlag(Qt::WindowStaysOnTopHint);
        progress.show();
        work(progress);
        return true;
    } catch (const std::exception &e) {
        showmsg(e.what());
        return false;
    }
}

// Trimmed because the code becomes the beginning of a file name.
std::string projectcode(const reports::TfRVRPTS &module)
{
    return trimblanks(module.map.gs().code());
}

} // namespace

bool chooseexportfile(QWidget *owner, const std::string &filter, const std::string &folder,
                      const std::string &defaultname, const std::string &extension, fs::path &file)
{
    tsavefiledialog dialog;
    dialog.filter = dialogfilter(filter);
    dialog.folder = folder;
    dialog.name = defaultname;
    // choosesavefile takes its parent by reference. With neither an owner nor an active window
    // this unshown widget stands in, and it has to live until the dialog has closed.
    QWidget host;
    QWidget *parent = parentof(owner);
    if (!choosesavefile(parent ? *parent : host, dialog) || trimblanks(dialog.name).empty())
        return false;
    std::string path = trimblanks(dialog.name);
    // Only a name without an extension is completed: "list" becomes "list.xls" when the extension
    // is ".xls", while "list.txt" stays as typed. This comes before the overwrite question, so
    // that the question is about the file really written.
    if (nativepath(path).extension().empty())
        path += extension;
    if (!overwriteallowed(path))
        return false;
    // Assigned only on success; after a false result the caller's variable keeps its old value.
    file = nativepath(path);
    return true;
}

bool choosexlsfile(QWidget *owner, const tafile *map, const std::string &defaultname, fs::path &file)
{
    return chooseexportfile(owner, "MS Excel (Microsoft Excel)|*.xls", map ? mapfolder(*map) : std::string(),
                            defaultname, ".xls", file);
}

bool datasettoxls(QWidget *owner, const tdataset &dataset, const std::string &subtitle,
                  const std::string &defaultname, const tafile *map, const std::string &title)
{
    fs::path file;
    if (!choosexlsfile(owner, map, defaultname, file))
        return false;
    // The lambda holds the locals by reference, which works because withprogress runs it before
    // returning.
    return withprogress(owner, [&](Tformprogressbar &progress) {
        // The gauge's range is the number of records, and each call of the callback moves it by
        // one: 250 records need 250 calls to fill it.
        progress.start(int32_t(dataset.records.size()));
        saveworkbook(datasetworkbook(dataset, title, subtitle, [&progress] { progress.advance(1); }), file);
        // Reached only when saveworkbook did not throw. The result is ignored: a workbook that was
        // written but could not be opened still counts as success.
        shellopenfile(file);
    });
}

bool gridtoxls(QWidget *owner, const std::vector<std::vector<std::string>> &rows,
               const std::vector<int32_t> &pixelwidths, const std::string &defaultname, const tafile *map,
               const std::string &title)
{
    fs::path file;
    if (!choosexlsfile(owner, map, defaultname, file))
        return false;
    return withprogress(owner, [&](Tformprogressbar &progress) {
        // The gauge runs to the row count while it advances by every cell.
        progress.start(int32_t(rows.size()));
        // The parts are joined as strings in the program's code page and converted to a QString
        // once, by fromwin.
        progress.setWindowTitle(
            fromwin(std::string("Експорт на "_w) + std::to_string(rows.size()) + std::string(" записа"_w)));
        saveworkbook(stringgridworkbook(rows, pixelwidths, title, [&progress] { progress.advance(1); }),
                     file);
        shellopenfile(file);
    });
}

bool protocoltoxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname)
{
    fs::path file;
    if (!choosexlsfile(owner, &module.map, defaultname, file))
        return false;
    // The gauge is never started here; the window only shows that work is going on.
    return withprogress(owner, [&](Tformprogressbar &) {
        tprotocolsources sources;
        sources.errortable = findpath(nativepath(Terrdbfile::tablefile(errortableowner(module.map))));
        sources.gt1table = reports::gt1tablefile(module);
        sources.registerfolder = nativepath(registerfolder());
        const tprotocol protocol = protocolcontent(module.map, sources);
        // The messages do not stop the export; the workbook is written after the last one is
        // closed.
        for (const std::string &message : protocol.messages)
            showmsg(message);
        saveworkbook(protocolworkbook(protocol), file);
        shellopenfile(file);
    });
}

bool ogf1toxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname)
{
    fs::path file;
    if (!choosexlsfile(owner, &module.map, defaultname, file))
        return false;
    return withprogress(owner, [&](Tformprogressbar &) {
        // Both parts of the form come from this one table file, which is only read here. Report 10
        // builds it with build1gttable before calling.
        const fs::path table = reports::gt1tablefile(module);
        saveworkbook(ogf1workbook(module.map.gs().rdgname(), module.map.gs().name(), readgt1table(table, 1),
                                  readgt1table(table, 2)),
                     file);
        shellopenfile(file);
    });
}

// True means here that a file was chosen and no exception was thrown. A file that cannot be read,
// has no sheets or is refused by readogf1tables ends with a message and true as well, but nothing
// is stored then.
bool ogf1fromxls(QWidget *owner, reports::TfRVRPTS &module)
{
    QWidget host;
    QWidget *parent = parentof(owner);
    const std::vector<std::string> chosen = choosefiles(
        parent ? *parent : host, {dialogfilter("MS Excel (Microsoft Excel)|*.xl*"), mapfolder(module.map)});
    if (chosen.empty() || trimblanks(chosen.front()).empty())
        return false;
    try {
        thourglass busy;
        // Created with the hourglass but shown only when the rows are ready, so the messages about
        // an unusable file appear without it.
        Tformprogressbar progress(parent);
        xls::ReadBook book;
        std::string error;
        if (!xls::readworkbook(nativepath(trimblanks(chosen.front())), book, error, 100, 256)) {
            showmsg("Файлът не може да бъде отворен! Проверете дали не е зареден с EXCEL!"_w);
            return true;
        }
        if (book.sheets.empty()) {
            showmsg("Във файла няма данни."_w);
            return true;
        }
        std::vector<reports::tgt1row> rows;
        // The sheet is read completely into rows before the table is touched, so a refused sheet
        // leaves the table as it was.
        if (!readogf1tables(book.sheets.front(), rows, error)) {
            showmsg(error);
            return true;
        }
        progress.start(8);
        progress.show();
        storeimportedrows(reports::gt1tablefile(module), rows);
        progress.setposition(8);
        return true;
    } catch (const std::exception &e) {
        showmsg(e.what());
        return false;
    }
}

void registerxlsbooks()
{
    // The routines pass no owner, so their dialogs attach to the active window, and they drop the
    // bool result. A project code of 1234 gives the default name "1234ogf1.xls". When
    // build1gttable returns false, nothing is exported.
    reports::registerreportroutine(10, [](reports::TfRVRPTS &module) {
        if (reports::build1gttable(module))
            ogf1toxls(nullptr, module, projectcode(module) + "ogf1.xls");
    });
    reports::registerreportroutine(16, [](reports::TfRVRPTS &module) {
        protocoltoxls(nullptr, module, projectcode(module) + "_protnew.xls");
    });
    // The table is built first because the import stores its rows into that same file.
    reports::registerreportroutine(17, [](reports::TfRVRPTS &module) {
        if (reports::build1gttable(module))
            ogf1fromxls(nullptr, module);
    });
}

} // namespace exports
