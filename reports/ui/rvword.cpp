/*
 * Turns the records of a data set into an RTF document with one table, saves it and opens it in
 * the desktop's program. The constructor of TfRVWORD drives the whole path: it asks for the file,
 * looks up the forestry unit, has worddocument build the pages, then saves and opens the result.
 * installwordprinter puts that constructor behind the shared wordprinter() hook, through which
 * forms print. The page, font, header and file helpers stand apart from the table, so that the
 * balance document builds on them too.
 */
#include "reports/ui/rvword.h"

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
#include "project/tables/dmnom.h"
#include "shell/ui/saveas.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace reports
{

namespace
{
namespace fs = std::filesystem;
using richtext::Align;

// Millimetres in one point: 72 points make an inch of 25.4 mm.
constexpr double pointmm = 25.4 / 72;
} // namespace

// On cancel or a blank name the caller's file is left as it was.
bool chooseoutputrtf(QWidget *owner, const tafile &map, const std::string &defaultname, std::string &file)
{
    std::string folder, name, extension;
    splitfilename(map.name, folder, name, extension);
    tsavefiledialog dialog;
    dialog.filter = QStringLiteral("MS Word (Rich Text Format) (*.rtf)");
    dialog.folder = folder;
    dialog.name = defaultname;
    // The save dialog takes its parent by reference, so a null owner needs a real widget in its
    // place.
    QWidget host;
    if (!choosesavefile(owner ? *owner : host, dialog) || trimspaces(dialog.name).empty())
        return false;
    file = dialog.name;
    // Any extension the user typed is kept: "list" becomes "list.rtf", while "list.doc" stays.
    if (fs::path(file).extension().empty())
        file += ".rtf";
    return true;
}

// A missing nomenclature, a missing table, a blank code and an unknown code all give -1. A
// successful locate moves the table to the unit's record, from which the kind is then read; the
// position is not restored.
int32_t unitkindcode(const tafile &map, T_dmNom *nom)
{
    db::Table *ngs = nom ? nom->table("tNGS") : nullptr;
    const std::string key = trimblanks(map.gs().code());
    if (!ngs || key.empty() || !ngs->locate("GS", {key}))
        return -1;
    return ngs->asinteger("VID");
}

// A failed save throws before anything is opened, unlike TfRVWORD, which shows the error and
// returns.
void writeandopen(const richtext::Document &document, const std::string &file, std::string_view noprogram)
{
    std::string error;
    if (!document.save(file, error))
        throw tgeneralerror(error);
    office::openwritten(file, noprogram);
}

// Only these margins and the header distance are set; orientation and the bottom margin stay as
// the caller left them. A left margin of 72 points gives 25.4 mm, the top 12.7 mm.
void wordportrait(richtext::PageSetup &page, double left)
{
    page.left = left * pointmm;
    page.top = 36 * pointmm;
    page.right = 50 * pointmm;
    page.header = page.top;
}

richtext::Font wordtitlefont()
{
    richtext::Font font;
    font.size = 12;
    font.bold = true;
    return font;
}

richtext::Paragraph systemfooter(const std::string &date, const richtext::Font &font)
{
    return richtext::Paragraph(
        std::string("Система:  Kvellorn v3.00"_w) + "\t" + std::string("Дата: "_w) + date, font);
}

richtext::Paragraph pagenumberline(const richtext::Font &font)
{
    richtext::Paragraph line;
    line.align = Align::right;
    // The run carries a page field instead of a digit, so one paragraph serves all pages.
    line.runs.push_back({"", font, richtext::Run::Field::page});
    return line;
}

// A display width of 10 over a size of 8 gives 10 * 7 + 7 = 77 pixels. When the size is larger, it
// decides: size 20 gives 80, or 60 in "qerr1". The cap stops long text fields from taking the
// page: display width 60 would give 427 and is cut to 350.
int32_t wordbestwidth(const twordfield &field, const std::string &dataset)
{
    const int32_t width = field.displaywidth >= field.size ? field.displaywidth * 7 + 7
                                                           : field.size * (dataset == "qerr1" ? 3 : 4);
    return std::min(width, 350);
}

twordunit wordunit(const tafile &map, T_dmNom *nom)
{
    twordunit unit;
    unit.name = trimspaces(map.gs().name());
    unit.code = trimspaces(map.gs().code());
    unit.directorate = trimspaces(map.gs().rdgname());
    const int32_t kind = unitkindcode(map, nom);
    // Kind 1 is the hunting enterprise and any other found kind the forestry one. With -1 the text
    // stays empty.
    if (kind >= 0)
        unit.kind = kind == 1 ? "държавно ловно стопанство"_w : "държавно горско стопанство"_w;
    return unit;
}

richtext::Document worddocument(const tworddataset &data, const std::string &title, bool headerline,
                                const twordunit &unit, const std::string &exchange, const std::string &date)
{
    richtext::Document doc;
    // Only the exact name "qerr" gets the statistics heading, which replaces the caller's title,
    // and the total row; "qerr1" is printed as an ordinary list.
    const bool statistics = data.name == "qerr";
    richtext::PageSetup &page = doc.page;
    page.landscape = data.name == "qAllSearch" || data.name == "qAllSearch1";
    wordportrait(page, 72);

    richtext::Font font; // "Normal text": Arial
    const richtext::Font bold = wordtitlefont();
    richtext::Font small = font;
    small.size = 8;
    std::string heading = title;
    if (statistics)
        heading = std::string("Статистика на грешките от тест на файл "_w) + exchange;
    else if (heading.empty())
        heading = std::string("Протокол на грешките от тест на файл "_w) + exchange;
    doc.title = heading;
    doc.header.emplace_back(heading, bold, Align::center);
    doc.header.emplace_back(headerline
                                ? std::string("за "_w) + unit.kind + ":   " + unit.name +
                                      std::string(", КОД:  "_w) + unit.code + std::string(", РДГ:  "_w) +
                                      unit.directorate + std::string("            ДАТА:"_w) + date
                                : std::string("ДАТА:"_w) + date,
                            small, Align::left);
    doc.header.push_back(pagenumberline(small));
    doc.header.emplace_back("", small);
    doc.footer.push_back(systemfooter(date, small));

    // Table column c shows field visible[c], and widths runs in the same order. Widths turn from
    // pixels at 96 to the inch into millimetres: 77 pixels become about 20.4 mm.
    std::vector<size_t> visible;
    std::vector<double> widths;
    for (size_t f = 0; f < data.fields.size(); ++f)
        if (data.fields[f].visible) {
            visible.push_back(f);
            widths.push_back(wordbestwidth(data.fields[f], data.name) * 25.4 / 96);
        }
    // With no visible field the document keeps its header and footer but has no table.
    if (visible.empty())
        return doc;
    // One row for the labels, one per record and, for the statistics, one for the total: 10
    // records make 12 rows. Record r therefore goes to row r + 1.
    richtext::Table table(data.records.size() + 1 + (statistics ? 1 : 0), widths);
    table.headerrow = true;
    for (size_t c = 0; c < visible.size(); ++c)
        table.cell(0, c).settext(data.fields[visible[c]].label, Align::center, font);
    double total = 0;
    for (size_t r = 0; r < data.records.size(); ++r) {
        const std::vector<std::string> &record = data.records[r];
        for (size_t c = 0; c < visible.size(); ++c) {
            const size_t f = visible[c];
            // A record shorter than the field list gives blank cells instead of reading past its
            // end.
            const std::string text = f < record.size() ? record[f] : std::string();
            table.cell(r + 1, c).settext(text, data.fields[f].rightjustified ? Align::right : Align::left,
                                         font);
            // The sum is taken over the third visible column, not the third field, so hiding or
            // reordering fields changes what is added. Text that does not start with a number
            // counts as zero.
            if (statistics && c == 2)
                total += std::strtod(text.c_str(), nullptr);
        }
    }
    // With fewer than three visible columns there is nothing summed, and the last row stays blank.
    if (statistics && visible.size() >= 3) {
        const size_t last = table.rowcount() - 1;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%10.0f", total);
        table.cell(last, 0).settext("Общ брой грешки във файла"_w, Align::left, font);
        table.cell(last, 2).settext(trimspaces(buf), Align::right, font);
        table.merge(last, 0, 1, 2);
    }
    doc.add(std::move(table));
    return doc;
}

TfRVWORD::TfRVWORD(QWidget *owner, const tafile &map, T_dmNom *nom, const std::string &defaultname,
                   const tworddataset *data, const std::string &title, bool headerline)
{
    // The save dialog comes first, so outputfile can be set while written is still false.
    if (!chooseoutputrtf(owner, map, defaultname, outputfile) || !data)
        return;
    const twordunit unit = wordunit(map, nom);
    Tformprogressbar progress(owner);
    progress.setWindowTitle(fromwin(std::string("Копиране на "_w) + std::to_string(data->records.size()) +
                                    std::string(" записа"_w)));
    progress.show();
    progress.start(100);
    const richtext::Document document = worddocument(
        *data, title, headerline, unit, fs::path(map.exchangefile).filename().string(), datetext());
    progress.setWindowTitle(fromwin(std::string("Форматиране на "_w) + std::to_string(data->records.size()) +
                                    std::string(" записа"_w)));
    progress.setposition(50);
    std::string error;
    if (!document.save(outputfile, error)) {
        showmsgdlg(error, mtError, mbOK, 0);
        return;
    }
    // Set once the file is saved, whatever the opening below brings. If opening fails while the
    // file exists, the missing program is reported; otherwise the error text is shown.
    written = true;
    progress.hide();
    // Opened once, by the desktop's program for RTF.
    if (!office::openfile(outputfile, error))
        showmsg(fs::exists(outputfile) ? std::string("Нямате инсталиран WORD."_w) : error);
}

void installwordprinter()
{
    // The nomenclature is fetched at each print, not at installation. The temporary object does
    // all its work in the constructor, and its written flag is not passed on to the caller.
    wordprinter() = [](QWidget *owner, const tafile &map, const std::string &defaultname,
                       const tworddataset &data, const std::string &title, bool headerline) {
        TfRVWORD(owner, map, _dmNom(), defaultname, &data, title, headerline);
    };
}

} // namespace reports
