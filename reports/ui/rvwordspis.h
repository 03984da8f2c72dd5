// The table of a numbered report as a rich-text document for the word
// processor: the layout of the report's table printer (columns, widths,
// headings, alignments, font, orientation) and the rows the report prints,
// made into a table with the report's total row, a page header with the
// title and the forestry unit, page numbers and the system's footer; saved
// as RTF where the user chooses and opened once with the desktop's program.
#pragma once

#include "foundation/ui/params.h"
#include "platform/report/builder.h"
#include "platform/richtext/document.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class T_dmNom;
class tafile;
class TBGSetup;

namespace report
{
class TablePrinter;
}

namespace reports
{

struct treportsystem;

// One column of a layout.
struct fwi {
    double width = 0;      // inches
    std::string field;     // the data set's field the column shows; empty: the report fills it
    std::string heading;   // may end in a line break
    int32_t alignment = 0; // 0 left, 1 centred, 2 right
};

// The layout of a table printer; registered in the settings list under its
// title, it stays there until the program ends and saves nothing.
class treportlayout : public tparams
{
  public:
    treportlayout(std::string title, const report::TablePrinter &printer, const report::PageSetup &setup);
    void Save(ini::IniFile &) override {}
    void Load(ini::IniFile &) override {}
    void copy(const report::TablePrinter &printer, const report::PageSetup &setup, std::string title_);

    int32_t orientation = 1; // 2 landscape
    int32_t recordcount = 0; // the rows read for the document
    int32_t columncount = 0;
    std::string title;
    std::vector<fwi> columns;
    std::string fontname;
    int32_t fontsize = 10;
};

// The most recent layout made by the output dialog's Word route (not owned:
// the settings list owns it).
treportlayout *&currenttablelayout();

// How the total row is made, by the report the table comes from.
enum class tlistkind : uint8_t { spis, stop, balgf, polist, other };
tlistkind listkind(uint8_t reportnumber);

// The forestry unit as the page header names it.
struct tlistunit {
    std::string kind; // "държавно горско стопанство" ... ; empty when the unit is unknown
    std::string name;
    std::string directorate;
};
// The unit of the map's project; the kind from the enterprise nomenclature.
tlistunit listunit(tafile &map, T_dmNom *nom);

// The cells of every row the report system's table prints, as printed: its
// before print, its table built over pages that are thrown away, its after
// print (also when building fails). onrow runs after each row (a progress).
std::vector<std::vector<std::string>> readlistrows(treportsystem &system,
                                                   const std::function<void(size_t row)> &onrow = {});

// The document: a header row, one row per record, the total row of the kind.
richtext::Document listdocument(const treportlayout &layout, tlistkind kind,
                                const std::vector<std::vector<std::string>> &rows, const tlistunit &unit,
                                const std::string &date);

// The Word route of the output dialog for the reports it covers (3, 6, 8,
// 9, 11, 12, 14, 15); false for the others.
bool rtfwordcovers(uint8_t reportnumber);
// Prepares the report, builds the document, asks for the file, writes and
// opens it. True when the dialog is to close (done or the file dialog
// cancelled); errors are shown as the output dialog shows them.
bool rtfwordroute(TBGSetup &dialog);

// The whole job of a list document after the layout is made: the save
// dialog (default name, the map's folder), the document written and opened.
// False when nothing was written (cancelled or a blank name).
class TfrvwordSpis
{
  public:
    TfrvwordSpis(QWidget *owner, tafile &map, T_dmNom *nom, const std::string &defaultname,
                 treportsystem &system);
    bool done = false;
    std::string outputfile;

  private:
    void Button1Click(const richtext::Document &document);
    QWidget *owner_;
};

} // namespace reports
