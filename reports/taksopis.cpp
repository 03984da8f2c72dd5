// The taxation description of the data module's current sub-compartment,
// one page: the header block, the species table over the species-row query
// and the closing blocks at fixed distances from the bottom of the page.
#include "reports/taksopis.h"

#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"
#include "reports/taksopistexts.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>

namespace reports
{

// Prints the taxation description of the data module's current sub-compartment. The report's steps
// hang on callbacks that share one tstate: names are loaded and totals cleared before the run,
// then the codes are read and the header block, the species table and the closing blocks are
// printed. That order matters, because the species rows add what their cells show to the totals
// the footer prints, and the closing blocks check how far down the page the table reached. The
// field, text and rounding helpers keep no state of their own.
double fieldnumber(const db::Table &table, std::string_view field)
{
    const int f = table.findfield(field);
    if (f < 0 || table.empty() || table.isnull(f))
        return 0;
    try {
        // A field that holds something other than a number makes asfloat throw; it counts as 0
        // here, so one bad field does not stop the whole page.
        return table.asfloat(f);
    } catch (const std::exception &) {
        return 0;
    }
}

// Reads by field name from the row the query stands on, and past the last row it gives 0. Unlike
// fieldnumber it catches nothing, so an error raised by asfloat reaches the caller.
double querynumber(const tdmquery &query, std::string_view field)
{
    if (query.findfield(field) < 0 || query.eof() || query.isnull(field))
        return 0;
    return query.asfloat(field);
}

// The query belongs to the data module and is only lent out. Each call sets it up again and opens
// it on the same sub-compartment, so a caller that has walked it to the end calls this again to
// get back to the first row.
tdmquery *opensubcompartmentrows(T_DMData &data, std::string_view name)
{
    const db::Table *tpo = data.table("tpo");
    tdmquery *query = data.query(name);
    if (!tpo || tpo->empty() || !query)
        return nullptr;
    // Any name but qCO reads the species table tDV, so a further query name would need its own
    // branch here.
    const std::string component = name == "qCO" ? "tCO" : "tDV";
    // The sub-compartment goes in as parameters, not as quoted text, and they must be set before
    // open. The NUMBER order decides the order of the printed rows and of the texts composed from
    // them.
    query->setsql("select * from " + quotedprojecttable(data, component) +
                  " where OTDEL = :otdel and POD = :pod order by NUMBER");
    query->setfolder(data.tablefolder(component));
    query->setparam(":otdel", tpo->asstring("OTDEL"));
    query->setparam(":pod", tpo->asstring("POD"));
    query->open();
    return query;
}

std::string TPTaksOpisURowSetup(std::string_view text, bool number)
{
    // A number is trimmed before the search for its first blank; otherwise a padded text such as "
    // 80 г" would be cut at its leading blank and come out empty.
    std::string cell = number ? trimspaces(text) : std::string(text);
    if (number)
        if (const size_t blank = cell.find(' '); blank != std::string::npos)
            cell.erase(blank);
    const std::string trimmed = trimspaces(cell);
    if (trimmed.empty() || trimmed == "0")
        return "-";
    // A text cell goes back as it came, outer blanks included; trimming serves only the test for
    // an empty cell.
    return number ? trimmed : cell;
}

std::string TPTaksOpisprocentFooterSetup(double usagetotal, double stocktotal)
{
    // Without stock there is nothing to divide by; the dash also matches the percentage cell of
    // the species rows.
    if (stocktotal == 0)
        return "-";
    // Fifths of the percentage rounded half to even: 12.5 gives 10, 17.5 20.
    const double fifths = std::round(usagetotal / stocktotal * 100 / 5 * 1e6) / 1e6;
    // nearbyint follows the current rounding mode, so half-to-even is set for this one call and
    // the caller's mode is put back. For example, usage 30 of stock 240 is 12.5 per cent, or 2.5
    // fives; that rounds to 2 and prints as 10. The earlier rounding to six decimals keeps binary
    // noise from pushing such a half to one side.
    const int saved = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double rounded = std::nearbyint(fifths);
    std::fesetround(saved);
    return std::to_string(int64_t(rounded) * 5);
}

std::string ownershiptext(int64_t vs, const tdescriptionnames &names)
{
    // Kinds 1 to 4 have fixed wording and never reach the nomenclature; only other kinds take
    // their name from tNVS.
    if (vs == 1 || vs == 2)
        return std::string("Държавна собственост"_w);
    if (vs == 3 || vs == 4)
        return std::string("Общинска собственост"_w);
    if (auto name = names.find("tNVS", vs))
        return *name + std::string(" собственост"_w);
    return {};
}

std::string structuretext(int64_t stroej, int64_t status, const tdescriptionnames &names)
{
    const std::string structure = names.name("tNSTROEJ", stroej), state = names.name("tNSAST", status);
    // Blankness is tested on trimmed copies, while the names are joined untrimmed. The word for
    // the state is added only when there is a state, so it never stands alone.
    const bool hasstructure = !trimspaces(structure).empty(), hasstate = !trimspaces(state).empty();
    if (hasstructure && hasstate)
        return structure + ",  " + state + std::string(" състояние"_w);
    if (hasstructure)
        return structure;
    if (hasstate)
        return state + std::string(" състояние"_w);
    return {};
}

namespace
{

// Millimetres in an inch. The table's column widths are given in inches and the rest of the form
// in centimetres, and both become page millimetres: 0.6 inch is 15.24 mm, cm(2) is 20 mm.
constexpr double inch = 25.4;

// Millimetres of the page from centimetres of the form.
constexpr double cm(double value)
{
    return value * 10;
}

report::Font sansserif(double size, bool bold = false)
{
    report::Font font;
    font.name = "MS Sans Serif";
    font.size = size;
    font.bold = bold;
    return font;
}

// The species rows of the data module's query as the table printer walks
// them; the query stands on its first row when opened.
class tdmqueryrows : public report::RowSource
{
  public:
    explicit tdmqueryrows(tdmquery *query) : query_(query) {}
    bool next() override
    {
        if (!query_ || !query_->isopen())
            return false;
        // The query already stands on its first row, so the first call must not advance, or that
        // species would be missing from the table and the totals. The object therefore serves a
        // single pass over a freshly opened query.
        if (started_)
            query_->next();
        started_ = true;
        return !query_->eof();
    }
    std::string text(std::string_view field) const override
    {
        // A null query, a missing field and a null value all read as empty text, which the cell
        // rules then turn into a dash where they apply.
        if (!query_ || query_->findfield(field) < 0 || query_->isnull(field))
            return {};
        return rtrim(query_->asstring(field));
    }
    double number(std::string_view field) const override { return query_ ? querynumber(*query_, field) : 0; }

  private:
    tdmquery *query_;
    bool started_ = false;
};

// The number a cell shows ("-" shows none); notes its decimals and its
// decimal separator for the total.
struct tcolumnsum {
    double sum = 0;
    int decimals = 0;
    char separator = 0;

    void add(const std::string &cell)
    {
        // A dash stands for no value: it adds nothing and leaves the decimals and the separator as
        // they were.
        if (cell == "-")
            return;
        std::string text = trimspaces(cell);
        const size_t point = text.find_first_of(".,");
        if (point != std::string::npos) {
            separator = text[point];
            // The total takes the largest number of decimals seen in the column. Cells "12,5" and
            // "7" give one decimal and a comma, so 19.5 prints as "19,5".
            decimals = std::max(decimals, int(text.size() - point - 1));
            text[point] = '.';
        }
        char *end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        // Text that does not start with a number leaves end at the beginning and adds nothing to
        // the sum.
        if (end && end != text.c_str())
            sum += value;
    }

    std::string text() const
    {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*f", decimals, sum);
        std::string t = buf;
        // The separator is the last one found in the cells. If no cell had one, decimals is 0 and
        // the text holds no point, so the fallback changes nothing.
        std::replace(t.begin(), t.end(), '.', separator ? separator : formatsettings.decimalseparator);
        return t;
    }
};

// The columns of the species table (the events fill every cell).
enum tcolumn : size_t {
    cetname,
    cdvname,
    cu,
    cdamrange,
    cprname,
    cw,
    cp,
    ch,
    cb,
    cd,
    choardh,
    choard,
    cprocent,
    cusage,
    // Must stay last: it is the number of columns and sizes the width table. The enumerators above
    // it index both the printer's columns and the cell texts, so a new column needs a width and a
    // cell at the same place.
    ccolumns
};

// One run's working data, shared by the report's callbacks. It is replaced as a whole before each
// run; the totals and the damage list only grow during a run, so generating twice without that
// reset would count the rows twice.
struct tstate {
    tdescriptionnames names;
    tdescriptionrows rows;
    std::vector<std::string> damagelist;
    // The totals of the columns summed as their cells show them; the stock
    // and usage totals give the usage percentage.
    tcolumnsum hoardhtotal, stocktotal, usagetotal;
};

std::unique_ptr<report::TablePrinter> TPTaksOpis()
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = cm(2);
    tp->font = sansserif(8);
    // The printer's own headings are off because rsTaksOpisRowPrint draws a two-line heading
    // directly above the table.
    tp->headings = false;
    tp->footershading = 0;
    tp->footerlines = 1;
    using report::Align;
    // Widths in inches, in the order of tcolumn. They must agree with the centimetre positions of
    // the hand-drawn headings: the first two, 0.6 and 1, make 1.6 inches, the 4.064 cm of the
    // first heading cell.
    const double widths[ccolumns] = {0.6, 1, 0.3, 0.6, 1, 0.3, 0.3, 0.3, 0.3, 0.3, 0.5, 0.5, 0.3, 0.5};
    for (size_t c = 0; c < ccolumns; ++c) {
        // Right alignment is for the number cells: cu and everything from cw on. The text columns
        // between them stay left.
        const bool right = c == cu || c >= cw;
        tp->columns.push_back(report::Column({}, widths[c] * inch, {}, right ? Align::right : Align::left));
    }
    // The storey and the species read as one cell.
    tp->columns[cdvname].leftrule = false;
    return tp;
}

// The cells of one species row.
void TPTaksOpisRowSetup(report::Cells &cells, const report::RowSource &row, const T_DMData &data,
                        tstate &state)
{
    const tdescriptionnames &names = state.names;
    // The codes arrive as floating numbers; rounding, not truncating, keeps 2.9999999 from
    // becoming code 2 instead of 3.
    const auto code = [&row](std::string_view field) { return int64_t(std::llround(row.number(field))); };
    std::vector<std::string> &t = cells.texts;
    // TPTaksOpisetnameRowSetup: the second storey goes without a name.
    t[cetname] = code("ET") == 2 ? std::string() : names.name("tNETAJDV", code("ET"));
    t[cdvname] = names.name("tNDV", code("DV"));
    t[cu] = TPTaksOpisURowSetup(row.text("U"), true);
    const std::string damrange = trimspaces(row.text("DAMRANGE"));
    t[cdamrange] = damrange.empty() || damrange == "0" ? "-" : row.text("DAMRANGE");
    t[cprname] = TPTaksOpisURowSetup(names.name("tNPROIZ", code("PR")), false);
    // This text comes from the data module, not from the row argument. The two stay in step
    // because the row source walks that same module's qDV query.
    t[cw] = TPTaksOpisURowSetup(data.qDVWGetText(), true);
    const std::string p = data.qDVPGetText();
    // Only a zero becomes a dash here; any other text is shown whole, without the cut at the first
    // blank, and an empty one stays empty.
    t[cp] = trimspaces(p) == "0" ? "-" : p;
    t[ch] = TPTaksOpisURowSetup(data.qDVHGetText(), true);
    t[cb] = TPTaksOpisURowSetup(row.text("B"), true);
    t[cd] = TPTaksOpisURowSetup(data.qDVDGetText(), true);
    t[choardh] = TPTaksOpisURowSetup(row.text("HOARDH"), true);
    t[choard] = TPTaksOpisURowSetup(row.text("HOARD"), true);
    // A single species has no percentage of its own; only the total row fills this column.
    t[cprocent] = "-";
    t[cusage] = TPTaksOpisURowSetup(row.text("USAGE"), true);
    // The totals add what the cells show.
    state.hoardhtotal.add(t[choardh]);
    state.stocktotal.add(t[choard]);
    state.usagetotal.add(t[cusage]);
}

// Runs after the rows, when the totals are complete. The cells are blanked first, so columns
// without a total print empty, and the percentage is worked out from the same displayed figures
// the reader sees above it.
void TPTaksOpisFooterSetup(report::Cells &cells, const tstate &state)
{
    std::vector<std::string> &t = cells.texts;
    std::fill(t.begin(), t.end(), std::string());
    t[cdvname] = std::string("Всичко"_w);
    t[choardh] = state.hoardhtotal.text();
    t[choard] = state.stocktotal.text();
    t[cprocent] = TPTaksOpisprocentFooterSetup(state.usagetotal.sum, state.stocktotal.sum);
    t[cusage] = state.usagetotal.text();
}

// Called by the builder for each new page, so a closing block that moves to a page of its own gets
// the title too. It leaves the small regular font set, so what follows is not printed in the bold
// title font.
void rptTaksOpisNewPage(report::Builder &b)
{
    b.setfont(sansserif(12, true));
    b.gotoxy(cm(1), cm(1.4));
    b.printcentered("Таксационно описание"_w);
    b.newline();
    b.setfont(sansserif(8));
    b.newline();
}

void settabs(report::Builder &b, std::initializer_list<report::TabStop> tabs)
{
    // Old stops are cleared first, or the new ones would be added to those of the previous line.
    b.cleartabs();
    for (const report::TabStop &t : tabs)
        b.settab(t);
}

// The label and value cells of the items.
void itemtabs(report::Builder &b)
{
    // The value cell ends at 17 cm, while a paragraph value wraps between 4.5 and 18 cm, a width
    // of 13.5 cm.
    settabs(b, {{cm(2), cm(2.5), report::Align::left}, {cm(4.5), cm(12.5), report::Align::left}});
}

// An item: its label, its value in the second cell or word-wrapped in the
// paragraph area, then an empty line.
void printitem(report::Builder &b, std::string_view label, const std::string &value, bool paragraph = false)
{
    itemtabs(b);
    b.tab(label);
    if (paragraph) {
        // A value that wraps to no lines would print nothing, so a line feed takes its place and
        // the next item does not slide up onto this label.
        if (report::Builder::wrap(b.font(), value, cm(18) - cm(4.5)).empty())
            b.newline();
        else
            b.printmemo(cm(4.5), cm(18), value);
        itemtabs(b);
    } else {
        b.tab(value);
    }
    b.newline();
}

std::string todaytext()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const char separator = dbsession().dateseparator;
    // tm_mon counts from 0 and tm_year from 1900, hence the additions; day and month are padded to
    // two digits, so tm_mon 2 prints as 03.
    return intstrzero(local.tm_mday, 2) + separator + intstrzero(local.tm_mon + 1, 2) + separator +
           intstr(local.tm_year + 1900, 0) + std::string("г."_w);
}

int currentyear()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

// Places its first two lines at fixed heights, lets the items flow below them and ends with the
// headings, leaving the builder where the species table has to start. Without a current row the
// labels still print.
void rsTaksOpisRowPrint(report::Builder &b, TfRVRPTS &module, const tstate &state,
                        const ttaksopistexts &texts)
{
    using report::Align;
    const db::Table *tpo = module.data.table("tpo");
    const bool hasrow = tpo && !tpo->empty();
    const auto text = [&](std::string_view field) {
        return hasrow && tpo->findfield(field) >= 0 ? tpo->asstring(field) : std::string();
    };
    const auto code = [&](std::string_view field) {
        // Missing fields, blanks and a missing row all give code 0, which is then looked up like
        // any other code.
        return hasrow ? int64_t(std::llround(fieldnumber(*tpo, field))) : int64_t(0);
    };
    const tdescriptionnames &names = state.names;
    b.setfont(sansserif(8));

    b.gotoxy(cm(2), cm(2.2));
    // The rule under this line comes from the bottom sides of its four cells. The last cell takes
    // what is left of the page: at a width of 210 mm it is 210 - 14 - 170 = 26 mm and ends 14 mm
    // from the right edge.
    settabs(b, {{cm(2), cm(2.5), Align::left, report::bottomside},
                {cm(4.5), cm(7), Align::left, report::bottomside},
                {cm(11.5), cm(5.5), Align::right, report::bottomside},
                {cm(17), b.pagewidth() - cm(1.4) - cm(17), Align::right, report::bottomside}});
    b.tab(std::string("Подотдел: "_w) + trimspaces(text("OTDEL")) + "  " + trimspaces(text("POD")));
    b.tab(module.unitkindabbreviation + " " + module.map.gs().name() + "  " + std::to_string(currentyear()) +
          std::string("г."_w) + ", " + module.data.tpoTUcod() + std::string(" ГСУ - "_w) +
          module.data.tpotehnuna());
    b.tab(names.name("tNVP", code("VP")));
    char larea[64];
    std::snprintf(larea, sizeof larea, "%10.1f xa", hasrow ? fieldnumber(*tpo, "LAREA") : 0.0);
    std::string lareatext = larea;
    // snprintf was given a point as decimal mark and the unit holds none, so replacing every point
    // touches the number only.
    std::replace(lareatext.begin(), lareatext.end(), '.', formatsettings.decimalseparator);
    b.tab(lareatext);

    b.gotoxy(cm(2), cm(2.6));
    settabs(b,
            {{cm(2), cm(2.5), Align::left}, {cm(4.5), cm(8), Align::left}, {cm(12.5), cm(7), Align::right}});
    b.tab("Стопански клас: "_w);
    b.tab(names.name("tNKLAS", code("KLAS")));
    b.tab(std::string("Землище: "_w) + namebycode(landdistrictnames(module.data), text("ZEML")));
    b.newline();

    printitem(b, "Вид гори: "_w, names.name("tNVG", code("VG")));
    printitem(b, "Функция: "_w, texts.calcfunc(), true);
    // The check keeps a missing row from being looked up as ownership kind 0; the field then stays
    // empty.
    printitem(b, "Собственост: "_w, hasrow ? ownershiptext(code("VS"), names) : std::string());
    printitem(b, "Строеж: "_w, structuretext(code("STROEJ"), code("STATUS"), names));
    printitem(b, "Положение: "_w, texts.calcpolojenie(), true);
    printitem(b, "Почва: "_w, texts.calcpochva(), true);
    printitem(b, "Тип месторастене: "_w, names.name("tNMESTO", code("MESTORASTE")));
    printitem(b, "о. б. с.: "_w, texts.calcBS());

    // The headings of the species table in line with its columns.
    const unsigned sides = report::leftside | report::rightside;
    // Left edge and width of each cell in centimetres, summed from the table's widths. The last
    // two span two columns each: 14.7 with 2.54 covers the two stock columns of 1.27.
    const std::pair<double, double> first[] = {
        {2, 4.064},      {6.064, 0.762},  {6.826, 1.524},  {8.35, 2.54}, {10.89, 0.762}, {11.652, 0.762},
        {12.414, 0.762}, {13.176, 0.762}, {13.938, 0.762}, {14.7, 2.54}, {17.24, 2.032}};
    const char *const firsttexts[] = {"Сегашен състав", "уч",    "повре",   "произход",
                                      "възр",           "пълн",  "вис",     "бон",
                                      "диам",           "запас", "ползване"};
    b.cleartabs();
    // The last two cells get a full box because the second line divides them into subcolumns; the
    // others stay open at the bottom and run on into the line below.
    for (size_t i = 0; i < std::size(first); ++i)
        b.settab({cm(first[i].first), cm(first[i].second), Align::center,
                  i + 2 >= std::size(first) ? unsigned(report::box) : sides | report::topside});
    for (const char *t : firsttexts)
        b.tab(cp1251::fromutf8(t));
    // Thirteen cells for fourteen columns, since the storey and the species share the first. The
    // texts below must match them in number, as each tab call fills the next cell.
    const std::pair<double, double> second[] = {
        {2, 4.064},      {6.064, 0.762},  {6.826, 1.524},  {8.35, 2.54},    {10.89, 0.762},
        {11.652, 0.762}, {12.414, 0.762}, {13.176, 0.762}, {13.938, 0.762}, {14.7, 1.27},
        {15.97, 1.27},   {17.24, 0.762},  {18.002, 1.27}};
    const char *const secondtexts[] = {"",  "-",  "ди",     "",    "год", "-",  "м",
                                       "-", "см", "куб/ха", "куб", "%",   "куб"};
    b.cleartabs();
    for (const auto &[x, w] : second)
        b.settab({cm(x), cm(w), Align::center, sides});
    for (const char *t : secondtexts)
        b.tab(cp1251::fromutf8(t));
    b.cleartabs();
}

// Cells of equal rows: the labels with a line along their top, or the
// blanks to fill in by hand.
void printform(report::Builder &b, const std::vector<std::pair<double, double>> &cells,
               const std::vector<const char *> &labels, const std::vector<std::string> &blanks)
{
    b.cleartabs();
    for (const auto &[x, w] : cells)
        b.settab({cm(x), cm(w), report::Align::center, report::topside});
    for (const char *t : labels)
        b.tab(cp1251::fromutf8(t));
    b.cleartabs();
    for (const auto &[x, w] : cells)
        b.settab({cm(x), cm(w), report::Align::center});
    // There is no line feed between the three lines: a tab after the last stop starts the next
    // one. The number of blanks must therefore equal the number of cells, or the lines would
    // shift.
    for (int line = 0; line < 3; ++line)
        for (const std::string &t : blanks)
            b.tab(t);
    b.cleartabs();
    b.newline();
}

// Moves to a closing block's place, a fixed distance above the bottom edge;
// on a page of its own when what is printed already reaches past it, so the
// block never prints over the table.
void gotoclosing(report::Builder &b, double frombottom)
{
    // On a page 297 mm high, a block 12 cm from the bottom starts at 177 mm. If the print position
    // is already at 180 mm the block goes to a new page, at the same height.
    const double at = b.pageheight() - frombottom;
    if (b.y() > at)
        b.newpage();
    b.gotoxy(cm(2), at);
}

// Places the blocks from the top down. A damage list that runs past the 8 cm mark sends the
// following block to a new page through the second gotoclosing.
void rsTaksOpis2RowPrint(report::Builder &b, TfRVRPTS &module, tstate &state, const ttaksopistexts &texts)
{
    using report::Align;
    const db::Table *tpo = module.data.table("tpo");
    const bool hasrow = tpo && !tpo->empty();
    b.setfont(sansserif(8));

    // Appends to the list, so it relies on the list having been emptied before the run.
    texts.calcpovredi(state.damagelist);
    // Without damages the label is left out too and the space stays blank; the later blocks keep
    // their places.
    if (!state.damagelist.empty()) {
        gotoclosing(b, cm(12));
        itemtabs(b);
        b.newline();
        b.tab("повреди: "_w);
        std::string lines;
        for (const std::string &line : state.damagelist)
            lines += (lines.empty() ? "" : "\n") + line;
        b.printmemo(cm(4.5), cm(18), lines);
        b.cleartabs();
    }

    gotoclosing(b, cm(8));
    printitem(b, "Вид сеч: "_w, texts.calcsech(), true);
    printitem(b, "Залесяване: "_w, texts.calczales(), true);
    printitem(b, "По насоки: "_w,
              hasrow ? state.names.name("tNCELZA", int64_t(std::llround(fieldnumber(*tpo, "NASOKA"))))
                     : std::string());
    printitem(b, "Почвоподготовка: "_w, texts.calcpochvopodg());

    const std::string blank4 = "_ _ _ _";
    // Eleven cells of 1.55 cm side by side, from 2 cm to 19.05 cm, one for each label.
    std::vector<std::pair<double, double>> cuts;
    for (double x : {2.0, 3.55, 5.1, 6.65, 8.2, 9.75, 11.3, 12.85, 14.4, 15.95, 17.5})
        cuts.emplace_back(x, 1.55);
    printform(b, cuts,
              {"вид сеч:", "година", "стояща", "лежаща", "едра", "средна", "дребна", "е+с+д", "дърва",
               "вършина", "забележка"},
              std::vector<std::string>(cuts.size(), blank4));
    std::vector<std::pair<double, double>> planting;
    // The cell at 6.65 is twice as wide, 3.1 cm, and reaches the next start at 9.75. The
    // comparison is exact because both sides are the same literal.
    for (double x : {2.0, 3.55, 5.1, 6.65, 9.75, 11.3, 12.85, 14.4, 15.95, 17.5})
        planting.emplace_back(x, x == 6.65 ? 3.1 : 1.55);
    std::vector<std::string> plantingblanks(planting.size(), blank4);
    // Index 3 is that double cell, so it gets a blank of double length.
    plantingblanks[3] = "_ _ _ _ _ _ _ _";
    printform(b, planting,
              {"насоки:", "година", "д. вид", "почвоподготов", "схема", "смесв", "фиданки", "смесена", "площ",
               "забележка"},
              plantingblanks);

    settabs(b, {{cm(2), cm(8.5), Align::left, report::topside},
                {cm(10.5), cm(8.5), Align::right, report::topside}});
    b.tab("Система: Kvellorn V3.00"_w);
    b.tab(std::string("Дата: "_w) + todaytext());
    b.cleartabs();
}

// The callbacks hold the module by reference, so it must outlive the returned system; the state
// lives as long as any callback that shares it.
std::unique_ptr<treportsystem> makerptTaksOpis(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptTaksOpis";
    system->setup = report::PageSetup::a4();
    system->setup.right = cm(1);
    system->setup.bottom = cm(1);
    system->tableprinter = TPTaksOpis();
    // A plain pointer for the generate callback; the printer itself stays owned by the system that
    // also holds the callback.
    report::TablePrinter *printer = system->tableprinter.get();
    auto state = std::make_shared<tstate>();
    // rptTaksOpisBeforePrint: the names looked up once, the list and the totals afresh.
    system->beforeprint = [&module, state] {
        *state = tstate();
        state->names = tdescriptionnames::load(module.nom);
    };
    // rptTaksOpisPrint
    system->generate = [&module, state, printer](report::Builder &builder) {
        // This walks qDV and qCO to their ends. The texts are built from the copied rows, and qDV
        // has to be opened again for the table below.
        state->rows = readdescriptionrows(module.data, state->names);
        const ttaksopistexts texts(state->rows, state->names);
        // Set before beginpage, so that the title handler is in place for the first page as well.
        builder.onnewpage = rptTaksOpisNewPage;
        builder.beginpage();
        rsTaksOpisRowPrint(builder, module, *state, texts);
        tdmqueryrows rows(opensubcompartmentrows(module.data, "qDV"));
        const T_DMData &data = module.data;
        tstate &s = *state;
        printer->onrow = [&data, &s](report::Cells &cells, const report::RowSource &row) {
            TPTaksOpisRowSetup(cells, row, data, s);
        };
        printer->onfooter = [&s](report::Cells &cells) { TPTaksOpisFooterSetup(cells, s); };
        // Keeps the height the headings ended at and only returns to the left edge, so the table
        // joins them without a gap.
        builder.gotoxy(cm(2), builder.y());
        printer->print(builder, rows);
        rsTaksOpis2RowPrint(builder, module, *state, texts);
    };
    // rptTaksOpisAfterPrint
    system->afterprint = [state] {
        // Drops the list and the copied rows once printed; names and totals stay until the next
        // run replaces the state.
        state->damagelist.clear();
        state->rows = tdescriptionrows();
    };
    return system;
}

} // namespace

void registertaksopis()
{
    registerreportsystem("rptTaksOpis", makerptTaksOpis);
}

} // namespace reports
