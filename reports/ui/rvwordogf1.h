// The OGF1 balance of report 9 as a rich-text document for the word
// processor: the balance table's rows in the four tables of the report
// (stands, planted land, unforested forest land, land that bears no
// forest), the six total lines each right under the rows it sums, the
// share of every row and line in the total area, a page header with the
// forestry unit and the page numbers; saved as RTF where the user chooses
// and opened once with the desktop's program.
#pragma once

#include "platform/richtext/document.h"
#include "reports/ui/rvword.h"

#include <string>

class QWidget;
class T_dmNom;
class tafile;

namespace reports
{

class TfRVRPTS;
class tbalogf1;

// The document of a built balance; the rows of each table are chosen through
// the module's balance filter, which is off (mode 0) again afterwards.
richtext::Document balogf1document(tbalogf1 &balance, TfRVRPTS &module, const twordunit &unit,
                                   const std::string &date);

class TfrvwordOGF1
{
  public:
    // The whole job: the save dialog (default name, the map's folder), the
    // document of the balance written and opened. Nothing is written when
    // the dialog is cancelled or the name is blank; result stays false.
    TfrvwordOGF1(QWidget *owner, tbalogf1 &balance, TfRVRPTS &module, const std::string &defaultname,
                 tafile &map, T_dmNom *nom);
    bool result = false;
    std::string filename;
};

} // namespace reports
