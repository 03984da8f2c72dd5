// The main road to the end: an exchange file imported from the menu, the tests
// run, a finding located, the project made a working one and opened again, a
// sign moved with the mouse, the map saved with F2 and written through Save As
// as an exchange file, which imported into a fresh data folder gives back the
// saved tables and map.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/realcanvas.h"
#include "foundation/strutil.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/elements/signs.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "platform/db/dbf.h"
#include "project/tables/dmdata.h"
#include "shell/lastfiles.h"
#include "shell/mapcommands.h"
#include "shell/ui/childwin.h"
#include "shell/ui/mainform.h"
#include "shell/ui/saveas.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/shell_ui/pixels.h"
#include "tests/tools/zemgen.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// A table as another program reads it, rows sorted: the physical order is not
// the content.
struct ttable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
    int column(const std::string &name) const
    {
        const auto it = std::find(header.begin(), header.end(), name);
        return it == header.end() ? -1 : int(it - header.begin());
    }
};

// The project tables of a folder by the name after the two-letter enterprise
// code; the error tables are the tests' and are left out.
std::map<std::string, ttable> projecttables(const fs::path &folder)
{
    std::map<std::string, ttable> out;
    for (const auto &entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        std::transform(name.begin(), name.end(), name.begin(), ::tolower);
        if (name.size() < 7 || !name.ends_with(".dbf") || name.ends_with("er.dbf"))
            continue;
        ttable &t = out[name.substr(2, name.size() - 6)];
        db::Table table(entry.path(), db::Table::Mode::readonly);
        for (const db::Field &f : table.fields())
            t.header.push_back(f.name);
        for (table.first(); !table.eof(); table.next()) {
            t.rows.emplace_back();
            for (int i = 0; i < int(table.fields().size()); ++i)
                t.rows.back().push_back(cp1251::toutf8(table.asstring(i)));
        }
        std::sort(t.rows.begin(), t.rows.end());
    }
    return out;
}

// What the map holds, in absolute coordinates to the centimetre: counts,
// every contour with its areas and every sign with its place.
std::vector<std::string> mapcontents(const tafile &map)
{
    std::vector<std::string> out;
    char line[160];
    std::snprintf(line, sizeof line, "lines %d texts %d signs %d contours %d", map.linecount(),
                  map.textcount(), map.signcount(), map.contourcount());
    out.push_back(line);
    for (int32_t i = 0; i < map.otdels().count(); ++i) {
        const totdel *otdel = map.otdels().at(i);
        for (const tcontour *c = otdel->contours; c; c = c->next) {
            std::snprintf(line, sizeof line, "contour %s/%s %.1f %.1f", trimblanks(otdel->name).c_str(),
                          trimblanks(c->name).c_str(), double(c->area), double(c->netarea));
            out.push_back(line);
        }
    }
    // A sign's place only: the exchange file writes a sign of the first
    // thirteen numbers as a point sign, which does not always come back under
    // the number it had (a conventional sign of code 12 comes back as 8).
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        for (const tsign *s = map.signs(n).head(); s; s = s->next()) {
            float x = 0, y = 0;
            s->GetPos(x, y);
            std::snprintf(line, sizeof line, "sign %.2f %.2f", x + map.originx, y + map.originy);
            out.push_back(line);
        }
    std::sort(out.begin(), out.end());
    return out;
}

// The first sign whose type draws something the map's grey does not hide.
tsign *firstsign(tafile &map)
{
    for (int32_t n = 0; n < tafile::signnumbers; ++n)
        if (tsign *s = map.signs(n).head())
            if (signtypes()[size_t(n)].symbol != 0 && signtypes()[size_t(n)].color != 0xC0C0C0)
                return s;
    return nullptr;
}

class EndToEndSave : public tmainroad
{
  protected:
    QPoint devicepoint(TMDIChild &window, float x, float y)
    {
        int32_t dx = 0, dy = 0;
        window.canvas()->todevice(x, y, dx, dy);
        return {dx, dy};
    }
};

TEST_F(EndToEndSave, ImportTestMoveASignSaveWriteBackAndImportAgain)
{
    tzemgenoptions options;
    options.compartments = 2;
    options.subcompartments = 3;
    options.hunting = false;
    tzemgenfile generated = generatezem(options);
    ASSERT_TRUE(plantclosepoints(generated.text));
    tscriptedasker answers;
    taskerscope scope(&answers);

    // Imported from the menu, tested, a finding located.
    TMDIChild *window = importfrommenu(writezem(generated, "Gora.zem"));
    ASSERT_NE(window, nullptr);
    settle(*window);
    run("Тест/Тест на данните");
    settle(*window);
    const tlocated seen = locatefromlist(*window, 240);
    ASSERT_TRUE(seen.listed);
    ASSERT_NE(seen.marked, nullptr);
    // A tested project is not saved under its name.
    EXPECT_FALSE(menu("&Файл/Запис на файл")->isEnabled());

    // Made a working project and opened again from the last-files list.
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::string mapname = map.name;
    ASSERT_TRUE(menu("&Файл/Запис на файл")->isEnabled());

    // A sign moved with the mouse: picked up where it stands, put down 40
    // pixels to the right and 30 up.
    tsign *sign = firstsign(map);
    ASSERT_NE(sign, nullptr);
    float x0 = 0, y0 = 0;
    sign->GetPos(x0, y0);
    const auto picture = [&] {
        const QImage *cached = window->cachedpicture();
        return cached ? cached->copy() : QImage();
    };
    const QImage before = picture();
    ASSERT_FALSE(before.isNull());
    run("Обекти/Знаци/Движение");
    ASSERT_EQ(window->currentcommand(), 21);
    const QPoint from = devicepoint(*window, x0, y0), to = from + QPoint(40, -30);
    ASSERT_TRUE(window->surface()->rect().contains(to));
    QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(window->surface(), to);
    QTest::mouseClick(window->surface(), Qt::LeftButton, Qt::NoModifier, to);
    settle(*window);
    float x1 = 0, y1 = 0;
    sign->GetPos(x1, y1);
    const double pixel =
        double(window->canvas()->worldwindow().Right - window->canvas()->worldwindow().Left) /
        window->surface()->width();
    EXPECT_NEAR(x1, x0 + 40 * pixel, 1.5 * pixel);
    EXPECT_NEAR(y1, y0 + 30 * pixel, 1.5 * pixel);
    EXPECT_EQ(map.saved, 0);

    // Ctrl+Z takes the move back and the picture shows the map as before it;
    // redo brings the move back, picture and all.
    run("Обекти/Знаци/Движение"); // the command again ends the rubber band
    const QImage moved = picture();
    EXPECT_GT(kvtest::differences(before, moved), 0) << "the move shows in the picture";
    QTest::keyClick(window->surface(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    float xu = 0, yu = 0;
    sign->GetPos(xu, yu);
    EXPECT_EQ(xu, x0);
    EXPECT_EQ(yu, y0);
    EXPECT_EQ(kvtest::differences(before, picture()), 0) << "the picture after undo";
    form->action("editredo1")->trigger();
    QApplication::processEvents();
    sign->GetPos(xu, yu);
    EXPECT_EQ(xu, x1);
    EXPECT_EQ(yu, y1);
    EXPECT_EQ(kvtest::differences(moved, picture()), 0) << "the picture after redo";

    // F2 on the map saves it under its own name.
    const fs::path mapfile = findfile(mapname);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(window->surface(), &f2);
    EXPECT_EQ(map.saved, 1);
    EXPECT_EQ(map.name, mapname);
    tafile saved;
    ASSERT_TRUE(saved.open(mapname, nullptr, 0, 0, false));
    const std::vector<std::string> savedcontents = mapcontents(saved);
    EXPECT_EQ(savedcontents, mapcontents(map));

    // Save As an exchange file of version 2.12.
    const fs::path zem = dir / "out" / "Gora212.zem";
    fs::create_directories(zem.parent_path());
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &dialog) {
        dialog.type = 5;
        dialog.name = enginepath(zem);
        return true;
    });
    run("&Файл/Запис на файл като");
    ASSERT_TRUE(fs::is_regular_file(zem));
    EXPECT_EQ(map.name, mapname);

    // Imported into a fresh data folder: the saved tables and map come back.
    answers.clear();
    shellsettings().datadir = enginepath(dir / "data2") + "/";
    fs::create_directories(dir / "data2");
    TMDIChild *again = importfrommenu(zem);
    ASSERT_NE(again, nullptr);
    for (const tmsgrequest &asked : answers.asked())
        EXPECT_NE(asked.type, mtConfirmation) << cp1251::toutf8(asked.text);
    const tafile &imported = *again->curmapfile();
    const fs::path savedfolder = mapfile.parent_path(),
                   importedfolder = findfile(imported.name).parent_path();
    ASSERT_NE(savedfolder, importedfolder);
    EXPECT_EQ(mapcontents(imported), savedcontents);

    // Every table comes back as it was saved, each sub-compartment with its
    // own fire danger.
    const std::map<std::string, ttable> want = projecttables(savedfolder);
    const std::map<std::string, ttable> got = projecttables(importedfolder);
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(got.size(), want.size());
    for (const auto &[name, table] : want) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(got.count(name));
        EXPECT_EQ(got.at(name).header, table.header);
        const auto &a = got.at(name).rows;
        ASSERT_EQ(a.size(), table.rows.size());
        for (size_t i = 0; i < a.size(); ++i)
            for (size_t k = 0; k < a[i].size() && k < table.header.size(); ++k)
                EXPECT_EQ(a[i][k], table.rows[i][k]) << "row " << i << " column " << table.header[k];
    }
}

} // namespace
