// The stand-in sub-compartment list.
#include "tests/tools/reportstandin.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/report/rowsource.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"

#include <filesystem>
#include <memory>

namespace reportstandin
{

namespace
{
// The system holds three callbacks that work as one run: beforeprint opens the table, generate
// prints it and afterprint closes it. They capture the module by reference, so the module must
// outlive the returned system.
std::unique_ptr<reports::treportsystem> makelist(reports::TfRVRPTS &module)
{
    auto system = std::make_unique<reports::treportsystem>();
    system->name = std::string(systemname);
    system->tableprinter = std::make_unique<report::TablePrinter>();
    report::TablePrinter &printer = *system->tableprinter;
    printer.left = 40;
    printer.columns = {
        reports::alignedcolumn(report::Column("OTDEL", 30, std::string("Отдел"_w)), false),
        reports::alignedcolumn(report::Column("POD", 30, std::string("Подотдел"_w)), false),
        reports::alignedcolumn(report::Column("LAREA", 40, std::string("Площ ха"_w), report::Align::left,
                                              report::Align::left, "%.1f", true),
                               true),
    };
    // A shared slot for a table that does not exist yet. Each callback copies the shared pointer,
    // so the table that beforeprint puts in is the one generate reads and afterprint drops.
    // Capturing the inner pointer itself would not let them share it.
    auto table = std::make_shared<std::unique_ptr<db::Table>>();
    system->beforeprint = [&module, table] {
        const std::filesystem::path file =
            findpath(std::filesystem::path(module.data.tablefolder("tpo")) / module.data.tablename("tpo"));
        *table = std::make_unique<db::Table>(file, db::Table::Mode::readonly);
    };
    system->afterprint = [table] { table->reset(); };
    // The printer is captured by reference but owned by the system through tableprinter. Moving
    // the system leaves it in place; replacing tableprinter would leave this reference dangling.
    system->generate = [&module, &printer, table](report::Builder &b) {
        // Taken once for each generation and copied into the page hook, so the date is the same on
        // every page even when printing runs past midnight.
        const std::string date = datetext();
        b.onnewpage = [&module, date](report::Builder &page) {
            report::Font title;
            title.size = 12;
            title.bold = true;
            page.setfont(title);
            page.gotoxy(page.setup().left, page.setup().top);
            page.printcentered(std::string("Пълен списък на подотделите в "_w) + module.unitkindname + " " +
                               module.map.gs().name());
            page.newline();
            report::Font small;
            small.italic = true;
            page.setfont(small);
            page.printleft(page.setup().left, std::string("РДГ "_w) + module.map.gs().rdgname() +
                                                  std::string("  Дата: "_w) + date);
            page.printright(page.pagewidth() - page.setup().right,
                            std::string("Стр: "_w) + std::to_string(page.page()) + std::string("  от  "_w) +
                                std::string(report::Builder::pagecount()));
            page.newline();
            page.newline();
            page.setfont(report::Font());
        };
        // The hook above is set before this call, so it is already in place when the first page
        // begins.
        b.beginpage();
        // The slot is empty before beforeprint has run and after afterprint. The report then has
        // its page but no table.
        if (*table) {
            report::TableRows rows(**table);
            printer.print(b, rows);
        }
    };
    return system;
}
} // namespace

bool registerlist()
{
    // A system registered earlier under this name wins and is left alone. For the same reason a
    // second call returns false.
    if (reports::reportsystemfactory(systemname))
        return false;
    reports::registerreportsystem(std::string(systemname), makelist);
    return true;
}

} // namespace reportstandin
