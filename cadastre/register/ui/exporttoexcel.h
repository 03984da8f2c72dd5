// A grid of a cadastral card (the outline points of a property or a
// building) written into an .xls workbook of its own and shown in the
// desktop's spreadsheet program: every cell as trimmed text, the page header
// naming the cadastral office of the region, and the used range aligned to
// the top, wrapped and bordered.
#pragma once

#include <QAbstractItemModel>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
namespace cadfiles
{
class tafilec;
}
namespace xls
{
class Workbook;
}

// The grid's cells as it shows them, row by row: the heading row first (the
// horizontal headers), then every row; each cell's display text.
std::vector<std::vector<std::string>> gridcells(const QAbstractItemModel &grid);

// The widest grid that gets the layout; a wider one is written plain.
inline constexpr int32_t gridlayoutcolumns = 50;

// The workbook of the cells (rows of Windows-1251 texts) with the header
// "Служба по кадастъра област <region>", a line break and the title. column
// is told after each column is written.
xls::Workbook gridworkbook(const std::vector<std::vector<std::string>> &rows, std::string_view region,
                           std::string_view title, const std::function<void(int32_t column)> &column = {});

// The save dialog ("MS Excel (Microsoft Excel)", .xls, starting beside the
// cadastral file, proposing the default name, asking before it overwrites),
// then the workbook written under the chosen name and opened. False when the
// dialog was cancelled or the name was blank; a failure is shown with its
// message.
bool ExportGridToExcel(QWidget *owner, const QAbstractItemModel &grid, std::string_view title,
                       cadfiles::tafilec *file, std::string_view defaultname);
