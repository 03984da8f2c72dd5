// The acceptance protocol: the compartment table over a grouped query of the
// sub-compartment table, the error table's findings counted by class before
// any page is built, and the summary block with the signatures.
#include "reports/protfirm.h"

#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace reports
{

namespace fs = std::filesystem;

std::string protocoldatetext()
{
    // "05.03.2024 г." without its blank.
    std::string text = datetext();
    // Takes out every blank in the text, not just the one before the year mark.
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

tprotfirmtexts defaultprotfirmtexts()
{
    // Sets just these two texts. rsProtFirmRowPrint prints dots or an empty signature line for a
    // text that is empty.
    tprotfirmtexts texts;
    texts.Priel = "ВЕМ - "_w;
    texts.datetext = protocoldatetext();
    return texts;
}

std::function<tprotfirmtexts()> &protfirmtexts()
{
    // One provider serves the whole program and is set by assigning through the returned
    // reference. Until then it is an empty function, which must not be called; rptProtFirmPrint
    // tests it first and falls back to defaultprotfirmtexts.
    static std::function<tprotfirmtexts()> provider;
    return provider;
}

terrorcounts counterrorclasses(const fs::path &errortable)
{
    db::Table terr(errortable, db::Table::Mode::readonly);
    const int cod = terr.fieldindex("COD");
    // terrCalcFields: MODCOD = COD div 100; terrFilterRecord passes the class
    // being counted.
    int64_t counted = 0;
    // The filter holds counted by reference, so the loop below changes the class without setting a
    // new callback. COD 215 belongs to class 2 and COD 99 to class 0; a null COD is taken as 0 and
    // also falls in class 0.
    terr.setfiltercallback([cod, &counted](const db::Table &t) {
        const double value = t.isnull(cod) ? 0 : t.asfloat(cod);
        return int64_t(std::trunc(value)) / 100 == counted;
    });
    terrorcounts result;
    // The filter is switched off before counted moves on, so the class does not change under an
    // active filter.
    for (counted = 0; counted < 3; ++counted) {
        terr.setfiltered(true);
        result.counts[size_t(counted)] = terr.recordcount();
        terr.setfiltered(false);
    }
    // The total is the sum of the three classes and not the number of records: a COD of 300 or
    // more is in none of the four counts.
    result.counts[3] = result.counts[0] + result.counts[1] + result.counts[2];
    return result;
}

// Moves the current records of the module's own tables, so a caller that relies on their position
// has to restore it. A missing table or an unknown compartment gives an empty text, not an error.
std::string getpodnomers(T_DMData &data, std::string_view compartment)
{
    std::string names;
    db::Table *otdeli = data.table("tOtdeli");
    db::Table *otpod = data.table("tOTPOD");
    if (!otdeli || !otpod || !otdeli->findkey({std::string(compartment)}))
        return names;
    // Has to come after findkey has placed tOtdeli on the compartment and before tOTPOD is read.
    data.followotdeli();
    bool first = true;
    for (otpod->first(); !otpod->eof() && !otpod->empty(); otpod->next()) {
        const std::string pod = trimspaces(otpod->asstring("POD"));
        // Names with "*" are left out here as in qProtFirmstatement, so the list agrees with the
        // count printed beside it.
        if (pod.find('*') != std::string::npos)
            continue;
        if (!first)
            names += ", ";
        names += pod;
        first = false;
    }
    return names;
}

// Reads a number back from the text of a cell, so that totals can add what is printed. With a
// decimal comma, "1 234,5" becomes "1234.5" and gives 123450.
int64_t cellhundredths(std::string_view text)
{
    const char separator = formatsettings.decimalseparator;
    std::string kept;
    // Characters other than digits, minus signs and the set decimal separator are dropped. With a
    // decimal comma a point is dropped too, so the text must have been written with the same
    // format settings.
    for (char c : text) {
        if (c >= '0' && c <= '9')
            kept += c;
        else if (c == '-')
            kept += c;
        else if (c == separator)
            kept += '.';
    }
    if (kept.empty())
        return 0;
    char *end = nullptr;
    const double value = std::strtod(kept.c_str(), &end);
    // A text that is not one whole number, such as "-" or "1-2", counts as 0. The limit of 1e15
    // keeps the value times 100 within the range of int64_t.
    if (end != kept.c_str() + kept.size() || !std::isfinite(value) || std::fabs(value) > 1e15)
        return 0;
    return std::llround(value * 100);
}

// Writes no more decimals than needed: with a decimal comma, 1200 gives "12", 1250 gives "12,5",
// 1205 gives "12,05" and -5 gives "-0,05".
std::string hundredthstext(int64_t hundredths)
{
    const bool negative = hundredths < 0;
    // The sign is removed in unsigned arithmetic, because negating the smallest int64_t would
    // overflow.
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(hundredths) : uint64_t(hundredths);
    std::string text = (negative ? "-" : "") + std::to_string(magnitude / 100);
    const uint64_t fraction = magnitude % 100;
    if (fraction != 0) {
        text += formatsettings.decimalseparator;
        text += char('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += char('0' + fraction % 10);
    }
    return text;
}

namespace
{

// Millimetres in an inch; the table's column widths are written in inches and converted with it.
constexpr double inch = 25.4;
// Counted in bytes of the joined list, so the cut can fall inside a name.
constexpr size_t podnameslength = 300;

// What one run holds: the query and the counts made in before print, the
// column sums of the printed cells, and the pages this report has headed.
struct tprotfirmstate {
    // Declared before the query, so that it is destroyed after the query that runs on it; close()
    // keeps the same order.
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Query> qProtFirm;
    terrorcounts counts;
    int32_t compartments = 0;   // records of the compartment table
    int64_t broj = 0, suma = 0; // hundredths of the printed cells
    int32_t pagecount = 0;      // protocol page count: 0, the next page is the first

    // Releases the query and the database but leaves the counts and sums as they are;
    // rptProtFirmBeforePrint sets those anew.
    void close()
    {
        qProtFirm.reset();
        database.reset();
    }
};

report::Font msfont(double size, bool bold = false)
{
    report::Font font;
    font.name = "MS Sans Serif";
    font.size = size;
    font.bold = bold;
    return font;
}

std::string pagetext(const report::Builder &builder)
{
    return std::string("Стр: "_w) + std::to_string(builder.page()) + std::string("  от  "_w) +
           std::string(report::Builder::pagecount());
}

// The exchange file's name with its extension, without folder.
std::string exchangename(const tafile &map)
{
    std::string folder, name, extension;
    splitfilename(map.exchangefile, folder, name, extension);
    return name + extension;
}

// Runs for each new page. While pagecount is 0 it prints the full protocol heading and leaves the
// position at 34 mm; later pages get just the page number and continue from 20 mm.
void rptProtFirmNewPage(report::Builder &builder, const TfRVRPTS &module, tprotfirmstate &state)
{
    const double pageright = builder.pagewidth() - 18;
    if (state.pagecount != 0) {
        // Changes the name alone in a copy of the current font, so the size and weight in use when
        // the page broke are kept.
        report::Font font = builder.font();
        font.name = "MS Sans Serif";
        builder.setfont(font);
        builder.gotoxy(10, 14);
        builder.printright(pageright, pagetext(builder));
        builder.gotoxy(20, 20);
        return;
    }
    builder.setfont(msfont(12, true));
    builder.gotoxy(10, 14);
    builder.printcentered("ПРОТОКОЛ  №"_w);
    builder.setfont(msfont(8));
    builder.printright(pageright, pagetext(builder));
    builder.gotoxy(20, 18);
    builder.setfont(msfont(12));
    builder.printleft(20, "    За приемане на цифров модел по лесоустройствен проект в \"ZEM\" формат за "_w);
    builder.gotoxy(20, 22);
    builder.printleft(20, module.unitkindname + "  " + module.map.gs().name() + std::string(", РУГ "_w) +
                              module.map.gs().rdgname());
    builder.gotoxy(20, 28);
    builder.printcentered(std::string("Файл: "_w) + exchangename(module.map));
    builder.setfont(msfont(8));
    builder.gotoxy(20, 34);
    // Set once the heading is printed, so that the next call takes the short branch above.
    state.pagecount = 1;
}

void TPProtFirmSUMARowSetup(report::Cells &cells, const report::RowSource &row)
{
    // Replaces the query's raw sum with its text in tenths. The total is taken from this text:
    // 12.34 ha prints as 12.3 and adds 1230 hundredths, not 1234.
    cells.texts[2] = tenthstext(row.number("SUMA"));
}

void TPProtFirmOTDELFooterSetup(report::Cells &cells, int32_t compartments)
{
    cells.texts[0] = std::string("Общ брой отдели: "_w) + std::to_string(compartments);
}

void TPProtFirmBROJFooterSetup(report::Cells &cells, int64_t total)
{
    // The count is kept in hundredths like the area, so 700 prints as "7".
    cells.texts[1] = std::string("Общ брой под.: "_w) + hundredthstext(total);
}

void TPProtFirmSUMAFooterSetup(report::Cells &cells, int64_t total)
{
    cells.texts[2] = std::string("Обща площ (ха) "_w) + hundredthstext(total);
}

// The row and footer handlers share ownership of the state and read it while printing, so the
// table can be set up before the counts are known.
std::unique_ptr<report::TablePrinter> TPProtFirm(const std::shared_ptr<tprotfirmstate> &state)
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 20;
    tp->font = msfont(8);
    tp->headingshading = 20;
    tp->footershading = 10;
    tp->columns = {
        alignedcolumn({"OTDEL", 0.7 * inch, std::string("Отдел"_w)}, true),
        alignedcolumn({"BROJ", 0.8 * inch, std::string("Брой подотдели"_w)}, true),
        alignedcolumn({"SUMA", 0.8 * inch, std::string("Площ (ха.)"_w)}, true),
        alignedcolumn({"podnames", 4.5 * inch, std::string("Подотдели"_w)}, false),
    };
    // Texts wrap inside their column, the long total texts too.
    for (report::Column &column : tp->columns)
        column.wrap = true;
    // The totals add the texts the cells print, so that each equals the sum
    // of the numbers above it.
    tp->onrow = [state](report::Cells &cells, const report::RowSource &row) {
        // Has to run before the sums below, which read the text it puts in the area cell.
        TPProtFirmSUMARowSetup(cells, row);
        state->broj += cellhundredths(cells.texts[1]);
        state->suma += cellhundredths(cells.texts[2]);
    };
    tp->onfooter = [state](report::Cells &cells) {
        TPProtFirmOTDELFooterSetup(cells, state->compartments);
        TPProtFirmBROJFooterSetup(cells, state->broj);
        TPProtFirmSUMAFooterSetup(cells, state->suma);
        // The names column has no total, so its footer cell is left blank.
        cells.texts[3].clear();
    };
    return tp;
}

// Gives one row per compartment, with its area and its number of sub-compartments. Null names and
// names with "*" are excluded at both levels, so a compartment with no other sub-compartments has
// no row.
std::string qProtFirmstatement(const TfRVRPTS &module)
{
    return "select OTDEL, sum(LAREA) as SUMA, count(POD) as BROJ from " +
           quotedprojecttable(module.data, "tpo") +
           " where OTDEL is not null and POD is not null and instr(OTDEL, '*') = 0 and instr(POD, '*') = 0"
           " group by OTDEL order by OTDEL";
}

// Does everything that can stop the report for lack of data before a page is begun. The query is
// only prepared here; its rows are read in rptProtFirmPrint.
void rptProtFirmBeforePrint(TfRVRPTS &module, tprotfirmstate &state)
{
    state.close();
    state.database = std::make_unique<db::Database>(findfile(module.data.tablefolder("tpo")));
    state.qProtFirm = std::make_unique<db::Query>(*state.database, qProtFirmstatement(module));
    const fs::path errors = protocolerrortable(module.map);
    // Tested before the table is opened, so that the user is told to run the test again instead of
    // getting an engine error.
    if (!fs::exists(errors))
        throw tgeneralerror(
            std::string("Липсва файлът с грешки от теста на \"ZEM\" файла, пуснете нов тест."_w));
    state.counts = counterrorclasses(errors);
    const db::Table *otdeli = module.data.table("tOtdeli");
    if (!otdeli)
        throw tgeneralerror(std::string("Няма таблица "_w) + module.data.tablename("tOtdeli"));
    // Taken from the compartment table and not from the query, so a compartment without a printed
    // row is counted too.
    state.compartments = otdeli->recordcount();
    // The row handler only adds, so the sums have to start from zero for each run.
    state.broj = state.suma = 0;
}

void rptProtFirmPrint(TfRVRPTS &module, tprotfirmstate &state, report::TablePrinter &printer,
                      report::Builder &builder)
{
    // The query exists only after rptProtFirmBeforePrint has succeeded.
    if (!state.qProtFirm)
        throw tgeneralerror(std::string("Няма данни"_w));
    // Set before anything is printed, so that the first page gets its heading as well.
    builder.onnewpage = [&module, &state](report::Builder &b) { rptProtFirmNewPage(b, module, state); };
    report::QueryRows rows(*state.qProtFirm);
    T_DMData &data = module.data;
    // qProtFirmCalcFields.
    tlookuprows lookups(rows, {{"podnames", [&data](const report::RowSource &r) {
                                    // Searches the module's tables again for each row. The query
                                    // runs on a database object of its own, apart from the tables
                                    // that are moved here.
                                    std::string names = getpodnomers(data, r.text("OTDEL"));
                                    if (names.size() > podnameslength)
                                        names.resize(podnameslength);
                                    return names;
                                }}});
    printer.print(builder, lookups);
    // The provider is asked only now, after the table, so the protocol carries the texts as they
    // stand at that moment.
    rsProtFirmRowPrint(builder, state.counts, protfirmtexts() ? protfirmtexts()() : defaultprotfirmtexts());
}

std::unique_ptr<treportsystem> makeprotfirm(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptProtFirm";
    system->inmemory = true;
    system->setup = report::PageSetup::a4();
    system->setup.bottom = 10;
    // Shared by the table printer's handlers and the three steps below, so it lasts as long as any
    // of them.
    auto state = std::make_shared<tprotfirmstate>();
    system->tableprinter = TPProtFirm(state);
    // A plain pointer to the printer the system owns; it is valid while the system keeps that
    // printer.
    report::TablePrinter *printer = system->tableprinter.get();
    // Before print fills the state, generate prints from it and after print releases the query and
    // the database. The module is held by reference and has to outlive the system.
    system->beforeprint = [&module, state] { rptProtFirmBeforePrint(module, *state); };
    system->generate = [&module, state, printer](report::Builder &builder) {
        rptProtFirmPrint(module, *state, *printer, builder);
    };
    system->afterprint = [state] { state->close(); };
    return system;
}

} // namespace

namespace
{
// A name cell; an empty name leaves room to write one by hand.
std::string namecell(const std::string &value, const std::string &filled)
{
    // Only value decides which text is used, and blanks alone count as empty. The filled text
    // comes ready made because the callers space their names differently.
    if (trimspaces(value).empty())
        return "        /                          /";
    return filled;
}
} // namespace

void rsProtFirmRowPrint(report::Builder &builder, const terrorcounts &counts, const tprotfirmtexts &texts)
{
    report::Font font = builder.font();
    font.size = 10;
    font.bold = false;
    builder.setfont(font);
    // The error table takes six lines: the empty line, the heading row and four rows of counts.
    // Asking for them first keeps it on one page.
    if (builder.linesleft() < 6)
        builder.newpage();

    using report::Align;
    // Sets two boxed columns side by side, the second starting at 60 where the first ends (20 +
    // 40). Each pair of tab calls then fills one row.
    const auto boxed = [&](Align first, Align second) {
        builder.cleartabs();
        builder.settab({20, 40, first, report::box});
        builder.settab({60, 10, second, report::box});
    };
    builder.newline();
    boxed(Align::center, Align::center);
    builder.tab("Грешки"_w);
    builder.tab("Брой"_w);
    // The columns are set again because the rows below the heading have their texts on the left
    // and numbers on the right.
    boxed(Align::left, Align::right);
    // The labels follow the order of counts: classes 0, 1 and 2, then their total.
    const char *labels[] = {"Общи грешки", "Грешки в графиката", "Грешки в данните", "Общо грешки"};
    for (size_t i = 0; i < 4; ++i) {
        builder.tab(cp1251::fromutf8(labels[i]));
        builder.tab(std::to_string(counts.counts[i]));
    }

    builder.cleartabs();
    // The signature block needs more room than the error table, so it starts on a new page when
    // twelve lines or fewer are left.
    if (builder.linesleft() > 12) {
        builder.newline();
        builder.newline();
    } else {
        builder.newpage();
    }

    builder.settab({20, 150, Align::left});
    std::string stage(std::string_view("Тестването е извършено преди "_w));
    // Without a text, a row of dots leaves room to write the stage by hand.
    stage += trimspaces(texts.TestSTR).empty() ? std::string(98, '.') : texts.TestSTR;
    builder.tab(stage);
    // Only one tab stop is set, so each empty text takes a row of its own and leaves space above
    // the signatures.
    builder.tab("");
    builder.tab("");

    builder.cleartabs();
    builder.settab({20, 85, Align::left});
    builder.settab({140, 85, Align::left});
    builder.newline();
    builder.newline();
    builder.tab(std::string("Предал:"_w) + std::string(33, '.'));
    builder.tab(std::string("Приел:"_w) + std::string(33, '.'));
    // The four names fill two rows from left to right, the handing-over side at 20 and the
    // receiving side at 140. A call added or left out would move the following names to the other
    // side.
    builder.tab(namecell(texts.firmrepresentative, "        /" + texts.firmrepresentative + " /"));
    builder.tab(namecell(texts.PrielIme, "        /" + texts.PrielIme + " /"));
    builder.tab(namecell(texts.Predal, "        / " + texts.Predal + " /  "));
    builder.tab(namecell(texts.Priel, "        /           " + texts.Priel + "            / "));

    builder.newline();
    builder.newline();
    // An empty date prints dots to be filled in by hand.
    builder.tab(texts.datetext.empty() ? std::string("Дата:"_w) + std::string(22, '.') + std::string(" г."_w)
                                       : std::string("Дата: "_w) + texts.datetext);
    // Ends the row after its first column; without it the place name would land in the second
    // column beside the date.
    builder.endtabs();
    builder.tab("гр. София"_w);
    builder.endtabs();
    builder.cleartabs();
    // Puts back the size of 8 that the table prints with, since the block above worked in size 10.
    font.size = 8;
    builder.setfont(font);
}

void registerprotfirm()
{
    registerreportsystem("rptProtFirm", makeprotfirm);
}

} // namespace reports
