// The workbooks of the report module: the acceptance protocol (report 16),
// the 1ГТ form (report 10) and its reading back (report 17), each behind its
// file dialog, with the hourglass and a progress window while it works.
#pragma once

#include <filesystem>
#include <string>

class QWidget;
class tafile;
namespace reports
{
class TfRVRPTS;
}

namespace exports
{

// The save dialog of the workbooks ("MS Excel (Microsoft Excel)", .xls,
// starting in the map file's folder with the default name) and the question
// before an existing file is replaced. False when cancelled, declined or the
// name is blank; else the chosen file.
bool choosexlsfile(QWidget *owner, const tafile &map, const std::string &defaultname,
                   std::filesystem::path &file);

// Each true when the workbook was written (or read); false when cancelled
// or after a shown failure, which leaves no partial file and the project's
// tables as they were.
bool protocoltoxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname);
bool ogf1toxls(QWidget *owner, reports::TfRVRPTS &module, const std::string &defaultname);
bool ogf1fromxls(QWidget *owner, reports::TfRVRPTS &module);

// Registers the three as the routines of reports 10, 16 and 17.
void registerxlsbooks();

} // namespace exports
