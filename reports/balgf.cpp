// The forest-fund balance by land district and ownership kind, built in
// memory from the grouped sums of the sub-compartment table and printed
// landscape with its row and column totals.
#include "reports/balgf.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"

#include <cmath>
#include <map>
#include <memory>

namespace reports
{

// Adds all 13 slots, kind 0 and kind 99 included, so it equals the sum of the printed area
// columns. The integer sum carries no rounding error.
int64_t tBalGF::Total() const
{
    int64_t sum = 0;
    for (int64_t h : hundredths)
        sum += h;
    return sum;
}

// The table name is pasted into the statement as it is, so the caller must pass it already quoted.
// Without coalesce a null OTDEL or POD would make instr null and the row would drop out. filltable
// depends on the order by ZEML.
std::string qBALGF(const std::string &quotedtable)
{
    // The sums are taken in whole hundredths, as the areas are stored, so
    // that the row and column totals are exact sums of the printed cells.
    return "select ZEML, VS, sum(round(coalesce(LAREA, 0) * 100)) as SUM_OF_LAR from " + quotedtable +
           " where instr(coalesce(OTDEL, ''), '*') = 0 and instr(coalesce(POD, ''), '*') = 0"
           " group by ZEML, VS order by ZEML, VS";
}

void fillVSPLOSHT(tBalGF &row, int64_t vs, int64_t hundredths)
{
    // Kinds 0 to 11 are their own index and 99 takes slot 12. A kind such as 12 or 50 is dropped
    // here, and so is missing from Total as well.
    if (vs >= 0 && vs <= 11)
        row.hundredths[size_t(vs)] += hundredths;
    else if (vs == 99)
        row.hundredths[12] += hundredths;
}

bool tBalGFFilterRecord(const tBalGF &row)
{
    // Tests the slots one by one rather than Total, so a row holding 500 and -500 would still
    // count as having areas.
    for (int64_t h : row.hundredths)
        if (h != 0)
            return true;
    return false;
}

std::vector<tBalGF> filltable(db::Database &database, const std::string &quotedtable)
{
    db::Query query(database, qBALGF(quotedtable));
    std::vector<tBalGF> rows;
    // The flag, not the -1 in last, decides the first row: a first district of -1 would otherwise
    // add to rows.back() of an empty vector.
    bool first = true;
    int64_t last = -1;
    while (query.step()) {
        // A null district reads as 0, so it shares one row with a real district 0 when the two
        // groups come one after the other.
        const int64_t zeml = query.isnull(0) ? 0 : int64_t(std::llround(query.asfloat(0)));
        // A new row starts when the district changes. Groups (5, 1), (5, 3), (8, 1) give two rows,
        // the first with slots 1 and 3 filled.
        if (first || zeml != last) {
            rows.push_back({});
            rows.back().zeml = zeml;
            last = zeml;
            first = false;
        }
        fillVSPLOSHT(rows.back(), query.isnull(1) ? 0 : int64_t(std::llround(query.asfloat(1))),
                     query.isnull(2) ? 0 : int64_t(std::llround(query.asfloat(2))));
    }
    // Empty districts can go only after the loop, since a row's areas are complete only when the
    // next district begins.
    std::erase_if(rows, [](const tBalGF &row) { return !tBalGFFilterRecord(row); });
    return rows;
}

namespace
{

constexpr double inch = 25.4;

// The balance rows as the table printer reads them: the land district's name
// and every area field with its sums, in hectares.
class tbalgfsource : public report::RowSource
{
  public:
    // Keeps references only, so both the rows and the names must outlive the source.
    tbalgfsource(const std::vector<tBalGF> &rows, const std::map<int64_t, std::string> &names)
        : rows_(rows), names_(names)
    {
    }
    // The first call stays on row 0 and later calls advance. With two rows the calls give true,
    // true, false. text and number index without a check, so they may be called only after a true
    // result.
    bool next() override
    {
        if (started_)
            ++at_;
        started_ = true;
        return at_ < rows_.size();
    }
    std::string text(std::string_view field) const override
    {
        if (cp1251::sametext(field, "zemlname")) {
            // A district code without a name gives an empty text, which TPBalGFzemlnameRowSetup
            // replaces when the row is printed.
            auto it = names_.find(rows_[at_].zeml);
            return it == names_.end() ? std::string() : it->second;
        }
        if (cp1251::sametext(field, "ZEML"))
            return std::to_string(rows_[at_].zeml);
        return tenthstext(number(field));
    }
    double number(std::string_view field) const override
    {
        const tBalGF &row = rows_[at_];
        int64_t h = 0;
        // The order of the tests matters: VS99 must come before the general VS branch, where 99 is
        // above 11 and would throw.
        if (cp1251::sametext(field, "TOTAL"))
            h = row.Total();
        else if (cp1251::sametext(field, "vsdarj"))
            h = row.vsdarj();
        else if (cp1251::sametext(field, "vsobsht"))
            h = row.vsobsht();
        else if (cp1251::sametext(field, "VS99"))
            h = row.hundredths[12];
        else if (field.size() > 2 && cp1251::sametext(field.substr(0, 2), "VS")) {
            // The copy into a string gives atoi the terminating null that a string_view does not
            // promise. "VS10" leaves "10" and reads slot 10.
            const int kind = std::atoi(std::string(field.substr(2)).c_str());
            if (kind < 0 || kind > 11)
                throw tgeneralerror(std::string("Няма поле "_w) + std::string(field));
            h = row.hundredths[size_t(kind)];
        } else
            throw tgeneralerror(std::string("Няма поле "_w) + std::string(field));
        // Hundredths become hectares only here, so 1234 is handed out as 12.34.
        return double(h) / 100;
    }

  private:
    const std::vector<tBalGF> &rows_;
    const std::map<int64_t, std::string> &names_;
    size_t at_ = 0;
    bool started_ = false;
};

// A zero area shows as a dash.
std::string tBalGFVS0GetText(double value)
{
    // The comparison is made on the formatted text, not the value, so an area too small to show in
    // tenthstext also gets the dash. Trimming serves the comparison only; the returned text keeps
    // its padding.
    const std::string text = trimspaces(tenthstext(value));
    // Built with the current decimal separator, so that "0,0" is recognised as well as "0.0".
    const std::string zero = std::string("0") + formatsettings.decimalseparator + "0";
    if (text.empty() || text == zero || text == "0" || text == "-" + zero)
        return "-";
    return tenthstext(value);
}

void TPBalGFzemlnameRowSetup(report::Cells &cells)
{
    if (trimspaces(cells.texts[0]).empty())
        cells.texts[0] = "Няма данни"_w;
}

void TPBalGFzemlnameFooterSetup(report::Cells &cells)
{
    cells.texts[0] = "Общо в ха:"_w;
}

// The area columns, 2 to 13, each by its field.
void TPBalGFVS0RowSetup(report::Cells &cells, const report::RowSource &row,
                        const std::vector<report::Column> &columns)
{
    // Starts at 1 to leave the name column alone. The figure is read again through the column's
    // field, so cells and columns must stand in the same order.
    for (size_t c = 1; c < cells.texts.size(); ++c)
        cells.texts[c] = tBalGFVS0GetText(row.number(columns[c].field));
}

void TPBalGFVS0FooterSetup(report::Cells &cells)
{
    // Uses the totals that come with the cells instead of summing the rows again.
    for (size_t c = 1; c < cells.texts.size(); ++c)
        cells.texts[c] = tBalGFVS0GetText(cells.totals[c]);
}

std::unique_ptr<report::TablePrinter> TPBalGF()
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 10;
    tp->headingshading = 20;
    tp->footershading = 10;
    using report::Align;
    // Widths are given in inches and turned into millimetres: 0.6 becomes 15.24.
    const auto area = [](const char *field, double width, std::string heading) {
        return report::Column(field, width * inch, std::move(heading), Align::right, Align::center, "%10.1f",
                              true);
    };
    // Each field name must be one that tbalgfsource knows, or number throws. Kinds 1 to 4 have no
    // columns of their own; they appear in pairs under vsdarj and vsobsht.
    tp->columns = {
        {"zemlname", 1 * inch, std::string("Землище"_w), Align::left},
        area("VS0", 0.6, std::string("Неустановена"_w)),
        area("vsdarj", 0.65, std::string("Държавна"_w)),
        area("vsobsht", 0.65, std::string("Общинска"_w)),
        area("VS5", 0.8, std::string("Частна"_w)),
        area("VS6", 0.8, std::string("Кооперативна"_w)),
        area("VS7", 0.9, std::string("Обществени организации "_w)),
        area("VS8", 0.8, std::string("Чуждестран на"_w)),
        area("VS9", 0.75, std::string("Международни организации"_w)),
        area("VS10", 0.75, std::string("Религиозна    "_w)),
        area("VS11", 0.9, std::string("Съсобственост"_w)),
        area("VS99", 0.9, std::string("Стопанисван от общината  "_w)),
        area("TOTAL", 0.8, std::string("Общо терит.     в ха"_w)),
    };
    // The printer lives on the heap, so this pointer stays valid when the unique_ptr is moved. A
    // copy of the printer would still read the columns of this one.
    const report::TablePrinter *self = tp.get();
    tp->onrow = [self](report::Cells &cells, const report::RowSource &row) {
        TPBalGFzemlnameRowSetup(cells);
        TPBalGFVS0RowSetup(cells, row, self->columns);
    };
    tp->onfooter = [](report::Cells &cells) {
        TPBalGFzemlnameFooterSetup(cells);
        TPBalGFVS0FooterSetup(cells);
    };
    return tp;
}

struct tbalgfstate {
    std::vector<tBalGF> rows;
    std::map<int64_t, std::string> names;
    bool ready = false;
};

// An error while the balance is built ends the run with its message: a
// balance with some districts missing must not pass for a whole one.
void rptBalGFBeforePrint(TfRVRPTS &module, tbalgfstate &state)
{
    // Cleared first and set last, so an exception in between leaves it false and rptBalGFPrint
    // refuses to print.
    state.ready = false;
    state.rows.clear();
    db::Database database(findfile(module.data.tablefolder("tpo")));
    state.rows = filltable(database, quotedprojecttable(module.data, "tpo"));
    state.names = landdistrictnames(module.data);
    state.ready = true;
}

tlistheader rptBalGFNewPage(const TfRVRPTS &module)
{
    tlistheader header;
    header.titles = {{24, std::string("Баланс на ГТ по землища и вид собственост"_w)},
                     {28, unitline(module)}};
    header.infoy = 32;
    header.infox = 10;
    header.rightgap = 25.5;
    header.tabley = 36;
    header.tablex = 10;
    return header;
}

void rptBalGFPrint(TfRVRPTS &module, const tbalgfstate &state, report::TablePrinter &printer,
                   report::Builder &builder)
{
    if (!state.ready)
        throw tgeneralerror(std::string("Няма данни"_w));
    const tlistheader header = rptBalGFNewPage(module);
    // The header is captured by value because the builder keeps the callback after this function's
    // local is gone; the module is held by reference and must live on.
    builder.onnewpage = [&module, header](report::Builder &b) { printlistheader(b, header, module); };
    // A source runs through its rows once, so each print makes a new one.
    tbalgfsource rows(state.rows, state.names);
    printer.print(builder, rows);
}

void rptBalGFAfterPrint(tbalgfstate &state)
{
    // Once the state is reset, another print needs rptBalGFBeforePrint again. The names stay until
    // the next build replaces them.
    state.rows.clear();
    state.ready = false;
}

std::unique_ptr<treportsystem> makebalgf(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptBalGF";
    system->setup = report::PageSetup::a4(true);
    system->setup.bottom = 10;
    system->tableprinter = TPBalGF();
    // Points into the object the system owns, so the generate callback may use it only while the
    // system keeps this printer.
    report::TablePrinter *printer = system->tableprinter.get();
    // Shared by the three callbacks, so the rows built before printing reach the print and the
    // clean-up, and the state lives as long as the last of them.
    auto state = std::make_shared<tbalgfstate>();
    system->beforeprint = [&module, state] { rptBalGFBeforePrint(module, *state); };
    system->generate = [&module, state, printer](report::Builder &builder) {
        rptBalGFPrint(module, *state, *printer, builder);
    };
    system->afterprint = [state] { rptBalGFAfterPrint(*state); };
    return system;
}

} // namespace

void registerbalgf()
{
    registerreportsystem("rptBalGF", makebalgf);
}

} // namespace reports
