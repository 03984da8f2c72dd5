// The group edit forms as a user drives them: the range fields follow the
// radio group, a code field and its list follow each other, the unit button
// opens the nomenclature chooser, "Редактирай" writes and says how many rows,
// and the map window opens both forms over its map file's project.
#include "forest/ui/choosers.h"
#include "forest/ui/gredit.h"
#include "forest/ui/searchedit.h"
#include "foundation/codepage.h"
#include "foundation/ui/codepageqt.h"
#include "mapdoc/document/gs.h"
#include "mapdoc/elements/otdels.h"
#include "project/tables/projects.h"
#include "shell/cardsvc.h"
#include "shell/ui/childtools.h"
#include "tests/forest_ui/nomproject.h"
#include "tests/shell_ui/editwindow.h"
#include "tests/support/onmodal.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace nomtest;
using kvtest::onmodal;

namespace
{

// A widget that is missing or of another class is reported by name, but the test goes on and null
// is returned.
template <class T> T *child(QWidget &form, const char *name)
{
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The code typed into a field and the field left, as the user does it.
void type(QLineEdit *edit, const char *text)
{
    edit->setText(QString::fromUtf8(text));
    emit edit->editingFinished();
}

// Gives the code, held in the first column. An empty string means that the list has no current
// row, which is how a cleared list is recognised.
QString selected(QTreeWidget *list)
{
    return list->currentItem() ? list->currentItem()->text(0) : QString();
}

// Gives each test a small project with known rows: districts 3 and 5, units 1 and 2,
// sub-compartments in compartments 5, 7 and 10, and records of compartments 5 and 7. The number of
// rows an edit should report can be counted from these.
class GroupEditForm : public tnomproject
{
  protected:
    void SetUp() override
    {
        tnomproject::SetUp();
        districts({{3, "65231", "Самоков"}, {5, "68134", "Дол"}});
        units({{1, "Север"}, {2, "Юг"}});
        db::Table po(file("po"));
        // Compartment numbers are stored right-aligned in five characters, which makes their order
        // as text agree with their order as numbers: 5, 7, 10.
        for (const char *otdel : {"    5", "    7", "   10"}) {
            po.append();
            po.setstring("OTDEL", otdel);
            po.setstring("POD", w("а"));
            po.setinteger("VG", 1);
            po.setinteger("NATURAB", 0);
            po.post();
        }
        db::Table o(file("o"));
        for (const char *otdel : {"    5", "    7"}) {
            o.append();
            o.setstring("OTDEL", otdel);
            o.setinteger("TU", 1);
            o.post();
        }
    }
    // Nothing is drawn on this map, so the tests switch CheckBox1 off before an edit that is to
    // reach rows of the table; left on, it limits the edit to what the map draws.
    tafile map;
};

TEST_F(GroupEditForm, SubCompartmentFormCouplesItsFieldsAndWrites)
{
    Tfgreditpod form(nullptr, &map, {folder(), "AB"}, _dmNom()->folder(), true);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Групова редакция на параметри за подотдел"));
    auto *all = child<QRadioButton>(form, "RadioGroup1_0");
    auto *range = child<QRadioButton>(form, "RadioGroup1_1");
    auto *from = child<QLineEdit>(form, "Edit1");
    auto *to = child<QLineEdit>(form, "Edit2");
    // The form starts on the whole project, so the two ends of the range are disabled until the
    // other radio button is chosen.
    EXPECT_TRUE(all->isChecked());
    EXPECT_FALSE(from->isEnabled());
    EXPECT_FALSE(to->isEnabled());
    EXPECT_TRUE(child<QCheckBox>(form, "CheckBox1")->isChecked());
    // The third state stands for leaving the field as it is: with these boxes untouched and the
    // code fields empty, the form later answers that there is nothing to write.
    for (const char *box : {"CheckBox2", "CheckBox3"})
        EXPECT_EQ(child<QCheckBox>(form, box)->checkState(), Qt::PartiallyChecked) << box;
    range->click();
    EXPECT_TRUE(from->isEnabled());
    EXPECT_TRUE(to->isEnabled());
    all->click();
    EXPECT_FALSE(from->isEnabled());

    // Leaving a code field shows its name in the list; an empty field leaves
    // the list as it was; a click on the list writes the code.
    auto *zeml = child<QLineEdit>(form, "Edit5");
    auto *zemllist = child<QTreeWidget>(form, "DBLookupListBox5");
    ASSERT_EQ(zemllist->topLevelItemCount(), 2);
    EXPECT_EQ(zemllist->topLevelItem(1)->text(1), QString::fromUtf8("Дол"));
    type(zeml, "5");
    EXPECT_EQ(selected(zemllist), "5");
    type(zeml, "");
    EXPECT_EQ(selected(zemllist), "5");
    auto *vglist = child<QTreeWidget>(form, "DBLookupListBox6");
    ASSERT_GE(vglist->topLevelItemCount(), 3);
    // The third row is used and the signal of a user's click is emitted by hand. The field must
    // then hold the code from the first column of that row.
    QTreeWidgetItem *third = vglist->topLevelItem(2);
    emit vglist->itemClicked(third, 0);
    EXPECT_EQ(child<QLineEdit>(form, "Edit6")->text(), third->text(0));
    keepshot(form, "gredit_pod");

    // Nothing, then compartment 7 of the whole table.
    child<QLineEdit>(form, "Edit6")->clear();
    child<QPushButton>(form, "Button2")->click();
    EXPECT_EQ(message(0), w("Моля попълнете поне една стойност или натиснете бутона \"Изход\"."));
    range->click();
    // Both ends at 7 select only the middle of the three rows. VG goes from 1,1,1 to 1,3,1 and,
    // with CheckBox2 fully checked, NATURAB from 0,0,0 to 0,1,0, which is the one record reported.
    from->setText("7");
    to->setText("7");
    child<QCheckBox>(form, "CheckBox1")->setChecked(false);
    child<QLineEdit>(form, "Edit6")->setText("3");
    child<QCheckBox>(form, "CheckBox2")->setCheckState(Qt::Checked);
    child<QPushButton>(form, "Button2")->click();
    EXPECT_EQ(message(1), w("Бяха редактирани 1 записа."));
    EXPECT_EQ(column("po", "VG"), (std::vector<std::string>{"1", "3", "1"}));
    EXPECT_EQ(column("po", "NATURAB"), (std::vector<std::string>{"0", "1", "0"}));
    // The form stays open after an edit; "Изход" closes it.
    EXPECT_TRUE(form.isVisible());
    child<QPushButton>(form, "Button1")->click();
    EXPECT_FALSE(form.isVisible());
}

TEST_F(GroupEditForm, CompartmentFormClearsItsListForAnEmptyField)
{
    Tfgreditotdel form(nullptr, &map, {folder(), "AB"}, _dmNom()->folder(), true);
    form.show();
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("Групова редакция на параметри за отдел"));
    // The boxes for yes-or-no fields belong to the sub-compartment form; here CheckBox2 must not
    // exist, so it is looked up directly, as child() would report its absence as a failure.
    EXPECT_EQ(form.findChild<QCheckBox *>("CheckBox2"), nullptr);
    auto *unit = child<QLineEdit>(form, "Edit7");
    auto *units = child<QTreeWidget>(form, "DBLookupListBox7");
    // The compartment form clears its list for an empty field.
    type(unit, "1");
    EXPECT_EQ(selected(units), "1");
    type(unit, "");
    EXPECT_EQ(selected(units), "");

    type(unit, "2");
    EXPECT_EQ(selected(units), "2");
    keepshot(form, "gredit_otdel");

    // The unit 2 still standing in the field is the value to write. With the limit to the drawn
    // compartments off and no range set, both records change their TU from 1 to 2.
    child<QCheckBox>(form, "CheckBox1")->setChecked(false);
    child<QPushButton>(form, "Button2")->click();
    EXPECT_EQ(message(), w("Бяха редактирани 2 записа."));
    EXPECT_EQ(column("o", "TU"), (std::vector<std::string>{"2", "2"}));
}

// The forms as the program registers them, opened by the map window on its
// map file: the project's own lists, the drawn set of that map file, and the
// read-only gate of a project that is not in work.
class GroupEditFromTheMap : public kvtest::teditwindow
{
  protected:
    void SetUp() override
    {
        teditwindow::SetUp();
        // Registers the forms through the same functions the program uses, so the map window
        // creates them itself instead of the test building them by hand.
        forms_.set(tforestform::greditpod, greditpodform());
        forms_.set(tforestform::greditotdel, greditotdelform());
        installformservice(&forms_);
    }
    void TearDown() override
    {
        installformservice(nullptr);
        teditwindow::TearDown();
    }
    std::filesystem::path file(const char *suffix) const
    {
        return findfile(enginepath(dir_) + "/AB" + suffix + ".dbf");
    }
    // Returns the values in record order, so an expected vector also tells which row changed. The
    // table is opened anew on each call and therefore shows what the last edit left in the file.
    std::vector<std::string> column(const char *suffix, const char *field) const
    {
        db::Table t(file(suffix), db::Table::Mode::readonly);
        std::vector<std::string> values;
        for (t.first(); !t.eof() && !t.empty(); t.next())
            values.push_back(trimspaces(t.asstring(field)));
        return values;
    }
    // Project AB with sub-compartments 1/а and 2/а and compartments 1 and 2;
    // the map draws compartment 2 and its sub-compartment.
    TMDIChild &openproject()
    {
        TMDIChild &window = openmap();
        tafile &map = *window.curmapfile();
        map.gs().open("AB", map.name);
        // Opening the project gives the map its own copies of the tables. They are closed before
        // rows are appended here through separate table objects.
        map.gs().closetables();
        db::Table po(file("po"));
        db::Table o(file("o"));
        db::Table tu(file("tu"));
        for (int n : {1, 2}) {
            tu.append();
            tu.setinteger("TU", n);
            tu.post();
        }
        for (const char *otdel : {"    1", "    2"}) {
            po.append();
            po.setstring("OTDEL", otdel);
            po.setstring("POD", cp1251::fromutf8("а"));
            po.setinteger("VT", 1);
            po.post();
            o.append();
            o.setstring("OTDEL", otdel);
            o.setinteger("PO", 1);
            o.post();
        }
        // Only compartment 2 is drawn, so of each pair of rows just the second can be touched by
        // an edit limited to the map. The name is given here without the padding that the tables
        // use.
        totdel *entry = map.addotdel("2");
        tcontour *c = newpodcontour();
        // The map keeps names in the MIK encoding and the table holds them in 1251, so the same
        // letter is converted before it goes into the contour.
        c->name = wintomik(cp1251::fromutf8("а"));
        map.insertcontour(entry, c);
        return window;
    }

    tforestforms forms_;
    tscriptedasker asker_;
    // Declared after asker_ because it takes its address: members are destroyed in reverse order,
    // so the scope ends while the asker still exists.
    taskerscope scope_{&asker_};
};

TEST_F(GroupEditFromTheMap, BothFormsEditTheDrawnRowsOfAWorkingProjectOnly)
{
    TMDIChild &window = openproject();
    tafile &map = *window.curmapfile();
    // Each case gives the project status, the columns VT and PO expected afterwards and the
    // message that both forms must show. Compartment 2 alone is drawn and CheckBox1 stays on, so
    // in the working project only the second value changes: VT to 1,2 and PO to 1,3.
    struct tcase {
        const char *name;
        uint8_t status;
        std::vector<std::string> vt, po;
        const char *said;
    } cases[] = {
        {"an accepted project is not changed",
         psAccepted,
         {"1", "1"},
         {"1", "1"},
         "Записите не могат да бъдат редактирани: таблицата е само за четене."},
        {"a working one is", psWorking, {"1", "2"}, {"1", "3"}, "Бяха редактирани 1 записа."},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.name);
        map.project.status = c.status;
        // The status is set directly on the open map, so the main window is told to bring its menu
        // state up to date before the forms are opened.
        form_->UpdateMenuItems();
        // The asker serves both cases; clearing it makes entries 0 and 1 the messages of this
        // case's two forms.
        asker_.clear();
        bool pod = false, otdel = false, chooser = false;
        QString caption, unit;
        // Registered before showforestform, which returns only after the form has been closed. The
        // flag shows that the form did open, also in the case where nothing may be written.
        onmodal<Tfgreditpod>(
            [](Tfgreditpod &form) {
                form.findChild<QLineEdit *>("Edit3")->setText("2");
                form.findChild<QPushButton *>("Button2")->click();
                form.findChild<QPushButton *>("Button1")->click();
            },
            &pod);
        showforestform(window, tforestform::greditpod, 0);
        onmodal<Tfgreditotdel>(
            [&](Tfgreditotdel &form) {
                // The unit button opens the nomenclature chooser on the project's units.
                onmodal<TfSearchEdit>(
                    [&](TfSearchEdit &chooser) {
                        caption = chooser.windowTitle();
                        // The second row is unit 2, so the field has to receive the code 2 when
                        // the chooser is confirmed.
                        chooser.grid()->selectRow(1);
                        chooser.findChild<QPushButton *>("bOK")->click();
                    },
                    &chooser);
                form.findChild<QToolButton *>("SpeedButton1")->click();
                unit = form.findChild<QLineEdit *>("Edit7")->text();
                // The chosen unit has been noted and is removed again, so PO from Edit8 is the
                // only value this form writes.
                form.findChild<QLineEdit *>("Edit7")->clear();
                form.findChild<QLineEdit *>("Edit8")->setText("3");
                form.findChild<QPushButton *>("Button2")->click();
                form.findChild<QPushButton *>("Button1")->click();
            },
            &otdel);
        showforestform(window, tforestform::greditotdel, 0);
        EXPECT_TRUE(pod);
        EXPECT_TRUE(otdel);
        EXPECT_TRUE(chooser);
        EXPECT_EQ(caption, QString::fromUtf8("Избор на горско-стопански участъци"));
        EXPECT_EQ(unit, "2");
        // One message from each form: a refusal in the first case and a count of one record in the
        // second. The files are read afterwards to confirm what the messages say.
        ASSERT_EQ(asker_.asked().size(), 2u);
        EXPECT_EQ(asker_.asked()[0].text, cp1251::fromutf8(c.said));
        EXPECT_EQ(asker_.asked()[1].text, cp1251::fromutf8(c.said));
        EXPECT_EQ(column("po", "VT"), c.vt);
        EXPECT_EQ(column("o", "PO"), c.po);
    }
}

} // namespace
