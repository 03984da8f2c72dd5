/*
 * Hands files to a replaceable opener, by default the desktop's program for their kind, and words
 * the failures for the user. openfile() reports through its error text, while openwritten() builds
 * on it and shows the message itself.
 */
#include "platform/office/office.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace office
{

namespace
{
bool desktop(const std::filesystem::path &file)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file.string())));
}

// One opener shared by the whole program, set up with the desktop's at the first call.
Opener &current()
{
    static Opener opener = desktop;
    return opener;
}
} // namespace

void setopener(Opener opener)
{
    current() = opener ? std::move(opener) : Opener(desktop);
}

bool openfile(const std::filesystem::path &file, std::string &error)
{
    std::error_code ec;
    // The error_code form reports a file system failure as "not a file" instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = std::string("Системата не може да открие указания файл: "_w) + enginepath(file);
        return false;
    }
    if (!current()(file)) {
        error = std::string("Няма приложение, асоциирано с указания файл за тази операция: "_w) +
                enginepath(file);
        return false;
    }
    return true;
}

bool openwritten(const std::filesystem::path &file, std::string_view noprogram)
{
    std::string error;
    if (openfile(file, error))
        return true;
    std::error_code ec;
    // openfile() returns false both for a missing file and for a missing program; this second
    // check tells them apart, since only the latter means the export succeeded.
    if (!std::filesystem::is_regular_file(file, ec)) {
        showmsg(error);
        return false;
    }
    std::string text = std::string("Файлът е записан: "_w) + enginepath(file);
    if (!noprogram.empty())
        text += "\n" + std::string(noprogram);
    showmsgdlg(text, mtInformation, mbOK, 0);
    return false;
}

} // namespace office
