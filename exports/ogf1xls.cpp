/*
 * Builds the 1ГТ form as a workbook from rows of forest areas, and reads a filled-in sheet of the
 * same layout back into rows for the database table. Going out, readgt1table turns hectares into
 * whole hundredths, ogf1workbook places the headings at fixed rows and tablebody writes the
 * figures and SUM formulas. Coming back, readogf1tables finds the two tables by their headings and
 * storeimportedrows replaces the stored imports. The column lists of the two directions must agree
 * with each other.
 */
#include "exports/ogf1xls.h"

#include "exports/xlsexport.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/strutil.h"
#include "platform/db/sql.h"
#include "platform/xls/xls.h"
#include "platform/xls/xlsread.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace exports
{

namespace fs = std::filesystem;

namespace
{

// The index is the forest kind code. Empty entries are codes without a name, so the positions must
// not shift.
constexpr std::array<std::string_view, 7> kindnames = {
    "", "Иглолистни"_w, "Широкол. високостъбл."_w, "", "Изд.за превръщане"_w, "", "Нискостъблени"_w};

// Holds for columns 0 to 25 only; the layout here ends at column 14, O.
std::string letter(int32_t column)
{
    return std::string(1, char('A' + column));
}

// Both arguments count from 0 while the name counts rows from 1: row 13, column 1 gives B14.
std::string cellname(int32_t row, int32_t column)
{
    return letter(column) + std::to_string(row + 1);
}

xls::Style centred()
{
    return {.numberformat = {}, .halign = xls::HAlign::centre};
}

// A heading over two rows: merged and centred both ways.
void tallheading(xls::Sheet &sheet, int32_t row, int32_t column, std::string_view text)
{
    sheet.settext(row, column, text);
    sheet.merge(row, column, row + 1, column);
    sheet.setstyle(
        row, column, row + 1, column,
        {.numberformat = {}, .halign = xls::HAlign::centre, .valign = xls::VAlign::centre, .wrap = true});
}

// A group heading merged over its columns, with the headings under it.
void groupheading(xls::Sheet &sheet, int32_t row, int32_t first, std::string_view text,
                  std::initializer_list<std::string_view> under)
{
    // Two headings from column 5 fill columns 5 and 6. An empty list would put last before first.
    const int32_t last = first + int32_t(under.size()) - 1;
    sheet.settext(row, first, text);
    sheet.merge(row, first, row, last);
    sheet.setstyle(row, first, row, last, {.numberformat = {}, .halign = xls::HAlign::centre, .wrap = true});
    int32_t column = first;
    for (std::string_view t : under) {
        sheet.settext(row + 1, column, t);
        sheet.setstyle(row + 1, column, {.numberformat = {}, .halign = xls::HAlign::centre, .wrap = true});
        ++column;
    }
}

double hectares(int64_t hundredths)
{
    return double(hundredths) / 100;
}

// The data rows, the totals row of SUM formulas over columns B to last, the
// number format and the borders; nothing when there are no rows.
void tablebody(xls::Sheet &sheet, int32_t firstrow, int32_t lastcolumn, int32_t borderfrom,
               const std::vector<reports::tgt1row> &rows, const std::vector<std::vector<int>> &columns)
{
    // Without rows the SUM range would end above its start: firstrow 13 would give B14:B13.
    if (rows.empty())
        return;
    int32_t row = firstrow;
    for (const reports::tgt1row &r : rows) {
        sheet.settext(row, 0, forestkindname(r.vg));
        // Sheet column k + 1 shows the sum of the fields listed in columns[k], so lastcolumn must
        // equal the number of lists. The sum is taken in whole hundredths and divided once, so no
        // rounding error builds up.
        for (size_t k = 0; k < columns.size(); ++k) {
            int64_t sum = 0;
            for (int c : columns[k])
                sum += r.c[size_t(c)];
            sheet.setnumber(row, int32_t(k) + 1, hectares(sum));
        }
        ++row;
    }
    // Five rows from row 13 put the totals of table 1 in row 18, directly above the caption of
    // table 2 in row 19; a sixth row would collide with it.
    const int32_t totals = row;
    sheet.settext(totals, 0, "Общо"_w);
    for (int32_t column = 1; column <= lastcolumn; ++column)
        sheet.setformula(totals, column,
                         "=SUM(" + cellname(firstrow, column) + ":" + cellname(totals - 1, column) + ")");
    sheet.editstyles(firstrow, 1, totals, lastcolumn, [](xls::Style &s) { s.numberformat = "#0.0"; });
    // Table 1 passes 11 to take its two heading rows into the borders; table 2 passes its first
    // data row because its headings are bordered beforehand.
    sheet.editstyles(borderfrom, 0, totals, lastcolumn, [](xls::Style &s) { s.borders = true; });
}

// A cell of the import as a number: a number cell as it is, a text trimmed
// and read with a comma or a point as the decimal sign; an empty cell or an
// empty text is 0. False for a text that is no number.
bool cellnumber(const xls::ReadCell &cell, double &value)
{
    value = 0;
    if (cell.kind == xls::ReadCell::Kind::number) {
        value = cell.number;
        return std::isfinite(value);
    }
    std::string text = trimblanks(cell.text);
    if (text.empty())
        return true;
    // 12,5 becomes 12.5. A figure with both signs, such as 1.234,5, becomes 1.234.5 and is refused
    // below, as strtod stops at the second point.
    replacechar(text, ',', '.');
    char *end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts inf, nan and hexadecimal forms such as 0x1p3: isfinite refuses the first
    // two and any overflow, the letter search the last.
    return end == text.c_str() + text.size() && std::isfinite(value) &&
           text.find_first_of("xXpP") == std::string::npos;
}

} // namespace

std::string_view forestkindname(int32_t vg)
{
    return vg >= 0 && vg < int32_t(kindnames.size()) ? kindnames[size_t(vg)] : std::string_view();
}

int32_t forestkindcode(std::string_view name)
{
    const std::string trimmed = trimblanks(name);
    // Skipping the unnamed codes keeps a blank text from matching code 0; it ends as 255. The
    // comparison is exact, case and dots included.
    for (size_t vg = 0; vg < kindnames.size(); ++vg)
        if (!kindnames[vg].empty() && trimmed == kindnames[vg])
            return int32_t(vg);
    return 255;
}

std::vector<reports::tgt1row> readgt1table(const fs::path &table, int32_t tnum)
{
    std::vector<reports::tgt1row> rows;
    std::error_code ec;
    if (!fs::is_regular_file(table, ec))
        return rows;
    db::Database database(table.parent_path());
    db::Query q(database, "SELECT VG, C1, C2, C3, C4, C5, C6, C7, C8, C9 FROM " +
                              db::quoteidentifier(enginepath(table.filename())) +
                              " WHERE TNUM = ? ORDER BY VG");
    q.bind(1, tnum);
    while (q.step()) {
        reports::tgt1row row;
        row.vg = int32_t(q.asinteger(0));
        row.tnum = tnum;
        // Field c sits in result column c + 1, after VG. Rounding is needed because 0.29 * 100
        // comes out just below 29 in binary and would be cut to 28.
        for (int c = 0; c < 9; ++c)
            row.c[size_t(c)] = std::llround(q.asfloat(c + 1) * 100);
        rows.push_back(row);
    }
    return rows;
}

xls::Workbook ogf1workbook(std::string_view rdgname, std::string_view gsname,
                           const std::vector<reports::tgt1row> &table1,
                           const std::vector<reports::tgt1row> &table2)
{
    xls::Workbook book = newworkbook();
    xls::Sheet &sheet = book.sheet(0);
    xls::PageSetup &page = sheet.pagesetup();
    page.topmargin = 1.0;
    page.leftmargin = 0.25;
    page.rightmargin = 0.25;
    page.headermargin = 0.2;
    page.landscape = true;

    const std::string_view labels[] = {"Отчетна единица:"_w, "ГТЕ:"_w,    "РДГ:"_w,    "ДП:"_w,
                                       "ДГС/ДЛС:"_w,         "Община:"_w, "Област:"_w, "Собственост:"_w};
    for (int32_t r = 0; r < 8; ++r) {
        sheet.settext(r, 0, labels[r]);
        sheet.merge(r, 1, r, 3);
    }
    sheet.settext(2, 1, rdgname);
    sheet.settext(4, 1, gsname);
    sheet.settext(0, 4, "Разпределение на площта на горските територии по вид на земите (1 ГТ)"_w);
    sheet.merge(0, 4, 7, 11);
    sheet.setstyle(0, 4, 7, 11,
                   {.numberformat = {},
                    .halign = xls::HAlign::centre,
                    .valign = xls::VAlign::centre,
                    .wrap = true,
                    .bold = true});
    for (int32_t c = 0; c <= 14; ++c)
        sheet.setcolumnwidth(c, 21);

    // Table 1.
    sheet.settext(10, 0, "Справка за залесената площ в хектари"_w);
    sheet.merge(10, 0, 10, 13);
    sheet.setstyle(10, 0, centred());
    // The headings take rows 11 and 12, so the data starts at gt1firstrow1, 13. readogf1tables
    // looks for this text in column A and expects the data two rows below it.
    tallheading(sheet, 11, 0, "Вид гори"_w);
    groupheading(sheet, 11, 1, "Насаждения с пълнота 0.4 - 1.0"_w,
                 {"Естествени насаждения"_w, "Култури склопени"_w, "Култури несклопени"_w});
    tallheading(sheet, 11, 4, "Всичко с пълн. 0.4 - 1.0"_w);
    groupheading(sheet, 11, 5, "Насаждения с пълнота 0.1 - 0.3"_w,
                 {"Естествени редини"_w, "Изредени култури"_w});
    tallheading(sheet, 11, 7, "Всичко с пълн. 0.1 - 0.3"_w);
    tallheading(sheet, 11, 8, "Общо залесена площ"_w);
    tallheading(sheet, 11, 9, "Клек"_w);
    tallheading(sheet, 11, 10, "Залесена площ + клек"_w);
    tallheading(sheet, 11, 11, "Незалесена площ за залесяване"_w);
    tallheading(sheet, 11, 12, "Недървопроизвод. гор. площ"_w);
    tallheading(sheet, 11, 13, "Обща горска площ"_w);
    // B .. N from C1 .. C9 (indexes from 0).
    tablebody(sheet, gt1firstrow1, 13, 11, table1,
              {{0},
               {1},
               {2},
               {0, 1, 2},
               {3},
               {4},
               {3, 4},
               {0, 1, 2, 3, 4},
               {5},
               {0, 1, 2, 3, 4, 5},
               {7},
               {8},
               {0, 1, 2, 3, 4, 5, 7, 8}});

    // Table 2.
    sheet.settext(
        19, 0, "Справка за незалесената, недървопроизводителната и предоставената горска площ в хектари"_w);
    sheet.merge(19, 0, 19, 13);
    tallheading(sheet, 20, 0, "Вид гори"_w);
    groupheading(sheet, 20, 1, "Незалесена площ подл. за залесяване"_w,
                 {"Пожарища"_w, "Голини"_w, "Сечища"_w, "Всичко"_w});
    groupheading(sheet, 20, 5, "Недървопроизводителна горска площ"_w,
                 {"Обработ. площи"_w, "Ливади"_w, "Поляни"_w, "Разсадници"_w, "Пътища, просеки"_w,
                  "Реки, скали, сипеи и др."_w, "Всичко"_w});
    // Columns 12 to 14 get headings only; the body of table 2 ends at column 11.
    groupheading(sheet, 20, 12, "Предоставени земи от горските територии"_w,
                 {"Стопанисвана от"_w, "Заселена площ"_w, "Незаселена площ"_w});
    sheet.editstyles(19, 0, 21, 14, [](xls::Style &s) {
        s.halign = xls::HAlign::centre;
        s.valign = xls::VAlign::centre;
    });
    // Done here and not in tablebody, so the headings have borders even when table2 is empty.
    sheet.editstyles(20, 0, 21, 14, [](xls::Style &s) { s.borders = true; });
    // Column 4 adds C1 to C3, columns 5 to 10 show C4 to C9 and column 11 adds those six.
    tablebody(sheet, gt1firstrow2, 11, gt1firstrow2, table2,
              {{0}, {1}, {2}, {0, 1, 2}, {3}, {4}, {5}, {6}, {7}, {8}, {3, 4, 5, 6, 7, 8}});
    // Comes after the texts, widths and wrapping on which the heights of the heading rows depend.
    sheet.fitrowheights(11, 21);
    return book;
}

bool readogf1tables(const xls::ReadSheet &sheet, std::vector<reports::tgt1row> &rows, std::string &message)
{
    rows.clear();
    std::vector<int32_t> headings;
    for (int32_t r = 0; r < 100 && headings.size() < 2; ++r) {
        const xls::ReadCell &cell = sheet.cell(r, 0);
        if (cell.kind == xls::ReadCell::Kind::text &&
            (cell.text == "Вид на горите"_w || cell.text == "Вид гори"_w))
            headings.push_back(r);
    }
    if (headings.size() < 2) {
        message = "Липсва необходимия брой таблици"_w;
        return false;
    }
    // The workbook's columns of C1 .. C9 (from 0; -1: 0).
    const std::array<std::array<int32_t, 9>, 2> sources = {
        {{1, 2, 3, 5, 6, 9, -1, 11, 12}, {1, 2, 3, 5, 6, 7, 8, 9, 10}}};
    // The workbook columns missing from sources are the sums in ogf1workbook's layout: E, H, I, K
    // and N of table 1, E and L of table 2.
    for (size_t t = 0; t < 2; ++t)
        for (int32_t k = 0; k < 4; ++k) {
            // A heading in row 11 gives data rows 13 to 16. Four rows are taken whatever their
            // first cell says; an unknown or blank name is kept with code 255.
            const int32_t r = headings[t] + 2 + k;
            reports::tgt1row row;
            row.tnum = int32_t(t) + 3;
            const xls::ReadCell &name = sheet.cell(r, 0);
            row.vg = forestkindcode(name.kind == xls::ReadCell::Kind::text ? name.text : std::string());
            for (size_t c = 0; c < 9; ++c) {
                if (sources[t][c] < 0)
                    continue;
                double value = 0;
                if (!cellnumber(sheet.cell(r, sources[t][c]), value)) {
                    message = std::string("Клетка "_w) + cellname(r, sources[t][c]) +
                              std::string(" не съдържа число: "_w) + sheet.cell(r, sources[t][c]).text;
                    // Drops the rows read so far, so that false comes with no rows.
                    rows.clear();
                    return false;
                }
                // Stored with one decimal: the hundredths first, so that a
                // figure of two decimals rounds its half away from zero.
                const int64_t hundredths = std::llround(value * 100);
                // 12.34 is 1234 hundredths, (1234 + 5) / 10 is 123, stored as 1230; 12.35 gives
                // 1240. Negative figures are negated first because integer division cuts towards
                // zero: -12.35 gives -1240.
                row.c[c] = (hundredths >= 0 ? (hundredths + 5) / 10 : -((-hundredths + 5) / 10)) * 10;
            }
            rows.push_back(row);
        }
    return true;
}

void storeimportedrows(const fs::path &table, const std::vector<reports::tgt1row> &rows)
{
    db::Database database(table.parent_path());
    const std::string name = db::quoteidentifier(enginepath(table.filename()));
    db::Transaction transaction(database);
    // Keeps TNUM 1 and 2. Imports carry 3 and 4, so a second import replaces the first instead of
    // adding to it.
    database.exec("DELETE FROM " + name + " WHERE TNUM > 2");
    // Takes the same database object, so the inserts belong to the open transaction; an exception
    // here skips the commit.
    reports::insertgt1rows(database, table, rows);
    transaction.commit();
}

} // namespace exports
