// The workbooks the user writes from the cards (a dataset's list, a string
// grid) and from the report module (the acceptance protocol, report 16; the
// 1ГТ form, report 10; its reading back, report 17), each behind its file
// dialog, with the hourglass and a progress window while it works.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class QWidget;
class tafile;
namespace reports
{
class TfRVRPTS;
}

namespace exports
{

// The save dialog of the workbooks ("MS Excel (Microsoft Excel)", .xls,
// starting in the map file's folder (when there is one) with the default name) and the question
// before an existing file is replaced. False when cancelled, declined or the
// name is blank; else the chosen file.
bool choosexlsfile(QWidget *owner, const tafile *map, const std::string &defaultname,
                   std::filesystem::path &file);
// The same for any export: the filter ("TXT|*.txt"), the folder, the default
// name and the extension a name without one gets.
bool chooseexportfile(QWidget *owner, const std::string &filter, const std::string &folder,
                      const std::string &defaultname, const std::string &extension, std::filesystem::path &file);

struct tdataset;

// The dataset's workbook (the title and subtitle in the page header) under
// the chosen name, opened with the desktop's program. True when a name was
// confirmed and the workbook written.
bool datasettoxls(QWidget *owner, const tdataset &dataset, const std::string &subtitle,
                  const std::string &defaultname, const tafile *map, const std::string &title);
// The same for a string grid's rows of texts (the heading row first) and its
// columns' widths in pixels.
bool gridtoxls(QWidget *owner, const std::vector<std::vector<std::string>> &rows,
               const std::vector<int32_t> &pixelwidths, const std::string &defaultname, const tafile *map,
               const std::string &title);

// Each true when the workbook was written (or read); false when cancelled
// or after a shown failure, which leaves no partial file and the project's
// tables as they were.
bool protocoltoxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname);
bool ogf1toxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname);
bool ogf1fromxls(QWidget *owner, reports::TfRVRPTS &module);

// Registers the three as the routines of reports 10, 16 and 17.
void registerxlsbooks();

} // namespace exports
