// The sub-compartment card's tabs of points, property intersections and
// findings through the real main window and map window: a generated project
// imported and tested from the menu, an intersection table and a property
// finding added for one sub-compartment, the card opened from the data menu
// and each tab looked at; "Отдел" opens the compartment card.
#include "forest/ui/choosers.h"
#include "forest/ui/otdeli.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/podtabs.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "geodesy/csystem.h"
#include "mapdoc/elements/otdels.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/office/office.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/projdbfile.h"
#include "project/tables/projtables.h"
#include "shell/ui/childtools.h"
#include "shell/ui/saveas.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"
#include "tests/support/spreadsheet.h"
#include "tests/support/tempdir.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// A picture of a window for a look, when KV_SHOTS names a folder.
void keepshot(QWidget &window, const char *name)
{
    if (const char *dir = std::getenv("KV_SHOTS"))
        window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

std::string bytesof(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PodTabsCard : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        cards_.setotdelcard([](tmapwindow &owner, tafile &map, const std::string &otdel) {
            showotdelcard(dynamic_cast<QWidget *>(&owner), map, otdel);
        });
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        installcardservice(nullptr);
        shellsettings().geographiccoords = false;
        tmainroad::TearDown();
    }

    TMDIChild *importtested()
    {
        tzemgenoptions options;
        options.compartments = 2;
        options.subcompartments = 4;
        options.hunting = false;
        options.seed = 11;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (!window)
            return nullptr;
        settle(*window);
        run("Тест/Тест на данните");
        settle(*window);
        return window;
    }
    template <class T> static T *child(QWidget &card, const char *name)
    {
        T *found = card.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void showpage(TfPodotdeli &card, const char *caption)
    {
        for (int i = 0; i < card.pages()->count(); ++i)
            if (card.pages()->tabText(i) == u(caption))
                card.pages()->setCurrentIndex(i);
        QApplication::processEvents();
    }
    static QStringList column(const QTableView *grid, int col)
    {
        QStringList texts;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            texts << grid->model()->index(row, col).data().toString();
        return texts;
    }

    tforestcards cards_;
};

TEST_F(PodTabsCard, TabsShowTheRowsPointsIntersectionsAndFindingsAndOtdelOpensTheCompartment)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    tcontour *start = nullptr;
    for (int32_t i = 0; i < map.otdels().count() && !start; ++i)
        for (tcontour *c = map.otdels().at(i)->contours; c && !start; c = c->next)
            if (!isnonforest(miktowin(c->name)))
                start = c;
    ASSERT_NE(start, nullptr);
    map.curcontour = start;
    map.curotdel = start->owner;
    // The generated points lie in Bulgaria read in the 1950 system's zone 8,
    // which converts to geographic coordinates; the 1970 system has no
    // coefficients here.
    map.csystem = cs1950z8;
    const std::string otdel = normotdel(miktowin(start->compartment));
    const std::string pod = normpod(miktowin(trimblanks(start->name)));

    // Two properties cross the sub-compartment, one of another; a finding
    // names the second property.
    {
        tsedbfile se(map.name, map.gs().code());
        ASSERT_TRUE(se.isactive());
        for (auto [ekatte, masiv, imot, own] :
             {std::tuple{"04279", 15, 7, true}, {"04279", 15, 312, true}, {"65231", 3, 1, false}}) {
            tserec r;
            r.init(own ? otdel : std::string("99"), pod, ekatte, masiv, imot);
            r.area = 1200;
            r.plost = 5400;
            r.ntp = 2110;
            r.vs = 1;
            r.vt = 1;
            se.insert(r);
        }
        Terrdbfile errors(errortableowner(map));
        ASSERT_TRUE(errors.isactive());
        errors.append(terror(250, otdel, pod, 0, 0, 0, 0, 0, "04279.15.312", "", ""));
    }
    const std::string finding = terror(250, otdel, pod, 0, 0, 0, 0, 0, "04279.15.312", "", "").message();

    bool seen = false, compartment = false;
    int points = 0, geopoints = 0;
    QString firstx, geox, copied, label, shownotdel, podafter;
    std::string proposed, xlsproposed, seproposed;
    const std::filesystem::path folder = std::filesystem::path(map.name).parent_path();
    const std::filesystem::path exported = folder / "points.txt", pointsxls = folder / "points.xls",
                                sexls = folder / "imoti.xls";
    std::vector<std::filesystem::path> opened;
    QStringList cadnumbers, names, messages;
    std::vector<bool> red;
    kvtest::onmodal<TfPodotdeli>(
        [&](TfPodotdeli &card) {
            showpage(card, "Координати");
            auto *grid = child<QTableView>(card, "StringGrid1");
            points = grid->model()->rowCount();
            firstx = grid->model()->index(0, 2).data().toString();
            keepshot(card, "podtabs_coordinates");
            // The program-wide switch turns the points geographic, and back.
            auto *geo = child<QAbstractButton>(card, "CheckBox5");
            QTest::mouseClick(geo, Qt::LeftButton);
            geopoints = grid->model()->rowCount();
            geox = grid->model()->index(0, 2).data().toString();
            keepshot(card, "podtabs_geographic");
            EXPECT_TRUE(shellsettings().geographiccoords);
            QTest::mouseClick(geo, Qt::LeftButton);
            EXPECT_FALSE(shellsettings().geographiccoords);
            QApplication::clipboard()->clear();
            child<QAction>(card, "CopytoClipboard1")->trigger();
            copied = QApplication::clipboard()->text();
            // "Експорт в *.txt" to the file the save dialog is given.
            setsavefiledialoghook([&](QWidget &, tsavefiledialog &request) {
                proposed = request.folder + request.name;
                request.name = enginepath(exported);
                return true;
            });
            child<QAction>(card, "N9")->trigger();
            // Word from the menu and from the button: what the word processor is handed.
            office::setopener([&](const std::filesystem::path &file) {
                opened.push_back(file);
                return true;
            });
            child<QAction>(card, "WORD1")->trigger();
            QTest::mouseClick(child<QAbstractButton>(card, "Button16"), Qt::LeftButton);
            // The workbook of the points, from the button.
            setsavefiledialoghook([&](QWidget &, tsavefiledialog &request) {
                xlsproposed = request.name;
                request.name = enginepath(pointsxls);
                return true;
            });
            QTest::mouseClick(child<QAbstractButton>(card, "Button15"), Qt::LeftButton);
            setsavefiledialoghook({});

            showpage(card, "Сечения с имоти");
            auto *se = child<QTableView>(card, "DBGrid3");
            cadnumbers = column(se, 2);
            names = column(se, 4) + column(se, 5) + column(se, 6);
            for (int row = 0; row < se->model()->rowCount(); ++row)
                red.push_back(se->model()->index(row, 0).data(Qt::ForegroundRole).value<QColor>() ==
                              QColor(Qt::red));
            setsavefiledialoghook([&](QWidget &, tsavefiledialog &request) {
                seproposed = request.name;
                request.name = enginepath(sexls);
                return true;
            });
            QTest::mouseClick(child<QAbstractButton>(card, "Button24"), Qt::LeftButton);
            setsavefiledialoghook({});
            office::setopener({});
            keepshot(card, "podtabs_intersections");

            showpage(card, "Грешки за подотдела");
            auto *errs = child<QTableView>(card, "DBGrid4");
            messages = column(errs, 0);
            label = child<QLabel>(card, "Label1")->text();
            keepshot(card, "podtabs_findings");

            kvtest::onmodal<TfOtdeli>(
                [&](TfOtdeli &card) {
                    shownotdel = child<QComboBox>(card, "ComboBox1")->currentText();
                    card.reject();
                },
                &compartment);
            auto *otdelbutton = child<QAbstractButton>(card, "Button14");
            EXPECT_TRUE(otdelbutton->isEnabled());
            QTest::mouseClick(otdelbutton, Qt::LeftButton);
            EXPECT_TRUE(card.isVisible()) << "the card stays";
            podafter = child<QComboBox>(card, "cbpo")->currentText();
            card.reject();
        },
        &seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);

    EXPECT_GT(points, 2);
    EXPECT_EQ(geopoints, points);
    EXPECT_TRUE(firstx.contains('.')) << firstx.toStdString();
    // Latitude in degrees, minutes and seconds, about the Balkans'.
    const int degrees = geox.section(u("°"), 0, 0).toInt();
    EXPECT_TRUE(geox.contains(u("°")) && degrees >= 40 && degrees <= 44) << geox.toStdString();
    EXPECT_EQ(copied.count(u("\r\n")), points);
    EXPECT_TRUE(copied.startsWith(u("    1\t"))) << copied.toStdString();
    EXPECT_EQ(proposed, std::filesystem::path(map.name).parent_path().string() + "/pod_coo.txt");
    std::istringstream lines(bytesof(exported));
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, cp1251::fromutf8("Координати на точки за отдел ") + trimblanks(otdel) +
                        cp1251::fromutf8(" подотдел номер ") + trimblanks(pod) + "\r");
    int rows = 0;
    for (; std::getline(lines, line); ++rows) {
        std::istringstream cells(line);
        std::string cell;
        int count = 0;
        while (cells >> cell)
            ++count;
        // The point, X and Y, and the empty fourth column.
        EXPECT_EQ(count, 3) << line;
        EXPECT_EQ(line.substr(line.size() - 2), " \r") << line;
    }
    EXPECT_EQ(rows, points);

    // The word processor was handed each document once (the two workbooks
    // after them); LibreOffice reads the title, the headings and every point.
    const std::string title = cp1251::toutf8(pointstitle(trimblanks(otdel), trimblanks(pod)));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[0].extension(), ".rtf");
    EXPECT_NE(opened[0], opened[1]) << "each export is a new document";
    EXPECT_EQ(opened[2], pointsxls);
    EXPECT_EQ(opened[3], sexls);
    if (kvtest::havesoffice()) {
        kvtest::ttempdir work("podtabs_word");
        const std::string text = kvtest::sofficeconvert(opened[1], "txt:Text (encoded):UTF8", "txt", work.path());
        EXPECT_EQ(text.find(title), 3u) << text; // after the byte-order mark
        EXPECT_NE(text.find("№ на точка"), std::string::npos) << text;
        EXPECT_NE(text.find(firstx.toStdString()), std::string::npos) << text;
        // The title, each cell on a line of its own, the paragraph after the table.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 4 * (points + 1)) << text;
    }
    // The workbooks: the points under their headings, named after the
    // project and the sub-compartment; the crossing properties' list.
    EXPECT_EQ(xlsproposed, pointsxlsname(map.gs().code(), otdel, pod));
    EXPECT_EQ(seproposed, "imoti_list.xls");
    if (kvtest::havexlrd()) {
        kvtest::ttempdir work("podtabs_xls");
        auto facts = kvtest::xlrdfacts(kvtest::xlrddump(pointsxls, work.path()));
        EXPECT_EQ(facts["cell"].size(), size_t(4 * (points + 1)));
        EXPECT_NE(std::find(facts["cell"].begin(), facts["cell"].end(), "0 1 1 '№ на точка'"), facts["cell"].end());
        facts = kvtest::xlrdfacts(kvtest::xlrddump(sexls, work.path()));
        EXPECT_NE(std::find(facts["cell"].begin(), facts["cell"].end(), "2 2 1 '15.312'"), facts["cell"].end())
            << kvtest::xlrddump(sexls, work.path());
    }

    EXPECT_EQ(cadnumbers, (QStringList{u("15.7"), u("15.312")}));
    EXPECT_EQ(red, (std::vector<bool>{false, true}));
    // Kind of use, ownership and territory by the program's nomenclature.
    EXPECT_EQ(names, (QStringList{u("Широколистна гора"), u("Широколистна гора"), u("държавна публична"),
                                  u("държавна публична"), u("горска"), u("горска")}));

    EXPECT_TRUE(messages.contains(fromwin(finding))) << finding;
    EXPECT_EQ(label, u("Бр. грешки: ") + QString::number(messages.size()));

    EXPECT_TRUE(compartment);
    EXPECT_EQ(shownotdel.trimmed(), fromwin(trimblanks(otdel)));
    EXPECT_EQ(podafter.trimmed(), fromwin(trimblanks(pod))) << "back on its row";
}

// The card's buttons that lead out of it, by their published names: the
// reports, the sketch and the reference tables wait for their parts, the
// site-type scheme is there, and "Отдел" follows whether a compartment card is.
TEST_F(PodTabsCard, OutputButtonsByTheirNames)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tforestcards withoutotdel;
    struct tcase {
        const char *name, *caption;
        bool enabled, withoutotdel;
    } cases[] = {
        {"Button3", "Таксационно описание", false, false},
        {"Button18", "Схема", false, false},
        {"Button23", "Класификационна схема", true, true},
        {"Button20", "Таблица 7/Пр.4", false, false},
        {"Button21", "Таблица 8/Пр.6", false, false},
        {"Button22", "Таблица 9/Пр.7", false, false},
        {"Button14", "Отдел", true, false},
        // The exports are there; the property search waits for its part.
        {"Button15", "Експорт към EXCEL", true, true},
        {"Button16", "Експорт към WORD", true, true},
        {"Button24", "Експорт към Excel", true, true},
        {"Button17", "Покажи имот", false, false},
        {"Button19", "Покажи имот", false, false},
    };
    for (tcardservice *service : std::initializer_list<tcardservice *>{&cards_, &withoutotdel}) {
        installcardservice(service);
        const bool with = service == &cards_;
        bool seen = false;
        kvtest::onmodal<TfPodotdeli>(
            [&](TfPodotdeli &card) {
                for (const tcase &c : cases) {
                    auto *b = child<QAbstractButton>(card, c.name);
                    if (!b)
                        continue;
                    EXPECT_EQ(b->text(), u(c.caption)) << c.name;
                    EXPECT_EQ(b->isEnabled(), with ? c.enabled : c.withoutotdel) << c.name << " " << with;
                }
                card.reject();
            },
            &seen);
        run("Данни/Подотдел");
        EXPECT_TRUE(seen);
    }
}

// Damaged intersection and error tables are reported in the system's words
// when their page is looked at, not at every move behind other pages; the
// card moves on all the same and leaves the tables as they were.
TEST_F(PodTabsCard, DamagedTablesAreReportedOnTheirPagesAndTheCardGoesOn)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    const std::filesystem::path folder = std::filesystem::path(map.name).parent_path();
    const std::filesystem::path se = folder / (map.gs().code() + "se.dbf");
    const std::filesystem::path errors = findfile(Terrdbfile::tablefile(errortableowner(map)));
    ASSERT_TRUE(std::filesystem::exists(errors));
    for (const auto &damaged : {se, errors}) {
        std::ofstream out(damaged, std::ios::binary | std::ios::trunc);
        out << "not a table";
    }
    bool seen = false;
    QString first, second, label;
    size_t moved = 0, onse = 0, onerrors = 0;
    kvtest::onmodal<TfPodotdeli>(
        [&](TfPodotdeli &card) {
            showpage(card, "Сечи");
            first = child<QComboBox>(card, "cbpo")->currentText();
            answers.clear();
            QTest::mouseClick(child<QAbstractButton>(card, "BitBtn13"), Qt::LeftButton);
            second = child<QComboBox>(card, "cbpo")->currentText();
            moved = answers.asked().size();
            showpage(card, "Сечения с имоти");
            onse = answers.asked().size();
            showpage(card, "Грешки за подотдела");
            onerrors = answers.asked().size();
            label = child<QLabel>(card, "Label1")->text();
            card.reject();
        },
        &seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    EXPECT_NE(second, first);
    EXPECT_EQ(moved, 0u);
    EXPECT_EQ(onse, 1u);
    EXPECT_EQ(onerrors, 2u);
    EXPECT_EQ(label, u("Бр. грешки: 0"));
    for (const tmsgrequest &m : answers.asked())
        EXPECT_FALSE(m.text.empty());
    EXPECT_EQ(bytesof(se), "not a table");
    EXPECT_EQ(bytesof(errors), "not a table");
}

} // namespace
