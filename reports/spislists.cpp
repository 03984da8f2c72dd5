// The sub-compartment lists over one query of the project's sub-compartment
// table, with the names of their codes looked up, and the page header and
// cell texts that the other list reports share.
#include "reports/spislists.h"

#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "platform/db/sql.h"
#include "platform/report/tableprinter.h"
#include "project/tables/dmdata.h"
#include "project/tables/dmnom.h"
#include "reports/rvrpts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace reports
{

namespace
{

constexpr double inch = 25.4;

} // namespace

std::string unitname(const TfRVRPTS &module)
{
    return module.unitkindname + "  " + module.map.gs().name();
}

std::string unitline(const TfRVRPTS &module)
{
    return std::string("в "_w) + unitname(module);
}

void printlistheader(report::Builder &builder, const tlistheader &header, const TfRVRPTS &module)
{
    // Runs as the builder's new-page callback, so it repeats on the pages of a list. It goes from
    // bold to italic to upright, and the last setfont leaves the builder in upright 8 pt with the
    // cursor at the table's corner, which is where the rows go on.
    report::Font font;
    font.name = "MS Sans Serif";
    font.size = 12;
    font.bold = true;
    builder.setfont(font);
    for (const auto &[y, text] : header.titles) {
        builder.gotoxy(header.infox, y);
        builder.printcentered(text);
    }
    font.size = 8;
    font.bold = false;
    font.italic = true;
    builder.setfont(font);
    builder.gotoxy(header.infox, header.infoy);
    // The directorate text runs straight into the name that follows, so a caller who replaces it
    // has to keep its trailing blank. The page text on the same line is placed by its right edge:
    // on paper 210 mm wide with a gap of 16 it ends at 194 mm.
    builder.printleft(header.infox, header.directorate + module.map.gs().rdgname() +
                                        std::string("  Дата: "_w) + datetext());
    builder.printright(builder.pagewidth() - header.rightgap,
                       std::string("Стр: "_w) + std::to_string(builder.page()) + std::string("  от  "_w) +
                           std::string(report::Builder::pagecount()));
    font.italic = false;
    builder.setfont(font);
    builder.gotoxy(header.tablex, header.tabley);
}

std::string tenthstext(double value)
{
    // The width of 10 pads with blanks on the left: 12.5 becomes six blanks and "12.5", and the
    // point is then swapped for the program's separator. A value too long for the buffer is cut by
    // snprintf, not written past its end.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%10.1f", value);
    std::string text = buf;
    for (char &c : text)
        if (c == '.')
            c = formatsettings.decimalseparator;
    return text;
}

std::string tlookuprows::text(std::string_view field) const
{
    // A computed column hides an inner field of the same name. Its function receives the inner
    // source, not this object, so one computed column cannot read another.
    if (auto it = columns_.find(field); it != columns_.end())
        return it->second(inner_);
    return inner_.text(field);
}

double tlookuprows::number(std::string_view field) const
{
    // The inner source need not have a field of this name, so a computed column goes to the base
    // class's own number() and not to the inner one.
    if (columns_.count(field))
        return RowSource::number(field);
    return inner_.number(field);
}

namespace
{

// A code as its text reads, when it is a whole number.
bool codevalue(std::string_view text, int64_t &code)
{
    // Accepts " 3 " and "3.0" as 3, and refuses "", "3a" and "3.5"; on refusal the caller's code
    // is left as it was.
    const std::string t = trimspaces(text);
    if (t.empty())
        return false;
    char *end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    // The end test refuses trailing characters, and the floor test also refuses NaN, which equals
    // nothing. Up to 1e15 a double holds whole numbers exactly, so the cast below neither rounds
    // nor overflows; infinity fails on the same bound.
    if (end != t.c_str() + t.size() || v != std::floor(v) || std::fabs(v) > 1e15)
        return false;
    code = int64_t(v);
    return true;
}

std::map<int64_t, std::string> readnames(const std::filesystem::path &path, std::string_view keyfield)
{
    std::map<int64_t, std::string> names;
    db::Table table(path, db::Table::Mode::readonly);
    const int key = table.findfield(keyfield);
    const int name = table.findfield("NAME");
    // A table without the key field or without NAME gives no names at all, so the reports print
    // blank cells where the names would be, and do not fail.
    if (key < 0 || name < 0)
        return names;
    for (table.first(); !table.eof() && !table.empty(); table.next()) {
        int64_t code = 0;
        // Rows with a blank or non-numeric key are passed over. When a code occurs twice the first
        // row in table order wins, because a code already in the map is not overwritten.
        if (!table.isnull(key) && codevalue(table.asstring(key), code) && !names.count(code))
            names[code] = table.asstring(name);
    }
    return names;
}

} // namespace

std::map<int64_t, std::string> codenames(const T_dmNom *nom, std::string_view component,
                                         std::string_view keyfield)
{
    // The empty table name has to be caught here, since the path built below would otherwise hold
    // just the folder.
    if (!nom || nom->tablefile(component).empty())
        return {};
    std::string folder = nom->folder();
    // The table name is appended as plain text, so a separator is added unless the folder already
    // ends in one of the two kinds.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    const std::filesystem::path path = findfile(folder + nom->tablefile(component));
    if (!std::filesystem::exists(path))
        return {};
    return readnames(path, keyfield);
}

std::map<int64_t, std::string> landdistrictnames(const T_DMData &data)
{
    const std::filesystem::path path = findfile(data.tablefolder("tZE") + data.tablename("tZE"));
    // Testing for existence is not enough: with an empty table name the path is just the folder,
    // which can exist without being a table.
    if (data.tablename("tZE").empty() || !std::filesystem::exists(path))
        return {};
    return readnames(path, "ZEML");
}

std::string namebycode(const std::map<int64_t, std::string> &names, std::string_view code)
{
    int64_t value = 0;
    // The text goes through the same conversion as the keys in readnames, so "3" and "3.0" find
    // the same name. A code that is no whole number and a code without a row both give an empty
    // cell.
    if (!codevalue(code, value))
        return {};
    auto it = names.find(value);
    return it == names.end() ? std::string() : it->second;
}

std::string quotedprojecttable(const T_DMData &data, std::string_view component)
{
    const std::string &name = data.tablename(component);
    // A table name cannot be bound as a statement parameter and has to go into the SQL text, so it
    // is checked first and quoted after.
    if (!db::validtablename(name))
        throw tgeneralerror(std::string("Недопустимо име на таблица: "_w) + name);
    return db::quoteidentifier(name);
}

namespace
{

// Picks the where clause, the titles and the header heights. The full list alone looks at the
// module's selectedonly; ownership and territory depend on its chosen kind code and name.
enum class tlist { all, state, ownership, territory };

// The list query and what its lookup columns read, open between before
// print and after print.
struct qSpis {
    std::unique_ptr<db::Database> database;
    std::unique_ptr<db::Query> query;
    std::map<int64_t, std::string> zeml, vs, vp, vg;

    void close()
    {
        // The query was built on the database object, so it has to go first. The name maps stay
        // until the next before print fills them again.
        query.reset();
        database.reset();
    }
};

void TPSpisAllLAREARowSetup(report::Cells &cells, const report::RowSource &row)
{
    // Replaces the area cell's text so that it carries the program's decimal separator.
    cells.texts.back() = tenthstext(row.number("LAREA"));
}

void TPSpisAllLAREAFooterSetup(report::Cells &cells)
{
    // A footer whose area cell is blank stays blank and does not get a 0.0.
    if (!trimspaces(cells.texts.back()).empty())
        cells.texts.back() = tenthstext(cells.totals.back());
}

// The columns of every sub-compartment list; the area is the last one.
std::unique_ptr<report::TablePrinter> TPSpisAll()
{
    auto tp = std::make_unique<report::TablePrinter>();
    tp->left = 20;
    tp->headingshading = 20;
    tp->footershading = 0;
    using report::Align;
    // The widths add up to 6.9 inches, or 175.26 mm, so with the left edge at 20 the table ends
    // near 195 mm. The area has to stay last because both hooks reach it with back(), and the four
    // name columns must match the keys of the lookups in rptSpisAllPrint.
    tp->columns = {
        {"OTDEL", 0.5 * inch, std::string("Отдел"_w), Align::left},
        {"POD", 0.6 * inch, std::string("Подотдел"_w), Align::left},
        {"VGNAME", 1.7 * inch, std::string("Вид гори"_w), Align::left},
        {"vpname", 1.2 * inch, std::string("Вид подотдел"_w), Align::left},
        {"vsname", 1.2 * inch, std::string("Вид собственост"_w), Align::left},
        {"zemlname", 1 * inch, std::string("Землище"_w), Align::left},
        {"LAREA", 0.7 * inch, std::string("Площ в ха."_w), Align::right, Align::center, "%10.1f", true},
    };
    tp->onrow = TPSpisAllLAREARowSetup;
    tp->onfooter = TPSpisAllLAREAFooterSetup;
    return tp;
}

tlistheader rptSpisAllNewPage(const TfRVRPTS &module, tlist list)
{
    tlistheader h;
    // The full list has a single title line, so its info line and table start 4 mm higher than in
    // the other lists.
    if (list == tlist::all) {
        h.titles = {{14, std::string(module.selectedonly ? "Списък на избраните подотдели в "_w
                                                         : "Пълен списък на подотделите в "_w) +
                             unitname(module)}};
        h.infoy = 20;
        h.tabley = 24;
        return h;
    }
    std::string title;
    switch (list) {
    case tlist::state:
        title = "Пълен списък на подотделите държавна собственост"_w;
        break;
    case tlist::ownership:
        title =
            std::string("Списък на подотделите "_w) + module.chosenkindname + std::string(" собственост"_w);
        break;
    default:
        title = std::string("Списък на подотделите с вид територия "_w) + module.chosenkindname;
        break;
    }
    h.titles = {{14, title}, {18, unitline(module)}};
    h.infoy = 22;
    h.tabley = 26;
    return h;
}

std::string spisstatement(const TfRVRPTS &module, tlist list)
{
    // Leaves out rows with an asterisk in either field. The coalesce keeps rows where one is null:
    // instr of null is null, and null = 0 is not true, so they would silently drop out.
    std::string sql = "select * from " + quotedprojecttable(module.data, "tpo") +
                      " where instr(coalesce(OTDEL, ''), '*') = 0 and instr(coalesce(POD, ''), '*') = 0";
    switch (list) {
    case tlist::state:
        sql += " and VS in (1, 2)";
        break;
    // The :kind placeholder here and in the territory case is bound in rptSpisAllBeforePrint,
    // whose condition has to name the same two lists.
    case tlist::ownership:
        sql += " and VS = :kind";
        break;
    case tlist::territory:
        sql += " and VT = :kind";
        break;
    default:
        break;
    }
    return sql + " order by OTDEL, POD";
}

// A row is listed when the map has its contour and the contour is selected.
bool qSpisFilterRecord(tafile &map, const report::RowSource &row)
{
    tcontour *contour = nullptr;
    return map.findpodotdel(row.text("OTDEL"), wintomik(row.text("POD")), contour) && contour &&
           contour->selected;
}

void rptSpisAllBeforePrint(TfRVRPTS &module, qSpis &spis, tlist list, report::TablePrinter &printer)
{
    // Drops the query and database of an earlier run before new ones are opened.
    spis.close();
    spis.database = std::make_unique<db::Database>(findfile(module.data.tablefolder("tpo")));
    spis.query = std::make_unique<db::Query>(*spis.database, spisstatement(module, list));
    if (list == tlist::ownership || list == tlist::territory)
        spis.query->bind(":kind", int64_t(module.chosenkindcode));
    spis.zeml = landdistrictnames(module.data);
    spis.vs = codenames(module.nom, "tNVS", "VS");
    spis.vp = codenames(module.nom, "tNVP", "VP");
    spis.vg = codenames(module.nom, "tNVG", "VG");
    // The printer outlives a single run, so the filter of an earlier selected-only list has to be
    // cleared or it would also thin out a full list.
    printer.accept = nullptr;
    if (list == tlist::all && module.selectedonly) {
        // A compartment selected as a whole stands for all its contours.
        totdellist &otdels = module.map.otdels();
        // This has to happen before rows are printed, because the filter looks at the contour's
        // own selected flag and not at the compartment's.
        for (int32_t i = 0; i < otdels.count(); ++i)
            if (otdels.at(i)->selected)
                otdels.at(i)->selectcontours();
        tafile *map = &module.map;
        printer.accept = [map](const report::RowSource &row) { return qSpisFilterRecord(*map, row); };
    }
}

void rptSpisAllPrint(TfRVRPTS &module, const std::shared_ptr<qSpis> &spis, tlist list,
                     report::TablePrinter &printer, report::Builder &builder)
{
    // The query exists between before print and after print; a call outside that span ends here.
    if (!spis->query)
        throw tgeneralerror(std::string("Няма данни"_w));
    const tlistheader header = rptSpisAllNewPage(module, list);
    // The callback stays in the builder after this function returns, so the header is captured by
    // copy. The module is held by reference and has to outlive it.
    builder.onnewpage = [&module, header](report::Builder &b) { printlistheader(b, header, module); };
    report::QueryRows rows(*spis->query);
    const qSpis &s = *spis;
    tlookuprows lookups(
        rows,
        {
            {"zemlname", [&s](const report::RowSource &r) { return namebycode(s.zeml, r.text("ZEML")); }},
            {"vsname", [&s](const report::RowSource &r) { return namebycode(s.vs, r.text("VS")); }},
            {"vpname", [&s](const report::RowSource &r) { return namebycode(s.vp, r.text("VP")); }},
            {"VGNAME", [&s](const report::RowSource &r) { return namebycode(s.vg, r.text("VG")); }},
        });
    printer.print(builder, lookups);
}

std::unique_ptr<treportsystem> makespis(TfRVRPTS &module, const char *name, tlist list)
{
    auto system = std::make_unique<treportsystem>();
    system->name = name;
    system->setup = report::PageSetup::a4();
    system->setup.bottom = 10;
    system->tableprinter = TPSpisAll();
    // The raw pointer stays valid for the callbacks because the system owns the printer on the
    // heap, and moving the owning pointer does not move the printer.
    report::TablePrinter *printer = system->tableprinter.get();
    // The three callbacks share this state, so what before print opens is what generate reads and
    // after print closes.
    auto spis = std::make_shared<qSpis>();
    system->beforeprint = [&module, spis, list, printer] {
        rptSpisAllBeforePrint(module, *spis, list, *printer);
    };
    system->generate = [&module, spis, list, printer](report::Builder &builder) {
        rptSpisAllPrint(module, spis, list, *printer, builder);
    };
    // After print of the four lists.
    system->afterprint = [spis] { spis->close(); };
    return system;
}

} // namespace

void registerspislists()
{
    // Reports 3 and 6, and 4 and 5 (by ownership kind, by territory kind),
    // which differ from them only in the rows and the title.
    registerreportsystem("rptSpisAll", [](TfRVRPTS &m) { return makespis(m, "rptSpisAll", tlist::all); });
    registerreportsystem("rptSpisDS", [](TfRVRPTS &m) { return makespis(m, "rptSpisDS", tlist::state); });
    registerreportsystem("rptspisVS", [](TfRVRPTS &m) { return makespis(m, "rptspisVS", tlist::ownership); });
    registerreportsystem("rptSpisVT", [](TfRVRPTS &m) { return makespis(m, "rptSpisVT", tlist::territory); });
}

} // namespace reports
