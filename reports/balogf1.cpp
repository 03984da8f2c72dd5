// The OGF1 balance table and report 9: the build from the project's tables,
// the four table printers over the balance with their cumulative total
// lines, and the page header.
#include "reports/balogf1.h"

#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "foundation/utils.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/rowsource.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/rvrpts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <system_error>

namespace reports
{

namespace fs = std::filesystem;

namespace
{

constexpr const char *balancefile = "BalOGF1.dbf";

const tdefrec balancedefinition[] = {
    {"VP", db::FieldType::Numeric, 0, 3},   {"VG1", db::FieldType::Numeric, 2, 10},
    {"VG2", db::FieldType::Numeric, 2, 10}, {"VG3", db::FieldType::Numeric, 2, 10},
    {"VG4", db::FieldType::Numeric, 2, 10}, {"VG5", db::FieldType::Numeric, 2, 10},
    {"VG6", db::FieldType::Numeric, 2, 10}, {"VG7", db::FieldType::Numeric, 2, 10},
};

int64_t hundredths(double value)
{
    return std::llround(value * 100);
}

// The column of a forest kind: 1 .. 6 their own, 7 with 2; -1 for the others.
int vgindex(int64_t vg)
{
    if (vg >= 1 && vg <= 6)
        return int(vg - 1);
    return vg == 7 ? 1 : -1;
}

// A sub-compartment or compartment name with "*" is a working copy the
// balance leaves out.
constexpr const char *nostar = "COALESCE(instr(%1OTDEL, '*'), 0) = 0 AND COALESCE(instr(%1POD, '*'), 0) = 0";

std::string withalias(const char *pattern, const std::string &alias)
{
    std::string text = pattern;
    for (size_t at; (at = text.find("%1")) != std::string::npos;)
        text.replace(at, 2, alias);
    return text;
}

} // namespace

int64_t tbalogf1row::total() const
{
    return vg[0] + vg[1] + vg[2] + vg[3] + vg[5] + vg[6];
}

namespace
{

using tbalancerowmap = std::map<int32_t, tbalogf1row>;

// The rows of the grouped query that the balance takes: land kinds above 2.
bool qBalOGF1FilterRecord(int64_t vp)
{
    return vp > 2;
}

// The area of a forest kind into its column of the land kind's row (kind 7
// with kind 2; other kinds nowhere).
void fillVGPLOSHT(tbalogf1row &row, int64_t vg, double area)
{
    if (const int i = vgindex(vg); i >= 0)
        row.vg[size_t(i)] += hundredths(area);
}

// The query's rows (VP, VG, area) into the balance, a row per land kind.
void fillogf1table(db::Query &qBalOGF1, tbalancerowmap &rows)
{
    while (qBalOGF1.step()) {
        const int64_t vp = qBalOGF1.asinteger(0);
        if (!qBalOGF1FilterRecord(vp))
            continue;
        tbalogf1row &row = rows[int32_t(vp)];
        row.vp = int32_t(vp);
        fillVGPLOSHT(row, qBalOGF1.asinteger(1), qBalOGF1.asfloat(2));
    }
}

// The query's rows (density class 1 or 2, VG, area) into the rows of land
// kinds 1 and 2; a class without sub-compartments gets no row.
void fillogf1rows12(db::Query &qBalOGF1, tbalancerowmap &rows)
{
    while (qBalOGF1.step()) {
        const int32_t vp = int32_t(qBalOGF1.asinteger(0));
        tbalogf1row &row = rows[vp];
        row.vp = vp;
        fillVGPLOSHT(row, qBalOGF1.asinteger(1), qBalOGF1.asfloat(2));
    }
}

} // namespace

std::map<int32_t, tbalogf1row> computebalogf1(const fs::path &folder, const std::string &code)
{
    const std::string po = code + "po.dbf";
    const std::string dv = code + "dv.dbf";
    if (!db::validtablename(po) || !db::validtablename(dv))
        throw db::SqlError("Not a table name: " + po);
    db::Database database(folder);
    tbalancerowmap rows;
    {
        db::Query qBalOGF1(database, "SELECT VP, VG, SUM(LAREA) AS SUM_OF_LAR FROM " +
                                         db::quoteidentifier(po) + " WHERE " + withalias(nostar, "") +
                                         " GROUP BY VP, VG ORDER BY VP, VG");
        fillogf1table(qBalOGF1, rows);
    }
    // Kinds 1 and 2 by the smallest positive density of storey 2: 4 or more
    // gives row 1, less row 2; without such species rows in neither.
    {
        db::Query qBalOGF1(
            database, "SELECT CASE WHEN b.MIN_OF_P >= 4 THEN 1 ELSE 2 END AS ROWVP, p.VG, SUM(p.LAREA) AS "
                      "SUM_OF_LAR FROM " +
                          db::quoteidentifier(po) + " p JOIN (SELECT OTDEL, POD, MIN(P) AS MIN_OF_P FROM " +
                          db::quoteidentifier(dv) +
                          " WHERE ET = 2 AND P > 0 GROUP BY OTDEL, POD) b ON b.OTDEL = p.OTDEL AND b.POD = "
                          "p.POD WHERE p.VP IN (1, 2) AND " +
                          withalias(nostar, "p.") + " GROUP BY ROWVP, p.VG ORDER BY ROWVP, p.VG");
        fillogf1rows12(qBalOGF1, rows);
    }
    return rows;
}

// ---- the temporary table

tbalogf1::tbalogf1(TfRVRPTS &module) : module_(module)
{
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "kvbalogf1-XXXXXX").string();
    if (!ec && ::mkdtemp(pattern.data()))
        folder_ = pattern;
}

tbalogf1::~tbalogf1()
{
    close();
    if (folder_.empty())
        return;
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

fs::path tbalogf1::file() const
{
    return folder_ / balancefile;
}

void tbalogf1::close()
{
    table_.reset();
}

void tbalogf1::createogf1temptable()
{
    close();
    if (folder_.empty())
        throw db::Error(db::Error::Code::io, "No temporary folder for " + std::string(balancefile));
    const std::map<int32_t, tbalogf1row> rows =
        computebalogf1(nativepath(module_.data.tablefolder("tpo")), module_.data.code());
    std::error_code ec;
    fs::remove(file(), ec);
    db::Table::create(file(), balancedefinition);
    auto table = std::make_unique<db::Table>(file());
    for (const auto &[vp, row] : rows) {
        table->append();
        table->setinteger("VP", vp);
        for (size_t i = 0; i < row.vg.size(); ++i)
            table->setfloat("VG" + std::to_string(i + 1), double(row.vg[i]) / 100);
        table->post();
    }
    table->flush();
    table->addindex("VP");
    table->setindex("VP");
    table->first();
    table_ = std::move(table);
    calctotalplosht();
}

void tbalogf1::calctotalplosht()
{
    int64_t area = 0;
    for (table_->first(); !table_->eof() && !table_->empty(); table_->next())
        area += hundredths(rTotal());
    table_->first();
    module_.totalarea += double(area) / 100;
}

bool tbalogf1::tBalOGF1FilterRecord(const db::Table &table) const
{
    const int64_t vp = table.asinteger("VP");
    const int32_t limit = module_.balancefilterlimit;
    switch (module_.balancefiltermode) {
    case 1:
        return vp < limit;
    case 2:
        return vp == limit;
    case 3:
        return vp > limit;
    case 4:
        return vp >= 7 && vp <= 9;
    default:
        return true;
    }
}

std::string tbalogf1::tBalOGF1VG1GetText(const std::string &field) const
{
    return areatext(table_->asfloat(field));
}

std::string tbalogf1::areatext(double value)
{
    if (value == 0)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%6.1f", value);
    return text;
}

std::string tbalogf1::VPNAME() const
{
    T_dmNom *nom = module_.nom;
    if (!nom)
        return {};
    return nom->codename("tNVP", int32_t(table_->asinteger("VP"))).substr(0, 30);
}

double tbalogf1::rTotal() const
{
    // In hundredths, so that the total is the sum of the figures it adds.
    int64_t total = 0;
    for (const char *f : {"VG1", "VG2", "VG3", "VG4", "VG6", "VG7"})
        total += hundredths(table_->asfloat(f));
    return double(total) / 100;
}

const std::vector<tbalogf1::tfield> &tbalogf1::visiblefields()
{
    static const std::vector<tfield> fields = {
        {"VPNAME", std::string("Вид на земите"_w)},
        {"VG1", std::string("Иглолистни"_w)},
        {"VG2", std::string("Широкол. високостъб."_w)},
        {"VG3", std::string("Рекон струкция"_w)},
        {"VG4", std::string("Превръ   щане"_w)},
        {"VG6", std::string("Нискостъб     лени"_w)},
        {"RTOTAL", std::string("Всичко"_w)},
    };
    return fields;
}

// ---- report 9

namespace
{

// The columns of every table: the land kind, VG1 .. VG4, VG6, the row
// total and the share of the total area.
constexpr size_t columncount = 8;
constexpr size_t percentcolumn = 7;
constexpr size_t totalcolumn = 6;
// The module's column totals hold VG1 .. VG7 and the row total; the printed
// columns are VG1 .. VG4, VG6 and the row total.
constexpr size_t moduleslot[columncount] = {0, 0, 1, 2, 3, 5, 7, 0};
constexpr const char *columnfields[columncount] = {"", "VG1", "VG2", "VG3", "VG4", "VG6", "RTOTAL", ""};

constexpr double inch = 25.4;

// The rows of the balance with the calculated fields: the land kind's name
// and the row total.
class tbalancerows : public report::RowSource
{
  public:
    explicit tbalancerows(tbalogf1 &balance) : balance_(balance), rows_(*balance.tBalOGF1()) {}
    bool next() override { return rows_.next(); }
    std::string text(std::string_view field) const override
    {
        std::string text;
        if (tBalOGF1CalcFields(field, text))
            return text;
        return rows_.text(field);
    }
    double number(std::string_view field) const override
    {
        if (cp1251::sametext(field, "RTOTAL"))
            return balance_.rTotal();
        return rows_.number(field);
    }

  private:
    // The lookup VPNAME and the calculated rTotal; false for the table's fields.
    bool tBalOGF1CalcFields(std::string_view field, std::string &text) const
    {
        if (cp1251::sametext(field, "VPNAME")) {
            text = balance_.VPNAME();
            return true;
        }
        if (cp1251::sametext(field, "RTOTAL")) {
            char buffer[64];
            std::snprintf(buffer, sizeof buffer, "%.2f", balance_.rTotal());
            text = buffer;
            return true;
        }
        return false;
    }

    tbalogf1 &balance_;
    report::TableRows rows_;
};

// "%10.1f" trimmed; "-" for a text that reads as zero.
std::string figure(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%10.1f", value);
    std::string t = trimblanks(text);
    if (t == "0.0" || t == "-0.0" || t == "0" || t.empty())
        return "-";
    return t;
}

class trtBalOGF1
{
  public:
    explicit trtBalOGF1(TfRVRPTS &module) : module_(module), balance_(module) {}

    void rtBalOGF1BeforePrint()
    {
        if (module_.setuppending)
            return;
        balance_.createogf1temptable();
    }

    void rtBalOGF1AfterPrint() { balance_.close(); }

    tbalogf1 &balance() { return balance_; }

    // Positions of the header are those of the text's baseline.
    static void baseline(report::Builder &b, double y)
    {
        constexpr double ascent = 0.3528 * 0.85; // mm per point
        b.gotoxy(0, y - b.font().size * ascent);
    }

    void rtBalOGF1NewPage(report::Builder &b)
    {
        report::Font font;
        font.name = "MS Sans Serif";
        font.size = 12;
        font.bold = true;
        b.setfont(font);
        baseline(b, 24);
        b.printcentered("Разпределение на общата площ по вид на земите и вид на горите в  "_w);
        baseline(b, 28);
        b.printcentered(module_.unitkindname + "  " + module_.map.gs().name());
        font.size = 8;
        font.bold = false;
        font.italic = true;
        b.setfont(font);
        baseline(b, 32);
        b.printleft(20, std::string("РДГ "_w) + module_.map.gs().rdgname() + std::string("  Дата: "_w) +
                            todaystr());
        b.printright(b.pagewidth() - 18, std::string("Стр: "_w) + std::to_string(b.page()) +
                                             std::string("  от  "_w) +
                                             std::string(report::Builder::pagecount()));
        font.italic = false;
        b.setfont(font);
        b.gotoxy(20, 36);
    }

    void rtBalOGF1Print(report::Builder &b, report::TablePrinter &TPBalOGF1)
    {
        // A run that had no set-up (and so no before-print build) builds here.
        if (!balance_.built())
            balance_.createogf1temptable();
        b.onnewpage = [this](report::Builder &builder) { rtBalOGF1NewPage(builder); };
        b.beginpage();
        // The footer lines of the fourth table count from 0 in every print.
        module_.footercounter = 0;
        module_.columntotals = {};
        db::Table &table = *balance_.tBalOGF1();
        table.setfiltercallback([this](const db::Table &t) { return balance_.tBalOGF1FilterRecord(t); });
        struct tfilteroff {
            db::Table &table;
            ~tfilteroff() { table.setfiltered(false); }
        } filteroff{table};

        report::TablePrinter TPBalOGF2 = tableprinter(1), TPBalOGF3 = tableprinter(2),
                             TPBalOGF4 = tableprinter(3);
        const struct {
            report::TablePrinter &printer;
            int32_t mode, limit;
        } tables[4] = {{TPBalOGF1, 1, 6}, {TPBalOGF2, 2, 6}, {TPBalOGF3, 4, 0}, {TPBalOGF4, 3, 10}};
        for (size_t t = 0; t < 4; ++t) {
            report::TablePrinter &printer = tables[t].printer;
            module_.balancefiltermode = tables[t].mode;
            module_.balancefilterlimit = tables[t].limit;
            table.setfiltered(true);
            if (t > 0)
                emptyband(b, printer);
            sums_.fill(0);
            tbalancerows rows(balance_);
            printer.onrow = [this, t](report::Cells &cells, const report::RowSource &row) {
                TPBalOGF1VPNAMERowSetup(t, cells, row);
                TPBalOGF1VG1RowSetup(cells, row);
                TPBalOGF1procentRowSetup(cells, row);
            };
            printer.onfooter = [this, t](report::Cells &cells) { footersetup(t, cells); };
            printer.print(b, rows);
            table.setfiltered(false);
        }
        TableSection10After();
        totalline(b);
        TPBalOGF4PageFooterAfter();
        totalline(b);
        module_.balancefiltermode = 0;
        module_.balancefilterlimit = 0;
    }

    // The printers over the balance; the first prints the headings.
    static report::TablePrinter tableprinter(size_t t)
    {
        report::TablePrinter p;
        p.left = 20;
        const auto num = [](double inches, std::string_view heading) {
            return report::Column("", inches * inch, std::string(heading), report::Align::right,
                                  report::Align::center, "", true);
        };
        p.columns = {
            report::Column("", 1.5 * inch, std::string("Вид на земите"_w)),
            num(0.75, "Иглолистни"_w),
            num(0.8, "Широкол. високостъб."_w),
            num(0.75, "Рекон        струкция"_w),
            num(0.75, "Превръ    щане"_w),
            num(0.75, "Нискостъб     лени"_w),
            num(0.75, "Всичко"_w),
            num(0.7, "%"),
        };
        for (size_t c = 0; c < columncount; ++c)
            p.columns[c].field = columnfields[c];
        p.headings = t == 0;
        p.headingshading = 20;
        p.footershading = 10;
        p.footerlines = 1;
        return p;
    }

  private:
    // Tables after the first have a body header without headings: an empty
    // band with rules at both sides.
    static void emptyband(report::Builder &b, const report::TablePrinter &p)
    {
        double width = 0;
        for (const report::Column &c : p.columns)
            width += c.width;
        const double y = b.y();
        const double h = 1.5;
        if (y + h > b.bottomlimit())
            return;
        b.line(p.left, y, p.left, y + h);
        b.line(p.left + width, y, p.left + width, y + h);
        b.gotoy(y + h);
    }

    std::string percent(double area) const
    {
        if (module_.totalarea == 0)
            return "-";
        return figure(area / (module_.totalarea / 100));
    }

    // The land kind: in the first table the two density classes of land
    // kinds 1 and 2 by name, otherwise the nomenclature's name.
    void TPBalOGF1VPNAMERowSetup(size_t t, report::Cells &cells, const report::RowSource &row) const
    {
        const int64_t vp = int64_t(row.number("VP"));
        if (t == 0 && vp == 1)
            cells.texts[0] = "Ест. пр. 0.4-1.0"_w;
        else if (t == 0 && vp == 2)
            cells.texts[0] = "Ест. пр. 0.1-0.3"_w;
        else
            cells.texts[0] = row.text("VPNAME");
    }

    // The areas and the row total; what they show is what the totals add.
    void TPBalOGF1VG1RowSetup(report::Cells &cells, const report::RowSource &row)
    {
        for (size_t c = 1; c <= totalcolumn; ++c) {
            const double value = row.number(columnfields[c]);
            sums_[c] += hundredths(value);
            cells.texts[c] = figure(value);
        }
    }

    void TPBalOGF1procentRowSetup(report::Cells &cells, const report::RowSource &row) const
    {
        cells.texts[percentcolumn] = percent(row.number("RTOTAL"));
    }

    // The total of column c over the tables from..to (1-based), in ha.
    double cumulative(size_t c, size_t from, size_t to) const
    {
        double total = 0;
        for (size_t t = from; t <= to; ++t)
            total += module_.columntotals[t - 1][moduleslot[c]];
        return total;
    }

    // The labels of the total lines: one per table, three under the fourth
    // chosen by the footer counter.
    static std::string_view TPBalOGF1VPNAMEFooterSetup() { return "Всичко насаждения:"_w; }
    static std::string_view TPBALOGF2VPNAMEFooterSetup() { return "Всичко залесена площ:"_w; }
    static std::string_view TPbalOGF3VPNAMEFooterSetup() { return "Всичко незал. дървопр.:"_w; }
    std::string_view TPBALOGF4VPNAMEFooterSetup() const
    {
        switch (module_.footercounter) {
        case 0:
            return "Всичко недървопр. площ:"_w;
        case 1:
            return "всичко устроена площ:"_w;
        default:
            return "в тч дъропр. площ:"_w;
        }
    }

    // The area cells of a total line: the table's own totals are kept as
    // its column totals; a line shows the sum over the tables it covers.
    void TPBalOGF1VG1FooterSetup(report::Cells &cells, size_t own, size_t from, size_t to)
    {
        if (own > 0)
            for (size_t c = 1; c <= totalcolumn; ++c)
                module_.columntotals[own - 1][moduleslot[c]] = double(sums_[c]) / 100;
        // A line that adds the tables before its own (the forested area) shows
        // "-" where its own table's total is zero.
        for (size_t c = 1; c <= totalcolumn; ++c)
            cells.texts[c] = own > from && sums_[c] == 0 ? "-" : figure(cumulative(c, from, to));
    }

    void TPBalOGF1procentFooterSetup(report::Cells &cells, size_t from, size_t to, bool whole) const
    {
        if (whole)
            cells.texts[percentcolumn] = module_.totalarea != 0 ? "100.0" : "-";
        else
            cells.texts[percentcolumn] = percent(cumulative(totalcolumn, from, to));
    }

    // Tables (1-based) a total line covers: its own table, the first two
    // for the forested area (the stands and the planted area together), all
    // four for the managed area, the first three for the forest land.
    void footersetup(size_t t, report::Cells &cells)
    {
        cells.texts.assign(columncount, std::string());
        size_t own = t + 1, from = t + 1, to = t + 1;
        switch (t) {
        case 0:
            cells.texts[0] = TPBalOGF1VPNAMEFooterSetup();
            break;
        case 1:
            cells.texts[0] = TPBALOGF2VPNAMEFooterSetup();
            from = 1;
            break;
        case 2:
            cells.texts[0] = TPbalOGF3VPNAMEFooterSetup();
            break;
        default:
            cells.texts[0] = TPBALOGF4VPNAMEFooterSetup();
            if (module_.footercounter >= 1) {
                own = 0;
                from = 1;
                to = module_.footercounter == 1 ? 4 : 3;
            }
            break;
        }
        TPBalOGF1VG1FooterSetup(cells, own, from, to);
        TPBalOGF1procentFooterSetup(cells, from, to, t == 3 && module_.footercounter == 1);
    }

    // The footer counter after the body footer and the page footer of the
    // fourth table.
    void TableSection10After() { module_.footercounter++; }
    void TPBalOGF4PageFooterAfter() { module_.footercounter++; }

    // The second and third total lines under the fourth table: right-justified,
    // shaded, 4 mm below the line before.
    void totalline(report::Builder &b)
    {
        report::TablePrinter p = tableprinter(3);
        p.columns[0].align = report::Align::right;
        p.onfooter = [this](report::Cells &cells) { footersetup(3, cells); };
        b.gotoy(b.y() + 4);
        report::ListRows none({}, {});
        p.print(b, none);
    }

    TfRVRPTS &module_;
    tbalogf1 balance_;
    std::array<int64_t, columncount> sums_{};
};

} // namespace

std::unique_ptr<treportsystem> makertBalOGF1(TfRVRPTS &module)
{
    auto state = std::make_shared<trtBalOGF1>(module);
    auto system = std::make_unique<treportsystem>();
    system->name = "rtBalOGF1";
    system->setup = report::PageSetup::a4(false);
    system->setup.bottom = 10;
    system->tableprinter = std::make_unique<report::TablePrinter>(trtBalOGF1::tableprinter(0));
    system->balance = &state->balance();
    report::TablePrinter *TPBalOGF1 = system->tableprinter.get();
    system->beforeprint = [state] { state->rtBalOGF1BeforePrint(); };
    system->generate = [state, TPBalOGF1](report::Builder &b) { state->rtBalOGF1Print(b, *TPBalOGF1); };
    system->afterprint = [state] { state->rtBalOGF1AfterPrint(); };
    return system;
}

void registerbalogf1()
{
    registerreportsystem("rtBalOGF1", makertBalOGF1);
}

} // namespace reports
