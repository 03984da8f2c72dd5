// Any data set's records as a table of a rich-text document for the word
// processor: the visible fields as columns under their labels, one row per
// record, the error statistics with their total row; a page header with the
// title of the test protocol (or the caller's) and the forestry unit, page
// numbers and the system's footer; saved as RTF where the user chooses and
// opened once with the desktop's program. The error list and the
// nomenclature chooser print through it.
#pragma once

#include "platform/richtext/document.h"
#include "project/ui/wordprint.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class QWidget;
class T_dmNom;
class tafile;

namespace reports
{

// The data set's records as shown; their types are the print's, shared with the forms.
using ::twordfield;
using ::tworddataset;

// Asks for the RTF file under the default name in the map's folder; false
// when cancelled or the name is blank. A name without extension gets ".rtf".
bool chooseoutputrtf(QWidget *owner, const tafile &map, const std::string &defaultname, std::string &file);
// The unit's kind in the enterprise nomenclature; -1 when its code is not there.
int32_t unitkindcode(const tafile &map, T_dmNom *nom);

// The portrait page of the documents: the left margin in points, 36 points
// at the top, 50 at the right, the header at the top margin.
void wordportrait(richtext::PageSetup &page, double left);
// The title in the page header: 12 points, bold.
richtext::Font wordtitlefont();

// Writes the document (a failure raised with its reason) and hands it once
// to the desktop's program for RTF; without one the message is shown as an
// error, the file staying written.
void writeandopen(const richtext::Document &document, const std::string &file, std::string_view noprogram);

// The footer line of every document of the system.
richtext::Paragraph systemfooter(const std::string &date, const richtext::Font &font);
// The paragraph that shows the page number, right-aligned.
richtext::Paragraph pagenumberline(const richtext::Font &font);

// The column's best width in pixels.
int32_t wordbestwidth(const twordfield &field, const std::string &dataset);

// The forestry unit as the header's second line names it.
struct twordunit {
    std::string kind; // "държавно горско стопанство" / "държавно ловно стопанство"; empty when unknown
    std::string name, code, directorate;
};
twordunit wordunit(const tafile &map, T_dmNom *nom);

// The document of the data set; exchange is the name of the exchange file the map came from.
richtext::Document worddocument(const tworddataset &data, const std::string &title, bool headerline,
                                const twordunit &unit, const std::string &exchange, const std::string &date);

class TfRVWORD
{
  public:
    // The whole job: the save dialog (default name, the map's folder), the
    // document written and opened. Nothing is written when the dialog is
    // cancelled or the name is blank.
    TfRVWORD(QWidget *owner, const tafile &map, T_dmNom *nom, const std::string &defaultname,
             const tworddataset *data, const std::string &title, bool headerline);
    bool written = false;
    std::string outputfile;
};

// Makes this the table print of the error list and the nomenclature chooser.
void installwordprinter();

} // namespace reports
