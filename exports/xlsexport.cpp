/*
 * Creates, saves and opens export workbooks, turning a failed save into an exception and a failed
 * opening into a message, so a caller may open the file straight after saving it.
 */
#include "exports/xlsexport.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "platform/office/office.h"

#include <string>

namespace exports
{

xls::Workbook newworkbook()
{
    xls::Workbook book;
    book.addsheet("Sheet1");
    return book;
}

void saveworkbook(const xls::Workbook &book, const std::filesystem::path &file)
{
    std::string error;
    if (!book.save(file, error))
        throw tgeneralerror(std::string("Файлът не може да бъде записан: "_w) + enginepath(file) + " (" +
                            error + ")");
}

bool shellopenfile(const std::filesystem::path &file)
{
    std::string error;
    if (office::openfile(file, error))
        return true;
    showmsg(error);
    return false;
}

bool shellopenfile(const std::filesystem::path &file, std::string_view noprogram)
{
    // Unlike the overload above, this one shows no message itself and passes the result on.
    return office::openwritten(file, noprogram);
}

} // namespace exports
