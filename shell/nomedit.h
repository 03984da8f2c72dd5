// The symbology pages of the options dialog without their widgets: the
// working copy of the nomenclature that the pages and the drawing parameters
// dialog edit and that the program takes back on OK only, the texts of the
// four grids, and the selection of entries in them.
#pragma once

#include "mapdoc/nomenclature/nomtables.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The tables a nomenclature file fills, apart from the program's own. The
// program's entries never move (texts point into them), so the copy is taken
// and given back entry by entry.
class tnomcopy
{
  public:
    std::array<tlinetype, linetypecount> linetypes;
    std::array<ttexttype, texttypecount> texttypes;
    std::array<tsigntype, signtypecount> signtypes;
    std::array<tdrobtype, drobtypecount> drobtypes;
    std::array<tdrobtype2, drobtype2count> drobtypes2;
    std::array<tpnttype, pnttypecount> pnttypes;
    std::array<tpenentry, pencount> pentable;
    bool firstuse = true;

    // From the program's tables.
    void take();
    // Into the program's tables, rescaled to the map scale.
    void give() const;

    // A nomenclature file read over the copy as readnomfile reads over the
    // program's tables, which stay as they were; its errors are readnomfile's,
    // and a failed read leaves the copy as it was too.
    bool read(const std::string &name);
    // The copy written as a nomenclature file (writenomfile).
    void write(const std::string &name) const;
    // The file's text (nomfiletext).
    std::string filetext() const;
};

// Page codes, which are also the element kinds of the drawing parameters dialog.
inline constexpr int nomsignpage = 1;
inline constexpr int nomtextpage = 2;
inline constexpr int nomlinepage = 3;
inline constexpr int nomdrobpage = 10;

// One grid: row 0 holds the headings, row r entry r - 1.
struct tnomgrid {
    int code;
    int rows;
    int columns;
    int selectcolumn;
};
inline constexpr std::array<tnomgrid, 4> nomgrids{{
    {nomlinepage, linetypecount + 1, 10, 8},
    {nomtextpage, texttypecount + 1, 11, 10},
    {nomsignpage, signtypecount + 1, 10, 9},
    {nomdrobpage, drobtypecount + 1, 9, 8},
}};
// The grid of a page code; null for another code.
const tnomgrid *nomgrid(int code);
// The column of the line types' visible flag.
inline constexpr int nomvisiblecolumn = 9;

// "%w.df" in the decimal separator of the regional settings, as the forms show reals.
std::string nomreal(double value, int width, int decimals);

// Name of a line kind 1..26; empty for any other kind.
std::string linekindname(int kind);
// The drawing parameters a line kind uses, joined with "/".
std::string lineparamtext(const tlinetype &line);

// What a cell shows (Windows-1251): the heading in row 0, else the entry's
// text; colour and check cells have none.
std::string nomcelltext(const tnomcopy &tables, int code, int row, int column);
// Colour cells: true with the colour (screen or plotter).
bool nomcellcolor(const tnomcopy &tables, int code, int row, int column, tcolor &color);
// Check cells of a data row: 1 checked, 0 not; -1 for every other cell.
int nomcellcheck(const tnomcopy &tables, const std::vector<bool> &flags, int code, int row, int column);

// The selection flags of the four pages and what the user did last in a grid.
class tnomselection
{
  public:
    tnomselection();

    // The flags of a page, one per entry; those of the line page for another code.
    std::vector<bool> &flags(int code);
    const std::vector<bool> &flags(int code) const;

    // A click on the selection cell of a data row: with Shift on a row other
    // than the anchor, the rows from beside the anchor up to this one join
    // the selection; otherwise this row becomes the anchor and, with Ctrl,
    // toggles, or, without, becomes the one selected row unless it was
    // selected, when nothing stays selected.
    void selectcell(int code, int row, bool shift, bool ctrl);
    void setall(int code, bool flag);

    // A mouse press in a grid: the row under it, -1 below the last row.
    void press(int code, int row);
    // The entry "Редакция" edits on a page: the one under the last press when
    // that was on a data row of this page's grid, else -1.
    int editentry(int code) const;
    // Before the drawing parameters dialog opens on the entry: an entry that
    // is not selected is edited alone, so the selection is dropped.
    void prepareedit(int code, int entry);

    int anchor() const { return anchor_; }

  private:
    std::array<std::vector<bool>, 4> flags_;
    int anchor_ = 0;
    int presscode_ = 0;
    int pressrow_ = -1;
};
