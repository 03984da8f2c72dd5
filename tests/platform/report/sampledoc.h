// A generated report the output tests share: a page header with the page
// count, and a table of sub-compartments long enough to break onto a second
// page, with its area total.
#pragma once

#include "foundation/cp1251.h"
#include "platform/report/builder.h"
#include "platform/report/tableprinter.h"

#include <cstdio>
#include <string>
#include <vector>

namespace sample
{

inline constexpr int rowcount = 100;

// Areas in tenths of a hectare, so that sums are exact in any order.
inline int areatenths(int row)
{
    return (row * 37) % 100 + 5;
}

inline std::string otdel(int row)
{
    return std::to_string(row / 4 + 1);
}

inline std::string pod(int row)
{
    return std::string(1, "абвг"_w[size_t(row % 4)]);
}

inline report::ListRows rows()
{
    std::vector<std::vector<std::string>> data;
    for (int r = 0; r < rowcount; ++r) {
        char area[32];
        std::snprintf(area, sizeof area, "%.1f", areatenths(r) / 10.0);
        data.push_back(
            {otdel(r), pod(r), r % 2 ? std::string("Бели извори"_w) : std::string("Горно поле"_w), area});
    }
    return report::ListRows({"OTDEL", "POD", "ZEMLNAME", "LAREA"}, std::move(data));
}

inline report::TablePrinter table()
{
    report::TablePrinter tp;
    tp.left = 20;
    tp.columns = {
        {"OTDEL", 15, std::string("Отдел"_w), report::Align::left},
        {"POD", 18, std::string("Подотдел"_w), report::Align::left},
        {"ZEMLNAME", 40, std::string("Землище"_w), report::Align::left},
        {"LAREA", 20, std::string("Площ в ха."_w), report::Align::right, report::Align::center, "%10.1f",
         true},
    };
    tp.onfooter = [](report::Cells &cells) { cells.texts[0] = std::string("Всичко"_w); };
    return tp;
}

inline void header(report::Builder &b)
{
    b.setfont({"MS Sans Serif", 12, true});
    b.gotoxy(10, 14);
    b.printcentered("Пълен списък на подотделите"_w);
    b.setfont({"MS Sans Serif", 8, false, true});
    b.gotoxy(20, 20);
    b.printleft(20, "РДГ Тестова  Дата: 17.12.2026 г."_w);
    b.printright(b.pagewidth() - 16, std::string("Стр: "_w) + std::to_string(b.page()) +
                                         std::string("  от  "_w) + std::string(report::Builder::pagecount()));
    b.setfont({"MS Sans Serif", 8});
    b.gotoxy(20, 24);
}

inline report::Document document()
{
    report::Builder b(report::PageSetup::a4());
    b.onnewpage = header;
    auto source = rows();
    auto tp = table();
    tp.print(b, source);
    return b.finish(std::string("Списък"_w));
}

} // namespace sample
