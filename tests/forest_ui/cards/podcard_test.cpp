// The sub-compartment card through the real main window and map window: a
// generated project imported from the menu and tested, the card opened from
// the data menu on the map's current contour and from the error list, moved
// through the rows with the map following, a descriptive field edited and
// read back from the table after the project is opened again, and a project
// that may not be edited keeping every field read-only.
#include "forest/ui/choosers.h"
#include "forest/ui/dv.h"
#include "forest/ui/insmethod.h"
#include "forest/ui/mesto.h"
#include "forest/ui/newpod.h"
#include "forest/ui/podotdeli.h"
#include "forest/ui/searchedit.h"
#include "foundation/codepage.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/otdels.h"
#include "platform/db/dbf.h"
#include "project/checks/checkrun.h"
#include "project/findings/errdbfile.h"
#include "project/tables/dmdata.h"
#include "project/tables/projdbfile.h"
#include "project/tables/tablelayer.h"
#include "shell/projcad.h"
#include "shell/ui/childtools.h"
#include "shell/ui/mainform.h"
#include "shell/ui/projcad.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/support/onmodal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

std::string bytesof(const std::filesystem::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PodCard : public tmainroad
{
  protected:
    void SetUp() override
    {
        tmainroad::SetUp();
        installcardservice(&cards_);
    }
    void TearDown() override
    {
        installcardservice(nullptr);
        tmainroad::TearDown();
    }

    // A generated enterprise, imported and tested from the menu.
    TMDIChild *importtested()
    {
        tzemgenoptions options;
        options.compartments = 3;
        options.subcompartments = 6;
        options.hunting = false;
        options.seed = 7;
        generated_ = generatezem(options);
        TMDIChild *window = importfrommenu(writezem(generated_, "Gora.zem"));
        if (!window)
            return nullptr;
        settle(*window);
        run("Тест/Тест на данните");
        settle(*window);
        return window;
    }
    std::filesystem::path pofile(const tafile &map) const
    {
        std::string folder, name, extension;
        splitfilename(map.name, folder, name, extension);
        return findfile(folder + map.gs().code() + "po.dbf");
    }
    // Runs the step on the card once it shows; a card the step leaves open is closed.
    static void oncard(std::function<void(TfPodotdeli &)> step, bool &seen)
    {
        kvtest::onmodal<TfPodotdeli>(
            [step](TfPodotdeli &card) {
                step(card);
                if (card.isVisible())
                    card.reject();
            },
            &seen);
    }
    template <class T> static T *child(QWidget &card, const char *name)
    {
        T *found = card.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void press(QWidget &card, const char *button)
    {
        QTest::mouseClick(child<QAbstractButton>(card, button), Qt::LeftButton);
        QApplication::processEvents();
    }
    static std::string shownpod(TfPodotdeli &card)
    {
        return trimblanks(towin(child<QComboBox>(card, "cbpo")->currentText()));
    }
    // The first contour of a sub-compartment whose name is or is not a forest one.
    static tcontour *contourof(tafile &map, bool forest)
    {
        for (int32_t i = 0; i < map.otdels().count(); ++i)
            for (tcontour *c = map.otdels().at(i)->contours; c; c = c->next)
                if (isnonforest(miktowin(c->name)) != forest)
                    return c;
        return nullptr;
    }
    static int pageof(TfPodotdeli &card, const char *caption)
    {
        for (int i = 0; i < card.pages()->count(); ++i)
            if (card.pages()->tabText(i) == u(caption))
                return i;
        return -1;
    }

    tforestcards cards_;
    tzemgenfile generated_;
};

TEST_F(PodCard, FromTheMapMovesWithTheMapAndPostsAnEditedField)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    ASSERT_TRUE(editpermitted());
    tcontour *start = contourof(map, true);
    ASSERT_NE(start, nullptr);
    map.curcontour = start;
    map.curotdel = start->owner;

    bool seen = false;
    std::string first, second, edited;
    std::string followed;
    QString caption;
    oncard(
        [&](TfPodotdeli &card) {
            caption = card.windowTitle();
            first = shownpod(card);
            // A working project may be edited: the commands are open.
            EXPECT_TRUE(child<QAbstractButton>(card, "Button4")->isEnabled());
            EXPECT_TRUE(child<QAbstractButton>(card, "Button13")->isEnabled());
            press(card, "BitBtn13");
            second = shownpod(card);
            followed = map.curcontour ? miktowin(trimblanks(map.curcontour->name)) : std::string();
            QLineEdit *shema = child<QLineEdit>(card, "SHEMAL");
            EXPECT_FALSE(shema->isReadOnly());
            shema->setFocus();
            shema->selectAll();
            // The test keyboard knows Latin keys only; the rest as an input method puts it.
            QTest::keyClicks(shema, "3");
            shema->insert(u("Бк2Кл"));
            edited = second;
            // A Natura 2000 zone's code: digits only, named from its table,
            // and its box ticked.
            QLineEdit *zone = child<QLineEdit>(card, "ZONANH");
            zone->setFocus();
            zone->selectAll();
            answers.clear();
            QTest::keyClicks(zone, "B308");
            EXPECT_EQ(zone->text(), "308");
            ASSERT_EQ(answers.asked().size(), 1u);
            EXPECT_EQ(answers.asked()[0].text, w("Това поле може да съдържа само цифри!"));
            emit zone->editingFinished();
            EXPECT_EQ(child<QLineEdit>(card, "ZONANHname")->text(), u("Верила"));
            EXPECT_TRUE(child<QAbstractButton>(card, "CheckBox3")->isChecked());
            // "Избран" goes to the map's current contour when the card closes.
            child<QAbstractButton>(card, "CheckBox1")->setChecked(true);
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    EXPECT_EQ(first, miktowin(trimblanks(start->name)));
    EXPECT_NE(second, first);
    EXPECT_EQ(followed, second) << "the map's current contour follows the card";
    ASSERT_NE(map.curcontour, nullptr);
    EXPECT_EQ(map.curcontour->selected, 1);
    EXPECT_TRUE(caption.startsWith(u("Информация за отдел: "))) << caption.toStdString();

    // Opened again, the project's table holds the edit.
    const std::filesystem::path po = pofile(map);
    const std::string otdel = trimblanks(miktowin(start->compartment));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    db::Table fresh(po, db::Table::Mode::readonly);
    bool found = false;
    for (fresh.first(); !fresh.eof(); fresh.next())
        if (trimblanks(fresh.asstring("POD")) == edited && trimblanks(fresh.asstring("OTDEL")) == otdel)
            found = fresh.asstring("SHEMAL") == w("3Бк2Кл");
    EXPECT_TRUE(found);

    // And so does another dBase reader: GDAL's, the texts as the file holds them.
    if (std::system("command -v ogrinfo >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ogrinfo (gdal-bin) is not installed";
    const std::string command = "ogrinfo --config SHAPE_ENCODING \"\" -ro -al -q '" + po.string() + "' 2>&1";
    std::FILE *pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ASSERT_EQ(::pclose(pipe), 0) << out;
    std::vector<std::map<std::string, std::string>> features;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("OGRFeature", 0) == 0)
            features.emplace_back();
        const size_t eq = line.find(" = "), paren = line.find(" (");
        if (!features.empty() && eq != std::string::npos && paren != std::string::npos && paren < eq) {
            const size_t start = line.find_first_not_of(' ');
            features.back()[line.substr(start, paren - start)] = trimblanks(line.substr(eq + 3));
        }
    }
    int matches = 0;
    for (auto &f : features)
        if (f["POD"] == edited && f["OTDEL"] == otdel) {
            ++matches;
            EXPECT_EQ(f["SHEMAL"], w("3Бк2Кл"));
        }
    EXPECT_EQ(matches, 1) << out.substr(0, 2000);
}

// The inspector's road through the windows: a project imported and tested is
// shown in the card for viewing only; the register form's menu accepts it and
// makes a working copy, whose card takes the correction into the copy's
// tables while the tested project's stay as they were.
TEST_F(PodCard, ATestedProjectIsAcceptedAndItsWorkingCopyCorrected)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    // The register of the process holds no row of the project folder an
    // earlier test made a working one.
    tablelayer().projects()->close();
    tablelayer().cadloc()->close();
    for (const char *table : {"projects.dbf", "cadloc.dbf"})
        std::filesystem::remove(nativepath(registerfolder()) / table);
    projcadmemory().reset();
    registerprojcad();
    struct tunregister {
        ~tunregister()
        {
            projcadmemory().reset();
            settargetavailable(ttarget::projregister, false);
        }
    } unregister;
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    form->UpdateMenuItems();
    const std::string tested = window->curmapfile()->name;
    const std::filesystem::path testedpo = pofile(*window->curmapfile());
    const std::string testedbytes = bytesof(testedpo);
    const auto shown = [&](bool &writable) {
        QString caption;
        bool seen = false;
        oncard(
            [&](TfPodotdeli &card) {
                caption = card.windowTitle();
                QLineEdit *shema = child<QLineEdit>(card, "SHEMAL");
                writable = !shema->isReadOnly() && child<QAbstractButton>(card, "Button4")->isEnabled();
                if (writable) {
                    shema->setFocus();
                    shema->selectAll();
                    QTest::keyClicks(shema, "77");
                }
                press(card, "Button2");
            },
            seen);
        run("Данни/Подотдел");
        EXPECT_TRUE(seen);
        return caption;
    };
    const QString viewonly = u("(само за преглед)");
    bool writable = true;
    const QString first = shown(writable);
    EXPECT_TRUE(first.endsWith(viewonly));
    EXPECT_FALSE(writable);
    // The directorate is named once: the nomenclature holds its bare name.
    EXPECT_TRUE(first.contains(u("РДГ: София"))) << first.toStdString();
    EXPECT_FALSE(first.contains(u("РДГ РДГ")) || first.contains(u("РДГ: РДГ"))) << first.toStdString();

    // The register form's menu: accept, then the working copy.
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto *f = dynamic_cast<Tfprojcad *>(QApplication::activeModalWidget());
        if (!f)
            return;
        seen = true;
        QAction *accept = f->menuitem(f->projectmenu(), u("Приемане на проект"));
        QAction *working = f->menuitem(f->projectmenu(), u("Работен проект"));
        f->updatemenus();
        EXPECT_TRUE(accept->isVisible() && accept->isEnabled());
        EXPECT_TRUE(working->isVisible() && !working->isEnabled());
        answers.answer(mrYes);
        accept->trigger();
        f->updatemenus();
        EXPECT_FALSE(accept->isEnabled());
        EXPECT_TRUE(working->isEnabled());
        answers.answer(mrYes);
        working->trigger();
        f->reject();
    });
    run("Горскостопански планове");
    ASSERT_TRUE(seen);
    window = activewindow();
    ASSERT_NE(window, nullptr);
    tafile &copy = *window->curmapfile();
    ASSERT_NE(copy.name, tested);
    EXPECT_NE(copy.name.find("_RAB/"), std::string::npos) << copy.name;
    EXPECT_TRUE(window->mapfilemaybechanged());

    EXPECT_FALSE(shown(writable).endsWith(viewonly));
    EXPECT_TRUE(writable);
    EXPECT_NE(bytesof(pofile(copy)).find("77"), std::string::npos) << "the copy holds the correction";
    EXPECT_EQ(bytesof(testedpo), testedbytes) << "the tested project is as it was";
    QAction *save = form->action("FileSave");
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isEnabled());
}

TEST_F(PodCard, AProjectThatMayNotBeEditedKeepsEveryFieldReadOnly)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    // An accepted project is not edited any more.
    map.project.status = psAccepted;
    form->UpdateMenuItems();
    ASSERT_FALSE(editpermitted());
    tcontour *start = contourof(map, true);
    ASSERT_NE(start, nullptr);
    map.curcontour = start;
    const std::filesystem::path po = pofile(map);
    const std::string before = [&] {
        std::ifstream in(po, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    bool seen = false;
    int writable = 0, fields = 0;
    oncard(
        [&](TfPodotdeli &card) {
            for (QLineEdit *e : card.findChildren<QLineEdit *>())
                if (!e->objectName().isEmpty() && e->isEnabled() && e->parentWidget() != nullptr &&
                    !qobject_cast<QComboBox *>(e->parentWidget())) {
                    ++fields;
                    writable += e->isReadOnly() ? 0 : 1;
                }
            for (const char *name :
                 {"Button4", "Button5", "Button6", "Button7", "Button8", "Button10", "Button12"})
                EXPECT_FALSE(child<QAbstractButton>(card, name)->isEnabled()) << name;
            QLineEdit *shema = child<QLineEdit>(card, "SHEMAL");
            shema->setFocus();
            QTest::keyClicks(shema, u("XYZ"));
            press(card, "BitBtn13");
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    EXPECT_GT(fields, 40);
    EXPECT_EQ(writable, 0);
    const std::string after = [&] {
        std::ifstream in(po, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    EXPECT_TRUE(before == after) << "reading never writes";
}

TEST_F(PodCard, EachKindOfRowReturnsToItsPageAndTheErrorListOpensTheCard)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    tcontour *forest = contourof(map, true);
    tcontour *other = contourof(map, false);
    ASSERT_NE(forest, nullptr);
    ASSERT_NE(other, nullptr);
    map.curcontour = forest;

    bool seen = false;
    int forestpage = -1, otherpage = -1, back = -1, again = -1;
    bool cuttingsonother = true, errorsonother = false;
    oncard(
        [&](TfPodotdeli &card) {
            QTabWidget *pages = card.pages();
            // The tab groups in their order, the absent ones left out.
            QStringList captions;
            for (int i = 0; i < pages->count(); ++i)
                captions << pages->tabText(i);
            // The groups' tabs in the card's order, those not built left out.
            const QStringList order = u("Сечи,Дървесен вид,Бъдещ състав,Предназначение,Почви,Други данни,"
                                        "Координати,Сечения с имоти,Грешки за подотдела")
                                          .split(",");
            QStringList expected;
            for (const QString &tab : order)
                if (captions.contains(tab))
                    expected << tab;
            EXPECT_EQ(captions, expected);
            for (const char *tab : {"Сечи", "Предназначение", "Почви", "Други данни"})
                EXPECT_TRUE(captions.contains(u(tab))) << tab;
            pages->setCurrentIndex(pageof(card, "Почви"));
            forestpage = pages->currentIndex();
            for (int i = 0; i < pages->count(); ++i) {
                pages->setCurrentIndex(i);
                QApplication::processEvents();
                if (const char *dir = std::getenv("KV_SHOTS"))
                    card.grab().save(QString::fromLocal8Bit(dir) + "/podcard-" + QString::number(i) + ".png");
            }
            pages->setCurrentIndex(forestpage);
            auto *cbo = child<QComboBox>(card, "cbo");
            auto *cbpo = child<QComboBox>(card, "cbpo");
            cbo->setCurrentText(fromwin(miktowin(other->compartment)));
            card.cboClick();
            cbpo->setCurrentText(fromwin(miktowin(trimblanks(other->name))));
            card.cbpoClick();
            EXPECT_EQ(shownpod(card), miktowin(trimblanks(other->name)));
            cuttingsonother = pages->isTabVisible(pageof(card, "Сечи"));
            pages->setCurrentIndex(pageof(card, "Други данни"));
            otherpage = pages->currentIndex();
            cbo->setCurrentText(fromwin(miktowin(forest->compartment)));
            card.cboClick();
            cbpo->setCurrentText(fromwin(miktowin(trimblanks(forest->name))));
            card.cbpoClick();
            back = pages->currentIndex();
            cbo->setCurrentText(fromwin(miktowin(other->compartment)));
            card.cboClick();
            cbpo->setCurrentText(fromwin(miktowin(trimblanks(other->name))));
            card.cbpoClick();
            again = pages->currentIndex();
            errorsonother = true;
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    EXPECT_FALSE(cuttingsonother);
    EXPECT_TRUE(errorsonother);
    EXPECT_EQ(back, forestpage);
    EXPECT_EQ(again, otherpage);

    // "Показване" of a finding of a sub-compartment opens its card.
    terror finding(154);
    finding.otdel = trimblanks(miktowin(forest->compartment));
    finding.otdel.insert(0, 5 - finding.otdel.size(), ' ');
    finding.pod = normpod(miktowin(trimblanks(forest->name)));
    bool opened = false;
    std::string shown;
    oncard([&](TfPodotdeli &card) { shown = shownpod(card); }, opened);
    showfinding(*window, finding);
    ASSERT_TRUE(opened);
    EXPECT_EQ(shown, miktowin(trimblanks(forest->name)));
}

} // namespace

namespace
{

// The findings of the map's error table colour the fields of their row only,
// and the colours of one row do not stay for the next.
TEST_F(PodCard, FindingsOfTheErrorTableColourTheirRow)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    tcontour *start = contourof(map, true);
    ASSERT_NE(start, nullptr);
    map.curcontour = start;
    std::string otdel = trimblanks(miktowin(start->compartment));
    otdel.insert(0, 5 - otdel.size(), ' ');
    const std::string pod = normpod(miktowin(trimblanks(start->name)));
    {
        Terrdbfile errors(errortableowner(map));
        ASSERT_TRUE(errors.isactive());
        errors.append(terror(154, otdel, pod, 0, 0, 0, 0, 0, "", "", ""));
        errors.append(terror(221, otdel, pod, 0, 4, 0, 0, 48, "", "", ""));
    }
    auto base = [](TfPodotdeli &card, const char *field) {
        return child<QLineEdit>(card, field)->palette().color(QPalette::Base);
    };
    bool seen = false;
    QColor soil, kind, mech, soilnext;
    oncard(
        [&](TfPodotdeli &card) {
            soil = base(card, "POCHVA");
            kind = base(card, "VG18");
            mech = base(card, "MEHS");
            press(card, "BitBtn13");
            soilnext = base(card, "POCHVA");
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    // Red for an error, fuchsia for a possible one; the code decides.
    auto colourof = [](int32_t cod) { return QColor(errortype(cod) == 2 ? Qt::magenta : Qt::red); };
    EXPECT_EQ(soil, colourof(154));
    EXPECT_EQ(kind, colourof(221));
    EXPECT_EQ(mech, QColor(Qt::white));
    EXPECT_EQ(soilnext, QColor(Qt::white));
}

// "Класификационна схема" shows the site-type details of the row's site type
// in its sub-region.
TEST_F(PodCard, TheClassificationSchemeShowsTheRowsSiteType)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    map.curcontour = contourof(map, true);
    ASSERT_NE(map.curcontour, nullptr);
    bool seen = false;
    QString site, caption;
    oncard(
        [&](TfPodotdeli &card) {
            site = child<QLineEdit>(card, "MESTORASTE")->text().trimmed();
            kvtest::onmodal<Tfmesto>([&caption](Tfmesto &details) {
                caption = details.windowTitle();
                details.reject();
            });
            press(card, "Button23");
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    ASSERT_FALSE(site.isEmpty());
    EXPECT_TRUE(caption.startsWith(u("Месторастене ") + site + " ")) << caption.toStdString();
}

} // namespace

namespace
{

// With the forms' cards installed, the sub-compartment card's and the
// hunting cards' commands are live, and the compartment card's follow
// whether one is plugged in.
TEST_F(PodCard, OnlyTheCardsThatExistAreOffered)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    struct tcase {
        const char *item;
        bool withoutotdel, withotdel;
    } cases[] = {
        {"Данни/Подотдел", true, true},
        {"Данни/Отдел", false, true},
        // The hunting cards come with the forms.
        {"Данни/Ловен район", true, true},
        {"Данни/Ловище", true, true},
        {"Данни/Фуражна база и др.", true, true},
    };
    form->UpdateMenuItems();
    for (const tcase &c : cases) {
        ASSERT_NE(menu(c.item), nullptr) << c.item;
        EXPECT_EQ(menu(c.item)->isEnabled(), c.withoutotdel) << c.item;
    }
    bool asked = false;
    cards_.setotdelcard([&](tmapwindow &, tafile &, const std::string &) { asked = true; });
    installcardservice(&cards_);
    form->UpdateMenuItems();
    for (const tcase &c : cases)
        EXPECT_EQ(menu(c.item)->isEnabled(), c.withotdel) << c.item;
    run("Данни/Отдел");
    EXPECT_TRUE(asked);
}

// The editing commands from the card the map window opens: a new
// sub-compartment through the number dialog, a species row added at the end
// of its list, the map's contour renamed with its sub-compartment and then
// deleted from the tables and the map; each read back from the files.
TEST_F(PodCard, EditingCommandsChangeTheTablesAndTheMap)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    TMDIChild *window = importtested();
    ASSERT_NE(window, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeworking(*window->curmapfile()));
    window = reopen(window);
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    tcontour *start = contourof(map, true);
    ASSERT_NE(start, nullptr);
    map.curcontour = start;
    map.curotdel = start->owner;
    const std::string otdel = trimblanks(miktowin(start->compartment));
    const std::string pod = miktowin(trimblanks(start->name));
    const std::filesystem::path po = pofile(map);
    std::filesystem::path dv = po;
    dv.replace_filename(map.gs().code() + "dv.dbf");
    dv = findfile(dv.string());
    // The rows of the compartment in another reader's view: POD, and for
    // the species table NUMBER=H/D.
    const auto rows = [&](const std::filesystem::path &file, const std::string &ofpod) {
        db::Table t(file, db::Table::Mode::readonly);
        std::vector<std::string> out;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            if (trimblanks(t.asstring("OTDEL")) == otdel &&
                (ofpod.empty() || trimblanks(t.asstring("POD")) == ofpod))
                out.push_back(ofpod.empty()
                                  ? trimblanks(t.asstring("POD"))
                                  : trimspaces(t.asstring("NUMBER")) + "=" + trimspaces(t.asstring("H")) +
                                        "/" + trimspaces(t.asstring("D")));
        return out;
    };
    const std::vector<std::string> podsbefore = rows(po, "");
    const std::vector<std::string> speciesbefore = rows(dv, pod);
    const auto onmap = [&](const std::string &name) {
        tcontour *c = nullptr;
        return map.findpodotdel(wintomik(otdel), wintomik(name), c);
    };
    ASSERT_TRUE(onmap(pod));

    bool seen = false;
    std::string added, chosen, vpshown;
    std::vector<std::string> speciesadded;
    int shownrows = 0;
    oncard(
        [&](TfPodotdeli &card) {
            // "Нов": the compartment is offered, the sub-compartment typed.
            QString offered;
            kvtest::onmodal<TfNewPod>([&](TfNewPod &d) {
                offered = child<QLineEdit>(d, "Edit1")->text();
                child<QLineEdit>(d, "Edit2")->setText(u("я"));
                child<QPushButton>(d, "OKButton")->click();
            });
            press(card, "Button4");
            EXPECT_EQ(trimblanks(towin(offered)), otdel);
            added = shownpod(card);

            // A code chosen for "Вид подотдел" is stored in the new row.
            kvtest::onmodal<TfSearchEdit>([&](TfSearchEdit &chooser) {
                chooser.model().movetorow(1);
                std::string second;
                chooser.controller().chosen(chosen, second);
                chooser.accept();
            });
            press(card, "VPchoose");
            vpshown = towin(child<QLineEdit>(card, "VP")->text());

            // Back on the first row, a species row at the end of its list.
            child<QComboBox>(card, "cbpo")->setCurrentText(fromwin(pod));
            card.cbpoClick();
            EXPECT_EQ(shownpod(card), pod);
            card.pages()->setCurrentIndex(pageof(card, "Дървесен вид"));
            kvtest::onmodal<TfInsMethod>([&](TfInsMethod &d) {
                child<QRadioButton>(d, "RadioButton4")->setChecked(true);
                child<QPushButton>(d, "OKButton")->click();
            });
            kvtest::onmodal<Tfdv>([&](Tfdv &d) {
                child<QLineEdit>(d, "Edit10")->setText("12.6");
                child<QLineEdit>(d, "Edit12")->setText("34");
                child<QPushButton>(d, "Button1")->click();
            });
            press(card, "Button7");
            speciesadded = rows(dv, pod);
            shownrows = card.findChild<QTableView *>("DBGrid1")->model()->rowCount();

            // "Преномериране" to "ю", on the map too.
            kvtest::onmodal<TfNewPod>([&](TfNewPod &d) {
                child<QLineEdit>(d, "Edit2")->setText(u("ю"));
                child<QPushButton>(d, "OKButton")->click();
            });
            answers.answer(mrYes);
            press(card, "Button6");
            EXPECT_EQ(shownpod(card), w("ю"));

            // "Изтриване", and from the map.
            answers.answer(mrYes);
            answers.answer(mrYes);
            press(card, "Button5");
            EXPECT_NE(shownpod(card), w("ю"));
            press(card, "Button2");
        },
        seen);
    run("Данни/Подотдел");
    ASSERT_TRUE(seen);
    EXPECT_EQ(added, w("я"));
    EXPECT_FALSE(trimspaces(chosen).empty());
    EXPECT_EQ(vpshown, trimspaces(chosen));
    {
        db::Table t(po, db::Table::Mode::readonly);
        bool found = false;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            if (trimblanks(t.asstring("OTDEL")) == otdel && trimblanks(t.asstring("POD")) == w("я"))
                found = trimspaces(t.asstring("VP")) == trimspaces(chosen);
        EXPECT_TRUE(found) << "the chosen code is in the table";
    }
    // The species row went in at the end, height and diameter as typed.
    std::vector<std::string> expected = speciesbefore;
    expected.push_back(std::to_string(speciesbefore.size() + 1) + "=12.6/34");
    EXPECT_EQ(speciesadded, expected);
    EXPECT_EQ(shownrows, int(expected.size()));
    EXPECT_FALSE(onmap(pod));
    EXPECT_FALSE(onmap(w("ю"))) << "the renamed contour went with its sub-compartment";

    std::vector<std::string> podsafter = podsbefore;
    podsafter.erase(std::find(podsafter.begin(), podsafter.end(), pod));
    podsafter.push_back(w("я"));
    EXPECT_EQ(rows(po, ""), podsafter);
    EXPECT_TRUE(rows(dv, pod).empty());
    EXPECT_TRUE(rows(dv, w("ю")).empty());
}

} // namespace
