#include "reports/ui/rvwordogf1.h"

#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/dates.h"
#include "foundation/objects.h"
#include "foundation/strutil.h"
#include "platform/db/dbf.h"
#include "platform/office/office.h"
#include "reports/balogf1.h"
#include "reports/rvrpts.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace reports
{

namespace
{

using richtext::Align;

constexpr double pixelmm = 25.4 / 96;

// The areas a group of balance rows adds up, in hundredths of a hectare:
// VG1 .. VG7 and the row total.
using tbalogf1sums = std::array<int64_t, 8>;

constexpr size_t columns = 8;
constexpr size_t percentcolumn = 7;
// The shown areas' slots in the sums: VG1 .. VG4, VG6 and the row total.
constexpr size_t shownslot[] = {0, 1, 2, 3, 5, 7};
constexpr const char *shownfield[] = {"VG1", "VG2", "VG3", "VG4", "VG6"};

// The cells' widths in pixels: six times the display width and 6 (the land
// kind's 30 characters, the areas' 10), the percent 45. Every line takes
// them, so a total line has its widths also when the first table has no row.
std::vector<double> columnwidths()
{
    std::vector<double> widths;
    for (size_t c = 0; c + 1 < columns; ++c)
        widths.push_back(double((c == 0 ? 30 : 10) * 6 + 6) * pixelmm);
    widths.push_back(45 * pixelmm);
    return widths;
}

int64_t hundredths(double value)
{
    return std::llround(value * 100);
}

// The text of a number in the format; "-" for what reads as zero.
std::string figure(const char *format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    const std::string t = trimblanks(text);
    return t == "0.0" || t == "-0.0" ? std::string("-") : t;
}

std::string percent(int64_t area, int64_t total)
{
    if (total == 0)
        return "-";
    return figure("%3.1f", double(area) * 100 / double(total));
}

// The rows of table t through the module's balance filter (setfiltertab).
void setfiltertab(db::Table &table, TfRVRPTS &module, size_t t)
{
    static const struct {
        int32_t mode, limit;
    } filters[4] = {{1, 6}, {2, 6}, {4, 0}, {3, 10}};
    table.setfiltered(false);
    module.balancefiltermode = filters[t].mode;
    module.balancefilterlimit = filters[t].limit;
    table.setfiltered(true);
    table.first();
}

class tbalogf1word
{
  public:
    tbalogf1word(tbalogf1 &balance, TfRVRPTS &module)
        : balance_(balance), module_(module), table_(*balance.tBalOGF1())
    {
        table_.setfiltercallback([this](const db::Table &t) { return balance_.tBalOGF1FilterRecord(t); });
    }
    ~tbalogf1word()
    {
        table_.setfiltered(false);
        table_.setfiltercallback({});
        module_.balancefiltermode = 0;
        module_.balancefilterlimit = 0;
    }

    // The sum of the row totals over the whole balance.
    void calcplosht()
    {
        table_.setfiltered(false);
        total_ = 0;
        for (table_.first(); !table_.eof() && !table_.empty(); table_.next())
            total_ += hundredths(balance_.rTotal());
    }

    void calcalltotals()
    {
        for (size_t t = 0; t < 4; ++t) {
            sums_[t] = {};
            setfiltertab(table_, module_, t);
            for (; !table_.eof() && !table_.empty(); table_.next()) {
                for (size_t i = 0; i < 7; ++i)
                    sums_[t][i] += hundredths(table_.asfloat("VG" + std::to_string(i + 1)));
                sums_[t][7] += hundredths(balance_.rTotal());
            }
        }
    }

    void makealltables(richtext::Document &doc)
    {
        for (size_t t = 0; t < 4; ++t) {
            setfiltertab(table_, module_, t);
            doc.add(wcreatetable(t));
        }
        table_.setfiltered(false);
        module_.balancefiltermode = 0;
        module_.balancefilterlimit = 0;
    }

  private:
    richtext::Table wcreatetable(size_t t)
    {
        richtext::Table table(0, columnwidths());
        if (t == 0) {
            makeheader(table);
            table.headerrow = true;
        } else {
            makefooter(table, int(t));
        }
        for (; !table_.eof() && !table_.empty(); table_.next())
            filltable(table, t);
        if (t == 3)
            for (int line = 4; line <= 6; ++line)
                makefooter(table, line);
        return table;
    }

    void makeheader(richtext::Table &table) const
    {
        const size_t row = table.addrow();
        const std::vector<tbalogf1::tfield> &fields = tbalogf1::visiblefields();
        // Smaller, so that the headings' words fit the figures' widths.
        richtext::Font font = font_;
        font.size = 8;
        for (size_t c = 0; c < columns; ++c) {
            richtext::Cell &cell = table.cell(row, c);
            cell.settext(c < fields.size() ? fields[c].label : std::string(" % "), Align::center, font);
            cell.grey = true;
        }
    }

    // One balance row; in the first table land kinds 1 and 2 are named by
    // their density classes (filltable1).
    void filltable(richtext::Table &table, size_t t) const
    {
        const size_t row = table.addrow();
        const int64_t vp = table_.asinteger("VP");
        std::string name = balance_.VPNAME();
        if (t == 0 && vp == 1)
            name = "ест. пр. 0.4-1.0"_w;
        else if (t == 0 && vp == 2)
            name = "ест. пр. 0.1-0.3"_w;
        table.cell(row, 0).settext(name, Align::left, font_);
        for (size_t i = 0; i < std::size(shownfield); ++i)
            table.cell(row, i + 1)
                .settext(trimblanks(balance_.tBalOGF1VG1GetText(shownfield[i])), Align::right, font_);
        const double rowtotal = balance_.rTotal();
        table.cell(row, 6).settext(trimblanks(tbalogf1::areatext(rowtotal)), Align::right, font_);
        table.cell(row, percentcolumn).settext(percent(hundredths(rowtotal), total_), Align::right, font_);
    }

    // Total line 1 .. 6: the stands, the forested area (stands and planted
    // land), the unforested forest land, the land without forest, the
    // managed area (all four) and the forest land in it (the first three).
    void makefooter(richtext::Table &table, int line) const
    {
        static const struct {
            const char *label;
            size_t from, to;
        } lines[6] = {
            {"Всичко насаждения", 0, 0},      {"Всичко зелесена площ", 0, 1}, {"Всичко незал. площ", 2, 2},
            {"Всичко недървопр. площ", 3, 3}, {"Всичко устроена площ", 0, 3}, {"в тч дървопр площ", 0, 2},
        };
        const auto &l = lines[line - 1];
        tbalogf1sums sum{};
        for (size_t t = l.from; t <= l.to; ++t)
            for (size_t i = 0; i < sum.size(); ++i)
                sum[i] += sums_[t][i];
        const size_t row = table.addrow();
        for (size_t c = 0; c < columns; ++c)
            table.cell(row, c).grey = true;
        table.cell(row, 0).settext(cp1251::fromutf8(l.label), Align::left, font_);
        for (size_t i = 0; i < std::size(shownslot); ++i)
            table.cell(row, i + 1)
                .settext(figure("%6.1f", double(sum[shownslot[i]]) / 100), Align::right, font_);
        table.cell(row, percentcolumn).settext(percent(sum[7], total_), Align::right, font_);
    }

    tbalogf1 &balance_;
    TfRVRPTS &module_;
    db::Table &table_;
    int64_t total_ = 0;
    std::array<tbalogf1sums, 4> sums_{};
    richtext::Font font_; // "Normal text": Arial
};

} // namespace

richtext::Document balogf1document(tbalogf1 &balance, TfRVRPTS &module, const twordunit &unit,
                                   const std::string &date)
{
    if (!balance.tBalOGF1())
        throw tgeneralerror(std::string("Временния файл BalOGF1.dbf не е създаден"_w));
    richtext::Document doc;
    wordportrait(doc.page, 67);
    const richtext::Font title = wordtitlefont();
    richtext::Font line;
    line.size = 10;
    doc.title = "Разпределение на общата площ по вид на земите и вид на горите в "_w;
    doc.header.emplace_back(doc.title, title, Align::center);
    doc.header.emplace_back(unit.kind + ":   " + unit.name + std::string(", КОД:  "_w) + unit.code +
                                std::string(", РДГ:  "_w) + unit.directorate +
                                std::string("            ДАТА:"_w) + date,
                            line, Align::left);
    doc.header.push_back(pagenumberline(line));
    doc.header.emplace_back("", line);

    tbalogf1word word(balance, module);
    word.calcplosht();
    word.calcalltotals();
    word.makealltables(doc);
    return doc;
}

TfrvwordOGF1::TfrvwordOGF1(QWidget *owner, tbalogf1 &balance, TfRVRPTS &module,
                           const std::string &defaultname, tafile &map, T_dmNom *nom)
{
    if (!chooseoutputrtf(owner, map, defaultname, filename))
        return;
    const richtext::Document document = balogf1document(balance, module, wordunit(map, nom), datetext());
    writeandopen(document, filename, "MSWord не е инсталиран"_w);
    result = true;
}

} // namespace reports
