// The options dialog's pages "Схема" and "Файл" in a host dialog that does
// what the options dialog does with its page groups: the pages in tabs, every
// field checked on OK before anything is taken. A project imported from the
// menu of the real main window gives the map file and its register row.
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "foundation/utils.h"
#include "platform/ini/inifile.h"
#include "shell/settings.h"
#include "shell/sketchparams.h"
#include "shell/ui/openfiles.h"
#include "shell/ui/optfile.h"
#include "tests/shell_ui/mainroad.h"
#include "tests/tools/zemgen.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

namespace fs = std::filesystem;

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Reads in binary, so line ends are compared as they are in the file. A file that cannot be opened
// gives an empty string.
std::string bytes(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The options dialog as far as a page group needs it.
class thostdialog : public QDialog
{
  public:
    // The pages are built first and filled at the end, once their fields exist. What pages()
    // returns depends on the context, so a test must set the map there before it makes the dialog.
    // From then on OK leads through validate() to apply(), and Cancel only rejects.
    explicit thostdialog(toptionscontext &context) : group(context)
    {
        setWindowTitle(u("Параметри"));
        tabs = new QTabWidget(this);
        for (const auto &[caption, page] : group.pages(tabs))
            tabs->addTab(page, caption);
        auto *ok = new QPushButton("OK", this);
        // The object names are what press() looks the buttons up by.
        ok->setObjectName("OKBtn");
        auto *cancel = new QPushButton("Cancel", this);
        cancel->setObjectName("CancelBtn");
        connect(ok, &QPushButton::clicked, this, [this] {
            // An empty message means that every field is good. Otherwise validate() may point to
            // the field at fault, and the return below comes before apply(), so nothing is taken
            // and the dialog stays open.
            QWidget *field = nullptr;
            if (const QString message = group.validate(field); !message.isEmpty()) {
                showmsgdlg(towin(message), mtError, mbOK, 0);
                // The field may be on a page that is not in front, so its page is brought up
                // before the focus is given. With no field the current page stays.
                for (int i = 0; field && i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(field))
                        tabs->setCurrentIndex(i);
                if (field)
                    field->setFocus();
                return;
            }
            group.apply();
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        layout->addLayout(buttons);
        group.fill();
    }
    QStringList captions() const
    {
        QStringList list;
        for (int i = 0; i < tabs->count(); ++i)
            list << tabs->tabText(i);
        return list;
    }
    // Chooses the page with this caption and does not open the window; an unknown caption changes
    // nothing. It hides the inherited show(), which is why the tests write dialog.QDialog::show()
    // to open the dialog.
    void show(const char *caption)
    {
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->tabText(i) == u(caption))
                tabs->setCurrentIndex(i);
    }
    // A missing widget is reported by name and null is returned, so the log tells which name was
    // not found.
    template <class W> W *get(const char *name) const
    {
        W *w = findChild<W *>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void press(const char *name) const { get<QPushButton>(name)->click(); }
    void settext(const char *name, const char *text) const { get<QLineEdit>(name)->setText(u(text)); }
    void layout(int index) const
    {
        auto *box = get<QComboBox>("layouts");
        box->setCurrentIndex(index);
        // Setting the index from code does not emit activated, which Qt keeps for a choice by the
        // user. It is emitted by hand so that the page reacts as to a real choice.
        Q_EMIT box->activated(index);
    }
    QStringList layouts() const
    {
        QStringList names;
        auto *box = get<QComboBox>("layouts");
        for (int i = 0; i < box->count(); ++i)
            names << box->itemText(i);
        return names;
    }
    // When the folder KV_SHOTS names is set, the page's picture is saved there.
    void shoot(const char *caption, const char *name)
    {
        const char *folder = std::getenv("KV_SHOTS");
        if (!folder || !*folder)
            return;
        // The page is chosen first and the window opened after. It is hidden again at the end, so
        // the test goes on from the same state with and without pictures.
        show(caption);
        QDialog::show();
        QApplication::processEvents();
        grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
        hide();
    }

    // As a member it is destroyed before the pages, which are child widgets deleted later by the
    // base class.
    toptionfilepages group;
    QTabWidget *tabs;
};

// Each test starts with default sketch parameters and a context with scale 10000 and no map. The
// sketch parameters are shared by the whole program, so they are reset before and after a test as
// well as inside it.
class OptionFilePages : public tmainroad
{
  protected:
    void SetUp() override
    {
        // The main window and the test's folders come from the base class, so it is set up first
        // and torn down last.
        tmainroad::SetUp();
        sketchparams().reset();
        context.scale = 10000;
    }
    void TearDown() override
    {
        // The opener set by a test captures that test's local variables, so it must not outlive
        // the test.
        setdesktopopener(nullptr);
        // Marks every map file in every open window as saved, so that no change is pending when
        // the base class tears the window down.
        for (tmapchild *window : form->mapwindows())
            for (int32_t i = 0; i < window->mapfilecount(); ++i)
                window->mapfile(i)->saved = 1;
        sketchparams().reset();
        // The program folder's layout as the program ships it, for the tests after.
        std::error_code ec;
        // Overwriting is needed because a test leaves its own maket1.rtf there. The error goes to
        // ec, so a failed copy does not throw out of TearDown.
        fs::copy_file(fs::path(KV_FIXTURES) / ".." / ".." / "resources" / "maket1.rtf", programcopy() / "maket1.rtf",
                      fs::copy_options::overwrite_existing, ec);
        tmainroad::TearDown();
    }
    // Generates a small project of one compartment with two sub-compartments, imports it from the
    // menu and waits for its window to settle. It returns null when no window came up, which the
    // caller has to check.
    TMDIChild *importproject()
    {
        tzemgenoptions options;
        options.compartments = 1;
        options.subcompartments = 2;
        options.hunting = false;
        TMDIChild *window = importfrommenu(writezem(generatezem(options), "Gora.zem"));
        if (window)
            settle(*window);
        return window;
    }
    // Looks up the map's row by its code and project path. A row that is not found is recorded as
    // a failure, and the row is returned all the same.
    static tprojectentry registerrow(const tafile &map)
    {
        tprojectentry row;
        tregisterservice *reg = registerservice();
        EXPECT_NE(reg, nullptr);
        // Closed first, so that the row is not answered from a register still open since an
        // earlier step.
        reg->close();
        EXPECT_TRUE(reg->find(map.gs().code(), map.project.path, row));
        return row;
    }

    // Lives in the fixture, so it outlasts each dialog that a test makes from it.
    toptionscontext context;
};

TEST_F(OptionFilePages, WithoutAMapFileOnlyTheSketchPageIsThere)
{
    // No map is set in the context, so the group gives one page and does not even build the area
    // field.
    thostdialog dialog(context);
    EXPECT_EQ(dialog.captions(), QStringList({u("Схема")}));
    EXPECT_EQ(dialog.findChild<QLineEdit *>("area"), nullptr);
}

// The layout list's edits, taken on OK only; what OK took comes back from the
// settings file after a restart.
TEST_F(OptionFilePages, TheLayoutListIsEditedOnThePageAndTakenOnOK)
{
    const std::string program = enginepath(programcopy()) + "/";
    // The same edits are made twice from fresh parameters, first cancelled and then accepted. The
    // OK pass has to be the last, because the part after the loop saves what it took.
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        sketchparams().reset();
        // The two presses of "deletelayout" use these up in order: the first is refused and the
        // second accepted.
        tscriptedasker answers({mrNo, mrYes});
        taskerscope scope(&answers);
        thostdialog dialog(context);
        dialog.shoot("Схема", "optfile-sketch");
        EXPECT_EQ(dialog.layouts(), QStringList({u("Отдел"), u("Подотдел")}));
        EXPECT_EQ(dialog.get<QLineEdit>("layoutfile")->text(), fromwin(program + "maket1.rtf"));
        // The margin is shown padded and with a point, while a number typed with a comma, such as
        // "0,75" further down, is read too.
        EXPECT_EQ(dialog.get<QLineEdit>("Lmargin")->text(), u(" 2.4"));
        EXPECT_EQ(dialog.get<QLineEdit>("scale")->text(), u("10000"));
        // The first two can neither be renamed nor deleted.
        for (int i : {0, 1}) {
            dialog.layout(i);
            EXPECT_FALSE(dialog.get<QPushButton>("renamelayout")->isEnabled());
            EXPECT_FALSE(dialog.get<QPushButton>("deletelayout")->isEnabled());
        }
        EXPECT_EQ(dialog.get<QLineEdit>("layoutfile")->text(), fromwin(program + "maket2.rtf"));

        // Each press adds a layout at the end and chooses it. Its number is its place counted from
        // one, so after the two fixed layouts come 3 and 4.
        dialog.press("newlayout");
        dialog.press("newlayout");
        EXPECT_EQ(dialog.layouts(),
                  QStringList({u("Отдел"), u("Подотдел"), u("Нов макет 3"), u("Нов макет 4")}));
        EXPECT_EQ(dialog.get<QComboBox>("layouts")->currentIndex(), 3);
        // The proposed file takes the same number and lies in the program folder: index 3 gives
        // maket4.rtf.
        EXPECT_EQ(dialog.get<QLineEdit>("layoutfile")->text(), fromwin(program + "maket4.rtf"));
        EXPECT_TRUE(dialog.get<QPushButton>("deletelayout")->isEnabled());

        // The name edit opens over the box; Enter renames and closes it.
        dialog.layout(2);
        dialog.press("renamelayout");
        auto *name = dialog.get<QLineEdit>("layoutname");
        // The dialog has not been opened here, so isVisible() would be false for both widgets.
        // isVisibleTo() tells whether each would be seen if the dialog were.
        EXPECT_TRUE(name->isVisibleTo(&dialog)) << "the edit over the box";
        EXPECT_FALSE(dialog.get<QComboBox>("layouts")->isVisibleTo(&dialog));
        EXPECT_EQ(name->text(), u("Нов макет 3"));
        EXPECT_TRUE(dialog.get<QPushButton>("renamelayout")->isChecked());
        name->setText(u("Горски"));
        QTest::keyClick(name, Qt::Key_Return);
        // The rename button stays pressed while the name is being edited, and Enter releases it.
        EXPECT_FALSE(dialog.get<QPushButton>("renamelayout")->isChecked());
        EXPECT_EQ(dialog.layouts()[2], u("Горски"));
        // The file typed is the chosen layout's.
        dialog.get<QLineEdit>("layoutfile")->setText(u("/x/gorski.rtf"));
        // setText does not emit textEdited, which Qt keeps for typing by the user, so it is
        // emitted by hand. The path then goes to "Горски", the layout chosen at this moment.
        Q_EMIT dialog.get<QLineEdit>("layoutfile")->textEdited(u("/x/gorski.rtf"));

        // The last deleted after its question: No keeps it, Yes takes it and
        // the one before it is chosen.
        dialog.layout(3);
        dialog.press("deletelayout");
        EXPECT_EQ(dialog.layouts().size(), 4);
        dialog.press("deletelayout");
        EXPECT_EQ(dialog.layouts(), QStringList({u("Отдел"), u("Подотдел"), u("Горски")}));
        EXPECT_EQ(dialog.get<QComboBox>("layouts")->currentIndex(), 2);
        EXPECT_EQ(dialog.get<QLineEdit>("layoutfile")->text(), u("/x/gorski.rtf"));
        ASSERT_EQ(answers.asked().size(), 2u);
        EXPECT_EQ(fromwin(answers.asked()[0].text),
                  u(" Сигурни ли сте, че искате да изтриете макет Нов макет 4?"));

        // Two more changes, a margin and a check box, show that OK and Cancel decide about the
        // whole page and not only about the list of layouts.
        dialog.settext("Rmargin", "0,75");
        dialog.get<QCheckBox>("razshirenie")->setChecked(true);
        dialog.press(ok ? "OKBtn" : "CancelBtn");
        EXPECT_FALSE(dialog.isVisible());
        const tsketchparams &p = sketchparams();
        if (!ok) {
            // A newly made tsketchparams gives the default list to compare with.
            EXPECT_EQ(p.layouts, tsketchparams().layouts) << "Cancel takes nothing";
            EXPECT_EQ(p.chosen, 0);
            EXPECT_DOUBLE_EQ(p.rmargin, 1.5);
            EXPECT_FALSE(p.razshirenie);
            continue;
        }
        ASSERT_EQ(p.count(), 3);
        // A layout is kept as a single cp1251 string of name, equals sign and file.
        EXPECT_EQ(p.layouts[2], std::string("Горски=/x/gorski.rtf"_w));
        EXPECT_EQ(p.chosen, 2);
        EXPECT_DOUBLE_EQ(p.rmargin, 0.75);
        EXPECT_DOUBLE_EQ(p.lmargin, 2.4);
        EXPECT_TRUE(p.razshirenie);
        EXPECT_FLOAT_EQ(context.scale, 10000);
    }

    // Written with the settings, read back after a restart.
    const tsketchparams taken = sketchparams();
    tsettingshost host;
    std::string error;
    ASSERT_TRUE(saveini(settingspath(), false, host, error)) << error;
    // The reset stands for the restart: what is found after readini can only come from the file.
    // The values in taken are a copy, so they survive it.
    sketchparams().reset();
    // Reading can change a layout's path. Since /x/gorski.rtf does not exist, it comes back as
    // gorski.rtf in the program folder: the folder is replaced and the file name kept.
    readini(settingspath(), false, host);
    EXPECT_EQ(sketchparams().layouts[0], taken.layouts[0]);
    EXPECT_EQ(sketchparams().layouts[1], taken.layouts[1]);
    // A file that is nowhere is looked for in the program folder.
    EXPECT_EQ(sketchparams().layouts[2], std::string("Горски="_w) + program + "gorski.rtf");
    EXPECT_EQ(sketchparams().chosen, 2);
    EXPECT_DOUBLE_EQ(sketchparams().rmargin, 0.75);
    EXPECT_TRUE(sketchparams().razshirenie);
}

TEST_F(OptionFilePages, AFieldThatIsNoNumberIsRefusedAndNothingIsTaken)
{
    struct tcase {
        const char *field, *text, *message;
    };
    // Each case spoils one field. Letters, an empty text and a second decimal point are no
    // numbers, while a scale of 0 is a number out of range and has a message of its own.
    const tcase cases[] = {
        {"Lmargin", "abc", "'abc' не е правилно число."},     {"Tmargin", "", "'' не е правилно число."},
        {"Bmargin", "1.5.2", "'1.5.2' не е правилно число."}, {"scale", "x", "'x' не е правилно число."},
        {"scale", "0", "Мащабът трябва да е по-голям от 0."},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        sketchparams().reset();
        tscriptedasker answers;
        taskerscope scope(&answers);
        thostdialog dialog(context);
        // The window is really opened here, since the test checks that it is still visible after
        // the refusal.
        dialog.QDialog::show();
        // A new layout and a good margin go along with the bad field. The count of 2 and the
        // margin of 1.5 checked below show that good values are not taken on their own.
        dialog.press("newlayout");
        dialog.settext("Rmargin", "3");
        dialog.settext(c.field, c.text);
        dialog.press("OKBtn");
        EXPECT_TRUE(dialog.isVisible()) << "the dialog stays";
        // focusWidget() gives the child holding the focus within the dialog, even when its window
        // is not the active one.
        EXPECT_EQ(dialog.focusWidget(), dialog.get<QLineEdit>(c.field));
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(fromwin(answers.asked()[0].text), u(c.message));
        EXPECT_EQ(answers.asked()[0].type, mtError);
        EXPECT_EQ(sketchparams().count(), 2);
        EXPECT_DOUBLE_EQ(sketchparams().rmargin, 1.5);
        EXPECT_FLOAT_EQ(context.scale, 10000);
        dialog.press("CancelBtn");
    }
}

// "Избор на макет" takes the chosen file; "Редакция" opens the layout's file,
// made from the program folder's layout when it is missing.
TEST_F(OptionFilePages, ALayoutFileIsChosenAndOpened)
{
    tscriptedasker answers;
    taskerscope scope(&answers);
    std::vector<std::string> opened;
    // What the opener below answers: true means that the desktop took the file. It is captured by
    // reference, so the test can change the answer later.
    bool opens = true;
    setdesktopopener([&](const std::string &file) {
        opened.push_back(file);
        return opens;
    });
    const fs::path own = dir / "in" / "own.rtf";
    // Gives the path at once in place of a file dialog, and checks the filter the page asks for.
    setfiledialoghook([&](QWidget &, const tfiledialog &request) {
        EXPECT_EQ(request.filter, u("*.rtf (*.rtf)"));
        return std::vector<std::string>{enginepath(own)};
    });
    thostdialog dialog(context);
    // A layout is added first, so the chosen file goes to it and the two fixed layouts keep
    // theirs.
    dialog.press("newlayout");
    dialog.press("chooselayout");
    EXPECT_EQ(dialog.get<QLineEdit>("layoutfile")->text(), fromwin(enginepath(own)));

    // Missing, and no layout in the program folder to copy: the system's words.
    fs::remove(programcopy() / "maket1.rtf");
    dialog.press("editlayout");
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_TRUE(fromwin(answers.asked()[0].text).startsWith(u("Файлът ")));
    EXPECT_TRUE(fromwin(answers.asked()[0].text).contains(u(" не може да бъде копиран в ")));
    EXPECT_FALSE(fs::exists(own));

    // Copied from the program folder, then opened.
    std::ofstream(programcopy() / "maket1.rtf", std::ios::binary) << "{\\rtf1 layout}";
    // The first message is dropped, so the check for no messages speaks of this press alone. The
    // stream above was a temporary and is already closed, so the layout is complete before it is
    // copied.
    answers.clear();
    dialog.press("editlayout");
    EXPECT_EQ(bytes(own), "{\\rtf1 layout}");
    EXPECT_EQ(opened, std::vector<std::string>{enginepath(own)});
    EXPECT_TRUE(answers.asked().empty());

    // An existing file is opened as it is; a desktop that takes none says so.
    std::ofstream(own, std::ios::binary) << "{\\rtf1 mine}";
    // The opener still records the path before it refuses, so opened grows to 2 although the page
    // reports that the file was not opened.
    opens = false;
    dialog.press("editlayout");
    // The file keeps its own text: the program folder's layout is copied only when the chosen file
    // is missing.
    EXPECT_EQ(bytes(own), "{\\rtf1 mine}");
    EXPECT_EQ(opened.size(), 2u);
    ASSERT_EQ(answers.asked().size(), 1u);
    EXPECT_EQ(fromwin(answers.asked()[0].text),
              u("Файлът ") + fromwin(enginepath(own)) + u(" не може да бъде отворен."));
    dialog.press("CancelBtn");
    EXPECT_EQ(sketchparams().count(), 2) << "the list is taken on OK only";
}

// The page "Файл" over an imported project's map: its system and total area
// taken on OK into the map file and the project register; an area that is no
// number refused.
TEST_F(OptionFilePages, TheFilePageTakesTheSystemAndTheAreaOnOK)
{
    TMDIChild *window = importproject();
    ASSERT_NE(window, nullptr);
    tafile &map = *window->curmapfile();
    // The register rows are looked up by this code, so the rest of the test depends on it.
    ASSERT_TRUE(map.gs().hascode());
    // Gives the flag a known start, as every case below expects the map to be marked saved at its
    // end.
    map.saved = 1;
    const int32_t system = map.csystem;
    // Read before any edit, to tell what must stay: the project and its version in all cases, and
    // the area until one is taken.
    const tprojectentry before = registerrow(map);
    context.map = &map;

    // A typed area that is no number: the dialog stays on that field, nothing taken.
    {
        tscriptedasker answers;
        taskerscope scope(&answers);
        thostdialog dialog(context);
        dialog.QDialog::show();
        // Starting from the other page makes the host switch pages to reach the bad field, from
        // index 0 to 1. The system is changed as well, to show that a good choice is not taken
        // beside a bad area.
        dialog.show("Схема");
        dialog.get<QComboBox>("csystem")->setCurrentIndex(0);
        dialog.settext("area", "12 ha");
        dialog.press("OKBtn");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.tabs->currentIndex(), 1) << "the field's page comes up";
        EXPECT_EQ(dialog.focusWidget(), dialog.get<QLineEdit>("area"));
        ASSERT_EQ(answers.asked().size(), 1u);
        EXPECT_EQ(fromwin(answers.asked()[0].text), u("'12 ha' не е правилно число."));
        EXPECT_EQ(map.csystem, system);
        EXPECT_EQ(registerrow(map).tarea, before.tarea);
        dialog.press("CancelBtn");
    }

    struct tcase {
        const char *what;
        // The index in the system box, which is the map's system plus one: 0 stands for -1 and 13
        // for system 12.
        int item;
        const char *area; // null: as shown
        bool ok;
        int32_t after;
        // Whether the map file is expected to be saved, which goes together with systemchanged().
        bool written;
    };
    // The cases run in order on one map, each starting where the last one ended. An item of system
    // + 1 is the entry already chosen, so the second and third leave the system alone. The third
    // changes only the area, which goes to the register without the map file being written.
    const tcase cases[] = {
        {"Cancel takes nothing", 0, "55", false, system, false},
        {"OK without edits writes nothing", system + 1, nullptr, true, system, false},
        {"an edited area", system + 1, "55,5", true, system, false},
        {"Недефинирана", 0, nullptr, true, -1, true},
        {"the 2005 system in zone 35", 13, nullptr, true, 12, true},
    };
    // The area the register should hold. It stays the imported one until the accepted "55,5" makes
    // it 55.5; the cancelled "55" must not count, and the later cases leave the field as shown.
    double area = before.tarea;
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t start = map.csystem;
        const auto written = fs::last_write_time(nativepath(map.name));
        // Set back by an hour, so that a save within the same tick of the file clock still shows
        // as a new time. The time is then read again, because the file system may round what it
        // was given.
        fs::last_write_time(nativepath(map.name), written - std::chrono::hours(1));
        const auto aged = fs::last_write_time(nativepath(map.name));
        thostdialog dialog(context);
        EXPECT_EQ(dialog.captions(), QStringList({u("Схема"), u("Файл")}));
        if (c.item == 0)
            dialog.shoot("Файл", "optfile-file");
        EXPECT_EQ(dialog.get<QLineEdit>("filename")->text(), fromwin(map.name));
        EXPECT_EQ(dialog.get<QLineEdit>("gscode")->text(), fromwin(map.gs().code()));
        EXPECT_EQ(dialog.get<QLineEdit>("gsname")->text(), fromwin(map.gs().name()));
        // The box has an entry for the undefined system -1 in front, hence the plus one.
        EXPECT_EQ(dialog.get<QComboBox>("csystem")->currentIndex(), start + 1);
        EXPECT_EQ(dialog.get<QComboBox>("csystem")->count(), 15);
        EXPECT_FALSE(dialog.get<QPushButton>("choosegs")->isEnabled());
        EXPECT_TRUE(dialog.get<QPushButton>("openmapkml")->isEnabled());
        dialog.get<QComboBox>("csystem")->setCurrentIndex(c.item);
        if (c.area)
            dialog.settext("area", c.area);
        dialog.press(c.ok ? "OKBtn" : "CancelBtn");
        EXPECT_FALSE(dialog.isVisible());
        // Still answered after the dialog has closed, since the group lives as long as the host.
        EXPECT_EQ(dialog.group.systemchanged(), c.written);
        EXPECT_EQ(map.csystem, c.after);
        EXPECT_EQ(fs::last_write_time(nativepath(map.name)) != aged, c.written) << "the map file saved";
        // A changed system is written to the file on OK and not left as an unsaved change.
        EXPECT_EQ(map.saved, 1);
        if (c.ok && c.area)
            area = 55.5;
        const tprojectentry row = registerrow(map);
        // The register has to follow the map's system in every case, also when it becomes -1.
        EXPECT_EQ(row.cs, c.after);
        EXPECT_NEAR(row.tarea, area, 1e-6);
        // Taking a new system or area must update the project's row without touching its other
        // data.
        EXPECT_EQ(row.projid, before.projid);
        EXPECT_EQ(row.zemver, before.zemver);
    }
    // The map file keeps its new system.
    tafile read;
    // Read from disk into a separate tafile, so the 12 comes from the saved file and not from the
    // map still open in the window.
    ASSERT_TRUE(read.open(map.name, nullptr, 0, 0, false));
    EXPECT_EQ(read.csystem, 12);
}

} // namespace
