// The national land-district chooser over a program folder of its own: the
// three lists and where they stand for a given EKATTE, "Всички...", the
// choice and its refusal, the keys and Enter, the search through the
// nomenclature chooser, and the district editor's button that opens it.
#include "forest/ui/searchedit.h"
#include "forest/ui/zeml.h"
#include "forest/ui/zemledit.h"
#include "foundation/cp1251.h"
#include "foundation/files.h"
#include "foundation/ui/codepageqt.h"
#include "project/tables/dmdata.h"
#include "tests/forest_ui/nomfolder.h"
#include "tests/support/onmodal.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using foresttest::text;
using kvtest::onmodal;

namespace
{

// Tries the chooser at two levels over the same small national tables: as the plain tzemlchooser
// driven by calls, then as the TfZeml window driven by key presses and clicks. The fixture writes
// the tables into a temporary program folder and opens the nomenclature over them, so the tests
// share data but not state. Refusals reach the scripted asker, and message() reads them back.
// Expected texts are typed in UTF-8 and turned into Windows-1251 by w() and ws(), and the window's
// texts go the same way through towin(), so both sides compare as bytes.
std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// A picture of a window for a look, when KV_SHOTS names a folder.
void keepshot(QWidget &window, const char *name)
{
    // With the variable unset getenv gives null and an ordinary run grabs nothing. The result of
    // save is not looked at, so a picture that could not be written does not fail a test.
    if (const char *dir = std::getenv("KV_SHOTS"))
        window.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Converts a whole expected list, so that one EXPECT_EQ checks the entries, their number and their
// order.
std::vector<std::string> ws(std::initializer_list<const char *> items)
{
    std::vector<std::string> out;
    for (const char *i : items)
        out.push_back(w(i));
    return out;
}

// Reads the rows from top to bottom in Windows-1251, ready to compare with ws().
std::vector<std::string> texts(const QListWidget *list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i)
        out.push_back(towin(list->item(i)->text()));
    return out;
}

// The tables are written out of order while the expected lists are sorted, so the order is checked
// too. In these rows sorting by code and sorting by name give the same result.
class ZemlChooser : public foresttest::nomfoldertest
{
  protected:
    void SetUp() override
    {
        // The base must run first: it points the program at the temporary folder and resets the
        // region codes before the nomenclature is opened.
        nomfoldertest::SetUp();
        table("Nobl.DBF", {text("OBL", 2), text("IME", 15)},
              {{"22", w("София")}, {"16", w("Пловдив")}, {"02", w("Бургас")}});
        // The first two digits of OBS are the region's OBL: 2246 and 2240 belong to 22, 1601 and
        // 1602 to 16, 0201 to 02. Municipality 1602 has no row in NZEML.DBF and serves the tests
        // that need an empty district list.
        table("Nobs.DBF", {text("OBS", 4), text("IME", 30)},
              {{"2246", w("Самоков")},
               {"2240", w("Ихтиман")},
               {"1601", w("Асеновград")},
               {"0201", w("Айтос")},
               {"1602", w("Без землища")}});
        // SELO is the prefix shown before the name, as in "04279 | с. Бели Искър". The empty FTYPE
        // values are skipped by table(), which leaves the column blank.
        table("NZEML.DBF",
              {text("OBS", 4), text("EKNM", 5), text("IME", 30), text("SELO", 4), text("FTYPE", 1),
               text("PCODE", 4)},
              {{"2246", "65231", w("Самоков"), w("гр."), "", "2000"},
               {"2246", "04279", w("Бели Искър"), w("с."), "", "2014"},
               {"2240", "32901", w("Ихтиман"), w("гр."), "", "2050"},
               {"1601", "00702", w("Асеновград"), w("гр."), "", "4230"},
               {"0201", "00151", w("Айтос"), w("гр."), "", "8500"}});
        // The tables have to be on disk by now, since those not found are reported as missing.
        opennomenclature();
        // Drops the reports about nomenclature tables this fixture does not write, so that
        // message(0) is the first thing the chooser itself says.
        asker.clear();
    }
    // Past the last question it gives "(none)", so comparing with that text is how a test checks
    // that nothing was asked.
    std::string message(size_t i = 0) const
    {
        return i < asker.asked().size() ? asker.asked()[i].text : std::string("(none)");
    }
    std::string programfolder() const { return enginepath(folder.path()); }

    // Finds a control by its object name. It uses EXPECT because gtest's fatal ASSERT returns
    // without a value and does not compile in a function that returns one.
    template <class T> static T *child(QWidget &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Sends both the press and the release, which matters because the lists apply a move on
    // release. The events still queued are then handled before the test looks at focus or rows.
    static void key(QWidget *to, Qt::Key k)
    {
        QTest::keyClick(to, k);
        QApplication::processEvents();
    }
    // The window must be active as well as shown, because hasFocus() is true only inside the
    // active window.
    static void open(QWidget &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
    }
};

// What "Всички..." lists, including 1602, which has no districts.
const std::vector<std::string> everymunicipality = {"0201 | " + w("Айтос"), "1601 | " + w("Асеновград"),
                                                    "1602 | " + w("Без землища"), "2240 | " + w("Ихтиман"),
                                                    "2246 | " + w("Самоков")};

TEST_F(ZemlChooser, OpensOnTheEkattesRegionMunicipalityAndDistrict)
{
    // Positions count from 0 in the lists as shown, with "Всички..." at 0. For 04279 the
    // municipality is 2246, so the region is 22, София, at 3; Самоков is second of that region's
    // two, at 1; and the district is first of its two, at 0.
    struct tcase {
        const char *ekatte;
        int region, municipality, district;
        std::vector<std::string> municipalities, districts;
        const char *chosen;
    };
    // The second case has blanks around the code, which must not keep it from being found.
    const tcase cases[] = {
        {"04279", 3, 1, 0, ws({"2240 | Ихтиман", "2246 | Самоков"}),
         ws({"04279 | с. Бели Искър", "65231 | гр. Самоков"}), "04279"},
        {" 65231 ", 3, 1, 1, ws({"2240 | Ихтиман", "2246 | Самоков"}),
         ws({"04279 | с. Бели Искър", "65231 | гр. Самоков"}), "65231"},
        {"00702", 2, 0, 0, ws({"1601 | Асеновград", "1602 | Без землища"}), ws({"00702 | гр. Асеновград"}),
         "00702"},
        // Not given, or not in the national list: "Всички...", the first
        // municipality and its first district.
        {"", 0, 0, 0, everymunicipality, ws({"00151 | гр. Айтос"}), "00151"},
        {"99999", 0, 0, 0, everymunicipality, ws({"00151 | гр. Айтос"}), "00151"},
    };
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.ekatte);
        tzemlchooser chooser(programfolder(), c.ekatte);
        chooser.show();
        EXPECT_EQ(chooser.regions(), ws({"Всички...", "Бургас", "Пловдив", "София"}));
        EXPECT_EQ(chooser.region(), c.region);
        EXPECT_EQ(chooser.municipalities(), c.municipalities);
        EXPECT_EQ(chooser.municipality(), c.municipality);
        EXPECT_EQ(chooser.districts(), c.districts);
        EXPECT_EQ(chooser.district(), c.district);
        EXPECT_EQ(chooser.chosen(), c.chosen);
    }
    // An EKATTE that is empty or unknown falls back without a message.
    EXPECT_EQ(message(), "(none)");
}

TEST_F(ZemlChooser, ChoosingARegionAndAMunicipalityFillsTheListsAfterIt)
{
    tzemlchooser chooser(programfolder(), "65231");
    chooser.show();
    // "Всички..." has no region code, hence the empty currentregion(). The choice falls to the
    // first district of the first municipality, 0201.
    chooser.selectregion(0);
    EXPECT_EQ(chooser.currentregion(), "");
    EXPECT_EQ(chooser.municipalities(), everymunicipality);
    EXPECT_EQ(chooser.chosen(), "00151");
    chooser.selectregion(2);
    EXPECT_EQ(chooser.currentregion(), "16");
    EXPECT_EQ(chooser.municipalities(), ws({"1601 | Асеновград", "1602 | Без землища"}));
    EXPECT_EQ(chooser.chosen(), "00702");
    // A municipality without districts leaves nothing to choose.
    chooser.selectmunicipality(1);
    // An empty list is told by position -1 and an empty choice, and ok() then refuses with a
    // message.
    EXPECT_TRUE(chooser.districts().empty());
    EXPECT_EQ(chooser.district(), -1);
    EXPECT_EQ(chooser.chosen(), "");
    EXPECT_FALSE(chooser.ok());
    EXPECT_EQ(message(), w("Моля изберете землище"));
    // Going back to 1601 is enough for ok() to pass: filling the district list also makes its
    // first row current.
    chooser.selectmunicipality(0);
    EXPECT_TRUE(chooser.ok());
    // The search's find becomes the current district.
    chooser.setcurrent("32901");
    chooser.show();
    EXPECT_EQ(chooser.region(), 3);
    EXPECT_EQ(chooser.municipalities()[size_t(chooser.municipality())], "2240 | " + w("Ихтиман"));
    EXPECT_EQ(chooser.chosen(), "32901");
    // Finds the municipality of a district, or an empty string when the code is unknown.
    EXPECT_EQ(findobst("32901"), "2240");
    EXPECT_EQ(findobst("12345"), "");
}

TEST_F(ZemlChooser, KeysMoveBetweenTheListsAndEnterInTheDistrictsIsOK)
{
    TfZeml window(nullptr, "65231", nullptr);
    open(window);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Землища"));
    EXPECT_EQ(window.property("helpcontext").toInt(), 7200);
    auto *regions = child<QListWidget>(window, "ListBox1");
    auto *municipalities = child<QListWidget>(window, "ListBox2");
    auto *districts = child<QListWidget>(window, "ListBox3");
    EXPECT_EQ(texts(regions), ws({"Всички...", "Бургас", "Пловдив", "София"}));
    EXPECT_EQ(regions->currentRow(), 3);
    EXPECT_EQ(municipalities->currentRow(), 1);
    EXPECT_EQ(districts->currentRow(), 1);
    EXPECT_TRUE(regions->hasFocus());
    // The focused list in the window colour, the others in the info colour.
    EXPECT_EQ(regions->palette().color(QPalette::Base), window.palette().color(QPalette::Base));
    EXPECT_EQ(districts->palette().color(QPalette::Base), window.palette().color(QPalette::ToolTipBase));
    keepshot(window, "zeml");

    // The first list has nothing to its left, so the focus stays.
    key(regions, Qt::Key_Left);
    EXPECT_TRUE(regions->hasFocus());
    key(regions, Qt::Key_Right);
    EXPECT_TRUE(municipalities->hasFocus());
    EXPECT_EQ(municipalities->palette().color(QPalette::Base), window.palette().color(QPalette::Base));
    // Up moves to Ихтиман and its release applies it.
    key(municipalities, Qt::Key_Up);
    EXPECT_EQ(texts(districts), ws({"32901 | гр. Ихтиман"}));
    EXPECT_EQ(window.chosen(), "32901");
    key(municipalities, Qt::Key_Left);
    EXPECT_TRUE(regions->hasFocus());
    // Home goes to "Всички...": every municipality of the country.
    key(regions, Qt::Key_Home);
    EXPECT_EQ(texts(municipalities), everymunicipality);
    // Enter in the first two lists moves on to the next one, as Right does, and accepts nothing
    // yet.
    key(regions, Qt::Key_Return);
    EXPECT_TRUE(municipalities->hasFocus());
    // The last of all five municipalities is 2246, so its two districts appear although the region
    // still stands on "Всички...".
    key(municipalities, Qt::Key_End);
    EXPECT_EQ(texts(districts), ws({"04279 | с. Бели Искър", "65231 | гр. Самоков"}));
    key(municipalities, Qt::Key_Return);
    EXPECT_TRUE(districts->hasFocus());
    // The refilled list starts on 04279, and one step down reaches 65231.
    key(districts, Qt::Key_Down);
    EXPECT_EQ(window.chosen(), "65231");
    key(districts, Qt::Key_Right);
    EXPECT_TRUE(districts->hasFocus());
    key(districts, Qt::Key_Return);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(window.chosen(), "65231");
    EXPECT_EQ(message(), "(none)");
}

TEST_F(ZemlChooser, OKWithoutADistrictIsRefusedAndCancelKeepsNothing)
{
    TfZeml window(nullptr, "00702", nullptr);
    open(window);
    auto *municipalities = child<QListWidget>(window, "ListBox2");
    municipalities->setFocus();
    // Moves from 1601 to 1602, which leaves the district list empty.
    key(municipalities, Qt::Key_Down);
    EXPECT_EQ(window.chosen(), "");
    child<QPushButton>(window, "Button1")->click();
    EXPECT_EQ(message(), w("Моля изберете землище"));
    // A refused OK keeps the window open so the user can choose again.
    EXPECT_TRUE(window.isVisible());
    child<QPushButton>(window, "Button2")->click();
    EXPECT_EQ(window.result(), QDialog::Rejected);
}

TEST_F(ZemlChooser, SearchPositionsTheListsOnTheDistrictFound)
{
    TfZeml window(nullptr, "00151", nullptr);
    open(window);
    bool shown = false;
    QString caption;
    // The handler is set before the click because the search is modal: the click does not return
    // until the handler has closed it.
    onmodal<TfSearchEdit>(
        [&](TfSearchEdit &search) {
            caption = search.windowTitle();
            QAbstractItemModel *m = search.grid()->model();
            // Looks through all cells for the code, so the test does not depend on the search's
            // columns or row order.
            for (int row = 0; row < m->rowCount(); ++row)
                for (int col = 0; col < m->columnCount(); ++col)
                    if (m->index(row, col).data().toString() == "32901")
                        search.grid()->selectRow(row);
            search.findChild<QPushButton *>("bOK")->click();
        },
        &shown);
    child<QPushButton>(window, "Button3")->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(caption, QString::fromUtf8("Избор на землища"));
    // The window opened on 00151 in Бургас, so all three lists had to move to reach 32901.
    EXPECT_EQ(child<QListWidget>(window, "ListBox1")->currentRow(), 3);
    EXPECT_EQ(child<QListWidget>(window, "ListBox2")->currentItem()->text(),
              QString::fromUtf8("2240 | Ихтиман"));
    EXPECT_EQ(child<QListWidget>(window, "ListBox3")->currentItem()->text(),
              QString::fromUtf8("32901 | гр. Ихтиман"));
    EXPECT_EQ(window.chosen(), "32901");
}

TEST_F(ZemlChooser, TheEditorsButtonOpensItOnTheFieldsEkatte)
{
    trecze rec;
    rec.ZEML = "4";
    Tfzemledit editor(rec, {enginepath(folder.path()) + "/", "AB"}, false);
    open(editor);
    child<QLineEdit>(editor, "Edit2")->setText("04279");
    // Cancel comes first because it must leave 04279 in the field, and the second round expects to
    // open on that same code. After OK the name arrives without its "гр." prefix.
    struct tcase {
        bool ok;
        const char *ekatte, *name;
    } cases[] = {{false, "04279", ""}, {true, "65231", "Самоков"}};
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.ok);
        bool shown = false;
        std::string opened;
        onmodal<TfZeml>(
            [&](TfZeml &chooser) {
                opened = chooser.chosen();
                auto *districts = chooser.findChild<QListWidget *>("ListBox3");
                districts->setFocus();
                // Moves to 65231 in both rounds, so Cancel has a changed choice to discard.
                key(districts, Qt::Key_Down);
                chooser.findChild<QPushButton *>(c.ok ? "Button1" : "Button2")->click();
            },
            &shown);
        child<QToolButton>(editor, "SpeedButton12")->click();
        EXPECT_TRUE(shown);
        EXPECT_EQ(opened, "04279");
        EXPECT_EQ(towin(child<QLineEdit>(editor, "Edit2")->text()), c.ekatte);
        EXPECT_EQ(towin(child<QLineEdit>(editor, "Edit3")->text()), w(c.name));
    }
}

} // namespace
