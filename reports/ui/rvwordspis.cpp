/*
 * Turns a numbered report into an RTF document from the same data the printed report uses.
 * rtfwordroute chooses the path by report number: 9 and 12 go to document classes of their own,
 * with the report prepared by tprepared, while the rest get a treportlayout copied from the table
 * printer and then a TfrvwordSpis. That constructor asks for the file, runs the report through
 * readlistrows to catch its printed cells, and has listdocument set them in a table with a total
 * row. The paths share reportcells() and the pointer behind currenttablelayout(), which must be
 * set before TfrvwordSpis is constructed because the constructor reads it.
 */
#include "reports/ui/rvwordspis.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/readfile.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/office/office.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmnom.h"
#include "reports/balogf1.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"
#include "reports/stoplist.h"
#include "reports/ui/bgformsetup.h"
#include "reports/ui/rvword.h"
#include "reports/ui/rvwordogf1.h"
#include "reports/ui/rvwordto.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

namespace reports
{

namespace
{

namespace fs = std::filesystem;
using richtext::Align;

// Millimetres in one point: 72 points make 25.4 mm, so a 36 point margin becomes 12.7 mm.
constexpr double pointmm = 25.4 / 72;

// Codes other than 1 and 2 fall back to left, so an unset alignment of 0 needs no case of its own.
Align alignof_(int32_t alignment)
{
    return alignment == 1 ? Align::center : alignment == 2 ? Align::right : Align::left;
}

// A printed cell's number: blanks trimmed, either decimal separator, "-" and
// other texts 0.
double cellvalue(const std::string &text)
{
    std::string t = trimspaces(text);
    // With the comma turned into a point "12,5" reads as 12.5; strtod in the "C" locale would stop
    // at the comma and give 12.
    for (char &c : t)
        if (c == ',')
            c = '.';
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // strtod leaves end at the start when it finds no number, which is how "-" and an empty cell
    // become 0; a text that starts with a number still counts by that number.
    return end == t.c_str() ? 0 : v;
}

// Rounds to a whole number: 3.6 gives "4". The format pads to ten places, so the blanks are
// trimmed off again.
std::string wholetext(double value)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.0f", value);
    return trimspaces(buf);
}

std::string tenths(double value)
{
    return trimspaces(tenthstext(value));
}

// The pixel width the table gives a column of the layout, in millimetres at
// 96 pixels an inch.
double columnwidth(const fwi &column)
{
    // A column of 1 inch gets 84 + 1 = 85 pixels, which is about 22.5 mm and not 25.4.
    const double pixels = std::floor(column.width * 84) + 1;
    return pixels * 25.4 / 96;
}

void fillcell(richtext::Table &table, size_t row, size_t column, const std::string &text, int32_t alignment,
              const richtext::Font &font)
{
    table.cell(row, column).settext(text, alignof_(alignment), font);
}

// Writes only the cells the kind calls for; the others keep the blank text listdocument has put
// there before the call. totals holds one sum per column of the layout, and integertotal is used
// by the stop kind alone.
void totalrow(richtext::Table &table, size_t row, const treportlayout &layout, tlistkind kind,
              const std::vector<double> &totals, double integertotal, const richtext::Font &font)
{
    const size_t n = layout.columns.size();
    if (n == 0)
        return;
    const int32_t lastalign = layout.columns.back().alignment;
    const auto align = [&](size_t c) { return layout.columns[c].alignment; };
    switch (kind) {
    case tlistkind::spis:
        fillcell(table, row, n - 1, tenths(totals[n - 1]), lastalign, font);
        fillcell(table, row, 0, std::string("Всичко"_w), lastalign, font);
        // The label spans the columns left of the total: with 5 columns cells 0 to 3 become one.
        // With 2 columns a single cell is left there and nothing needs merging.
        if (n > 2)
            table.merge(row, 0, 1, n - 1);
        break;
    case tlistkind::stop:
        fillcell(table, row, 0, std::string("Всичко"_w), lastalign, font);
        // The positions count from the right end: with 8 columns the whole-number sum goes to
        // column 5 and the sum in tenths to column 6. listdocument adds up the same two positions,
        // so both places have to change together.
        if (n >= 3)
            fillcell(table, row, n - 3, std::to_string(std::llround(integertotal)), align(n - 3), font);
        if (n >= 2)
            fillcell(table, row, n - 2, tenths(totals[n - 2]), align(n - 2), font);
        break;
    case tlistkind::balgf:
        fillcell(table, row, 0, std::string("Всичко"_w), lastalign, font);
        // A sum of exactly 0 is shown as a dash.
        for (size_t c = 1; c < n; ++c)
            fillcell(table, row, c, totals[c] == 0 ? std::string("-") : tenths(totals[c]), align(c), font);
        break;
    case tlistkind::polist:
        if (n >= 2)
            fillcell(table, row, 1, std::string("ВСИЧКО В ОТДЕЛА"_w), align(1), font);
        // Column 2 is printed in tenths and column 3 as a whole number; a zero sum becomes a dash
        // in any column from 2 on.
        for (size_t c = 2; c < n; ++c) {
            if (totals[c] == 0)
                fillcell(table, row, c, "-", align(c), font);
            else if (c == 2)
                fillcell(table, row, c, tenths(totals[c]), align(c), font);
            else if (c == 3)
                fillcell(table, row, c, wholetext(totals[c]), align(c), font);
        }
        break;
    case tlistkind::other:
        break;
    }
}

// The title of a report's document; the planimetry list's once its rows are read.
std::string wordtitle(uint8_t number, const treportcells &cells)
{
    switch (number) {
    case 3:
        return std::string(cells.selectedonly ? "Списък на избраните подотдели в"_w
                                              : "Пълен списък на подотделите в"_w);
    case 6:
        return std::string("Пълен списък на подотделите държавна собственост"_w);
    case 8:
        return std::string("Баланс на ГТ по землища и вид собственост"_w);
    case 11:
        return std::string("Предотделен лист"_w);
    case 14:
        // Sheet number 0 means no number was given, so the title leaves it out. Both forms end in
        // a carriage return.
        return cells.managementsheet != 0
                   ? std::string("Стопански лист №"_w) + std::to_string(cells.managementsheet) + "\r"
                   : std::string("Стопански лист"_w) + "\r";
    case 15:
        return std::string("Планиметражна ведомост за отдел №"_w) + planimetrycompartment();
    default:
        return {};
    }
}

} // namespace

treportlayout::treportlayout(std::string title_, const report::TablePrinter &printer,
                             const report::PageSetup &setup)
    : tparams(title_)
{
    // The base is already constructed from title_ at this point, so the string can be moved on.
    copy(printer, setup, std::move(title_));
}

// Replaces the columns instead of adding to them, so calling it again on the same layout leaves no
// old column behind.
void treportlayout::copy(const report::TablePrinter &printer, const report::PageSetup &setup,
                         std::string title_)
{
    // The page's proportions alone decide: wider than high is 2, anything else, a square page
    // included, is 1.
    orientation = setup.width > setup.height ? 2 : 1;
    columns.clear();
    for (const report::Column &c : printer.columns) {
        fwi column;
        // The printer's widths are in millimetres and the layout's in inches; columnwidth relies
        // on this when it multiplies by 84.
        column.width = c.width / 25.4;
        column.field = c.field;
        column.heading = c.heading;
        // The same codes that alignof_ turns back into a document alignment.
        column.alignment = c.align == report::Align::center ? 1 : c.align == report::Align::right ? 2 : 0;
        columns.push_back(std::move(column));
    }
    title = std::move(title_);
    // Unknown until the report has run; TfrvwordSpis sets it from the rows it has read.
    recordcount = 0;
    columncount = int32_t(columns.size());
    fontname = printer.font.name;
    // The layout keeps whole sizes only, so 9.5 becomes 10.
    fontsize = int32_t(std::lround(printer.font.size));
}

// Returns a reference to the pointer itself so that the caller can assign to it. It is null until
// rtfwordroute stores the first layout.
treportlayout *&currenttablelayout()
{
    static treportlayout *layout = nullptr;
    return layout;
}

// The kind decides both which columns listdocument adds up and which cells totalrow fills. Report
// 15 falls under other, so its table ends in a total row without text.
tlistkind listkind(uint8_t reportnumber)
{
    switch (reportnumber) {
    case 3:
    case 6:
        return tlistkind::spis;
    case 14:
        return tlistkind::stop;
    case 8:
        return tlistkind::balgf;
    case 11:
        return tlistkind::polist;
    default:
        return tlistkind::other;
    }
}

tlistunit listunit(tafile &map, T_dmNom *nom)
{
    tlistunit unit;
    unit.name = trimspaces(map.gs().name());
    unit.directorate = trimspaces(map.gs().rdgname());
    db::Table *ngs = nom ? nom->table("tNGS") : nullptr;
    const std::string key = trimblanks(map.gs().code());
    // The kind stays empty when the table is missing, the code is blank or no record matches. The
    // lookup has to succeed before VID is read, since the value comes from the record it found.
    if (ngs && !key.empty() && ngs->locate("GS", {key}))
        unit.kind =
            ngs->asinteger("VID") == 1 ? "държавна дивечовъдна станция"_w : "държавно горско стопанство"_w;
    return unit;
}

// Gets the rows by running the report itself: the printer's row handler is replaced for the time
// of one build by one that copies each row's texts.
std::vector<std::vector<std::string>> readlistrows(treportsystem &system,
                                                   const std::function<void(size_t row)> &onrow)
{
    report::TablePrinter *printer = system.tableprinter.get();
    if (!printer)
        throw tgeneralerror(std::string("Отчетът няма таблица."_w));
    std::vector<std::vector<std::string>> rows;
    struct trestore {
        treportsystem &system;
        report::TablePrinter &printer;
        std::function<void(report::Cells &, const report::RowSource &)> previous;
        bool prepared = false;
        ~trestore()
        {
            // The replacement handler refers to locals of this function, so the old one must be
            // back before they go, also when an exception leaves the function.
            printer.onrow = previous;
            if (prepared && system.afterprint)
                system.afterprint();
        }
    } restore{system, *printer, printer->onrow};
    printer->onrow = [&](report::Cells &cells, const report::RowSource &row) {
        // The earlier handler runs first because it may still change the cells; copying before it
        // would miss those changes.
        if (restore.previous)
            restore.previous(cells, row);
        rows.push_back(cells.texts);
        if (onrow)
            onrow(rows.size());
    };
    // Set before the call, so that the after print runs even when the before print throws halfway.
    restore.prepared = true;
    if (system.beforeprint)
        system.beforeprint();
    report::Builder builder(system.setup);
    if (system.generate)
        system.generate(builder);
    return rows;
}

// Row 0 holds the headings, record r goes to row r + 1 and the total to the row after the last
// record. The sums are taken from the printed texts, not from the data, so they agree with the
// rounded figures on the page.
richtext::Document listdocument(const treportlayout &layout, tlistkind kind,
                                const std::vector<std::vector<std::string>> &rows, const tlistunit &unit,
                                const std::string &date)
{
    richtext::Document doc;
    doc.title = layout.title;
    richtext::PageSetup &page = doc.page;
    // The sheet is given upright as A4 in both cases; landscape is told by the flag alone.
    page.width = 210;
    page.height = 297;
    page.landscape = layout.orientation != 1;
    if (!page.landscape) {
        // 72, 36 and 50 points are 25.4, 12.7 and about 17.6 mm.
        page.left = 72 * pointmm;
        page.top = 36 * pointmm;
        page.right = 50 * pointmm;
    } else {
        page.left = 28 * pointmm;
        page.right = 28 * pointmm;
        page.top = 72 * pointmm;
    }
    // Has to follow the branches, as it copies the top margin that one of them has set.
    page.header = page.top;

    richtext::Font font;
    font.name = layout.fontname.empty() ? std::string("Arial") : layout.fontname;
    // A printer font without a size would give 0, so 10 points stand in for it.
    font.size = layout.fontsize > 0 ? layout.fontsize : 10;
    richtext::Font title = font;
    title.size = 12;
    title.bold = true;
    richtext::Font small = font;
    small.size = 8;
    doc.header.emplace_back(layout.title + " " + unit.name, title, Align::center);
    doc.header.emplace_back(unit.kind + "  " + unit.name + std::string(" РДГ: "_w) + unit.directorate +
                                std::string("    Дата: "_w) + date,
                            small, Align::left);
    doc.header.push_back(pagenumberline(small));
    doc.footer.push_back(systemfooter(date, small));

    const size_t n = layout.columns.size();
    std::vector<double> widths;
    for (const fwi &c : layout.columns)
        widths.push_back(columnwidth(c));
    // Two rows more than there are records: the headings and the total.
    richtext::Table table(rows.size() + 2, widths);
    table.headerrow = true;
    for (size_t c = 0; c < n; ++c)
        fillcell(table, 0, c, layout.columns[c].heading, 1, font);

    std::vector<double> totals(n, 0.0);
    double integertotal = 0;
    for (size_t r = 0; r < rows.size(); ++r) {
        std::vector<std::string> cells = rows[r];
        // Rows may be shorter or longer than the layout; padded or cut to n cells, every column
        // index below stays in range.
        cells.resize(n);
        // With 13 columns the sum takes columns 1 to 11 and replaces the text of column 12. It is
        // done before the cells are written and added up, so the last column's total is built from
        // these sums.
        if (kind == tlistkind::balgf && n >= 13) {
            // The row's total is the sum of its district columns.
            double sum = 0;
            for (size_t c = 1; c + 1 < n; ++c)
                sum += cellvalue(cells[c]);
            cells[12] = tenthstext(sum);
        }
        for (size_t c = 0; c < n; ++c)
            fillcell(table, r + 1, c, trimspaces(cells[c]), layout.columns[c].alignment, font);
        switch (kind) {
        case tlistkind::spis:
            totals[n - 1] += cellvalue(cells[n - 1]);
            break;
        case tlistkind::stop:
            if (n >= 3)
                integertotal += cellvalue(cells[n - 3]);
            if (n >= 2)
                totals[n - 2] += cellvalue(cells[n - 2]);
            break;
        case tlistkind::balgf:
        case tlistkind::polist:
            // The first column summed is the first one totalrow writes a number to: 1 for balgf, 2
            // for polist.
            for (size_t c = kind == tlistkind::balgf ? 1 : 2; c < n; ++c)
                totals[c] += cellvalue(cells[c]);
            break;
        case tlistkind::other:
            break;
        }
    }
    // The total row is made like the heading row, then filled by the kind.
    const size_t last = rows.size() + 1;
    // Gives each cell an empty text in the table's font, so those that totalrow passes over are
    // blank but formatted.
    for (size_t c = 0; c < n; ++c)
        fillcell(table, last, c, "", 1, font);
    if (n > 0)
        totalrow(table, last, layout, kind, totals, integertotal, font);
    doc.add(std::move(table));
    return doc;
}

// A number added here that is neither 9 nor 12 also needs a file name in the names map of
// rtfwordroute, or names.at throws there.
bool rtfwordcovers(uint8_t reportnumber)
{
    switch (reportnumber) {
    case 3:
    case 6:
    case 8:
    case 9:
    case 11:
    case 12:
    case 14:
    case 15:
        return true;
    default:
        return false;
    }
}

TfrvwordSpis::TfrvwordSpis(QWidget *owner, tafile &map, T_dmNom *nom, const std::string &defaultname,
                           treportsystem &system)
    : owner_(owner)
{
    // The file is asked for before the report runs, so a cancelled choice costs no work. done is
    // set all the same, because rtfwordroute returns it as the sign to close the dialog.
    if (!chooseoutputrtf(owner, map, defaultname, outputfile)) {
        done = true; // Button2Click
        return;
    }
    treportlayout *layout = currenttablelayout();
    if (!layout) {
        done = true;
        return;
    }
    const tlistunit unit = listunit(map, nom);
    Tformprogressbar progress(owner);
    progress.setWindowTitle(QString());
    progress.show();
    progress.start(100);
    const std::vector<std::vector<std::string>> rows = readlistrows(system, [&](size_t row) {
        // Every fourth row lets Qt handle waiting events, so the progress window is repainted
        // while the report builds.
        if (row % 4 == 0)
            QApplication::processEvents();
    });
    layout->recordcount = int32_t(rows.size());
    // The layout got its title before any row was read; the compartment number in this one is
    // known only now.
    if (reportcells().reportnumber == 15)
        layout->title = wordtitle(15, reportcells());
    progress.setWindowTitle(
        fromwin(std::string("Копиране на "_w) + std::to_string(rows.size()) + std::string(" записа"_w)));
    progress.setposition(50);
    const richtext::Document document =
        listdocument(*layout, listkind(reportcells().reportnumber), rows, unit, datetext());
    progress.setWindowTitle(
        fromwin(std::string("Форматиране на "_w) + std::to_string(rows.size()) + std::string(" записа"_w)));
    progress.setposition(75);
    Button1Click(document);
    done = true;
}

void TfrvwordSpis::Button1Click(const richtext::Document &document)
{
    // The written document is opened once, with the desktop's program for RTF.
    writeandopen(document, outputfile, "MSWord не е намерен"_w);
}

namespace
{

// Runs the system's before print, and its after print when the document is
// done with, whatever happens; the module's total area, which the before
// print of report 9 adds to, is put back, so a report printed after the
// document shows the same shares.
class tprepared
{
  public:
    // The total area is saved first, because the before print may already change it.
    tprepared(treportsystem &system, TfRVRPTS *module) : system_(system), module_(module)
    {
        if (module_)
            totalarea_ = module_->totalarea;
        if (system_.beforeprint)
            system_.beforeprint();
    }
    ~tprepared()
    {
        if (system_.afterprint)
            system_.afterprint();
        // Put back last, so the saved value stands whatever the after print did to the total.
        if (module_)
            module_->totalarea = totalarea_;
    }
    // A copy would run the after print a second time.
    tprepared(const tprepared &) = delete;
    tprepared &operator=(const tprepared &) = delete;

  private:
    treportsystem &system_;
    TfRVRPTS *module_;
    double totalarea_ = 0;
};

// Report 9: the balance the before print builds, as the OGF1 document.
bool ogf1wordroute(TBGSetup &dialog, tafile &map)
{
    treportsystem &system = *dialog.system;
    // With no balance or no module there is nothing to write; true lets the dialog close.
    if (!system.balance || !dialog.module)
        return true;
    // Declared before the form, so it is destroyed after it: the after print waits until the
    // document has been written.
    tprepared prepared(system, dialog.module);
    // The before print normally leaves a built balance; this covers the case where it has not.
    if (!system.balance->built())
        system.balance->createogf1temptable();
    TfrvwordOGF1 form(&dialog, *system.balance, *dialog.module, "BalOGf1", map, dialog.module->nom);
    return form.result;
}

// Report 12: the description of the data module's current sub-compartment.
bool taksopiswordroute(TBGSetup &dialog, tafile &map)
{
    if (!dialog.module)
        return true;
    tprepared prepared(*dialog.system, dialog.module);
    Tfrvwordto form(&dialog, 0, "TaksOpis", map, dialog.module->data, dialog.module->nom);
    return form.done;
}

} // namespace

bool rtfwordroute(TBGSetup &dialog)
{
    // A reference, so the selection stored below is also what wordtitle and later readers of
    // reportcells() see.
    treportcells &cells = reportcells();
    const uint8_t number = cells.reportnumber;
    if (!rtfwordcovers(number) || !dialog.system || !cells.mapfile)
        return true;
    // Only 9 and 12 do without a table printer; for the other reports it is dereferenced below
    // without another check.
    if (number != 9 && number != 12 && !dialog.system->tableprinter)
        return true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each override cursor needs exactly one restore; the destructor gives it on every return
    // path.
    struct tcursor {
        ~tcursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    try {
        if (number == 9)
            return ogf1wordroute(dialog, *cells.mapfile);
        if (number == 12)
            return taksopiswordroute(dialog, *cells.mapfile);
        // The check box and the sheet number as they stand now, as OK takes them.
        if (number == 3 && !dialog.CheckBox1->isHidden())
            cells.selectedonly = dialog.CheckBox1->isChecked();
        // The module keeps its own copy of the flag, so it is brought up to date before
        // readlistrows runs the report.
        if (dialog.module)
            dialog.module->selectedonly = cells.selectedonly;
        if (number == 14)
            managementsheetnumber() = cells.managementsheet;
        static const std::map<uint8_t, const char *> names = {
            {3, "Spis"}, {6, "SpisDS"}, {8, "BalGFVS"}, {11, "PreList"}, {14, "StopList"}, {15, "PlanVed"}};
        T_dmNom *nom = dialog.module ? dialog.module->nom : nullptr;
        // A new layout is made on each run and stored before the form is constructed. The earlier
        // one is not deleted here, since the settings list owns it.
        currenttablelayout() =
            new treportlayout(wordtitle(number, cells), *dialog.system->tableprinter, dialog.system->setup);
        TfrvwordSpis form(&dialog, *cells.mapfile, nom, names.at(number), *dialog.system);
        return form.done;
    } catch (const std::exception &e) {
        // Reports 3 and 14 show the bare message after a blank; the others put an error heading on
        // a line before it.
        if (number == 3 || number == 14)
            showmsg(" " + std::string(e.what()));
        else
            showmsg(std::string("Грешка."_w) + "\r" + e.what());
        // False keeps the output dialog open after the message.
        return false;
    }
}

} // namespace reports
