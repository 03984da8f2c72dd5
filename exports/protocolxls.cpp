/*
 * Gathers the results of a project's acceptance tests as texts and sets them out on a one-sheet
 * protocol. protocolcontent reads the project register, the cadastre locations, the error table,
 * the 1ГТ table and the map into a tprotocol; protocolworkbook then lays those texts out without
 * touching the sources. Database reads are guarded separately, so a failing source adds a line to
 * messages and the others still report. The two halves are linked by position: entry i of tests
 * belongs to the i-th test title.
 */
#include "exports/protocolxls.h"

#include "exports/ogf1xls.h"
#include "exports/xlsexport.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/numtext.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/cadsvc.h"
#include "platform/db/sql.h"
#include "platform/xls/xls.h"
#include "project/findings/errors.h"

#include <optional>
#include <system_error>

namespace exports
{

namespace fs = std::filesystem;

namespace
{

// The line break between the lines of a cell.
const std::string linebreak = "\n\r";

std::string onedecimal(double value)
{
    char buf[fixedcharsmax];
    return std::string(buf, fixedchars(buf, value, 1));
}

bool isfile(const fs::path &file)
{
    // With the error_code form a path that cannot be examined counts as missing instead of
    // throwing.
    std::error_code ec;
    return !file.empty() && fs::is_regular_file(file, ec);
}

std::string tablename(const fs::path &file)
{
    return db::quoteidentifier(enginepath(file.filename()));
}

struct tprojectrow {
    std::string zemver;
    double tarea = 0;
};

// Nothing comes back both when the register is missing and when it has no row for projid; engine
// errors go up to the caller. If several rows match, the first is taken.
std::optional<tprojectrow> projectrow(const fs::path &folder, int32_t projid)
{
    const fs::path file = findpath(folder / "projects.dbf");
    if (!isfile(file))
        return std::nullopt;
    db::Database database(folder);
    db::Query q(database, "SELECT ZEMVER, TAREA FROM " + tablename(file) + " WHERE PROJID = ?");
    q.bind(1, projid);
    if (!q.step())
        return std::nullopt;
    return tprojectrow{trimblanks(q.asstring(0)), q.asfloat(1)};
}

std::string cadastralfiles(const tafile &map, const fs::path &folder)
{
    const fs::path file = findpath(folder / "cadloc.dbf");
    // Both stay empty when the locations file is missing, and the names are then listed without a
    // type. q is declared after the database it uses, so it is destroyed first.
    std::optional<db::Database> database;
    std::optional<db::Query> q;
    if (isfile(file)) {
        database.emplace(folder);
        q.emplace(*database, "SELECT FTYPE FROM " + tablename(file) + " WHERE PROJID = ? AND EKNM = ?");
    }
    std::string text;
    const tafileccollection &files = map.cadastres();
    for (int32_t i = 0; i < files.count(); ++i) {
        const tafilec &cad = *files.at(i);
        if (!text.empty())
            text += "; ";
        text += enginepath(nativepath(cad.name()).stem());
        if (q) {
            // One prepared query serves all the files and is reset before the next pair of values
            // is bound. A file without a matching row keeps its bare stem.
            q->reset();
            q->bind(1, map.projid);
            q->bind(2, trimblanks(cad.zemlcode()));
            if (q->step())
                text += "." + trimblanks(q->asstring(0));
        }
    }
    return text;
}

// "compartment/sub-compartment; ..." of the code's rows with a
// sub-compartment.
std::string places(const fs::path &errortable, int32_t code, std::vector<std::string> &messages)
{
    // Declared outside the try, so places collected before an engine error are still returned
    // beside the message.
    std::string text;
    try {
        // A missing error table is not reported as a failure: the text is empty and no message is
        // added.
        if (!isfile(errortable))
            return text;
        db::Database database(errortable.parent_path());
        db::Query q(database,
                    "SELECT OTDEL, POD FROM " + tablename(errortable) + " WHERE COD = ? ORDER BY OTDEL, POD");
        q.bind(1, code);
        while (q.step()) {
            const std::string pod = trimblanks(q.asstring(1));
            if (pod.empty())
                continue;
            if (!text.empty())
                text += "; ";
            // Compartment 12 with sub-compartments а and б gives "12/а; 12/б". Repeated rows are
            // listed repeatedly.
            text += trimblanks(q.asstring(0)) + "/" + pod;
        }
    } catch (const std::exception &) {
        messages.push_back(std::string("грещка при извеждането на данните за грешки код: "_w) +
                           std::to_string(code));
    }
    return text;
}

std::string messages167(const fs::path &errortable, std::vector<std::string> &messages)
{
    std::string text;
    try {
        if (!isfile(errortable))
            return text;
        db::Database database(errortable.parent_path());
        // TABLE is quoted because it is an SQL keyword. The columns stand in the order of the
        // terror arguments below, so the indexes 0 to 10 must change with this list.
        db::Query q(database,
                    "SELECT COD, OTDEL, POD, LINE, \"TABLE\", IPARA, RPARA, NOM, SPARA, OTDEL1, POD1 FROM " +
                        tablename(errortable) + " WHERE COD = 167");
        bool first = true;
        while (q.step()) {
            const terror e(int32_t(q.asinteger(0)), q.asstring(1), q.asstring(2), int32_t(q.asinteger(3)),
                           int32_t(q.asinteger(4)), int32_t(q.asinteger(5)), q.asfloat(6),
                           int32_t(q.asinteger(7)), q.asstring(8), q.asstring(9), q.asstring(10));
            if (!first)
                text += linebreak;
            first = false;
            text += e.message() + " " + onedecimal(e.rpara) + std::string(" ха"_w);
        }
    } catch (const std::exception &) {
        messages.push_back(std::string("грещка при извеждането на данните за грешки код: "_w) + "167");
    }
    return text;
}

// Adds the same fields as the last column of table 1 in ogf1workbook; index 6, C7, is left out
// there too. A missing table gives 0.
double modelarea(const fs::path &gt1table)
{
    int64_t hundredths = 0;
    for (const reports::tgt1row &row : readgt1table(gt1table, 1))
        for (size_t c : {0, 1, 2, 3, 4, 5, 7, 8})
            hundredths += row.c[c];
    return double(hundredths) / 100;
}

std::string missinglayers(const tafile &map)
{
    std::vector<std::string> lines;
    bool subcompartments = false;
    const totdellist &otdels = map.otdels();
    // Entries may be null, hence the check before count; the loop ends at the first one that holds
    // something.
    for (int32_t i = 0; i < otdels.count() && !subcompartments; ++i)
        subcompartments = otdels.at(i) && otdels.at(i)->count > 0;
    if (!subcompartments)
        lines.push_back(std::string("няма слой лесоустройство"_w));
    if (map.cadastres().count() == 0)
        lines.push_back(std::string("няма слой кадастър"_w));
    // A map with hunting regions has the hunting layer; it must hold a contour.
    const tlovrajonlist &regions = map.lovrajons();
    // A map without regions gets no line here, while one whose regions are all empty does.
    if (regions.count() > 0) {
        bool contour = false;
        for (int32_t i = 0; i < regions.count() && !contour; ++i)
            contour = regions.at(i) && regions.at(i)->count > 0;
        if (!contour)
            lines.push_back(std::string("няма слой ловоустройство"_w));
    }
    std::string text;
    for (const std::string &line : lines)
        text += (text.empty() ? "" : linebreak) + line;
    return text;
}

} // namespace

tprotocol protocolcontent(const tafile &map, const tprotocolsources &sources)
{
    tprotocol p;
    // Stays empty when the register has no row or cannot be read; delivered then lacks the format
    // version and tests[5] stays blank.
    std::optional<tprojectrow> project;
    try {
        project = projectrow(sources.registerfolder, map.projid);
    } catch (const std::exception &e) {
        p.messages.push_back(e.what());
    }
    p.delivered =
        enginepath(nativepath(map.exchangefile).filename()) + " " + (project ? project->zemver : "");
    try {
        p.cadastralfiles = cadastralfiles(map, sources.registerfolder);
    } catch (const std::exception &e) {
        p.messages.push_back(e.what());
    }
    // Fills entries 0 to 4, so protocolplacecodes must keep the order of the first five titles in
    // protocolworkbook. places catches its own errors, so one failing code does not stop the next.
    for (size_t i = 0; i < protocolplacecodes.size(); ++i)
        p.tests[i] = places(sources.errortable, protocolplacecodes[i], p.messages);
    if (project) {
        // Remains 0 if the reading fails; the text below is still written with the register's
        // area.
        double model = 0;
        try {
            model = modelarea(sources.gt1table);
        } catch (const std::exception &e) {
            p.messages.push_back(e.what());
        }
        std::string &text = p.tests[5];
        text = std::string("Площ на инвентаризирания обект ха: "_w) + onedecimal(project->tarea) + linebreak +
               std::string("Площ по цифров модел ха: "_w) + onedecimal(model) + linebreak +
               std::string("Разлика ха: "_w);
        // An area of 0 counts as no figure, and the difference is left blank. Otherwise 1250.5 and
        // 1248.2 give 2.3, and a model larger than the register's area gives a negative figure.
        if (project->tarea > 0 && model > 0)
            text += onedecimal(project->tarea - model);
    }
    p.tests[6] = missinglayers(map);
    p.tests[7] = messages167(sources.errortable, p.messages);
    return p;
}

xls::Workbook protocolworkbook(const tprotocol &protocol)
{
    xls::Workbook book = newworkbook();
    xls::Sheet &sheet = book.sheet(0);
    xls::PageSetup &page = sheet.pagesetup();
    page.topmargin = 0.8;
    page.leftmargin = 0.8;
    page.rightmargin = 0.25;
    page.headermargin = 0.1;
    page.landscape = false;
    sheet.setcolumnwidth(0, 33);
    sheet.setcolumnwidth(1, 33);
    sheet.setcolumnwidth(2, 22);

    struct tline {
        int32_t row;
        std::string text;
        xls::Style style;
    };
    const xls::Style bold{.numberformat = {}, .bold = true};
    // Rows count from 0. The last line, in row 13, must stay above the table's heading row,
    // protocolfirsttest - 1 = 14.
    const tline lines[] = {
        {0, std::string("ПРОТОКОЛ"_w), {.numberformat = {}, .halign = xls::HAlign::centre, .bold = true}},
        {2,
         std::string("За приемане на ГСК по чл. 15(3) от Наредба 20 цифров модел на ДГС"_w),
         {.numberformat = {}, .halign = xls::HAlign::centre}},
        {4, std::string("I.\tПредадени файлове - формат ZEM 2.12"_w), bold},
        {5, protocol.delivered, {}},
        {7, std::string("II.\tПредадени файлове - формат ZEM;CAD 4.03"_w), bold},
        {8, protocol.cadastralfiles, {}},
        {10, std::string("III.\tПредадени файлове -  *.shp ; *.xls"_w), bold},
        {11, std::string(26, '.'), {}},
        {13, std::string("IV.\tТестове на графична част"_w), bold},
    };
    for (const tline &line : lines) {
        sheet.settext(line.row, 0, line.text);
        sheet.merge(line.row, 0, line.row, 2);
        sheet.setstyle(line.row, 0, line.row, 2, line.style);
    }
    const int32_t head = protocolfirsttest - 1;
    const std::string_view headings[] = {"Вид на грешката"_w, "Списък"_w, "Коментар"_w};
    for (int32_t c = 0; c < 3; ++c) {
        sheet.settext(head, c, headings[c]);
        sheet.setstyle(head, c, {.numberformat = {}, .halign = xls::HAlign::centre});
    }
    page.titlefirst = head;
    page.titlelast = head;

    // Adjacent literals are joined before the _w suffix applies, so it covers the sixth and eighth
    // titles whole. The order must match the entries filled by protocolcontent.
    const std::string_view tests[] = {
        "Отворени контури"_w,
        "Пресичане на контури"_w,
        "Самопресичане на контури"_w,
        "Недопустимо близки точки от контур"_w,
        "Разлика в площи по документи и цифров модел (на ниво подотдел)"_w,
        "Наличие на надвишаваща допустимата по абсолютна стойност разлика между общата площ на "
        "инвентаризирания обект и площта по цифров модел"_w,
        "Съдържание на картата по чл. 5"_w,
        "Несъответствия на обща площ, площ по видове гори и земи (сравнение на ОГТ 1 по цифров модел и "
        "обяснителна записка)"_w,
    };
    for (int32_t i = 0; i < 8; ++i) {
        sheet.settext(protocolfirsttest + i, 0, tests[i]);
        sheet.settext(protocolfirsttest + i, 1, protocol.tests[size_t(i)]);
        sheet.settext(protocolfirsttest + i, 2, "");
    }
    // Changes just these three fields, so the headings keep their centring. The range runs from
    // row 14 to row 22, the last of the eight tests.
    sheet.editstyles(head, 0, protocolfirsttest + 7, 2, [](xls::Style &s) {
        s.wrap = true;
        s.valign = xls::VAlign::top;
        s.borders = true;
    });
    // Comes last because the heights depend on the texts, the column widths and the wrapping.
    sheet.fitrowheights(head, protocolfirsttest + 7);
    return book;
}

} // namespace exports
