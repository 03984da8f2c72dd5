// The compartment sheet over one query: the compartment's sub-compartments
// (names with "*" left out) joined with the stock of their species rows, the
// kind's name looked up in the nomenclature. The compartment goes into the
// statement as a bound value, never as text of it.
#include "reports/posheet.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"
#include "shell/reportsvc.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>

namespace reports
{

namespace
{

constexpr double inch = 25.4;

// The columns of the table, in their order.
enum : size_t { colpod, colvpname, collarea, colzapas };

report::Font sheetfont(double size, bool bold = false)
{
    report::Font font;
    font.name = "MS Sans Serif";
    font.size = size;
    font.bold = bold;
    return font;
}

// A cell's number as the cell shows it, in tenths ("12,3" is 123); a cell
// that shows no number ("-", blank) is 0. The totals add what the cells show,
// so that a total is the sum of its printed rows.
int64_t showntenths(std::string text)
{
    for (char &c : text)
        if (c == formatsettings.decimalseparator)
            c = '.';
    return int64_t(std::llround(std::strtod(text.c_str(), nullptr) * 10));
}

// qPOList and what its cells need, open from before print to after print.
struct tpolist {
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Query> query;
    std::map<int64_t, std::string> vp; // sub-compartment kinds by code
    // The column totals in tenths, of the table being printed.
    int64_t area = 0, stock = 0;

    void close()
    {
        query.reset();
        database.reset();
        vp.clear();
    }
};

// The display texts of the query's fields.
std::string qPOListPODGetText(const report::RowSource &row)
{
    return trimspaces(row.text("POD"));
}

std::string qPOListZAPASGetText(const report::RowSource &row)
{
    const double stock = row.number("ZAPAS");
    return stock != 0 ? tenthstext(stock) : std::string("-");
}

void TPPOListPODRowSetup(report::Cells &cells)
{
    cells.texts[colpod] = trimspaces(cells.texts[colpod]);
}

void TPPOListLAREARowSetup(report::Cells &cells, const report::RowSource &row)
{
    cells.texts[collarea] = tenthstext(row.number("LAREA"));
}

void TPPOListZAPASRowSetup(report::Cells &cells)
{
    if (trimspaces(cells.texts[colzapas]).empty())
        cells.texts[colzapas] = "-";
}

void TPPOListvpnameFooterSetup(report::Cells &cells)
{
    cells.texts[colvpname] = std::string("ВСИЧКО В ОТДЕЛА"_w);
}

std::unique_ptr<report::TablePrinter> TPPOList(const std::shared_ptr<tpolist> &state)
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 20;
    tp->font = sheetfont(10);
    tp->headingshading = 20;
    tp->footershading = 10;
    tp->columns = {
        alignedcolumn({"POD", 0.8 * inch, std::string("Подотдел"_w)}, false),
        alignedcolumn({"vpname", 4 * inch, std::string("Вид на подотдела"_w)}, false),
        alignedcolumn({"LAREA", 0.8 * inch, std::string("Площ в ха"_w)}, true),
        alignedcolumn({"ZAPAS", 1 * inch, std::string("Запас в куб.м"_w)}, true),
    };
    tp->onrow = [state](report::Cells &cells, const report::RowSource &row) {
        TPPOListPODRowSetup(cells);
        TPPOListLAREARowSetup(cells, row);
        TPPOListZAPASRowSetup(cells);
        state->area += showntenths(cells.texts[collarea]);
        state->stock += showntenths(cells.texts[colzapas]);
    };
    tp->onfooter = [state](report::Cells &cells) {
        cells.texts[colpod].clear();
        TPPOListvpnameFooterSetup(cells);
        cells.texts[collarea] = tenthstext(double(state->area) / 10);
        cells.texts[colzapas] = tenthstext(double(state->stock) / 10);
    };
    return tp;
}

// Whether the compartment is the project's: a row of the compartment table
// or sub-compartments of it.
bool compartmentexists(TfRVRPTS &module, db::Database &database, const std::string &compartment)
{
    db::Query query(database, "select (select count(*) from " + quotedprojecttable(module.data, "tOtdeli") +
                                  " where OTDEL = :otdel) + (select count(*) from " +
                                  quotedprojecttable(module.data, "tpo") + " where OTDEL = :otdel)");
    query.bind(":otdel", compartment);
    return query.step() && query.asinteger(0) > 0;
}

// Opens qPOList on the card's compartment, as the compartment table gives it
// (padded with leading blanks), so that it matches OTDEL of both tables. A
// compartment the project does not have is an error, not an empty sheet.
void rptPOListBeforePrint(TfRVRPTS &module, tpolist &qPOList)
{
    qPOList.close();
    const std::string compartment = cardcompartment();
    if (trimspaces(compartment).empty())
        throw tgeneralerror(std::string("Няма избран отдел"_w));
    qPOList.database = std::make_unique<db::Database>(findfile(module.data.tablefolder("tpo")));
    if (!compartmentexists(module, *qPOList.database, compartment))
        throw tgeneralerror(std::string("Няма отдел "_w) + trimspaces(compartment));
    // The stock of each sub-compartment: its species rows summed.
    const std::string stock =
        "select OTDEL, POD, sum(HOARD) as ZAPAS from " + quotedprojecttable(module.data, "tDV") +
        " where OTDEL = :otdel and instr(coalesce(POD, ''), '*') = 0 group by POD, OTDEL";
    qPOList.query = std::make_unique<db::Query>(
        *qPOList.database,
        "select p.OTDEL as OTDEL, p.POD as POD, p.LAREA as LAREA, p.VP as VP, z.ZAPAS as ZAPAS from " +
            quotedprojecttable(module.data, "tpo") + " p left join (" + stock +
            ") z on z.OTDEL = p.OTDEL and z.POD = p.POD"
            " where p.OTDEL = :otdel and instr(coalesce(p.POD, ''), '*') = 0 order by p.OTDEL, p.POD");
    qPOList.query->bind(":otdel", compartment);
    qPOList.vp = codenames(module.nom, "tNVP", "VP");
}

void rptPOListAfterPrint(tpolist &qPOList)
{
    qPOList.close();
}

void rptPOListNewPage(report::Builder &builder, const TfRVRPTS &module, const std::string &compartment)
{
    builder.setfont(sheetfont(12, true));
    builder.gotoxy(20, 14);
    builder.printcentered(std::string("ПРЕДОТДЕЛЕН ЛИСТ "_w));
    builder.gotoxy(20, 22);
    builder.setfont(sheetfont(10));
    builder.printleft(20, unitname(module) + std::string(", отдел  "_w) + trimspaces(compartment));
    builder.gotoxy(20, 27);
}

// The system-and-date line, 2 cm above the paper's bottom edge.
void rsPOListRowPrint(report::Builder &builder, const std::string &date)
{
    builder.setfont(sheetfont(10));
    builder.gotoxy(20, builder.pageheight() - 20);
    builder.cleartabs();
    builder.settab({20, 85, report::Align::left, report::topside});
    builder.settab({105, 85, report::Align::right, report::topside});
    builder.newline();
    builder.newline();
    builder.tab(std::string("Система: Kvellorn V3.00"_w));
    builder.tab(std::string("Дата: "_w) + date);
    builder.cleartabs();
}

void rptPOListPrint(TfRVRPTS &module, tpolist &qPOList, report::TablePrinter &printer,
                    report::Builder &builder)
{
    if (!qPOList.query)
        throw tgeneralerror(std::string("Няма избран отдел"_w));
    const std::string compartment = cardcompartment();
    builder.onnewpage = [&module, compartment](report::Builder &b) {
        rptPOListNewPage(b, module, compartment);
    };
    qPOList.area = qPOList.stock = 0;
    report::QueryRows rows(*qPOList.query);
    const tpolist &state = qPOList;
    tlookuprows lookups(rows, {{"POD", qPOListPODGetText},
                               {"ZAPAS", qPOListZAPASGetText},
                               {"vpname", [&state](const report::RowSource &r) {
                                    return namebycode(state.vp, r.text("VP"));
                                }}});
    printer.print(builder, lookups);
    // The line lies in the bottom margin of the last page, below the table;
    // a table that reaches down there puts it on a page of its own.
    if (builder.y() > builder.pageheight() - 20)
        builder.newpage();
    // Printed once, as the last page is finished: the margin takes no page break.
    std::string date = datetext();
    if (const size_t blank = date.rfind(' '); blank != std::string::npos)
        date.erase(blank, 1); // "15.12.2026г."
    builder.onpagefooter = [date](report::Builder &b) { rsPOListRowPrint(b, date); };
}

std::unique_ptr<treportsystem> makepolist(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptPOList";
    system->setup = report::PageSetup::a4();
    system->setup.bottom = 10;
    auto state = std::make_shared<tpolist>();
    system->tableprinter = TPPOList(state);
    report::TablePrinter *printer = system->tableprinter.get();
    system->beforeprint = [&module, state] { rptPOListBeforePrint(module, *state); };
    system->generate = [&module, state, printer](report::Builder &builder) {
        rptPOListPrint(module, *state, *printer, builder);
    };
    system->afterprint = [state] { rptPOListAfterPrint(*state); };
    return system;
}

} // namespace

void registerposheet()
{
    registerreportsystem("rptPOList", makepolist);
}

} // namespace reports
