// The visibility dialog from the menu of the real main window: the ten lists
// show the ranges, "Направи" stores the chosen limits and, on Yes, gives the
// lines of the map file their visibility; "Отказ" leaves everything.
#include "foundation/ask.h"
#include "foundation/gobject.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/elements/lines.h"
#include "shell/ui/vidimost.h"
#include "tests/shell_ui/editwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

// Turns a UTF-8 literal into a QString, so that expected texts compare directly with widget texts
// and with messages passed through fromwin.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// The line type that follows the limits of vgRiversAndRoads; type 1, used for the plain line,
// follows another group.
constexpr uint8_t rivertype = 14;

// The limits live in enginevars(), which outlasts a single window, so each test starts from and
// leaves behind reset values.
class Vidimost : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // The base builds the main window first; the reset after it drops any limits that step may
        // have left.
        kvtest::teditwindow::SetUp();
        enginevars().reset();
    }
    void TearDown() override
    {
        enginevars().reset();
        kvtest::teditwindow::TearDown();
    }
    // A river and a plain line; both drawn at every scale as they were made.
    TMDIChild &openrivermap()
    {
        tafile map;
        map.insertline(newtwopointline(&map.points(), rivertype, 0, 0, 1000, 0), rivertype);
        map.insertline(newtwopointline(&map.points(), 1, 0, 1000, 1000, 1000), 1);
        map.calcextents();
        return openmapfile(map, "rivers.a");
    }
    // Reads the first line of a type's list. The list must not be empty; openrivermap puts exactly
    // one line in each of the two lists used.
    static const tline &lineof(tafile &map, uint8_t type) { return *map.lines(type).head; }
};

struct tvidcase {
    const char *what;
    // Taken in the order the questions come: the one from Button3 before the one from Button1.
    std::vector<int> answers; // to the questions in turn
    // Must end by closing the dialog, or the menu command that opened it never returns.
    std::function<void(Tfvidimost &)> act;
    bool accepted;
    tscalerange rivers;    // the range of "Реки и пътища" after
    tscalerange riverline; // the river's own range after
    tscalerange plainline; // the plain line's
    uint8_t subareas;      // the upper end of "Площи на подотдели" after
    std::vector<const char *> asked;
};

TEST_F(Vidimost, TheDialogStoresTheLimitsOnNapraviAndRecomputesTheLinesOnYes)
{
    const char *question = "Желаете ли да определите видимостите на елементите в файла?";
    const char *standard = "Желаете ли да възстановите стандартните видимостите?";
    auto choose = [](Tfvidimost &d, int group, int item) { d.list(group)->setCurrentIndex(item); };
    // Buttons go by object name: Button1 is "Направи", Button2 "Отказ" and Button3 "Стандартни". A
    // wrong name would give a null pointer here.
    auto press = [](Tfvidimost &d, const char *name) { d.findChild<QPushButton *>(name)->click(); };
    const tscalerange whole{0, maxscaleindex};
    // Before each case "Площи на подотдели" reaches 1:1000 (4) from 1:250 (2).
    const std::vector<tvidcase> cases{
        {"1:5000 for rivers, No: stored, the lines keep theirs",
         {mrNo},
         [&](Tfvidimost &d) {
             // A list's items begin at upper end 1, so item i stores i + 1: item 7, 1:5000, gives
             // the range {0, 8}.
             choose(d, vgRiversAndRoads, 7);
             press(d, "Button1");
         },
         true,
         {0, 8},
         whole,
         whole,
         4,
         {question}},
        {"1:5000 for rivers, Yes: every line takes its group's range",
         {mrYes},
         [&](Tfvidimost &d) {
             // Only the rivers' limit is changed, yet on Yes the plain line also moves, from whole
             // to its own group's default {0, 9}.
             choose(d, vgRiversAndRoads, 7);
             press(d, "Button1");
         },
         true,
         {0, 8},
         {0, 8},
         {0, 9},
         4,
         {question}},
        {"Отказ stores nothing",
         {},
         [&](Tfvidimost &d) {
             choose(d, vgRiversAndRoads, 7);
             choose(d, vgSubcompartmentAreas, 0);
             press(d, "Button2");
         },
         false,
         {0, 11},
         whole,
         whole,
         4,
         {}},
        {"Стандартни, then Отказ: nothing changes",
         {mrYes},
         [&](Tfvidimost &d) {
             press(d, "Button3");
             press(d, "Button2");
         },
         false,
         {0, 11},
         whole,
         whole,
         4,
         {standard}},
        {"Стандартни, then Направи: the defaults, lower ends too",
         {mrYes, mrNo},
         [&](Tfvidimost &d) {
             // Loading the defaults replaces both ends: the areas go from {2, 4} to {0, 9}.
             // Choosing a list item sets only the upper end.
             press(d, "Button3");
             press(d, "Button1");
         },
         true,
         {0, 11},
         whole,
         whole,
         9,
         {standard, question}},
        {"Стандартни answered No keeps the lists",
         {mrNo, mrNo},
         [&](Tfvidimost &d) {
             press(d, "Button3");
             press(d, "Button1");
         },
         true,
         {0, 11},
         whole,
         whole,
         4,
         {standard, question}},
    };
    bool shot = false;
    TMDIChild &window = openrivermap();
    tafile &map = *window.curmapfile();
    for (const tvidcase &k : cases) {
        SCOPED_TRACE(k.what);
        // All cases share one map, and the Yes case changes both lines, so their ranges and the
        // saved mark are put back before each.
        map.lines(rivertype).head->range = whole;
        map.lines(1).head->range = whole;
        map.saved = 1;
        enginevars().reset();
        // Both ends differ from the default {0, 9}, so a case can tell whether the lower end was
        // restored or kept.
        enginevars().visranges[vgSubcompartmentAreas] = {2, 4};
        const uint64_t revision = map.revision;
        // Declared before the scope that refers to it, so it is destroyed after the scope has
        // ended.
        tscriptedasker answers(k.answers);
        taskerscope scope(&answers);
        bool seen = false;
        // The dialog is modal and run() blocks while it is open, so the checks are queued first
        // and fire inside the dialog's own event loop.
        QTimer::singleShot(0, form_.get(), [&] {
            auto *d = dynamic_cast<Tfvidimost *>(QApplication::activeModalWidget());
            // A failed ASSERT leaves only this lambda, not the test; seen stays false and is
            // checked after run() returns.
            ASSERT_NE(d, nullptr);
            seen = true;
            EXPECT_EQ(d->windowTitle(), u("Определяне на видимостите"));
            // The lists show the ranges now in force.
            EXPECT_EQ(d->list(vgSubcompartmentAreas)->currentText(), u("1:      1000"));
            EXPECT_EQ(d->list(vgRiversAndRoads)->currentText(), u("1:     50000"));
            EXPECT_EQ(d->list(vgCompartmentNumbers)->count(), 20);
            EXPECT_EQ(d->list(vgCompartmentNumbers)->itemText(19), u("1:  10000000"));
            EXPECT_FALSE(d->findChild<QCheckBox *>("CheckBox1")->isEnabled());
            // One picture is enough: it is taken in the first case, and only when the variable is
            // set.
            if (!shot && std::getenv("KV_SHOTS")) {
                d->grab().save(QString::fromUtf8(std::getenv("KV_SHOTS")) + "/vidimost.png");
                shot = true;
            }
            k.act(*d);
        });
        run("Обекти/Генерализация/Видимости");
        EXPECT_TRUE(seen);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        const auto &ranges = enginevars().visranges;
        EXPECT_EQ(ranges[vgRiversAndRoads], k.rivers);
        EXPECT_EQ(ranges[vgSubcompartmentAreas].high, k.subareas);
        // An upper end of 9 marks the case that stored the defaults, where the lower end falls to
        // 0; elsewhere it stays 2.
        EXPECT_EQ(ranges[vgSubcompartmentAreas].low, k.subareas == 9 ? 0 : 2);
        EXPECT_EQ(lineof(map, rivertype).range, k.riverline);
        EXPECT_EQ(lineof(map, 1).range, k.plainline);
        // The river's range leaves whole only when the lines were recomputed, so this one value
        // also predicts the new revision and the cleared saved mark.
        const bool recomputed = !(k.riverline == whole);
        EXPECT_EQ(map.revision != revision, recomputed) << "the map is changed only by the recomputation";
        EXPECT_EQ(map.saved == 0, recomputed);
        // Must be read before settle() below, which lets the pending paint happen; otherwise it
        // would also leak into the next case.
        EXPECT_EQ(window.paintpending(), k.accepted) << "a window redrawn with the new limits";
        std::vector<QString> asked;
        // Whole lists are compared, so a missing, extra or reordered question fails too.
        for (const tmsgrequest &r : answers.asked())
            asked.push_back(fromwin(r.text));
        std::vector<QString> expected;
        for (const char *q : k.asked)
            expected.push_back(u(q));
        EXPECT_EQ(asked, expected);
        settle(window);
    }
}

} // namespace
