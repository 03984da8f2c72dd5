/*
 * Writes the description of one sub-compartment, the current record of the "tpo" table, as a
 * portrait RTF document of six tables. Tfrvwordto asks for the file, loads the names, the species
 * rows and the description rows, and passes them to taksopisdocument, which sets up the page and
 * lets ttaksopisword add the tables in order. The rows are read in full before the document is
 * begun, so a failed read leaves no file behind. ttaksopisword keeps references to most of what it
 * is given, so those objects must outlive it.
 */
#include "reports/ui/rvwordto.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/document/gs.h"
#include "platform/db/dbf.h"
#include "platform/office/office.h"
#include "project/tables/dmdata.h"
#include "reports/spislists.h"
#include "reports/taksopis.h"
#include "reports/taksopistexts.h"
#include "reports/ui/rvword.h"

#include <cmath>
#include <cstdio>

namespace reports
{

namespace
{

using richtext::Align;

// One pixel at 96 to the inch; 120 pixels make 31.75 mm.
constexpr double pixelmm = 25.4 / 96;

// The species table's columns: widths in pixels, right-aligned or not.
constexpr size_t speciescolumns = 14;
// Widths and alignments go by the order in which readspeciesrows pushes its cells; moving a column
// means changing both lists, that function, the indices below and makeheader. The widths add up to
// 592 pixels, about 157 mm.
constexpr int32_t speciespixels[speciescolumns] = {50, 72, 23, 31, 107, 31, 31, 31, 31, 31, 39, 39, 31, 45};
constexpr bool speciesright[speciescolumns] = {true, false, true, false, false, true, true,
                                               true, true,  true, true,  true,  true, true};
// The columns that the total row fills. Three of them are sums, while cprocent is worked out from
// the sums of usage and stock.
constexpr size_t choardh = 10, choard = 11, cprocent = 12, cusage = 13;

std::vector<double> pixels(std::initializer_list<int32_t> widths)
{
    std::vector<double> mm;
    for (int32_t w : widths)
        mm.push_back(w * pixelmm);
    return mm;
}

// A whole number; "-" for 0.
std::string wholetext(double value)
{
    // The test comes before rounding, so only an exact 0 gives the dash; 0.3 prints as "0".
    if (value == 0)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return text;
}

// "%6.0f" (blanks trimmed), "-" for 0 unless zero is to be shown.
std::string stocktext(double value, bool zero = false)
{
    // Species rows show a dash for 0; the total row passes true and shows the figure 0. As in
    // wholetext, the test is on the unrounded value.
    if (value == 0 && !zero)
        return "-";
    char text[64];
    std::snprintf(text, sizeof text, "%6.0f", value);
    return trimblanks(text);
}

// The lines of a text as the paragraphs of a cell, then the line break that
// follows it as an empty paragraph.
void settextlines(richtext::Cell &cell, const std::string &text, Align align, const richtext::Font &font)
{
    // "a\nb" becomes the paragraphs a, b and an empty one; an empty text gives the empty one
    // alone. The cell's earlier paragraphs are dropped first.
    cell.paragraphs.clear();
    if (!text.empty()) {
        size_t from = 0;
        for (;;) {
            const size_t end = text.find('\n', from);
            std::string line = text.substr(from, end == std::string::npos ? std::string::npos : end - from);
            // Lines may end in a carriage return and a line feed; the search splits at the line
            // feed, so the return is taken off here.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            cell.paragraphs.emplace_back(line, font, align);
            if (end == std::string::npos)
                break;
            from = end + 1;
        }
    }
    cell.paragraphs.emplace_back("", font, align);
}

richtext::Borders noborders()
{
    richtext::Borders b;
    b.width = 0;
    return b;
}

// Never draws the sides. Cells in a row that all use it therefore show one unbroken line across
// the table.
richtext::Borders only(bool top, bool bottom)
{
    richtext::Borders b;
    b.left = b.right = false;
    b.top = top;
    b.bottom = bottom;
    return b;
}

class ttaksopisword
{
  public:
    ttaksopisword(T_DMData &data, const tdescriptionnames &names, const tdescriptionrows &rows,
                  const std::vector<tspeciesrow> &species, const ttaksopisunit &unit)
        : data_(data), names_(names), texts_(rows, names), species_(species), unit_(unit),
          tpo_(data.table("tpo"))
    {
        font_.size = 8; // "Normal text": Arial 8 pt
    }

    // createtables
    void createtables(richtext::Document &doc)
    {
        // The order counts: building table 4 sets damagelines_, which is read right after it for
        // the blank lines.
        for (int n = 1; n <= 6; ++n) {
            doc.add(wcreatetable(n));
            if (n == 2 || n == 3)
                for (int i = 0; i < 2; ++i)
                    doc.add(richtext::Paragraph("", font_));
            // Fills up to 22 lines below table 4: 3 lines of damages are followed by 19 empty
            // paragraphs, 22 or more by none. Longer damages thus use up blank lines before they
            // push the two forms further down.
            if (n == 4)
                for (int i = damagelines_; i < 22; ++i)
                    doc.add(richtext::Paragraph("", font_));
        }
    }

  private:
    // Every read of the record goes through this test, because the table may be missing, empty or
    // past its last record.
    bool hasrow() const { return tpo_ && !tpo_->empty() && !tpo_->eof(); }
    std::string text(std::string_view field) const
    {
        // A field the table does not have reads as empty, like a missing record.
        return hasrow() && tpo_->findfield(field) >= 0 ? tpo_->asstring(field) : std::string();
    }
    // Codes come as floating-point numbers and are rounded to the nearest whole one for the name
    // lookups; without a record the code is 0.
    int64_t code(std::string_view field) const
    {
        return hasrow() ? int64_t(std::llround(fieldnumber(*tpo_, field))) : int64_t(0);
    }

    richtext::Table wcreatetable(int n)
    {
        switch (n) {
        case 1:
            return identification();
        case 2:
            return items({{"Вид гори"_w, names_.name("tNVG", code("VG"))},
                          {"Функция"_w, texts_.DescriptionText(1)},
                          {"Собственост"_w, hasrow() ? ownershiptext(code("VS"), names_) : std::string()},
                          {"Строеж"_w, structuretext(code("STROEJ"), code("STATUS"), names_)},
                          {"Положение"_w, texts_.DescriptionText(2)},
                          {"Почва"_w, texts_.DescriptionText(3)},
                          {"Тип месторастене"_w, names_.name("tNMESTO", code("MESTORASTE"))},
                          {"О. б. с."_w, texts_.DescriptionText(4)}});
        case 3:
            return speciestable();
        case 4: {
            // Kept in a variable because the text is needed twice: for the first row and for the
            // line count that createtables pads by.
            const std::string damages = texts_.DescriptionText(5);
            damagelines_ = countrows(damages);
            return items({{"Повреди"_w, damages},
                          {"Вид сеч"_w, texts_.DescriptionText(6)},
                          {"Залесяване"_w, texts_.DescriptionText(7)},
                          {"По насоки"_w, names_.name("tNCELZA", code("NASOKA"))},
                          {"Почвоподготовка"_w, texts_.DescriptionText(8)}});
        }
        case 5:
            // 99 is past the last column, so no cell gets the longer blank. Labels and widths must
            // be equal in number, 11 here, since form reads a label for each width.
            return form({"вид сеч:", "година", "стояща", "лежаща", "едра", "средна", "дребна", "е+с+д",
                         "дърва", "вършина", "забележка"},
                        pixels({56, 56, 56, 56, 56, 56, 56, 56, 56, 56, 56}), 99);
        default:
            // Column 3 is the one of 112 pixels, twice the others, and takes the longer blank.
            return form({"насоки:", "година", "д. вид", "почвоподготов", "схема", "смесв", "фиданки",
                         "смесена", "площ", "забележка"},
                        pixels({56, 56, 56, 112, 56, 56, 56, 56, 56, 56}), 3);
        }
    }

    // The section of the sub-compartment's compartment: its number, and its
    // name when the section table has it.
    std::string calcgsu() const
    {
        const std::string number = trimspaces(data_.tpoTUcod());
        const std::string name = trimspaces(data_.tpotehnuna());
        // Without a name the number stands alone, so no dangling separator is printed.
        return name.empty() ? number : number + std::string(" ГСУ - "_w) + name;
    }

    // Two rows of five columns, 620 pixels in all, the same width as the tables made by items.
    richtext::Table identification() const
    {
        richtext::Table t(2, pixels({120, 20, 230, 150, 100}));
        // The bottom line of the first row and the top line of the second meet, so a single rule
        // runs between the rows and no other border is drawn.
        for (size_t c = 0; c < 5; ++c) {
            t.cell(0, c).borders = only(false, true);
            t.cell(1, c).borders = only(true, false);
        }
        t.cell(0, 0).settext(std::string("Подотдел: "_w) + trimspaces(text("OTDEL")) + "   " +
                                 trimspaces(text("POD")),
                             Align::left, font_);
        // The label with both numbers takes columns 0 and 1, 140 pixels together.
        t.merge(0, 0, 1, 2);
        t.cell(0, 2).settext(unit_.abbreviation + " " + unit_.name + ", " + calcgsu(), Align::left, font_);
        t.cell(0, 3).settext(names_.name("tNVP", code("VP")), Align::left, font_);
        char area[64];
        // The area is printed with one decimal; without a record it shows as 0.0.
        std::snprintf(area, sizeof area, "%6.1f", hasrow() ? fieldnumber(*tpo_, "LAREA") : 0.0);
        t.cell(0, 4).settext(std::string(area) + std::string(" ха"_w), Align::right, font_);

        t.cell(1, 0).settext("Стопански клас:"_w, Align::left, font_);
        t.cell(1, 1).settext(names_.name("tNKLAS", code("KLAS")), Align::left, font_);
        // Column 1 is only 20 pixels wide, so the class name runs on over column 2, which gives it
        // 250.
        t.merge(1, 1, 1, 2);
        t.cell(1, 3).settext("Землище:"_w, Align::right, font_);
        // The district is looked up by its code as text, not through code() like the names above
        // it.
        settextlines(t.cell(1, 4), namebycode(landdistrictnames(data_), text("ZEML")), Align::right, font_);
        return t;
    }

    // Labels and values without borders, each value followed by a line break.
    richtext::Table items(const std::vector<std::pair<std::string_view, std::string>> &rows) const
    {
        richtext::Table t(rows.size(), pixels({120, 500}));
        for (size_t r = 0; r < rows.size(); ++r) {
            for (size_t c = 0; c < 2; ++c)
                t.cell(r, c).borders = noborders();
            t.cell(r, 0).settext(rows[r].first, Align::left, font_);
            settextlines(t.cell(r, 1), rows[r].second, Align::left, font_);
        }
        return t;
    }

    // Rows 0 and 1 are the heading, species i is in row i + 2 and the total comes last: 4 species
    // make 7 rows with the total in row 6.
    richtext::Table speciestable() const
    {
        std::vector<double> widths;
        for (int32_t w : speciespixels)
            widths.push_back(w * pixelmm);
        richtext::Table t(species_.size() + 3, widths);
        t.headerrow = false;
        double hoardh = 0, hoard = 0, usage = 0;
        // Storey and species read as one cell.
        const auto joinfirsttwo = [&t](size_t row) {
            // Only the border between the two cells is hidden. They are not merged, so each keeps
            // its own text and width.
            t.cell(row, 0).borders.right = false;
            t.cell(row, 1).borders.left = false;
        };
        for (size_t i = 0; i < species_.size(); ++i) {
            const size_t row = i + 2;
            // A row with fewer cells than columns is filled up with empty texts.
            for (size_t c = 0; c < speciescolumns; ++c)
                t.cell(row, c).settext(c < species_[i].cells.size() ? species_[i].cells[c] : std::string(),
                                       speciesright[c] ? Align::right : Align::left, font_);
            joinfirsttwo(row);
            // The sums use the unrounded numbers, so a total may differ slightly from the sum of
            // the printed whole figures.
            hoardh += species_[i].hoardh;
            hoard += species_[i].hoard;
            usage += species_[i].usage;
        }
        const size_t total = species_.size() + 2;
        joinfirsttwo(total);
        // The label goes to column 1, the wider of the two that read as one cell.
        t.cell(total, 1).settext("Всичко:"_w, Align::left, font_);
        t.cell(total, choardh).settext(stocktext(hoardh, true), Align::right, font_);
        t.cell(total, choard).settext(stocktext(hoard, true), Align::right, font_);
        t.cell(total, cusage).settext(stocktext(usage, true), Align::right, font_);
        // The share is taken from the two totals; averaging the rows would weigh small and large
        // stocks alike.
        t.cell(total, cprocent).settext(calcproc(usage, hoard), Align::right, font_);
        makeheader(t);
        return t;
    }

    // The usage percentage: to a multiple of 5, "-" for none.
    static std::string calcproc(double usage, double stock)
    {
        // The comparison is on the finished text, so a share that rounds down to "0" also becomes
        // a dash.
        const std::string p = TPTaksOpisprocentFooterSetup(usage, stock);
        return p == "0" ? std::string("-") : p;
    }

    // Fills the two heading rows. Columns 0 to 9 have headings two rows high; columns 10 to 13
    // carry two group headings with a second heading under each column.
    void makeheader(richtext::Table &t) const
    {
        t.cell(0, 0).settext("Сегашен състав"_w, Align::center, font_);
        // The first heading covers a block of two rows by two columns, over storey and species
        // together.
        t.merge(0, 0, 2, 2);
        const char *const tall[] = {"уч   - ",  "повре   ди", "произход", "възр    год",
                                    "пълн  - ", "вис    м",   "бон    -", "диам     см"};
        for (size_t c = 2; c <= 9; ++c) {
            // Eight labels serve columns 2 to 9, hence the offset of 2. The plain literals are
            // UTF-8 and are converted to the code page the other texts use.
            t.cell(0, c).settext(cp1251::fromutf8(tall[c - 2]), Align::center, font_);
            t.merge(0, c, 2, 1);
        }
        t.cell(0, 10).settext("запас"_w, Align::center, font_);
        // One group heading spans columns 10 and 11 and the next 12 and 13; the loop below names
        // the four columns in row 1.
        t.merge(0, 10, 1, 2);
        t.cell(0, 12).settext("ползване"_w, Align::center, font_);
        t.merge(0, 12, 1, 2);
        const char *const second[] = {"куб/ха", "куб", "%", "куб"};
        for (size_t c = 10; c <= 13; ++c)
            t.cell(1, c).settext(cp1251::fromutf8(second[c - 10]), Align::center, font_);
    }

    // A form to fill in by hand: the labels with a line above them, three
    // rows of blanks, a line under the last; the wide cell gets the longer
    // blank.
    richtext::Table form(const std::vector<const char *> &labels, const std::vector<double> &widths,
                         size_t wide) const
    {
        // Row 0 takes the labels and rows 1 to 3 the blanks. widths must not be empty, because the
        // last column is addressed as its size less 1.
        richtext::Table t(4, widths);
        for (size_t c = 0; c < widths.size(); ++c) {
            t.cell(0, c).borders = only(true, false);
            t.cell(0, c).settext(cp1251::fromutf8(labels[c]), Align::center, font_);
            for (size_t r = 1; r <= 3; ++r) {
                // Rows 1 and 2 have no lines; only the last row is closed at the bottom.
                t.cell(r, c).borders = r == 3 ? only(false, true) : noborders();
                t.cell(r, c).settext(c == wide ? "_ _ _ _ _ _ _ _" : "_ _ _ _", Align::center, font_);
            }
        }
        // An empty paragraph in the last cell makes the bottom row one line taller.
        t.cell(3, widths.size() - 1).paragraphs.emplace_back("", font_, Align::center);
        return t;
    }

    T_DMData &data_;
    const tdescriptionnames &names_;
    ttaksopistexts texts_;
    // References to the caller's objects, not copies; in taksopisdocument they are parameters that
    // outlive the writer.
    const std::vector<tspeciesrow> &species_;
    const ttaksopisunit &unit_;
    // Null when the data module has no such table; hasrow covers that case.
    const db::Table *tpo_;
    // Set when table 4 is built and meaningless before that.
    int32_t damagelines_ = 0;
    richtext::Font font_;
};

} // namespace

// One more than the number of line feeds: "a\nb" counts 2, an empty text still 1, and a line feed
// at the end adds a line.
int32_t countrows(const std::string &text)
{
    int32_t n = 1;
    for (char c : text)
        n += c == '\n';
    return n;
}

// Each row gets exactly 14 cells, in the column order of the species table, plus three plain
// numbers for its totals. When the query cannot be opened the list is empty, and the table then
// consists of the heading and the total.
std::vector<tspeciesrow> readspeciesrows(T_DMData &data, const tdescriptionnames &names)
{
    std::vector<tspeciesrow> rows;
    tdmquery *q = opensubcompartmentrows(data, "qDV");
    if (!q)
        return rows;
    // Closes the query on every way out, also when reading a field throws.
    struct tclose {
        tdmquery *q;
        ~tclose() { q->close(); }
    } close{q};
    const auto number = [q](std::string_view field) { return querynumber(*q, field); };
    const auto code = [&](std::string_view field) { return int64_t(std::llround(number(field))); };
    for (; !q->eof(); q->next()) {
        tspeciesrow row;
        std::vector<std::string> &c = row.cells;
        // Storey code 2 is left blank instead of being named.
        c.push_back(code("ET") == 2 ? std::string() : names.name("tNETAJDV", code("ET")));
        c.push_back(names.name("tNDV", code("DV")));
        c.push_back(wholetext(number("U")));
        // The field may be absent from the query or null in the row; both give an empty cell and
        // no dash.
        c.push_back(q->findfield("DAMRANGE") >= 0 && !q->isnull("DAMRANGE") ? rtrim(q->asstring("DAMRANGE"))
                                                                            : std::string());
        c.push_back(names.name("tNPROIZ", code("PR")));
        // These five fill columns 5 to 9 in this order, a value of 0 as a dash.
        for (const char *f : {"W", "P", "H", "B", "D"})
            c.push_back(wholetext(number(f)));
        // Kept as numbers beside the texts, because a dash or a rounded figure could not be summed
        // exactly.
        row.hoardh = number("HOARDH");
        row.hoard = number("HOARD");
        row.usage = number("USAGE");
        c.push_back(stocktext(row.hoardh));
        c.push_back(stocktext(row.hoard));
        c.push_back("-"); // the usage in per cent is never set
        c.push_back(stocktext(row.usage));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Only assembles what it is given: it asks nothing of the user and writes no file, which leaves
// both to Tfrvwordto.
richtext::Document taksopisdocument(T_DMData &data, const tdescriptionnames &names,
                                    const tdescriptionrows &rows, const std::vector<tspeciesrow> &species,
                                    const ttaksopisunit &unit, const std::string &date)
{
    richtext::Document doc;
    wordportrait(doc.page, 72);
    const richtext::Font title = wordtitlefont();
    richtext::Font font;
    font.size = 8;
    doc.title = "Таксационно описание"_w;
    doc.header.emplace_back(doc.title, title, Align::center);
    // An empty line under the title in the page header.
    doc.header.emplace_back("", font);
    doc.footer.push_back(systemfooter(date, font));
    ttaksopisword word(data, names, rows, species, unit);
    word.createtables(doc);
    return doc;
}

// Does the whole job on construction. done stays false when no file was chosen or the rows could
// not be read, and the output dialog's route returns it as its own result.
Tfrvwordto::Tfrvwordto(QWidget *owner, int32_t number_, const std::string &defaultname, tafile &map,
                       T_DMData &data, T_dmNom *nom)
    : number(number_)
{
    if (!chooseoutputrtf(owner, map, defaultname, filename))
        return;
    ttaksopisunit unit;
    const int32_t kind = unitkindcode(map, nom);
    // A negative kind means it is not known, and the abbreviation stays empty; 1 selects the first
    // text and every other kind the second.
    if (kind >= 0)
        unit.abbreviation = kind == 1 ? "ДДС"_w : "ДЛ"_w;
    unit.name = trimspaces(map.gs().name());
    const tdescriptionnames names = tdescriptionnames::load(nom);
    std::vector<tspeciesrow> species;
    tdescriptionrows rows;
    try {
        // Both sets are read inside the same try, so a failure in either gives the same message
        // and stops before the document is built.
        species = readspeciesrows(data, names); // setdv
        rows = readdescriptionrows(data, names);
    } catch (const std::exception &e) {
        // Without its rows the description would be wrong: nothing is written.
        showmsg(std::string("Грешка при инициализирането на данните за дървесния вид"_w) + e.what());
        return;
    }
    const richtext::Document document = taksopisdocument(data, names, rows, species, unit, datetext());
    writeandopen(document, filename, "MSWord не е намерен"_w);
    // Reached only after the document has been handed over for writing and opening.
    done = true;
}

} // namespace reports
