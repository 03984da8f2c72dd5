// The one-number dialog, the comb-line dialog and the about box driven as a
// user would; and the double line at a distance and the comb line from the
// line bar of the real main window and map window, through their dialogs,
// shown at once and undone.
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "shell/mapcommands.h"
#include "shell/mapcommands_comb.h"
#include "shell/ui/about.h"
#include "shell/ui/dialreal.h"
#include "shell/ui/grebenpara.h"
#include "shell/ui/pickers.h"
#include "tests/shell_ui/editwindow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <cmath>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <utime.h>

namespace
{

using kvtest::differences;

// Literals in this file are UTF-8, so expected texts pass through here, while messages recorded by
// the asker pass through fromwin. Both sides of a comparison are then QString and Cyrillic text
// compares by character.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// When the folder KV_SHOTS names is set, the dialog's picture is saved there.
void shoot(QWidget &dialog, const char *name)
{
    // An unset and an empty variable both mean that no picture is taken, so a plain test run
    // writes no image.
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Pending show, layout and paint events are handled first, so that the grabbed picture has the
    // dialog in its laid-out state.
    QApplication::processEvents();
    dialog.grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

// Runs the action on the modal dialog of type D once it is up.
template <class D> void whendialog(std::function<void(D &)> action, int tries = 2000)
{
    // Call this before the code that opens the dialog. The opening call blocks in the dialog's own
    // event loop, and that loop fires the zero timer. Each miss queues a new shot with one try
    // less, so the default of 2000 gives 2001 looks before the failure is reported. The action is
    // copied into the timer, but what it captures by reference must live until it has run.
    QTimer::singleShot(0, qApp, [action, tries] {
        // The cast gives null both when no modal widget is up and when a dialog of another type is
        // up, and either case leads to another try.
        if (auto *dialog = dynamic_cast<D *>(QApplication::activeModalWidget()))
            return action(*dialog);
        if (tries > 0)
            return whendialog<D>(action, tries - 1);
        ADD_FAILURE() << "no dialog came up";
    });
}

// Looks the button up by its object name, not by its caption, in the whole tree below the dialog.
// A missing button is recorded as a failure under that name.
QPushButton *button(QWidget &dialog, const char *name)
{
    auto *b = dialog.findChild<QPushButton *>(name);
    EXPECT_NE(b, nullptr) << name;
    return b;
}

// One row per run of the dialog. A row with a refused text has ok set, because the refusal comes
// from pressing "OK"; the run then ends with "Отказ", so after equals value in those rows.
struct tsinglecase {
    const char *what;
    float value;
    int32_t decimals;
    const char *shown;
    const char *typed;   // null: left as shown
    bool ok;             // "OK", else "Отказ"
    const char *refused; // the message of a text that is no number: the dialog stays, then "Отказ"
    float after;
};

// Everything the user would see or do happens in the action queued before Execute. It copies the
// title, the text and the state into locals, and these are checked after Execute has returned.
TEST(SingleDlg, ShowsTheValueWithItsDecimalsAndTakesTheTypedNumberOnOK)
{
    // The numbers that are expected back, such as 2.5, 12.75 and 1.5, are exact in binary, so
    // going through text and back loses nothing.
    const std::vector<tsinglecase> cases{
        {"3 with no decimals", 3, 0, "3", nullptr, true, nullptr, 3},
        {"2.5 with three decimals", 2.5f, 3, "2.500", nullptr, true, nullptr, 2.5f},
        {"a number typed", 5, 3, "5.000", "12.75", true, nullptr, 12.75f},
        {"a comma before the decimals", 5, 3, "5.000", " 1,5 ", true, nullptr, 1.5f},
        {"letters are refused", 5, 3, "5.000", "abc", true, "'abc' не е правилно число.", 5},
        {"an empty field is refused", 5, 3, "5.000", "", true, "'' не е правилно число.", 5},
        {"a number with a tail is refused", 5, 3, "5.000", "12.5.1", true, "'12.5.1' не е правилно число.",
         5},
        {"Отказ keeps the value", 5, 3, "5.000", "12.75", false, nullptr, 5},
    };
    // One picture is enough, so the first row, 3 with no decimals, is the one that gets saved.
    bool shot = false;
    for (const tsinglecase &k : cases) {
        SCOPED_TRACE(k.what);
        // A new asker for each row keeps the messages apart: asked() then holds those of this row,
        // and its size can be compared with one or with none.
        tscriptedasker answers;
        taskerscope scope(&answers);
        QString title, shown;
        bool stayed = false, focused = false;
        // Queued before Execute, which does not return until the dialog is closed. The captured
        // locals are therefore still alive when the action runs.
        whendialog<TSingleDlg>([&](TSingleDlg &dialog) {
            title = dialog.windowTitle();
            shown = dialog.field()->text();
            if (!shot) {
                shoot(dialog, "singledlg");
                shot = true;
            }
            if (k.typed)
                dialog.field()->setText(u(k.typed));
            // click() runs the button's handler before it returns, so the next lines already see
            // whether the dialog closed or refused the text.
            button(dialog, k.ok ? "OKBtn" : "CancelBtn")->click();
            if (k.refused) {
                stayed = dialog.isVisible();
                // focusWidget() of the dialog names the child that last took the focus inside it,
                // even when the window system has not made the dialog active. The check therefore
                // holds on a screen without a real active window.
                focused = dialog.focusWidget() == dialog.field();
                // A refused text leaves the dialog open, and without this second press Execute
                // would never return.
                button(dialog, "CancelBtn")->click();
            }
        });
        TSingleDlg dialog;
        float value = k.value;
        // With "abc" typed, ok is true and refused is set, so false is expected: the "OK" press
        // was turned down and "Отказ" ended the run. The value stays 5.
        EXPECT_EQ(dialog.Execute("Въведете разстояние"_w, value, k.decimals), k.ok && !k.refused);
        EXPECT_EQ(title, u("Въведете разстояние"));
        EXPECT_EQ(shown, u(k.shown));
        EXPECT_FLOAT_EQ(value, k.after);
        if (k.refused) {
            EXPECT_TRUE(stayed);
            EXPECT_TRUE(focused);
            // This one is fatal on purpose, as the lines below index the first message and would
            // read past the end of an empty list.
            ASSERT_EQ(answers.asked().size(), 1u);
            EXPECT_EQ(fromwin(answers.asked()[0].text), u(k.refused));
            EXPECT_EQ(answers.asked()[0].type, mtError);
        } else {
            EXPECT_TRUE(answers.asked().empty());
        }
    }
}

// The six places of typed and after run in the same order: first and second distance, first and
// second height, first and second slant.
struct tcombdialogcase {
    const char *what;
    std::array<const char *, 6> typed; // null: left as shown
    const char *press;                 // a button, or null: Esc
    // The message of a refused value: the dialog stays open on that field, then "Отказ".
    const char *refused;
    // Index of the field that must hold the focus after a refusal, from 0 to 5; -1 in rows where
    // nothing is refused.
    int field;
    bool confirmed;
    std::array<float, 6> after;
};

// There are three ways out of the dialog. Button1 checks the fields and stores them, Button2
// stores nothing yet still ends as accepted, and Esc stores nothing and ends as rejected. A caller
// can thus go on with the old values after "Отказ", but must stop after Esc.
TEST(Fgrebenpara, OKStoresTheSixValuesOtkazKeepsThemAndStillConfirms)
{
    // This repeats what a default-built tcombparams is expected to hold; it is not copied into the
    // record. If those defaults change, this array and the shown texts below must change with it.
    const std::array<float, 6> start{1, 1, 2, 1, 90, 90};
    // The limits differ by field. Both distances must be above 0, while a height of 0 or -1 and a
    // slant of -30 are accepted. Rows with one good and one bad field show that checking comes
    // before storing: with "4" and "x" typed, the first distance stays 1, not 4.
    const std::vector<tcombdialogcase> cases{
        {"ОК stores what was typed, blanks trimmed",
         {" 2.5", "3 ", nullptr, "0.5", "45", "135.25"},
         "Button1",
         nullptr,
         -1,
         true,
         {2.5f, 3, 2, 0.5f, 45, 135.25f}},
        {"a comma before the decimals",
         {"1,5", nullptr, nullptr, nullptr, nullptr, "-30"},
         "Button1",
         nullptr,
         -1,
         true,
         {1.5f, 1, 2, 1, 90, -30}},
        {"heights may be 0",
         {nullptr, nullptr, "0", "-1", nullptr, nullptr},
         "Button1",
         nullptr,
         -1,
         true,
         {1, 1, 0, -1, 90, 90}},
        {"letters are refused and nothing is stored",
         {"4", "x", nullptr, nullptr, nullptr, nullptr},
         "Button1",
         "'x' не е правилно число.",
         1,
         true,
         start},
        {"an empty slant is refused",
         {nullptr, nullptr, nullptr, nullptr, nullptr, ""},
         "Button1",
         "'' не е правилно число.",
         5,
         true,
         start},
        {"a first step of 0 is refused",
         {"0", "4", nullptr, nullptr, nullptr, nullptr},
         "Button1",
         "Разстоянието трябва да е по-голямо от 0.",
         0,
         true,
         start},
        {"a second step below 0 is refused",
         {"4", "-2", nullptr, nullptr, nullptr, nullptr},
         "Button1",
         "Разстоянието трябва да е по-голямо от 0.",
         1,
         true,
         start},
        {"Отказ after changes keeps the old values and answers OK",
         {"7", "7", "7", "7", "7", "7"},
         "Button2",
         nullptr,
         -1,
         true,
         start},
        {"Esc cancels", {"7", "7", "7", "7", "7", "7"}, nullptr, nullptr, -1, false, start},
    };
    const std::array<const char *, 6> labels{"Първо растояние", "Второ растояние", "Първа височина",
                                             "Втора височина",  "Първи наклон",    "Втори наклон"};
    bool shot = false;
    for (const tcombdialogcase &k : cases) {
        SCOPED_TRACE(k.what);
        tcombparams params;
        params.kind = 3;
        TFgrebenpara dialog(nullptr, params);
        EXPECT_EQ(dialog.windowTitle(), u("Параметри на гребен"));
        // Numbers appear with one decimal, padded on the left to five characters: 2 becomes two
        // blanks and "2.0", 90 becomes one blank and "90.0".
        const std::array<const char *, 6> shown{"  1.0", "  1.0", "  2.0", "  1.0", " 90.0", " 90.0"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(dialog.field(i)->text(), u(shown[size_t(i)])) << i;
            // Each field stands beside its label.
            bool labelled = false;
            // The buddy link ties a caption to its field, so a right text attached to the wrong
            // field fails here.
            for (const QLabel *label : dialog.findChildren<QLabel *>())
                labelled =
                    labelled || (label->buddy() == dialog.field(i) && label->text() == u(labels[size_t(i)]));
            EXPECT_TRUE(labelled) << labels[size_t(i)];
        }
        // Labels without a buddy are the units. They are compared in the order in which the dialog
        // holds its children, and letter for letter, so the capital in the last one counts.
        QStringList units;
        for (const QLabel *label : dialog.findChildren<QLabel *>())
            if (!label->buddy())
                units << label->text();
        EXPECT_EQ(units, QStringList({u("мм"), u("мм"), u("мм"), u("мм"), u("градуса"), u("Градуса")}));
        EXPECT_EQ(button(dialog, "Button1")->text(), u("ОК"));
        EXPECT_EQ(button(dialog, "Button2")->text(), u("Отказ"));

        tscriptedasker answers;
        taskerscope scope(&answers);
        bool stayed = false;
        QWidget *focused = nullptr;
        // The dialog already exists here, so one shot bound to it is enough and no polling is
        // needed. It fires once exec() below starts the event loop.
        QTimer::singleShot(0, &dialog, [&] {
            if (!shot) {
                shoot(dialog, "grebenpara");
                shot = true;
            }
            for (int i = 0; i < 6; ++i)
                if (k.typed[size_t(i)])
                    dialog.field(i)->setText(u(k.typed[size_t(i)]));
            if (k.press)
                button(dialog, k.press)->click();
            else
                QTest::keyClick(&dialog, Qt::Key_Escape);
            // After a refusal the state is read first and then Button2 closes the dialog, since
            // exec() would otherwise go on waiting.
            if (k.refused) {
                stayed = dialog.isVisible();
                focused = dialog.focusWidget();
                button(dialog, "Button2")->click();
            }
        });
        // Refused rows expect true as well, because they end with Button2, which accepts. Esc is
        // the one row that expects false.
        EXPECT_EQ(dialog.exec() == QDialog::Accepted, k.confirmed);
        if (k.refused) {
            EXPECT_TRUE(stayed);
            EXPECT_EQ(focused, dialog.field(k.field));
            ASSERT_EQ(answers.asked().size(), 1u);
            EXPECT_EQ(fromwin(answers.asked()[0].text), u(k.refused));
            EXPECT_EQ(answers.asked()[0].type, mtError);
        } else {
            EXPECT_TRUE(answers.asked().empty());
        }
        const std::array<float, 6> after{params.firstdistance, params.seconddistance, params.firstheight,
                                         params.secondheight,  params.firstslant,     params.secondslant};
        for (size_t i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(after[i], k.after[i]) << labels[i];
        EXPECT_EQ(params.kind, 3) << "the kind is not in the dialog";
    }
}

// ---------------------------------------------------------------------------

class SmallDialogsWindow : public kvtest::teditwindow
{
  protected:
    // The line parameters are shared by the whole program and outlive a window. They are reset
    // before and after each test, so that a distance stored by one test does not turn up in the
    // dialog of the next.
    void SetUp() override
    {
        kvtest::teditwindow::SetUp();
        lineparams().reset();
    }
    void TearDown() override
    {
        lineparams().reset();
        // Takes back the program folder that the about box test sets, so it does not stay in force
        // for later tests.
        setprogramfolder({});
        kvtest::teditwindow::TearDown();
    }
    QString prompt() const { return form_->statuspanel(2).text(); }
    // Runs the action at the window's next point wait with the prompt.
    void whenwaiting(TMDIChild &window, const char *expected, std::function<void()> action, int tries = 2000)
    {
        // Polls like whendialog, but for a wait in the map window. The prompt is compared too,
        // because one command passes through several waits and a click meant for the side must not
        // land while a line is still asked for. Arm it before the step that leads to the wait.
        QTimer::singleShot(0, form_.get(), [=, this, &window] {
            if (window.waitingforpoint() && prompt() == u(expected))
                return action();
            if (tries > 0)
                return whenwaiting(window, expected, action, tries - 1);
            ADD_FAILURE() << "no wait for " << expected << "; the prompt is " << prompt().toStdString();
            window.SelectMapCommand(0);
        });
    }
    static std::string bytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Saving serves here to compare map contents byte for byte. The mark is set back to 0
    // afterwards so that the map still counts as changed, as it would for a user who has not
    // saved.
    std::string save(tafile &map, const char *name)
    {
        const std::string path = enginepath(dir_ / name);
        EXPECT_TRUE(map.save(path));
        map.saved = 0;
        return bytes(path);
    }
    // Walks the linked list of each line type in turn. The pointers are the map's own nodes, so
    // take the list anew after an edit, an undo or a redo instead of keeping it.
    static std::vector<const tline *> lines(const tafile &map)
    {
        std::vector<const tline *> out;
        for (int type = 0; type < tafile::linetypes; ++type)
            for (const tline *l = map.lines(uint8_t(type)).head; l; l = l->next)
                out.push_back(l);
        return out;
    }
};

// The double line 50 above the line along y = 0, its distance typed into the
// number dialog; then a comb below the line along y = 1000, 250 apart, the
// distances typed in millimetres, and one below the double line with the same
// values. Each shows at once without a repaint, is one undo step back to the
// same saved map, and is redone.
TEST_F(SmallDialogsWindow, DoubleLineAndCombFromTheLineBarThroughTheirDialogs)
{
    TMDIChild &window = openmap();
    tafile &map = *window.curmapfile();
    // The lowest margin for the clicks below: if this point lay outside the drawing surface, a
    // click there would not reach the line.
    ASSERT_TRUE(window.surface()->rect().contains(at(window, 300, 998)));
    // Counts what the opened map already holds, so that the total at the end depends on the added
    // lines alone.
    const size_t start = lines(map).size();
    // Map units covered by one millimetre on paper. At a scale of 5000, for example, it is 5, and
    // 250 map units are typed as 50 mm.
    const float unit = mapscale() / 1000;

    // arm sets up what the user does in the dialog and at each wait; then
    // follows the button, for a command that waits for a click on a line.
    struct tstep {
        const char *button;
        std::function<void()> arm, then;
        QString shown; // the dialog's caption and first field
        size_t made;
    };
    QString shown;
    const std::vector<tstep> steps{
        {"Двойна линия",
         [&] {
             whendialog<TSingleDlg>([&](TSingleDlg &dialog) {
                 shown = dialog.windowTitle() + "|" + dialog.field()->text();
                 dialog.field()->setText("50");
                 // Armed before the press, because the command asks for the side once the dialog
                 // has closed. The point at y = 100 lies above the line along y = 0, which puts
                 // the second line at y = 50.
                 whenwaiting(window, "Посочете страната на втората линия",
                             [&] { click(window, at(window, 500, 100)); });
                 button(dialog, "OKBtn")->click();
             });
         },
         [&] { click(window, at(window, 300, 2)); }, u("Въведете разстояние|5.000"), 1},
        {"гребен",
         [&] {
             whendialog<TFgrebenpara>([&](TFgrebenpara &dialog) {
                 shown = dialog.windowTitle() + "|" + dialog.field(0)->text();
                 // The other four fields stay as shown, so the ticks get the default heights of 2
                 // and 1 mm and stand upright at 90 degrees.
                 const QString apart = QString::number(250 / unit);
                 dialog.field(0)->setText(apart);
                 dialog.field(1)->setText(apart);
                 // The waits are nested in the order the command reaches them, and each is armed
                 // before the click that leads to it: line, side, line again. After a comb the
                 // command asks for another line, and Esc there ends it.
                 whenwaiting(window, "Посочете линия", [&] {
                     whenwaiting(window, "Посочете страната на гребена", [&] {
                         whenwaiting(window, "Посочете линия",
                                     [&] { QTest::keyClick(window.surface(), Qt::Key_Escape); });
                         click(window, at(window, 500, 900));
                     });
                     click(window, at(window, 300, 998));
                 });
                 button(dialog, "Button1")->click();
             });
         },
         [] {}, u("Параметри на гребен|  1.0"), 5},
        // The record keeps what the last ОК stored; "Отказ" after changes
        // leaves it so, and the command goes on with it.
        {"гребен",
         [&] {
             whendialog<TFgrebenpara>([&](TFgrebenpara &dialog) {
                 shown = dialog.windowTitle() + "|" + dialog.field(0)->text();
                 // The sevens must leave no trace. Had they been stored, the ticks below the
                 // double line would not be 250 apart, and the count of doubleticks at the end
                 // would fail.
                 for (int i = 0; i < 6; ++i)
                     dialog.field(i)->setText("7");
                 whenwaiting(window, "Посочете линия", [&] {
                     whenwaiting(window, "Посочете страната на гребена", [&] {
                         whenwaiting(window, "Посочете линия",
                                     [&] { QTest::keyClick(window.surface(), Qt::Key_Escape); });
                         click(window, at(window, 700, 30));
                     });
                     click(window, at(window, 700, 52));
                 });
                 button(dialog, "Button2")->click();
             });
         },
         [] {}, u("Параметри на гребен|") + QString::fromStdString(singletostr(250 / unit, 5, 1)), 5},
    };
    for (const tstep &s : steps) {
        SCOPED_TRACE(s.button);
        // The saved bytes before and after the step are the measure for undo and redo: undo must
        // give the first file again and redo the second, with no difference at all.
        const std::string before = save(map, "before.a");
        const size_t count = lines(map).size();
        const auto pictured = pictures(window);
        QAction *action = form_->toolbars()->item(tbar::line, s.button);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        // Cleared for each step, so that a dialog that fails to appear is not hidden by the
        // caption left from the step before.
        shown.clear();
        s.arm();
        QTest::mouseClick(form_->toolbars()->bar(tbar::line)->widgetForAction(action), Qt::LeftButton);
        s.then();
        QApplication::processEvents();
        EXPECT_EQ(shown, s.shown);
        EXPECT_FALSE(window.waitingforpoint());
        ASSERT_EQ(lines(map).size(), count + s.made);
        // Checked before the pictures are compared, so the new lines must already be drawn and not
        // be waiting for a later repaint.
        EXPECT_FALSE(window.paintpending()) << "shown without a repaint";
        const auto edited = pictures(window);
        EXPECT_GT(differences(pictured.first, edited.first), 0) << "the new lines are in the picture";
        EXPECT_GT(differences(pictured.second, edited.second), 0) << "and on the window";
        EXPECT_EQ(map.saved, 0);
        const std::string after = save(map, "after.a");

        form_->action("doUnDo")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(lines(map).size(), count);
        EXPECT_EQ(save(map, "undone.a"), before);
        // Redo also sets the stage for what follows: the third step needs the double line of the
        // first one to click on.
        form_->action("doReDo")->trigger();
        QApplication::processEvents();
        EXPECT_EQ(save(map, "redone.a"), after);
    }

    // The double line along y = 50; the ticks stand below y = 1000 and below
    // the double line, 2 and 1 mm high.
    const std::vector<const tline *> all = lines(map);
    // One double line and two combs of five ticks each make 11.
    ASSERT_EQ(all.size(), start + 11);
    int parallel = 0, ticks = 0, doubleticks = 0;
    for (const tline *l : all) {
        const tfloatpoint a = l->pointat(l->firstpoint), b = l->pointat(l->lastpoint);
        const float low = std::min(a.y, b.y), high = std::max(a.y, b.y);
        const bool isparallel = l->pointcount() == 2 && a.y == 50 && b.y == 50;
        // A tick has two points with the same x, its upper end exactly on the line at y, and its
        // lower end 2 or 1 mm below. The x must be a multiple of 250 within a small error. Adding
        // 0.001 before fmod catches values just under a multiple: 249.9995 becomes 250.0005 and
        // leaves 0.0005, where without the shift it would leave 249.9995 and fail.
        const auto tickbelow = [&](float y) {
            return l->pointcount() == 2 && std::fabs(a.x - b.x) < 1e-3 &&
                   std::fmod(a.x + 1e-3f, 250.0f) < 2e-3f && high == y &&
                   (std::fabs(low - (y - 2 * unit)) < 1e-3 || std::fabs(low - (y - unit)) < 1e-3);
        };
        parallel += isparallel ? 1 : 0;
        ticks += tickbelow(1000) ? 1 : 0;
        doubleticks += tickbelow(50) ? 1 : 0;
        // Lines that were in the map before may have any type; those made by the commands must
        // have the type currently set for editing.
        if (isparallel || tickbelow(1000) || tickbelow(50)) {
            EXPECT_EQ(l->linetype, edittypes().linetype);
        }
    }
    EXPECT_EQ(parallel, 1);
    EXPECT_EQ(ticks, 5);
    EXPECT_EQ(doubleticks, 5);
}

// The about box from the help menu, dated by the program file of the program
// folder; without that file the date line is empty.
TEST_F(SmallDialogsWindow, TheAboutBoxFromTheHelpMenuIsDatedByTheProgramFile)
{
    const std::filesystem::path folder = dir_ / "program";
    std::filesystem::create_directories(folder);
    setprogramfolder(folder);
    // The file bears the name of the running executable, here the test program itself, but lies in
    // the program folder set above.
    const std::filesystem::path program =
        folder / QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
    // Years count from 1900 and months from 0, so month 2 is March and the box must show
    // 05.03.2024. The -1 lets mktime work out daylight saving for that day, which keeps 14:07:09
    // as local time in any time zone.
    std::tm written{};
    written.tm_year = 2024 - 1900;
    written.tm_mon = 2;
    written.tm_mday = 5;
    written.tm_hour = 14;
    written.tm_min = 7;
    written.tm_sec = 9;
    written.tm_isdst = -1;
    const std::time_t when = std::mktime(&written);

    // The order matters: the first round creates the file and the second removes it.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "with the program file" : "without it");
        if (present) {
            // The temporary stream is closed at the end of this statement, before the time is set.
            // A stream still open could write later and replace the modification time with the
            // current one.
            std::ofstream(program) << "program";
            const utimbuf times{when, when};
            ASSERT_EQ(::utime(program.c_str(), &times), 0);
        } else {
            std::filesystem::remove(program);
        }
        QStringList texts;
        QString title;
        bool closed = false;
        whendialog<TAboutBox>([&](TAboutBox &box) {
            title = box.windowTitle();
            // The labels are read by object name in this order, which is also the order of the
            // expected texts below.
            for (const char *name : {"ProductName", "Version", "Comments", "Date"})
                texts << box.findChild<QLabel *>(name)->text();
            if (present)
                shoot(box, "about");
            QPushButton *ok = button(box, "OKButton");
            EXPECT_TRUE(ok->isDefault());
            ok->click();
            closed = !box.isVisible();
        });
        // The menu command returns after the box is closed, so the action queued above has filled
        // the locals by the time they are checked.
        run("&Помощ/&About");
        EXPECT_TRUE(closed);
        EXPECT_EQ(title, u("About"));
        // Without the file the last text is compared with a null QString. Qt treats null and empty
        // strings as equal, so an empty label matches.
        EXPECT_EQ(texts, QStringList({u("Kvellorn"), u("Version 3.00"),
                                      u("Програма за тестване на лесоустройствени проекти"),
                                      present ? u("Дата 05.03.2024 г.  14:07:09") : QString()}));
    }
}

} // namespace
