// The options dialog driven as a user would: its frame with the general,
// visibility and map-sheet pages (and stand-in groups where the frame's own
// work is under test), then "&Параметри" through the real main window.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/gobject.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/ui/params.h"
#include "foundation/undo.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/lines.h"
#include "mapdoc/nomenclature/nomfile.h"
#include "mapdoc/nomenclature/nomtables.h"
#include "mapdoc/services/registration.h"
#include "mapdoc/services/shellsvc.h"
#include "platform/ini/inifile.h"
#include "project/checks/checkrun.h"
#include "shell/lastfiles.h"
#include "shell/settings.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/optgeneral.h"
#include "shell/ui/options.h"
#include "shell/ui/saveas.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/tempdir.h"
#include "tests/support/userhome.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace
{

namespace fs = std::filesystem;

// The source keeps its Bulgarian captions and messages as UTF-8 literals, so widget texts are
// compared through this conversion.
QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Reads in binary, so that two readings of a file compare byte for byte and line endings count. A
// file that cannot be opened gives an empty string instead of an error.
std::string readall(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// These objects are shared by the whole process, so a value left by one test would show in the
// next. The map scale is set apart from them: callers that need a known one call setnomscale
// themselves.
void resetall()
{
    shellsettings().reset();
    shelloptions().reset();
    checktolerances().reset();
    enginevars().reset();
    // The handler is taken off before the list is emptied, so that clearing cannot reach one whose
    // owner is already gone.
    lastfiles().setonchange(nullptr);
    lastfiles().clear();
}

// Every setting the dialog can touch, kept in the file or not, as one text.
std::string everything()
{
    tsettingshost host;
    ini::IniFile ini;
    saveini(ini, true, host);
    const tshellsettings &s = shellsettings();
    const tchecktolerances &t = checktolerances();
    // The values appended after the ini text are compared on top of what saveini writes. A new
    // setting that saveini leaves out has to be added here, or the tests of "nothing taken" would
    // not notice it change. The bars keep neighbouring numbers apart: 1 and 23 must not read the
    // same as 12 and 3.
    return ini.text() + std::to_string(s.cadlevelmask) + "|" + std::to_string(s.forestmapshown) + "|" +
           std::to_string(s.selectedcolor) + "|" + std::to_string(s.cadboundcolor) + "|" +
           std::to_string(t.naturaminarea) + "|" + std::to_string(t.naturaminpercent);
}

// When the folder KV_SHOTS names is set, the widget's picture is saved there.
void shoot(QWidget &widget, const QString &name)
{
    const char *folder = std::getenv("KV_SHOTS");
    if (!folder || !*folder)
        return;
    // Pending layout and paint events are handled first, so that the picture shows the widget as
    // it now stands. The result of the save is not checked, so a picture that cannot be written
    // fails no test.
    QApplication::processEvents();
    widget.grab().save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
}

// A group of pages standing in for the other groups: its pages by caption, a
// field that it refuses while told to, and what its apply does.
class tstandin : public toptionpages
{
  public:
    // The captions are kept as pointers, which suits string literals, and the counter belongs to
    // the test and has to outlive the dialog. A null counter is allowed and means that apply is
    // not counted.
    tstandin(std::vector<const char *> captions, int *applied)
        : captions_(std::move(captions)), applied_(applied)
    {
    }
    std::vector<std::pair<QString, QWidget *>> pages(QWidget *parent) override
    {
        std::vector<std::pair<QString, QWidget *>> made;
        for (const char *caption : captions_) {
            auto *page = new QWidget(parent);
            // Only the first page made gets the edit; the others stay blank. The edit is a child
            // of its page, so it goes when the page does and must not be used after that.
            if (!field)
                field = new QLineEdit(page);
            made.emplace_back(u(caption), page);
        }
        return made;
    }
    void fill() override { ++filled; }
    // An empty text means the group accepts its values. Otherwise the text is the message to show
    // and f receives the field at fault, which lets the frame find the page to bring forward.
    QString validate(QWidget *&f) override
    {
        if (!refuse)
            return {};
        f = field;
        return u("'x' не е правилно число.");
    }
    void apply() override
    {
        if (applied_)
            ++*applied_;
        if (onapply)
            onapply();
    }

    // Read at each validate, so a test can have OK refused and then let the same open dialog
    // through by clearing it.
    bool refuse = false;
    int filled = 0;
    QLineEdit *field = nullptr;
    std::function<void()> onapply;

  private:
    std::vector<const char *> captions_;
    int *applied_;
};

// A register of one row held in memory. find succeeds whatever the key, logs the key and hands out
// the stored row; save replaces that row. A test can therefore tell both whether the register was
// asked and what was written back.
class trecordingregister : public tregisterservice
{
  public:
    void close() override {}
    bool find(std::string_view gs, std::string_view path, tprojectentry &row) override
    {
        // Logged as the two keys joined by a bar; the number of entries tells how many lookups
        // were made.
        found.emplace_back(std::string(gs) + "|" + std::string(path));
        row = stored;
        return true;
    }
    void save(std::string_view, std::string_view, tprojectentry &row) override { stored = row; }
    void savecadloc(const tcadlocentry &) override {}
    std::vector<std::string> found;
    tprojectentry stored;
};

class OptionsDialog : public ::testing::Test
{
  public:
    void SetUp() override
    {
        // The user's home is set up before anything else and dropped last in TearDown, so that
        // set-up and clean-up both run inside it and not in the home of whoever runs the tests.
        user = std::make_unique<kvtest::tuserhome>();
        dir = kvtest::uniquetempdir("kv_options");
        fs::create_directories(dir);
        resetall();
        // The known starting scale: tests that expect the scale to be untouched compare with
        // 10000.
        setnomscale(10000);
        scope = std::make_unique<taskerscope>(&asker);
        // Stands for a colour dialog closed with OK: it hands back pickedcolour as it is at that
        // moment, so a test sets the colour before each click. The count shows how many colour
        // buttons really asked.
        setcolourdialoghook([this](QWidget &, tcolor &colour) {
            ++colourdialogs;
            colour = pickedcolour;
            return true;
        });
    }
    void TearDown() override
    {
        // The dialog goes before the hooks, the scripted asker and the settings are taken away, as
        // it was built while they were in place.
        dialog.reset();
        setcolourdialoghook(nullptr);
        // The file hooks set by the tests capture their local variables by reference, and those
        // are gone once the test body ends, so the hooks must not stay installed.
        setfiledialoghook(nullptr);
        setsavefiledialoghook(nullptr);
        // The register a test installs is a local of that test and no longer exists here; the
        // service must not go on pointing at it.
        setregisterservice(nullptr);
        scope.reset();
        resetall();
        setnomscale(10000);
        fs::remove_all(dir);
        user.reset();
    }

    // Opening again replaces the dialog before: the new one is built first and the old one
    // destroyed on the assignment. Loops reset the settings ahead of this call, since the new
    // pages show the values they find.
    TOptionPagesDlg &open(tafile *map, std::vector<toptionfactory> groups = optiongroups())
    {
        dialog = std::make_unique<TOptionPagesDlg>(nullptr, map, groups);
        // One fixed size for all tests, which the fitting check and the saved pictures rely on.
        dialog->resize(760, 560);
        dialog->show();
        QApplication::processEvents();
        return *dialog;
    }
    template <class W> W *find(const char *name) const
    {
        // Controls are found by object name, so renaming one in the dialog breaks the tests that
        // use it; the message prints the name that was looked for.
        W *w = dialog->findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTabWidget &tabs() const { return *dialog->findChild<QTabWidget *>(); }
    void type(const char *name, const char *text)
    {
        auto *e = find<QLineEdit>(name);
        // The focus moves first, as it does for a user, so the field edited before is left before
        // this one changes.
        e->setFocus();
        e->setText(u(text));
        // QLineEdit::setText clears the modified flag, so it is set afterwards to make the text
        // look typed. The other order would leave the field looking untouched.
        e->setModified(true);
    }
    void click(const char *name) { find<QPushButton>(name)->click(); }
    // A click inverts the box, so what a test expects afterwards depends on the value the box was
    // opened with.
    void toggle(const char *name) { find<QCheckBox>(name)->click(); }
    // Every page visited, as leaving a page must take nothing.
    void visitall()
    {
        for (int i = 0; i < tabs().count(); ++i)
            tabs().setCurrentIndex(i);
        tabs().setCurrentIndex(0);
    }

    // The members are destroyed in reverse order: the dialog before the scope, and the scope
    // before the asker whose address it was given.
    std::unique_ptr<kvtest::tuserhome> user;
    fs::path dir;
    tscriptedasker asker;
    std::unique_ptr<taskerscope> scope;
    tcolor pickedcolour = 0x123456;
    int colourdialogs = 0;
    std::unique_ptr<TOptionPagesDlg> dialog;
};

TEST_F(OptionsDialog, PagesStandInTheirTabOrderAndTheCaptionShowsScaleAndNomenclature)
{
    int applied = 0;
    nomtables().nompath = "/opt/kv/kvellorn.nom";
    setnomscale(25000);
    open(nullptr,
         {[&](toptionscontext &) {
              return std::make_unique<tstandin>(std::vector<const char *>{"Файл", "Линии"}, &applied);
          },
          optiongroups().front()});
    QStringList captions;
    for (int i = 0; i < tabs().count(); ++i)
        captions << tabs().tabText(i);
    EXPECT_EQ(captions.join(","), u("Общи,Видимости,Линии,Файл,Картни листове"));
    // The scale in the caption has its thousands set apart by a space, so 25000 reads as 25 000,
    // and the path of the tables follows it.
    EXPECT_EQ(dialog->windowTitle(), u("Параметри - мащаб 1:25 000 /opt/kv/kvellorn.nom"));
    // "ParaPage" counts every page the dialog can have.
    const struct {
        // A page's number is not its tab position: "Файл" is 8 while it stands fourth. The numbers
        // 10, -3 and 40 match no page of this dialog and bring up "Общи".
        int32_t index;
        const char *shown;
    } pages[] = {{9, "Картни листове"}, {8, "Файл"},  {1, "Видимости"},
                 {10, "Общи"},          {-3, "Общи"}, {40, "Общи"}};
    for (const auto &p : pages) {
        dialog->setpageindex(p.index);
        EXPECT_EQ(tabs().tabText(tabs().currentIndex()), u(p.shown)) << p.index;
        // A number that fell back to "Общи" cannot be read back as it was given, so the return
        // trip is checked only for the pages that were found.
        if (tabs().tabText(tabs().currentIndex()) != u("Общи")) {
            EXPECT_EQ(dialog->pageindex(), p.index);
        }
    }
    EXPECT_FALSE(find<QPushButton>("HelpBtn")->isEnabled());
    shoot(*dialog, "options_frame");
}

// A field that does not convert stops OK: the system's message, its page in
// front and the field focused, the dialog open, and nothing of any group taken.
TEST_F(OptionsDialog, ARefusedFieldStopsOkWithTheSystemsMessageAndNothingIsTaken)
{
    // The first four texts do not convert; an empty text is refused like a wrong one and is not
    // read as 0. The last, "-5", is a number but breaks the rule that the scale is above 0, and so
    // has a message of its own.
    const struct {
        const char *field;
        const char *typed;
        const char *message;
        const char *page;
    } cases[] = {
        {"undo", "12a", "'12a' не е правилно цяло число.", "Общи"},
        {"dopusk", "0.1.2", "'0.1.2' не е правилно число.", "Общи"},
        {"mincrossareaimot", "", "'' не е правилно число.", "Общи"},
        {"naturaminpercent", "пет", "'пет' не е правилно число.", "Общи"},
        {"Edit1", "-5", "Мащабът трябва да е по-голям от 0.", "Общи"},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.field);
        resetall();
        asker.clear();
        int applied = 0;
        open(nullptr, {optiongroups().front(), [&](toptionscontext &) {
                           return std::make_unique<tstandin>(std::vector<const char *>{"Схема"}, &applied);
                       }});
        // Taken once the dialog is open and before the first edit, so only what the edits and OK
        // do can make a difference.
        const std::string before = everything();
        // Values on every page changed, and a later page in front.
        toggle("plotlabel");
        toggle("thinlines");
        toggle("plotiseknet");
        type("closepoints", "0.5");
        type(k.field, k.typed);
        // Another page is brought forward before OK, so finding "Общи" in front afterwards proves
        // that the dialog itself went to the page of the refused field.
        tabs().setCurrentIndex(2);
        click("OKBtn");
        // An assertion and not an expectation, since the lines below read the first message and
        // need it to exist.
        ASSERT_EQ(asker.asked().size(), 1u);
        // The asker holds its texts in code page 1251, so they are converted before being compared
        // with the UTF-8 literals.
        EXPECT_EQ(cp1251::toutf8(asker.asked()[0].text), k.message);
        EXPECT_EQ(asker.asked()[0].type, mtError);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(tabs().tabText(tabs().currentIndex()), u(k.page));
        EXPECT_EQ(dialog->focusWidget(), find<QLineEdit>(k.field));
        EXPECT_EQ(applied, 0);
        EXPECT_EQ(everything(), before);
        EXPECT_EQ(shellsettings().undocapacity, 0) << "nothing stored as 0 either";
    }
}

TEST_F(OptionsDialog, AnotherGroupsRefusalKeepsThesePagesUntaken)
{
    int applied = 0;
    // The dialog owns the group; this pointer only looks at it and holds good while the dialog
    // lives.
    tstandin *standin = nullptr;
    open(nullptr, {optiongroups().front(), [&](toptionscontext &) {
                       auto g = std::make_unique<tstandin>(std::vector<const char *>{"Схема"}, &applied);
                       standin = g.get();
                       return g;
                   }});
    standin->refuse = true;
    const std::string before = everything();
    toggle("plotlabel");
    type("undo", "77");
    click("OKBtn");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(tabs().tabText(tabs().currentIndex()), u("Схема"));
    // The first group's values are valid, and it stands before the group that refuses. Were each
    // group checked and applied in turn, "plotlabel" and 77 would already be taken here, so all
    // checks have to come before the first apply.
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(applied, 0);
    standin->refuse = false;
    // The edits survive the refusal: nothing is typed again, and this OK still takes the label
    // switch and the count of 77.
    click("OKBtn");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(applied, 1);
    EXPECT_TRUE(shellsettings().plotlabel);
    EXPECT_EQ(shellsettings().undocapacity, 77);
}

// Whatever was changed and on whichever pages, Cancel leaves every setting,
// the colours and the map file's zone as they were.
TEST_F(OptionsDialog, CancelChangesNothing)
{
    tafile map;
    // A zone and a saved mark other than those the dialog would set, so that a change of either
    // shows at the end.
    map.sheetkind = 2;
    map.saved = 1;
    open(&map);
    const std::string before = everything();
    type("Edit1", "25000");
    find<QLineEdit>("undo")->setFocus(); // the scale edit is left
    type("undo", "5");
    type("dopusk", "3");
    type("naturaminarea", "0");
    for (const char *name : {"redcolor", "pointedcolor", "scrcolor", "boundcolor", "imotboundcolor"})
        click(name);
    for (const char *name :
         {"dragwindow", "loadlastfile", "plotasdrob", "plotnomers", "forestvisible", "masivi", "sloyleso",
          "plotlinesc", "lovtext", "thinlines", "plotnet", "masscr", "level0", "level6", "plotiseknet"})
        toggle(name);
    find<QComboBox>("plotokenomer")->setCurrentIndex(3);
    find<QComboBox>("zone")->setCurrentIndex(4);
    find<QListWidget>("frames")->item(3)->setCheckState(Qt::Checked);
    visitall();
    // One for each of the five colour buttons, which proves that the colours were really picked
    // and then dropped.
    EXPECT_EQ(colourdialogs, 5);
    EXPECT_EQ(everything(), before) << "nothing is taken before OK";
    click("CancelBtn");
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(everything(), before);
    EXPECT_EQ(mapscale(), 10000);
    EXPECT_EQ(map.sheetkind, 2);
    EXPECT_EQ(map.saved, 1);
}

// Each page edited here stores its value in a different place: the shell options, the shell
// settings, the map file and the map scale. One OK has to reach all of them.
TEST_F(OptionsDialog, OkTakesTheColoursTheZoneAndTheSheetsAndRescalesTheNomenclature)
{
    tafile map;
    open(&map);
    pickedcolour = 0x00AA00;
    click("scrcolor");
    pickedcolour = 0x0000AA;
    click("imotboundcolor");
    // The colour picked is held by the dialog until OK; the option still has its reset value here.
    EXPECT_EQ(shelloptions().scrcolor, 0xC0C0C0u);
    find<QComboBox>("zone")->setCurrentIndex(3);
    find<QListWidget>("frames")->item(1)->setCheckState(Qt::Checked);
    find<QListWidget>("frames")->item(9)->setCheckState(Qt::Checked);
    type("Edit1", "5000");
    click("OKBtn");
    EXPECT_EQ(shelloptions().scrcolor, 0x00AA00u);
    EXPECT_EQ(shellsettings().cadboundcolor, 0x0000AAu);
    EXPECT_EQ(map.sheetkind, 3);
    // A changed zone belongs to the map file, so the file counts as unsaved afterwards.
    EXPECT_EQ(map.saved, 0);
    // Row n of the list is bit n + 1: row 1 gives 4 and row 9 gives 1024. Bit 0 does not stand for
    // the first row.
    EXPECT_EQ(shellsettings().ramki, 4 | 1024);
    EXPECT_EQ(mapscale(), 5000);
}

TEST_F(OptionsDialog, EnteringTheZoneBoxKeepsTheSheetEdits)
{
    tafile map;
    open(&map);
    tabs().setCurrentWidget(find<QWidget>("TabSheet9"));
    find<QListWidget>("frames")->item(2)->setCheckState(Qt::Checked);
    auto *zone = find<QComboBox>("zone");
    zone->setFocus();
    // The event is sent by hand, since setFocus alone delivers none while the window is not the
    // active one, and it is the entering of the box that is under test.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(zone, &in);
    zone->setCurrentIndex(1);
    EXPECT_EQ(find<QListWidget>("frames")->item(2)->checkState(), Qt::Checked);
    click("OKBtn");
    // Row 2 alone is bit 3, which is 8: the tick made before the zone box was entered has reached
    // the settings.
    EXPECT_EQ(shellsettings().ramki, 8);
    EXPECT_EQ(map.sheetkind, 1);
}

TEST_F(OptionsDialog, WithoutAMapTheZoneIsHiddenTheGridCannotBeMadeAndOkSavesNothing)
{
    open(nullptr);
    // A control on a tab that is not in front is never visible, so the page is shown first;
    // otherwise the check that the zone is hidden would pass for the wrong reason.
    tabs().setCurrentWidget(find<QWidget>("TabSheet9"));
    EXPECT_FALSE(find<QComboBox>("zone")->isVisible());
    EXPECT_FALSE(find<QPushButton>("SpeedButton3")->isEnabled());
    EXPECT_FALSE(find<QCheckBox>("plotframes")->isEnabled());
    toggle("plotiseknet");
    click("OKBtn");
    EXPECT_TRUE(shellsettings().plotiseknet);
    EXPECT_FALSE(fs::exists(settingspath())) << "OK writes no file";
    EXPECT_TRUE(fs::is_empty(dir));
    EXPECT_TRUE(asker.asked().empty());
}

// One setting behind the two boxes of "Кадастър" and "Лов": a change of
// either is the change of both.
TEST_F(OptionsDialog, TheCadastreAndHuntingBoxesOfOneSettingMoveTogether)
{
    // The setting is on after a reset, so one click on either box has to end in false.
    const struct {
        const char *clicked;
        bool linesafter;
    } cases[] = {{"plotlinesc", false}, {"lovlines", false}};
    for (const auto &k : cases) {
        resetall();
        open(nullptr);
        toggle(k.clicked);
        EXPECT_EQ(find<QCheckBox>("plotlinesc")->isChecked(), find<QCheckBox>("lovlines")->isChecked());
        click("OKBtn");
        EXPECT_EQ(shelloptions().plotlinesc, k.linesafter) << k.clicked;
    }
    // Checking under "Кадастър" and then clearing under "Лов" leaves it clear.
    resetall();
    // Starting from off, the first click sets both boxes and the second, on the other box, clears
    // both. Were the boxes independent, the first would still be ticked at OK.
    shelloptions().plotlinesc = false;
    open(nullptr);
    toggle("plotlinesc");
    toggle("lovlines");
    click("OKBtn");
    EXPECT_FALSE(shelloptions().plotlinesc);
}

TEST_F(OptionsDialog, EnterInTheScaleMovesToTheUndoCount)
{
    open(nullptr);
    auto *scale = find<QLineEdit>("Edit1");
    scale->setFocus();
    // In a Qt dialog Enter usually presses the default button, which would take the values and
    // close. Here it has to go no further than the next field.
    QTest::keyClick(scale, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->focusWidget(), find<QLineEdit>("undo"));
}

// The scale left in its edit shows in the caption at once; the map scale
// follows on OK only.
TEST_F(OptionsDialog, TheScaleIsShownWhenLeftAndTakenOnOk)
{
    open(nullptr);
    type("Edit1", "2500");
    find<QLineEdit>("undo")->setFocus();
    QApplication::processEvents();
    // Only the start is compared, as the path of the tables follows and may differ from one
    // machine to another.
    EXPECT_TRUE(dialog->windowTitle().startsWith(u("Параметри - мащаб 1:2 500 ")));
    EXPECT_EQ(mapscale(), 10000);
    click("OKBtn");
    EXPECT_EQ(mapscale(), 2500);
}

TEST_F(OptionsDialog, TheGridIsMadeInTheMapAtOnceAsOneUndoStepAfterItsQuestion)
{
    tafile map;
    map.extents.init(0, 0, 2500, 1500);
    // Marked as saved, so that making the grid can be seen to turn the mark to 0.
    map.saved = 1;
    open(&map);
    // No: nothing.
    asker.answer(mrNo);
    click("SpeedButton3");
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(cp1251::toutf8(asker.asked()[0].text),
              "Желаете ли да генерирам плаквадратната мрежа в текущия файл? ");
    EXPECT_EQ(map.linecount(), 0);
    EXPECT_TRUE(find<QCheckBox>("plotnet")->isChecked());
    asker.answer(mrYes);
    click("SpeedButton3");
    EXPECT_EQ(map.linecount(), 12);
    // Twelve lines but one entry, so a single undo takes the whole grid back.
    EXPECT_EQ(map.undo().count(), 1);
    EXPECT_EQ(map.saved, 0);
    // Making the grid clears the box, but only in the dialog: after Cancel the setting is still on
    // while the lines remain in the map.
    EXPECT_FALSE(find<QCheckBox>("plotnet")->isChecked());
    // The grid stays; the switch is taken on OK only.
    click("CancelBtn");
    EXPECT_EQ(map.linecount(), 12);
    EXPECT_TRUE(shellsettings().plotnet);
}

TEST_F(OptionsDialog, OkSavesTheMapAndItsRegisterRowWhenItsSystemChanged)
{
    trecordingregister reg;
    setregisterservice(&reg);
    // The map starts in system 4. Choosing 4 again must write nothing, while 7 and -1 are changes
    // and save both the file and the register row.
    const struct {
        int32_t newsystem;
        bool saved;
    } cases[] = {{4, false}, {7, true}, {-1, true}};
    for (const auto &k : cases) {
        tafile map;
        map.name = enginepath(dir / "map.a");
        map.csystem = 4;
        map.saved = 0;
        map.gs().open("1234", "");
        // The register serves all passes, so its log, its row and the file on disk are put back
        // each time; otherwise a later pass could find what an earlier one left.
        reg.found.clear();
        reg.stored.cs = 4;
        fs::remove(dir / "map.a");
        open(&map);
        // The first entry of the box stands for -1, so the row is the system plus one: 4 is row 5
        // and -1 is row 0.
        find<QComboBox>("csystem")->setCurrentIndex(k.newsystem + 1);
        click("OKBtn");
        EXPECT_EQ(fs::exists(dir / "map.a"), k.saved) << k.newsystem;
        EXPECT_EQ(map.saved, k.saved ? 1 : 0) << k.newsystem;
        EXPECT_EQ(reg.found.size(), k.saved ? 1u : 0u) << k.newsystem;
        EXPECT_EQ(reg.stored.cs, k.saved ? k.newsystem : 4) << k.newsystem;
        // The map belongs to this pass of the loop, so the dialog that was given it goes first.
        dialog.reset();
    }
}

// "Save Ini" is a file command: it checks, takes the values and writes them
// at once; a new scale closes the dialog as cancelled.
TEST_F(OptionsDialog, SaveIniWritesTheValuesAndANewScaleClosesTheDialog)
{
    const fs::path file = dir / "mine.ini";
    int dialogs = 0;
    // Stands for a save dialog closed with OK on one fixed file; the count shows whether a name
    // was asked for at all.
    setsavefiledialoghook([&](QWidget &, tsavefiledialog &request) {
        ++dialogs;
        request.name = enginepath(file);
        return true;
    });
    open(nullptr);
    // A refused field: the message, and no file asked for.
    type("undo", "x");
    click("Button6");
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(asker.asked().size(), 1u);
    EXPECT_FALSE(fs::exists(file));

    type("undo", "300");
    toggle("plotlabel");
    click("Button6");
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(dialog->isVisible()) << "the same scale keeps the dialog open";
    const std::string written = readall(file);
    EXPECT_NE(written.find("MaxUndo=300"), std::string::npos);
    EXPECT_NE(written.find("plotlabel=1"), std::string::npos);
    // The values count as applied although OK was not pressed and the dialog is still open.
    EXPECT_TRUE(dialog->applied());

    // Again over the file: the question first, No leaves it.
    type("Edit1", "25000");
    asker.answer(mrNo);
    click("Button6");
    // Refusing to overwrite stops the whole command: the file keeps its bytes and the new scale is
    // not taken either.
    EXPECT_EQ(readall(file), written);
    EXPECT_EQ(mapscale(), 10000);
    asker.answer(mrYes);
    click("Button6");
    // The settings file is in code page 1251, so the Cyrillic key is converted before it is
    // searched for in the raw bytes.
    EXPECT_NE(readall(file).find(cp1251::fromutf8("Мащаб=25000")), std::string::npos);
    EXPECT_EQ(mapscale(), 25000);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(OptionsDialog, LoadIniReadsTheFileAtOnceAndShowsItsValues)
{
    const fs::path file = dir / "other.ini";
    // Written as the program's own files are, in code page 1251 with CRLF line ends. The stream is
    // a temporary, so the file is flushed and closed at the end of this statement, before the
    // dialog reads it.
    std::ofstream(file, std::ios::binary)
        << cp1251::fromutf8("[SYSTEM]\r\nplotlabel=1\r\nthinlines=1\r\nMaxUndo=44\r\n"
                            "Мащаб=5000\r\nLoadLastFile=1\r\n");
    std::string folder;
    setfiledialoghook([&](QWidget &, const tfiledialog &request) {
        folder = request.folder;
        EXPECT_TRUE(request.filter.contains(u("*.ini")));
        return std::vector<std::string>{enginepath(file)};
    });
    open(nullptr);
    // An edit that is not taken, for a setting the file does not mention: loading has to bring the
    // box back to the value in force and not keep the click.
    toggle("plotnomers");
    click("Button1");
    EXPECT_EQ(folder, enginepath(settingsreadpath().parent_path()) + "/");
    EXPECT_TRUE(shellsettings().plotlabel);
    EXPECT_EQ(mapscale(), 5000);
    EXPECT_TRUE(find<QCheckBox>("plotlabel")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("thinlines")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("plotnomers")->isChecked()) << "the pages show the file's values afresh";
    EXPECT_EQ(find<QLineEdit>("undo")->text(), u("44"));
    EXPECT_EQ(find<QLineEdit>("Edit1")->text(), u("5000"));
    EXPECT_TRUE(dialog->windowTitle().startsWith(u("Параметри - мащаб 1:5 000")));
    EXPECT_TRUE(dialog->applied());
}

// Each page's controls through OK, the settings file and a fresh start.
TEST_F(OptionsDialog, EveryPageRoundTripsThroughOkAndTheSettingsFile)
{
    // For each page, edit drives the controls of the open dialog and expect reads the settings
    // after they have been written out, reset and read in again. A new control should get a line
    // in both.
    const struct {
        const char *page;
        std::function<void(OptionsDialog &)> edit;
        std::function<void()> expect;
    } cases[] = {
        {"Общи",
         [](OptionsDialog &t) {
             t.type("Edit1", "20000");
             t.type("undo", "64");
             t.type("datadir", "/home/les/data");
             // A comma is accepted as the decimal sign; this comes back as 0.3.
             t.type("dopusk", "0,3");
             t.type("dopuskednakvi", "150");
             t.type("maxarea", "25.5");
             t.type("mincrossarea", "0.5");
             t.type("closepoints", "0.2");
             t.type("mincrossareaimot", "12");
             t.toggle("dragwindow");
             t.toggle("loadlastfile");
             t.pickedcolour = 0x0A0B0C;
             t.click("redcolor");
             t.click("scrcolor");
             t.click("boundcolor");
         },
         [] {
             const tshellsettings &s = shellsettings();
             const tchecktolerances &c = checktolerances();
             EXPECT_EQ(mapscale(), 20000);
             EXPECT_EQ(s.undocapacity, 64);
             // The folder typed without a closing slash is kept with one.
             EXPECT_EQ(s.datadir, "/home/les/data/");
             EXPECT_FLOAT_EQ(s.dopusk, 0.3f);
             EXPECT_FLOAT_EQ(c.dopuskednakvi, 150);
             EXPECT_FLOAT_EQ(c.maxarea, 25.5f);
             EXPECT_FLOAT_EQ(c.mincrossarea, 0.5f);
             EXPECT_FLOAT_EQ(c.closepoints, 0.2f);
             EXPECT_FLOAT_EQ(c.mincrossareaimot, 12);
             EXPECT_TRUE(shelloptions().dragwindow);
             EXPECT_TRUE(shelloptions().loadlastfile);
             EXPECT_EQ(s.redcolor, 0x0A0B0Cu);
             EXPECT_EQ(shelloptions().scrcolor, 0x0A0B0Cu);
             EXPECT_EQ(s.boundcolor, 0x0A0B0Cu);
         }},
        {"Видимости",
         [](OptionsDialog &t) {
             // Each box is clicked once, so the expected values are the opposite of those after a
             // reset, and a setting lost on the way would show as its default.
             for (const char *name : {"plotasdrob", "plototdelnomerb", "plotnomers", "plottextsb",
                                      "plotlabel", "cadastreisvisible", "plotuzsc", "lovisvisible",
                                      "rasterisvisible", "thinlines", "fullcoord", "masscr", "drawfilebox",
                                      "plotel", "fillcurcontur", "plotnet", "level1", "level5"})
                 t.toggle(name);
             t.find<QComboBox>("plotokenomer")->setCurrentIndex(1);
         },
         [] {
             const tshellsettings &s = shellsettings();
             EXPECT_FALSE(s.plotasdrob);
             EXPECT_FALSE(s.plototdelnomerb);
             EXPECT_FALSE(shelloptions().plotnomers);
             EXPECT_FALSE(s.plottextsb);
             EXPECT_TRUE(s.plotlabel);
             EXPECT_FALSE(s.cadastreisvisible);
             EXPECT_FALSE(s.plotuzsc);
             EXPECT_FALSE(s.lovisvisible);
             EXPECT_FALSE(s.rasterisvisible);
             EXPECT_TRUE(s.thinlines);
             EXPECT_TRUE(shelloptions().fullcoord);
             EXPECT_TRUE(enginevars().masscr);
             EXPECT_FALSE(s.drawfilebox);
             EXPECT_FALSE(s.plotel);
             EXPECT_FALSE(s.fillcurcontur);
             EXPECT_FALSE(s.plotnet);
             // All fifteen levels are on to begin with, and levelN is bit N: clicking "level1" and
             // "level5" takes away 2 and 32.
             EXPECT_EQ(s.drawlevel, 0x7FFF & ~(2 | 32));
             EXPECT_EQ(shelloptions().plotokenomer, 1);
         }},
        {"Картни листове",
         [](OptionsDialog &t) {
             t.find<QListWidget>("frames")->item(0)->setCheckState(Qt::Checked);
             t.find<QListWidget>("frames")->item(7)->setCheckState(Qt::Checked);
             t.toggle("plotiseknet");
         },
         [] {
             EXPECT_EQ(shellsettings().ramki, 2 | 256);
             EXPECT_TRUE(shellsettings().plotiseknet);
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.page);
        resetall();
        setnomscale(10000);
        // Two settings that no edit below touches, set away from their defaults. They have to come
        // through OK and the file as they are, which shows that the dialog does not put defaults
        // over what it leaves alone.
        shellsettings().plleso = 0;
        shelloptions().confirmdel = false;
        open(nullptr);
        k.edit(*this);
        click("OKBtn");
        ASSERT_EQ(dialog->result(), QDialog::Accepted);
        std::string error;
        tsettingshost host;
        ASSERT_TRUE(saveusersettings(host, error)) << error;
        // Everything goes back to its defaults, the scale included, so that whatever is right
        // after readini can only have come from the file.
        resetall();
        setnomscale(10000);
        readini(settingspath(), true, host);
        k.expect();
        EXPECT_EQ(shellsettings().plleso, 0);
        EXPECT_FALSE(shelloptions().confirmdel);
        dialog.reset();
    }
}

TEST_F(OptionsDialog, ThePlacementAndPageAreKeptInTheirSection)
{
    // Placement is kept through the shared parameters, so the dialog's section has to be
    // registered before saveparams and loadparams can carry it.
    registeroptions();
    open(nullptr);
    // Different from the size open gives, so the values read back below cannot be that one.
    dialog->resize(800, 600);
    tabs().setCurrentIndex(2);
    click("CancelBtn");
    ini::IniFile ini;
    saveparams(ini);
    EXPECT_EQ(ini.readinteger("foptions", "width", 0), 800);
    EXPECT_EQ(ini.readinteger("foptions", "height", 0), 600);
    dialog.reset();
    // Built directly and not through open, which would resize it and hide the size that was
    // restored.
    dialog = std::make_unique<TOptionPagesDlg>(nullptr, nullptr);
    EXPECT_EQ(dialog->size(), QSize(800, 600));
    EXPECT_EQ(tabs().currentIndex(), 2);
    // No placement for the tests after this one.
    ini.writeinteger("foptions", "width", -1);
    ini.writeinteger("foptions", "tab", 0);
    // The parameters outlive this test; loading the changed text takes the stored size and page
    // back out of the process.
    loadparams(ini);
}

TEST_F(OptionsDialog, EveryPageAsShown)
{
    tafile map;
    open(&map);
    for (int i = 0; i < tabs().count(); ++i) {
        tabs().setCurrentIndex(i);
        QWidget *page = tabs().currentWidget();
        // Every control fits its page.
        for (QWidget *w : page->findChildren<QWidget *>()) {
            // Controls hidden by design take no room on the page, and their geometry says nothing.
            if (!w->isVisible())
                continue;
            // Controls may sit inside group boxes, so their corners are converted to the page's
            // own coordinates before the comparison.
            EXPECT_TRUE(page->rect().contains(QRect(w->mapTo(page, QPoint(0, 0)), w->size())))
                << tabs().tabText(i).toStdString() << " " << w->objectName().toStdString();
        }
        shoot(*dialog, "options_" + QString::number(i));
    }
}

// ---- through the real main window

class OptionsFromTheMenu : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        // Before the base set-up, so that whatever the main window reads or writes on starting
        // falls in this home.
        user = std::make_unique<kvtest::tuserhome>();
        teditwindow::SetUp();
        // The tables' file is a copy of the program folder's.
        oldnompath = nomtables().nompath;
        nomfile = dir_ / "kvellorn.nom";
        fs::copy_file(findfile(oldnompath), nomfile);
        nomtables().nompath = enginepath(nomfile);
    }
    void TearDown() override
    {
        // The table path is shared by the process and still points at the test's copy, so the real
        // one is put back.
        nomtables().nompath = oldnompath;
        teditwindow::TearDown();
        shelloptions().reset();
        setnomscale(10000);
        user.reset();
    }

    // F8 with the dialog driven once it is up; false when none came.
    bool f8(const std::function<void(TOptionPagesDlg &)> &drive)
    {
        bool came = false;
        // The key press does not return while the modal dialog is up, so the driving is queued
        // beforehand and runs in the dialog's own event loop. A turn that finds no dialog yet
        // queues the next, until the tries run out.
        std::function<void(int)> poll = [&](int tries) {
            // The count is copied, as the parameter is gone when the timer fires; the rest lives
            // in f8, which is still waiting in the key press.
            QTimer::singleShot(0, qApp, [&, tries] {
                if (auto *d = dynamic_cast<TOptionPagesDlg *>(QApplication::activeModalWidget())) {
                    came = true;
                    drive(*d);
                    // A drive that leaves the dialog open would keep the modal loop running for
                    // ever, so it is closed as cancelled.
                    if (d->isVisible())
                        d->reject();
                } else if (tries > 0)
                    poll(tries - 1);
            });
        };
        poll(2000);
        EXPECT_TRUE(form_->menukey(Qt::Key_F8, Qt::NoModifier));
        return came;
    }
    static QTabWidget &tabsof(TOptionPagesDlg &d) { return *d.findChild<QTabWidget *>(); }

    std::unique_ptr<kvtest::tuserhome> user;
    std::string oldnompath;
    fs::path nomfile;
};

TEST_F(OptionsFromTheMenu, F8OpensTheLastPageAndOkRedrawsTheMapWindow)
{
    TMDIChild &window = openmap();
    const QImage before = pictures(window).first;
    const std::string nombytes = readall(nomfile);
    // Page 1 is "Видимости", the same numbering that setpageindex uses.
    shelloptions().parapage = 1;
    ASSERT_TRUE(f8([](TOptionPagesDlg &d) {
        EXPECT_EQ(tabsof(d).tabText(tabsof(d).currentIndex()), u("Видимости"));
        // The lines of the map go, and the hunting map with its button.
        d.findChild<QCheckBox *>("plotlinesb")->click();
        d.findChild<QCheckBox *>("lovisvisible")->click();
        auto *scale = d.findChild<QLineEdit *>("Edit1");
        scale->setText(u("20000"));
        // The edit is filled directly here, so the modified flag that type would set has to be set
        // by hand.
        scale->setModified(true);
        // The page is looked up by caption because its tab position depends on which groups the
        // real dialog has.
        for (int i = 0; i < tabsof(d).count(); ++i)
            if (tabsof(d).tabText(i) == u("Картни листове"))
                tabsof(d).setCurrentIndex(i);
        d.findChild<QPushButton *>("OKBtn")->click();
    }));
    EXPECT_FALSE(shellsettings().plotlinesb);
    EXPECT_FALSE(form_->toolbars()->switchitem(tswitch::lov)->isChecked());
    EXPECT_EQ(shelloptions().parapage, 9) << "the page shown last";
    EXPECT_EQ(form_->statuspanel(1).text(), u("1:20000"));
    settle(window);
    EXPECT_NE(pictures(window).first, before) << "the window is painted afresh";
    EXPECT_EQ(readall(nomfile), nombytes) << "unchanged tables are not written";

    // Tables changed while the dialog was open are written, whatever its result.
    const tcolor colour = linetypes()[1].color;
    ASSERT_TRUE(f8([&](TOptionPagesDlg &d) {
        // Turning over every bit of the colour gives one that surely differs from the old,
        // whatever that was.
        linetypes()[1].color = colour ^ 0xFFFFFF;
        d.reject();
    }));
    // The old colour is put back in memory before the file is read, so finding the changed one
    // afterwards proves that it was written to disk.
    linetypes()[1].color = colour;
    EXPECT_NE(readall(nomfile), nombytes);
    readnomfile(enginepath(nomfile));
    EXPECT_EQ(linetypes()[1].color, colour ^ 0xFFFFFF);
    // The line types are shared by the process, so later tests need the old colour back.
    linetypes()[1].color = colour;
}

TEST_F(OptionsFromTheMenu, CancelFromTheToolButtonChangesNothing)
{
    TMDIChild &window = openmap();
    const QImage before = pictures(window).first;
    const std::string settings = everything();
    QAction *button = form_->toolbars()->item(tbar::general, "Параметри");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    bool came = false;
    // Queued before the trigger, which returns only when the dialog has closed. Should something
    // else be up at that moment, came stays false and the test fails.
    QTimer::singleShot(0, qApp, [&] {
        auto *d = dynamic_cast<TOptionPagesDlg *>(QApplication::activeModalWidget());
        if (!d)
            return;
        came = true;
        d->findChild<QCheckBox *>("plotlinesb")->click();
        d->findChild<QCheckBox *>("thinlines")->click();
        d->findChild<QPushButton *>("CancelBtn")->click();
    });
    button->trigger();
    EXPECT_TRUE(came);
    EXPECT_EQ(everything(), settings);
    settle(window);
    // The two boxes clicked would alter the drawing, so an equal picture shows that neither was
    // taken.
    EXPECT_EQ(pictures(window).first, before);
    EXPECT_EQ(form_->statuspanel(1).text(), u("1:10000"));
}

TEST_F(OptionsFromTheMenu, OkGivesTheOpenMapFilesTheNewUndoCount)
{
    TMDIChild &window = openmap();
    ASSERT_TRUE(f8([](TOptionPagesDlg &d) {
        auto *undo = d.findChild<QLineEdit *>("undo");
        // The count is taken on OK even without the modified flag, unlike the way the other tests
        // fill their fields.
        undo->setText(u("7"));
        d.findChild<QPushButton *>("OKBtn")->click();
    }));
    EXPECT_EQ(shellsettings().undocapacity, 7);
    // The map was opened before the dialog, so its undo list has to be given the new limit as
    // well; changing the setting alone would not reach it.
    EXPECT_EQ(window.curmapfile()->undo().capacity(), 7);
}

} // namespace
