/*
 * Turns a grid of strings, whose first row is the heading, into a file: a text file at a path the
 * user picks, or an RTF document opened with the desktop's program. Each function does its writing
 * inside a block that owns the progress window and shows an error only after that block. The RTF
 * documents share one temporary folder, made on first use and kept until the program ends.
 */
#include "exports/ui/gridword.h"

#include "exports/gridtext.h"
#include "exports/ui/xlsbooks.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "platform/office/office.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>

namespace exports
{

namespace fs = std::filesystem;

namespace
{

QWidget *parentof(QWidget *owner)
{
    return owner ? owner : QApplication::activeWindow();
}

// The folder of this run's documents for the word processor; it goes with
// the program, as the word processor holds what it opened.
const QTemporaryDir &documentfolder()
{
    static const QTemporaryDir folder(QDir::tempPath() + "/kvellorn-word-XXXXXX");
    return folder;
}

} // namespace

bool gridtotxt(QWidget *owner, const std::string &folder, const std::string &defaultname,
               const std::vector<std::vector<std::string>> &rows, const std::vector<int32_t> &columns,
               const std::string &header)
{
    fs::path file;
    if (!chooseexportfile(owner, "TXT|*.txt", trimblanks(folder), defaultname, ".txt", file))
        return false;
    QWidget *parent = parentof(owner);
    std::string error;
    {
        // The block ends the hourglass and the progress window before showmsg runs; the window
        // stays on top and could otherwise cover the message.
        thourglass busy;
        Tformprogressbar progress(parent);
        progress.setWindowFlag(Qt::WindowStaysOnTopHint);
        progress.show();
        if (writefileatomic(file, gridtext(rows, columns, header), error))
            return true;
    }
    showmsg(error);
    return false;
}

fs::path gridtoword(QWidget *owner, const std::vector<std::vector<std::string>> &rows,
                    const std::vector<int32_t> &pixelwidths, const std::string &title)
{
    fs::path file;
    std::string error;
    {
        Tformprogressbar progress(parentof(owner));
        // The heading row is not counted, so 11 rows announce 10 records. The empty grid is tested
        // first because size() is unsigned and 0 - 1 would wrap.
        progress.setWindowTitle(fromwin(std::string("Копиране на "_w) +
                                        std::to_string(rows.empty() ? 0 : rows.size() - 1) +
                                        std::string(" записа."_w)));
        progress.start(100);
        progress.show();
        const QTemporaryDir &folder = documentfolder();
        QTemporaryFile named(folder.path() + "/gridXXXXXX.rtf");
        // The temporary file only reserves a unique name: it must outlive this object, and it is
        // closed before save() writes to the same path.
        named.setAutoRemove(false);
        if (!folder.isValid() || !named.open()) {
            error = std::string("Файлът не може да се запише: "_w) + towin(folder.path());
        } else {
            file = fs::path(named.fileName().toStdString());
            named.close();
            if (!griddocument(rows, pixelwidths, title).save(file, error)) {
                // The reserved file is removed and the path cleared, since an empty path is what
                // marks failure after the block.
                std::error_code ignored;
                fs::remove(file, ignored);
                file.clear();
            }
        }
        progress.setposition(100);
    }
    if (file.empty()) {
        showmsg(error);
        return {};
    }
    if (!office::openfile(file, error)) {
        showmsgdlg("MSWord mоже би не е инсталиран"_w, mtError, mbOK, 0);
        return {};
    }
    return file;
}

} // namespace exports
