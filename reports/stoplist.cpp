// The management sheet (compartments of one sheet with their number of
// sub-compartments and hectares) and the planimetry list (sub-compartments of
// one compartment), each printed after the areas it shows were balanced and
// written back. The writes happen when the pages are built, so a run the user
// cancels before that changes nothing in the project.
#include "reports/stoplist.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "reports/rvrpts.h"
#include "reports/spislists.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>

namespace reports
{

// Lives for the whole process and is handed out by reference, so a caller can assign it. The sheet
// list reads it when its pages are built, not when the report is created.
int32_t &managementsheetnumber()
{
    static int32_t number = 0;
    return number;
}

// Set by the planimetry list's before print and read again when its pages are built.
std::string &planimetrycompartment()
{
    static std::string compartment;
    return compartment;
}

int64_t squaremetrestenths(int64_t squaremetres)
{
    // 1000 square metres make a tenth of a hectare. A remainder of exactly 500 goes to the even
    // tenth: 12500 gives 12, 13500 gives 14, while 12501 gives 13.
    int64_t q = squaremetres / 1000;
    int64_t r = squaremetres % 1000;
    // Division truncates towards zero, so a negative area is brought back to a remainder of 0 to
    // 999 before rounding: -1500 becomes -2 with remainder 500 and stays at -2.
    if (r < 0) {
        r += 1000;
        --q;
    }
    if (r > 500 || (r == 500 && (q & 1) != 0))
        ++q;
    return q;
}

bool spreadtenths(std::vector<int64_t> &tenths, const std::vector<int64_t> &keys, int64_t target)
{
    // Positive when the parts add up to too much. The keys must be as many as the tenths, since
    // both are read through the same indexes.
    const int64_t difference = std::accumulate(tenths.begin(), tenths.end(), int64_t(0)) - target;
    const uint64_t steps = uint64_t(difference < 0 ? -difference : difference);
    if (steps == 0)
        return true;
    // A part may move by one tenth at most, so a difference larger than the number of parts cannot
    // be spread. The tenths are then left untouched for the caller.
    if (steps > tenths.size())
        return false;
    std::vector<size_t> order(tenths.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // The largest keys come first, where a tenth weighs least. The stable sort keeps equal keys in
    // their given order, so the same input gives the same result on each run.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] > keys[b]; });
    for (size_t i = 0; i < steps; ++i)
        tenths[order[i]] += difference > 0 ? -1 : 1;
    return true;
}

namespace
{

constexpr double inch = 25.4;

std::string datamessage()
{
    return std::string("Имате грешка в данните"_w);
}

std::filesystem::path projectfile(const T_DMData &data, std::string_view component)
{
    // Without a table name the path would be just the folder, so this fails with the component's
    // name in the message.
    if (data.tablename(component).empty())
        throw tgeneralerror(std::string("Няма таблица "_w) + std::string(component));
    return findfile(data.tablefolder(component) + data.tablename(component));
}

// The sub-compartment table read once, its rows by compartment in index
// order, and written back row by row.
class tsubbalancer
{
  public:
    explicit tsubbalancer(T_DMData &data) : table_(projectfile(data, "tpo"))
    {
        // The index order becomes the order of the rows within a compartment, and so decides which
        // of several equal parts is corrected first.
        table_.addindex("OTDEL+POD");
        table_.setindex("OTDEL+POD");
        const int otdel = table_.fieldindex("OTDEL"), area = table_.fieldindex("AREA"),
                  xa = table_.fieldindex("XA");
        for (table_.first(); !table_.eof() && !table_.empty(); table_.next()) {
            trow row;
            row.recno = table_.recno();
            // A blank area counts as 0 and a fractional one is rounded to whole square metres, so
            // the sums that follow are exact integers.
            row.squaremetres = table_.isnull(area) ? 0 : int64_t(std::llround(table_.asfloat(area)));
            // Rounding after the multiplication removes the binary error of stored tenths, so the
            // comparison in write() is between integers. The -1 for a blank differs from the
            // tenths of any non-negative area, so a blank XA gets written.
            row.stored = table_.isnull(xa) ? -1 : int64_t(std::llround(table_.asfloat(xa) * 10));
            // Trailing blanks are cut from the key here and from the argument in balance(), so
            // padded and unpadded compartment names meet.
            rows_[rtrim(table_.asstring(otdel))].push_back(row);
        }
    }

    tareabalance balance(std::string_view compartment)
    {
        tareabalance result;
        auto it = rows_.find(rtrim(compartment));
        // A compartment without rows gives the default result and writes nothing.
        if (it == rows_.end())
            return result;
        std::vector<trow> &rows = it->second;
        std::vector<int64_t> tenths;
        for (const trow &row : rows) {
            const int64_t t = squaremetrestenths(row.squaremetres);
            // A part that rounds to zero, such as 400 square metres, starts at one tenth;
            // spreadtenths can still take that tenth away to meet the target.
            tenths.push_back(t == 0 ? 1 : t);
            result.squaremetres += row.squaremetres;
        }
        // The target is rounded from the exact sum, not from the rounded parts. Three parts of
        // 12400 round to 12 each, 36 together, but 37200 rounds to 37, so the first part becomes
        // 13 and the stored areas are 1.3, 1.2 and 1.2.
        const int64_t target = squaremetrestenths(result.squaremetres);
        result.hectares = double(target) / 10;
        // Each part keeps its own rounding when the parts cannot be balanced;
        // the compartment keeps the hectares of its square metres.
        const std::vector<int64_t> keys = tenths;
        if (!spreadtenths(tenths, keys, target))
            showmsg(datamessage());
        for (size_t i = 0; i < rows.size(); ++i)
            write(rows[i], tenths[i]);
        return result;
    }

  private:
    struct trow {
        uint32_t recno = 0;
        int64_t squaremetres = 0;
        int64_t stored = -1; // XA in tenths; -1 when blank
    };

    void write(trow &row, int64_t tenths)
    {
        // Rows that already hold the value are not written, so balancing an already balanced
        // compartment leaves the table alone.
        if (row.stored == tenths)
            return;
        // Reading the table left its cursor elsewhere, so the row is found again by its record
        // number.
        if (!table_.moveto(row.recno))
            throw tgeneralerror(datamessage());
        table_.edit();
        table_.setfloat("XA", double(tenths) / 10);
        table_.post();
        // Updated after the post, so an exception on the way leaves the remembered value as it
        // was.
        row.stored = tenths;
    }

    db::Table table_;
    std::map<std::string, std::vector<trow>> rows_;
};

} // namespace

tareabalance BalanceSubcompartmentAreas(T_DMData &data, std::string_view compartment)
{
    // Reads the whole sub-compartment table for a single compartment; BalanceStopListAreas keeps
    // one balancer for all of its compartments instead.
    tsubbalancer balancer(data);
    return balancer.balance(compartment);
}

void BalanceStopListAreas(T_DMData &data, int32_t sheet)
{
    // Works in two passes: first the parts within each compartment of the sheet, then the
    // compartments against the total of the sheet.
    tsubbalancer balancer(data);
    db::Table table(projectfile(data, "tOtdeli"));
    table.addindex("OTDEL");
    table.setindex("OTDEL");
    const int sl = table.fieldindex("SL"), otdel = table.fieldindex("OTDEL");
    std::vector<uint32_t> recnos;
    std::vector<int64_t> tenths, squaremetres;
    for (table.first(); !table.eof() && !table.empty(); table.next()) {
        // A blank sheet number counts as sheet 0.
        if ((table.isnull(sl) ? 0 : table.asinteger(sl)) != sheet)
            continue;
        const tareabalance b = balancer.balance(table.asstring(otdel));
        const uint32_t recno = table.recno();
        // Writing during the scan does not disturb its order, because XA and AREA are not part of
        // the index on OTDEL.
        table.edit();
        table.setfloat("XA", b.hectares);
        table.setinteger("AREA", b.squaremetres);
        table.post();
        recnos.push_back(recno);
        // Turns the hectares back into the integer tenths they were made from; rounding removes
        // the error of the division by 10.
        tenths.push_back(int64_t(std::llround(b.hectares * 10)));
        squaremetres.push_back(b.squaremetres);
    }
    // The first-pass values are kept beside the balanced ones to tell which rows changed.
    // Compartments of 12400 and 12300 square metres give 12 + 12 = 24 tenths against a target of
    // 25, and the larger one gets the missing tenth.
    std::vector<int64_t> balanced = tenths;
    const int64_t target =
        squaremetrestenths(std::accumulate(squaremetres.begin(), squaremetres.end(), int64_t(0)));
    // Here the keys are square metres, finer than the tenths used within a compartment. When the
    // spread fails, the values posted in the first pass stay in the table.
    if (!spreadtenths(balanced, squaremetres, target)) {
        showmsg(datamessage());
        return;
    }
    for (size_t i = 0; i < recnos.size(); ++i)
        if (balanced[i] != tenths[i]) {
            if (!table.moveto(recnos[i]))
                throw tgeneralerror(datamessage());
            table.edit();
            table.setfloat("XA", double(balanced[i]) / 10);
            table.post();
        }
}

std::map<std::string, int32_t> SubcompartmentCount(T_DMData &data)
{
    db::Database database(findfile(data.tablefolder("tpo")));
    db::Query query(database,
                    "select OTDEL, count(*) from " + quotedprojecttable(data, "tpo") + " group by OTDEL");
    std::map<std::string, int32_t> counts;
    // Groups are added up, not assigned, because names that differ just in trailing blanks, or a
    // null and an empty one, are separate groups in SQL but share a key here.
    while (query.step())
        counts[rtrim(query.isnull(0) ? std::string() : query.asstring(0))] += int32_t(query.asinteger(1));
    return counts;
}

namespace
{

void tpPlanVedPODFooterSetup(report::Cells &cells, int rows)
{
    // The cell indexes follow the column order of tpPlanVed: sub-compartment, area, origin.
    cells.texts[0] = std::string("Общо: "_w) + std::to_string(rows) + std::string(" бр."_w);
    cells.texts[1] = tenthstext(cells.totals[1]);
    cells.texts[2].clear();
}

// Serves both reports of this file; the counts are filled for the management sheet and stay empty
// for the planimetry list.
struct tquerystate {
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Query> query;
    std::map<std::string, int32_t> counts;
    void close()
    {
        // The query refers to the database and has to be released before it.
        query.reset();
        database.reset();
        counts.clear();
    }
};

void tpStopListXARowSetup(report::Cells &cells, const report::RowSource &row)
{
    cells.texts[2] = tenthstext(row.number("XA"));
    cells.texts[3].clear();
}

void tpStopListXAFooterSetup(report::Cells &cells)
{
    // Cell 1 is left as the printer filled it, so the total number of sub-compartments shows
    // beside the total area.
    cells.texts[0].clear();
    cells.texts[2] = tenthstext(cells.totals[2]);
    cells.texts[3].clear();
}

std::unique_ptr<report::TablePrinter> tpStopList()
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 20;
    tp->headingshading = 0;
    tp->footershading = 0;
    using report::Align;
    // Both hooks address these columns by position, so a change of order has to be repeated there.
    // The widths add up to 6.9 inches, or 175.26 mm.
    tp->columns = {
        {"OTDEL", 0.5 * inch, std::string("Отдел"_w), Align::left},
        {"podcount", 1 * inch, std::string("Брой подотдели"_w), Align::right, Align::center, "%.0f", true},
        {"XA", 1 * inch, std::string("Площ в (ха)"_w), Align::right, Align::center, "%10.1f", true},
        {"zabelejka", 4.4 * inch, std::string("Забележка"_w), Align::left},
    };
    tp->onrow = tpStopListXARowSetup;
    tp->onfooter = tpStopListXAFooterSetup;
    return tp;
}

// The number of sub-compartments of the row's compartment, and the empty
// column left for notes by hand.
std::string qStopListCalcFields(const tquerystate &state, const report::RowSource &row)
{
    // The name is trimmed like the keys in SubcompartmentCount; a compartment without
    // sub-compartments shows 0.
    auto it = state.counts.find(rtrim(row.text("OTDEL")));
    return std::to_string(it == state.counts.end() ? 0 : it->second);
}

void rptStopListBeforePrint(tquerystate &qStopList)
{
    // Nothing is opened yet, because the query has to run after the balancing that happens in
    // rptStopListPrint.
    qStopList.close();
}

// Balances the sheet, then lists its compartments in the table's own order.
void rptStopListPrint(TfRVRPTS &module, tquerystate &qStopList, report::TablePrinter &printer,
                      report::Builder &builder)
{
    const int32_t sheet = managementsheetnumber();
    // Has to come first: the query below reads the XA values written here, and the balancing
    // closes its own tables before returning.
    BalanceStopListAreas(module.data, sheet);
    qStopList.counts = SubcompartmentCount(module.data);
    qStopList.database = std::make_unique<db::Database>(findfile(module.data.tablefolder("tOtdeli")));
    std::string sql = "select OTDEL, XA from " + quotedprojecttable(module.data, "tOtdeli");
    if (sheet != 0)
        sql += " where SL = :sl";
    // The placeholder is in the statement just for a non-zero sheet, so the bind below repeats the
    // same condition.
    qStopList.query = std::make_unique<db::Query>(*qStopList.database, sql);
    if (sheet != 0)
        qStopList.query->bind(":sl", int64_t(sheet));

    tlistheader header;
    header.titles = {{14, std::string("Стопански лист №"_w) + std::to_string(sheet)}, {18, unitline(module)}};
    header.infoy = 22;
    header.tabley = 26;
    builder.onnewpage = [&module, header](report::Builder &b) { printlistheader(b, header, module); };
    report::QueryRows rows(*qStopList.query);
    const tquerystate &state = qStopList;
    // Neither field is in the select, so both are answered here and the inner source is never
    // asked for them.
    tlookuprows lookups(
        rows, {{"podcount", [&state](const report::RowSource &r) { return qStopListCalcFields(state, r); }},
               {"zabelejka", [](const report::RowSource &) { return std::string(); }}});
    printer.print(builder, lookups);
}

void rptStopListAfterPrint(tquerystate &qStopList)
{
    qStopList.close();
}

std::unique_ptr<treportsystem> makestoplist(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptStopList";
    system->inmemory = true;
    system->setup = report::PageSetup::a4();
    system->setup.bottom = 15;
    system->tableprinter = tpStopList();
    // Held by the system on the heap, so the pointer stays good for the generate callback even
    // when the system's owner is moved.
    report::TablePrinter *printer = system->tableprinter.get();
    auto state = std::make_shared<tquerystate>();
    system->beforeprint = [state] { rptStopListBeforePrint(*state); };
    system->generate = [&module, state, printer](report::Builder &builder) {
        rptStopListPrint(module, *state, *printer, builder);
    };
    system->afterprint = [state] { rptStopListAfterPrint(*state); };
    return system;
}

// The rows count themselves for the footer's "Общо: N бр.".
std::unique_ptr<report::TablePrinter> tpPlanVed()
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 20;
    tp->headingshading = 0;
    tp->footershading = 0;
    using report::Align;
    tp->columns = {
        {"POD", 1 * inch, std::string("Подотдел"_w), Align::left},
        {"XA", 1 * inch, std::string("XA"), Align::right, Align::center, "%10.1f", true},
        {"izvadenot", 1.2 * inch, std::string("Изваден е от отд / под"_w), Align::left},
    };
    // The two hooks share this counter through the pointer, which lives as long as either of them.
    auto rows = std::make_shared<int>(0);
    tp->onrow = [rows](report::Cells &cells, const report::RowSource &row) {
        ++*rows;
        cells.texts[1] = tenthstext(row.number("XA"));
    };
    // The count is used first and then set back to 0, so the next printing with the same printer
    // starts afresh.
    tp->onfooter = [rows](report::Cells &cells) {
        tpPlanVedPODFooterSetup(cells, *rows);
        *rows = 0;
    };
    return tp;
}

// Where a sub-compartment was cut out from: OTDELOUT/PODOUT as stored.
std::string qPlanVedCalcFields(const report::RowSource &row)
{
    const std::string otdel = row.text("OTDELOUT"), pod = row.text("PODOUT");
    // Blank in both fields gives an empty cell and no lone slash. Otherwise the texts are joined
    // untrimmed: "12" and "a" give "12/a", and a missing second part gives "12/".
    if (trimspaces(otdel).empty() && trimspaces(pod).empty())
        return {};
    return otdel + "/" + pod;
}

void rptPlanVedBeforePrint(TfRVRPTS &module, tquerystate &qPlanVed)
{
    qPlanVed.close();
    const db::Table *compartments = module.data.table("tOtdeli");
    // The list is for the row on which the module's open compartment table stands, so without a
    // table or a row there is nothing to print.
    if (!compartments || compartments->empty())
        throw tgeneralerror(std::string("Няма избран отдел"_w));
    // The name is copied now, so moving that table's cursor before the pages are built does not
    // change which compartment is printed.
    planimetrycompartment() = compartments->asstring("OTDEL");
}

// Balances the compartment, then lists all its sub-compartments.
void rptPlanVedPrint(TfRVRPTS &module, tquerystate &qPlanVed, report::TablePrinter &printer,
                     report::Builder &builder)
{
    const std::string compartment = planimetrycompartment();
    // Writes the balanced XA values before the query is opened, so the list shows the new areas.
    BalanceSubcompartmentAreas(module.data, compartment);
    qPlanVed.database = std::make_unique<db::Database>(findfile(module.data.tablefolder("tpo")));
    qPlanVed.query =
        std::make_unique<db::Query>(*qPlanVed.database, "select POD, XA, OTDELOUT, PODOUT from " +
                                                            quotedprojecttable(module.data, "tpo") +
                                                            " where OTDEL = :otdel order by POD");
    // Bound as it was stored, without trimming, because the statement compares it directly with
    // OTDEL; the balancing trims its own copy.
    qPlanVed.query->bind(":otdel", compartment);

    tlistheader header;
    // The compartment goes into the title, and the header is then copied into the page callback,
    // so later pages do not depend on this local.
    header.titles = {{14, std::string("Планиметражна ведомост за отдел №"_w) + compartment},
                     {18, unitline(module)}};
    header.infoy = 22;
    header.directorate = "РУГ "_w;
    header.tabley = 28;
    builder.onnewpage = [&module, header](report::Builder &b) { printlistheader(b, header, module); };
    report::QueryRows rows(*qPlanVed.query);
    tlookuprows lookups(rows, {{"izvadenot", qPlanVedCalcFields}});
    printer.print(builder, lookups);
}

void rptPlanVedAfterPrint(tquerystate &qPlanVed)
{
    qPlanVed.close();
}

std::unique_ptr<treportsystem> makeplanved(TfRVRPTS &module)
{
    auto system = std::make_unique<treportsystem>();
    system->name = "rptPlanVed";
    system->inmemory = true;
    system->setup = report::PageSetup::a4();
    system->setup.bottom = 15;
    system->tableprinter = tpPlanVed();
    report::TablePrinter *printer = system->tableprinter.get();
    auto state = std::make_shared<tquerystate>();
    // Before print needs the module here, unlike in the management sheet, because it takes the
    // compartment from the module's table.
    system->beforeprint = [&module, state] { rptPlanVedBeforePrint(module, *state); };
    system->generate = [&module, state, printer](report::Builder &builder) {
        rptPlanVedPrint(module, *state, *printer, builder);
    };
    system->afterprint = [state] { rptPlanVedAfterPrint(*state); };
    return system;
}

} // namespace

void registerstoplist()
{
    // Both factories already have the signature the registry takes, so they are passed without a
    // lambda; they run later, with the module they are to report on.
    registerreportsystem("rptStopList", makestoplist);
    registerreportsystem("rptPlanVed", makeplanved);
}

} // namespace reports
