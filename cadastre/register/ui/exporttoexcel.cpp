/*
 * Turns a grid into an .xls file in three steps: gridcells copies the display texts into rows,
 * gridworkbook lays them out on one sheet, and ExportGridToExcel asks for a name, saves the book
 * and opens it. The texts are converted to Windows-1251 on the way in, one byte to a character, so
 * cutting a text at a byte count does not split a letter. The workbook step needs no window and
 * reports its progress through a callback.
 */
#include "cadastre/register/ui/exporttoexcel.h"

#include "cadastre/files/afilec.h"
#include "foundation/overwrite.h"
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/hourglass.h"
#include "foundation/ui/readfile.h"
#include "platform/office/office.h"
#include "platform/xls/xls.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/saveas.h"

#include <QApplication>

#include <cmath>
#include <filesystem>

namespace
{
// A text of a header or a cell is at most this long.
constexpr size_t maxtext = 255;

std::string cut(std::string text)
{
    if (text.size() > maxtext)
        text.resize(maxtext);
    return text;
}
} // namespace

std::vector<std::vector<std::string>> gridcells(const QAbstractItemModel &grid)
{
    const int columns = grid.columnCount();
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> heading;
    for (int c = 0; c < columns; ++c)
        heading.push_back(towin(grid.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()));
    rows.push_back(std::move(heading));
    for (int r = 0; r < grid.rowCount(); ++r) {
        std::vector<std::string> row;
        for (int c = 0; c < columns; ++c)
            row.push_back(towin(grid.data(grid.index(r, c), Qt::DisplayRole).toString()));
        rows.push_back(std::move(row));
    }
    return rows;
}

xls::Workbook gridworkbook(const std::vector<std::vector<std::string>> &rows, std::string_view region,
                           std::string_view title, const std::function<void(int32_t column)> &column)
{
    xls::Workbook book;
    xls::Sheet &sheet = book.addsheet("Sheet1");
    xls::PageSetup &page = sheet.pagesetup();
    page.headercentre =
        cut(std::string("Служба по кадастъра област "_w) + std::string(region) + "\r" + std::string(title));
    // 90 points.
    page.topmargin = 1.25;
    size_t columns = 0;
    for (const auto &row : rows)
        columns = std::max(columns, row.size());
    // Columns are the outer loop so that progress can be told column by column. A row shorter than
    // the widest one gets empty cells.
    for (size_t c = 0; c < columns; ++c) {
        for (size_t r = 0; r < rows.size(); ++r)
            sheet.settext(
                int32_t(r), int32_t(c),
                cut(trimblanks(c < rows[r].size() ? std::string_view(rows[r][c]) : std::string_view())));
        if (column)
            column(int32_t(c));
    }
    if (columns > 0 && columns <= size_t(gridlayoutcolumns) && !rows.empty())
        sheet.editstyles(0, 0, int32_t(rows.size()) - 1, int32_t(columns) - 1, [](xls::Style &style) {
            style.valign = xls::VAlign::top;
            style.wrap = true;
            style.borders = true;
        });
    return book;
}

bool ExportGridToExcel(QWidget *owner, const QAbstractItemModel &grid, std::string_view title,
                       cadfiles::tafilec *file, std::string_view defaultname)
{
    QWidget *parent = owner ? owner : QApplication::activeWindow();
    tsavefiledialog dialog;
    dialog.filter = dialogfilter("MS Excel (Microsoft Excel)|*.xls");
    dialog.name = std::string(defaultname);
    if (file)
        dialog.folder = enginepath(nativepath(file->name()).parent_path());
    // The dialog takes its parent by reference, so an empty widget serves when there is neither an
    // owner nor an active window.
    QWidget host;
    if (!choosesavefile(parent ? *parent : host, dialog) || trimblanks(dialog.name).empty())
        return false;
    std::string path = trimblanks(dialog.name);
    // "points" becomes "points.xls". This comes before the overwrite question, which has to be
    // asked about the name that is really written.
    if (nativepath(path).extension().empty())
        path += ".xls";
    if (!overwriteallowed(path))
        return false;

    // busy and progress live inside the block, so they are destroyed before the handler shows an
    // exception's message.
    try {
        thourglass busy;
        Tformprogressbar progress(parent);
        progress.setWindowFlag(Qt::WindowStaysOnTopHint);
        const auto rows = gridcells(grid);
        // The heading row is counted as a record too, hence the + 1.
        progress.setWindowTitle(fromwin(std::string("Експорт на "_w) + std::to_string(grid.rowCount() + 1) +
                                        std::string(" записа"_w)));
        progress.start(100);
        progress.show();
        const size_t columns = rows.empty() ? 0 : rows.front().size();
        std::string region;
        if (file && file->currentzeml())
            region = file->currentzeml()->oblname;
        // With four columns the bar goes 25, 50, 75, 100. The callback runs only when there is a
        // column to write, so the divisor cannot be zero.
        const xls::Workbook book = gridworkbook(rows, region, title, [&](int32_t column) {
            progress.setposition(int32_t(std::lround(100.0 * (column + 1) / double(columns))));
        });
        std::string error;
        // True from here on means that the user went through with the export, not that the file
        // was written.
        if (!book.save(nativepath(path), error)) {
            showmsg(error);
            return true;
        }
        progress.setposition(100);
        if (!office::openfile(nativepath(path), error))
            showmsg(error);
    } catch (const std::exception &e) {
        showmsg(e.what());
    }
    return true;
}
