// The taxation description of the current sub-compartment (report 12) as a
// rich-text document for the word processor: six tables (identification,
// stand and site texts, species composition with its totals, damages, cuts
// and afforestation, the forms for planned cuts and afforestation), the
// texts composed as the printed description composes them, the title in the
// page header and the system's footer; saved as RTF where the user chooses
// and opened once with the desktop's program.
#pragma once

#include "platform/richtext/document.h"

#include <cstdint>
#include <string>
#include <vector>

class QWidget;
class T_DMData;
class T_dmNom;
class tafile;

namespace reports
{

class tdescriptionnames;
struct tdescriptionrows;

// One species row as the species table shows it (the fields' display texts)
// and the three numbers its total row adds.
struct tspeciesrow {
    std::vector<std::string> cells; // the 14 shown fields
    double hoardh = 0, hoard = 0, usage = 0;
};

// The species rows of the data module's current sub-compartment in their
// order; none without one. A query that fails raises its error.
std::vector<tspeciesrow> readspeciesrows(T_DMData &data, const tdescriptionnames &names);

// What the identification reads besides the sub-compartment's own fields.
struct ttaksopisunit {
    std::string abbreviation; // "ДДС" / "ДЛ"; empty when the unit is unknown
    std::string name;
};

// The number of lines of a text: its line breaks and one.
int32_t countrows(const std::string &text);

// The document of the data module's current sub-compartment.
richtext::Document taksopisdocument(T_DMData &data, const tdescriptionnames &names,
                                    const tdescriptionrows &rows, const std::vector<tspeciesrow> &species,
                                    const ttaksopisunit &unit, const std::string &date);

class Tfrvwordto
{
  public:
    // The whole job: the save dialog (default name, the map's folder), the
    // rows read, the document written and opened. Nothing is written when
    // the dialog is cancelled or the name is blank, or when the species rows
    // cannot be read (the message says why); done stays false.
    Tfrvwordto(QWidget *owner, int32_t number, const std::string &defaultname, tafile &map, T_DMData &data,
               T_dmNom *nom);
    bool done = false;
    std::string filename;
    int32_t number = 0;
};

} // namespace reports
