// The working copy of the nomenclature, the symbology grids' texts and their
// selection.
#include "shell/nomedit.h"

#include "foundation/cp1251.h"
#include "foundation/gobject.h"
#include "foundation/numtext.h"
#include "mapdoc/nomenclature/nomfile.h"

#include <algorithm>
#include <charconv>
#include <numbers>

namespace
{

// Assigns into the elements already there, so pointers to the entries of the target table stay
// valid.
template <class T, size_t n> void copytable(std::array<T, n> &to, const std::array<T, n> &from)
{
    for (size_t i = 0; i < n; ++i)
        to[i] = from[i];
}

// The program's tables as they were, put back however the work in between ends.
class tprogramtables
{
  public:
    // Taken on construction and given back by the destructor, so the tables also return when
    // reading or writing a file throws.
    tprogramtables() { saved_.take(); }
    ~tprogramtables()
    {
        saved_.give();
        // give() leaves firstuse out, so it has to be restored separately.
        nomtables().firstuse = saved_.firstuse;
    }
    tprogramtables(const tprogramtables &) = delete;
    tprogramtables &operator=(const tprogramtables &) = delete;

  private:
    tnomcopy saved_;
};

// Slot of a page in the selection's flag array. The page codes 1, 2, 3 and 10 have gaps and cannot
// serve as indexes; the line page and any unknown code share slot 0.
size_t pageindex(int code)
{
    switch (code) {
    case nomtextpage:
        return 1;
    case nomsignpage:
        return 2;
    case nomdrobpage:
        return 3;
    default:
        return 0;
    }
}

} // namespace

void tnomcopy::take()
{
    const tnomtables &t = nomtables();
    copytable(linetypes, t.linetypes);
    copytable(texttypes, t.texttypes);
    copytable(signtypes, t.signtypes);
    copytable(drobtypes, t.drobtypes);
    copytable(drobtypes2, t.drobtypes2);
    copytable(pnttypes, t.pnttypes);
    pentable = t.pentable;
    firstuse = t.firstuse;
}

// Hands over everything take() reads except firstuse, which read() and tprogramtables set
// themselves.
void tnomcopy::give() const
{
    tnomtables &t = nomtables();
    copytable(t.linetypes, linetypes);
    copytable(t.texttypes, texttypes);
    copytable(t.signtypes, signtypes);
    copytable(t.drobtypes, drobtypes);
    copytable(t.drobtypes2, drobtypes2);
    copytable(t.pnttypes, pnttypes);
    t.pentable = pentable;
    // Last, because it works on the tables just filled in.
    setnomscale(mapscale());
}

// Lends the program's tables to the reader: they are saved, replaced by the copy, read over and
// taken back into the copy, and then restored when keep goes out of scope. If readnomfile throws,
// take() is skipped and the copy stays as it was.
bool tnomcopy::read(const std::string &name)
{
    tprogramtables keep;
    give();
    nomtables().firstuse = firstuse;
    const bool result = readnomfile(name);
    // Must come before keep is destroyed, or the copy would receive the program's own tables
    // instead of the ones read.
    take();
    return result;
}

// The writer works from the program's tables, so the copy stands in for them during the call; the
// copy itself does not change.
void tnomcopy::write(const std::string &name) const
{
    tprogramtables keep;
    give();
    writenomfile(name);
}

std::string tnomcopy::filetext() const
{
    tprogramtables keep;
    give();
    // The text is complete before keep's destructor puts the program's tables back.
    return nomfiletext();
}

// The result points into the constant nomgrids array: it stays valid throughout and is not to be
// freed.
const tnomgrid *nomgrid(int code)
{
    for (const tnomgrid &g : nomgrids)
        if (g.code == code)
            return &g;
    return nullptr;
}

namespace
{

std::string integer(int32_t value, int width)
{
    return intstr(value, width);
}

// The name after the entry number it is stored with ("  5 name", "1200 name"):
// four-digit numbers of the sign table leave no digit in front of the name.
std::string namepart(const std::string &name)
{
    // For "  5 name", at is 2 and digits 3; the space there is skipped and "name" is left. For
    // "1200name", digits is 4 and nothing is skipped.
    size_t at = name.find_first_not_of(' ');
    if (at == std::string::npos)
        return {};
    const size_t digits = name.find_first_not_of("0123456789", at);
    // No number in front: the whole text is the name, less its leading spaces.
    if (digits == at)
        return name.substr(at);
    if (digits == std::string::npos)
        return {};
    // Just one space is dropped after the number; further ones count as part of the name.
    return name.substr(name[digits] == ' ' ? digits + 1 : digits);
}

double degrees(float radians)
{
    return double(radians) * 180 / std::numbers::pi;
}

// The part common to the four kinds of entry, as a reference into tables that lives no longer than
// they do. The index is not checked here; callers first compare the row with the grid's row count.
const tnomtype &entry(const tnomcopy &tables, int code, int index)
{
    switch (code) {
    case nomtextpage:
        return tables.texttypes[size_t(index)];
    case nomsignpage:
        return tables.signtypes[size_t(index)];
    case nomdrobpage:
        return tables.drobtypes[size_t(index)];
    default:
        return tables.linetypes[size_t(index)];
    }
}

// The lists must keep the column order of nomcelltext and the column counts of nomgrids: 10 for
// lines, 11 for texts, 10 for signs and 9 for drobs. A column outside the list gives an empty
// heading.
std::string_view heading(int code, int column)
{
    static const std::array<std::string_view, 10> lines = {
        "№"_w,        "Име"_w,   "Цвят"_w, "Плотер"_w,
        "Дебелина"_w, "№ CAD"_w, "Тип"_w,  "   Пaраметри           "_w,
        "Изб."_w,     "Видим"_w};
    static const std::array<std::string_view, 11> texts = {"№"_w,        "Име"_w,    "Цвят"_w,  "Плотер"_w,
                                                           "Дебелина"_w, "№ CAD"_w,  "Шрифт"_w, "Височина"_w,
                                                           "Ширина"_w,   "Наклон"_w, "Изб."_w};
    static const std::array<std::string_view, 10> signs = {"№"_w,        "Име"_w,   "Цвят"_w,   "Плотер"_w,
                                                           "Дебелина"_w, "№ CAD"_w, "Символ"_w, "Група"_w,
                                                           "Размер"_w,   "Изб."_w};
    static const std::array<std::string_view, 9> drobs = {"№"_w,
                                                          "Име"_w,
                                                          "Цвят на дробта"_w,
                                                          "Цвят на плотер"_w,
                                                          "Дебелина на линията"_w,
                                                          "№ текст числител"_w,
                                                          "№ текст знаменател"_w,
                                                          "№ тип линия"_w,
                                                          "Изб."_w};
    auto at = [column](const auto &list) {
        return column >= 0 && size_t(column) < list.size() ? list[size_t(column)] : std::string_view();
    };
    switch (code) {
    case nomtextpage:
        return at(texts);
    case nomsignpage:
        return at(signs);
    case nomdrobpage:
        return at(drobs);
    default:
        return at(lines);
    }
}

} // namespace

// With a comma as separator, 2.5 at width 5 and 2 decimals becomes "2.50", then "2,50", then "
// 2,50". Text longer than the width is not cut, and width 0 means no padding.
std::string nomreal(double value, int width, int decimals)
{
    char buf[64];
    // to_chars ignores the locale and writes a point, which is what the replacement below relies
    // on. A value too long for the buffer, such as 1e70, comes out as "0".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    std::string text = ec == std::errc() ? std::string(buf, end) : std::string("0");
    std::replace(text.begin(), text.end(), '.', formatsettings.decimalseparator);
    if (int(text.size()) < width)
        text.insert(0, size_t(width) - text.size(), ' ');
    return text;
}

// The names the engine keeps for the options dialog; kind 0 has none.
std::string linekindname(int kind)
{
    return kind >= 1 && kind < linestylecount ? enginevars().linestylenames[size_t(kind)] : std::string();
}

// The kind decides which fields appear and in what order. Kind 5 with hatch 2, interval 1.5 and 3
// points gives "2.0/1.5/3" where the separator is a point; a kind not listed gives an empty text.
std::string lineparamtext(const tlinetype &l)
{
    auto r = [](float v) { return nomreal(v, 0, 1); };
    auto i = [](int32_t v) { return intstr(v, 1); };
    switch (l.kind) {
    case 2:
    case 8:
    case 15:
    case 16:
    case 19:
        return r(l.hatch) + "/" + r(l.interval);
    case 5:
        return r(l.hatch) + "/" + r(l.interval) + "/" + i(l.points);
    case 7:
    case 14:
    case 23:
        return r(l.hatch) + "/" + r(l.interval) + "/" + r(l.distance);
    case 9:
    case 10:
    case 11:
        return r(l.hatch) + "/" + r(l.interval) + "/" + r(l.distance) + "/" + i(l.points) + "/" +
               i(l.transverse);
    case 20:
    case 21:
    case 22:
        return r(l.hatch) + "/" + r(l.interval) + "/" + r(l.distance) + "/" + i(l.points);
    default:
        return {};
    }
}

// Columns 0 to 4 mean the same on all four pages and are answered first; later ones depend on the
// page. Columns that match no case, the check cells among them, fall through to the empty text at
// the end.
std::string nomcelltext(const tnomcopy &tables, int code, int row, int column)
{
    const tnomgrid *grid = nomgrid(code);
    // Keeps index within the tables: a grid has one row more than entries, so the last row gives
    // the last entry.
    if (!grid || row < 0 || row >= grid->rows || column < 0 || column >= grid->columns)
        return {};
    if (row == 0)
        return std::string(heading(code, column));
    const int index = row - 1;
    const tnomtype &e = entry(tables, code, index);
    switch (column) {
    case 0:
        return integer(index, 3);
    case 1:
        return namepart(e.name);
    case 2:
    case 3:
        return {};
    case 4:
        return nomreal(e.thickness, 5, 2);
    default:
        break;
    }
    switch (code) {
    case nomlinepage: {
        const tlinetype &l = tables.linetypes[size_t(index)];
        switch (column) {
        case 5:
            return integer(l.exchangecode, 3);
        case 6:
            return linekindname(l.kind);
        case 7:
            return lineparamtext(l);
        }
        break;
    }
    case nomtextpage: {
        const ttexttype &x = tables.texttypes[size_t(index)];
        switch (column) {
        case 5:
            return integer(x.exchangecode, 3);
        case 6:
            return integer(x.style.font, 1);
        case 7:
            return nomreal(x.style.height, 0, 1);
        case 8:
            return nomreal(x.style.width, 0, 1);
        case 9:
            // The slant is stored in radians and shown in whole degrees.
            return nomreal(degrees(x.style.slant), 0, 0);
        }
        break;
    }
    case nomsignpage: {
        const tsigntype &s = tables.signtypes[size_t(index)];
        switch (column) {
        case 5:
            return integer(s.exchangecode, 3);
        case 6:
            // A zero symbol means an empty cell; without the test the text would hold one null
            // character.
            return s.symbol ? std::string(1, s.symbol) : std::string();
        case 7:
            return integer(s.font, 1);
        case 8:
            return nomreal(s.scale, 0, 2);
        }
        break;
    }
    case nomdrobpage: {
        const tdrobtype &d = tables.drobtypes[size_t(index)];
        switch (column) {
        case 5:
            return integer(d.numtype, 1);
        case 6:
            return integer(d.dentype, 1);
        case 7:
            return integer(d.linetype, 1);
        }
        break;
    }
    }
    return {};
}

// On false, color is left as the caller had it. The heading row has no colour, so rows start at 1.
bool nomcellcolor(const tnomcopy &tables, int code, int row, int column, tcolor &color)
{
    const tnomgrid *grid = nomgrid(code);
    if (!grid || row < 1 || row >= grid->rows || (column != 2 && column != 3))
        return false;
    const tnomtype &e = entry(tables, code, row - 1);
    color = column == 2 ? e.color : e.plotcolor;
    return true;
}

int nomcellcheck(const tnomcopy &tables, const std::vector<bool> &flags, int code, int row, int column)
{
    const tnomgrid *grid = nomgrid(code);
    if (!grid || row < 1 || row >= grid->rows)
        return -1;
    const size_t index = size_t(row - 1);
    // An entry beyond the end of flags counts as not selected.
    if (column == grid->selectcolumn)
        return index < flags.size() && flags[index] ? 1 : 0;
    if (code == nomlinepage && column == nomvisiblecolumn)
        return tables.linetypes[index].visible ? 1 : 0;
    return -1;
}

tnomselection::tnomselection()
{
    // One flag per entry; the heading row is not counted.
    for (const tnomgrid &g : nomgrids)
        flags_[pageindex(g.code)].assign(size_t(g.rows - 1), false);
}

std::vector<bool> &tnomselection::flags(int code)
{
    return flags_[pageindex(code)];
}

const std::vector<bool> &tnomselection::flags(int code) const
{
    return flags_[pageindex(code)];
}

// With Shift, flags are only set, not cleared. From anchor 3, a click on row 6 adds rows 4 to 6
// and one on row 1 adds rows 1 and 2. Before any plain click the anchor is 0, so the range starts
// at row 1. The anchor is shared by all pages, hence the clamping to this grid.
void tnomselection::selectcell(int code, int row, bool shift, bool ctrl)
{
    std::vector<bool> &f = flags(code);
    if (row < 1 || size_t(row) > f.size())
        return;
    if (shift && row != anchor_) {
        // The anchor itself keeps its flag; an anchor from a longer grid ends at this one's end.
        const int from = std::min(anchor_ + 1, row), to = std::max(anchor_ - 1, row);
        for (int r = std::max(from, 1); r <= std::min(to, int(f.size())); ++r)
            f[size_t(r - 1)] = true;
        // The anchor does not move, so the next Shift click extends from the same row.
        return;
    }
    anchor_ = row;
    const size_t index = size_t(row - 1);
    if (ctrl) {
        f[index] = !f[index];
        return;
    }
    // Read before the fill clears it; otherwise a click on a selected row could not deselect it.
    const bool was = f[index];
    std::fill(f.begin(), f.end(), false);
    f[index] = !was;
}

void tnomselection::setall(int code, bool flag)
{
    std::vector<bool> &f = flags(code);
    std::fill(f.begin(), f.end(), flag);
}

// Stores the row unchecked, -1 and the heading's 0 included; editentry sorts those out.
void tnomselection::press(int code, int row)
{
    presscode_ = code;
    pressrow_ = row;
}

int tnomselection::editentry(int code) const
{
    if (code != presscode_ || pressrow_ < 1 || size_t(pressrow_) > flags(code).size())
        return -1;
    return pressrow_ - 1;
}

// If the entry is already selected, the selection stays, so the edit can cover all of it. An entry
// of -1 changes nothing.
void tnomselection::prepareedit(int code, int entry)
{
    std::vector<bool> &f = flags(code);
    if (entry >= 0 && size_t(entry) < f.size() && !f[size_t(entry)])
        setall(code, false);
}
