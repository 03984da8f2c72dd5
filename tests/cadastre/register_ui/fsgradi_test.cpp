// The building card opened from the map window on a building outline: its
// register data and owners, the outline's points, moves through the
// district's buildings, typed numbers, and the types that show their other
// data only.
#include "cadastre/register/ui/fimoti.h"
#include "cadastre/register/ui/fsgradi.h"
#include "foundation/ui/codepageqt.h"
#include "tests/cadastre/register_ui/cardsdistrict.h"
#include "tests/support/onmodal.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>

namespace
{

using namespace cardstest;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class BuildingCard : public CardsDistrict
{
  protected:
    // The card the map window opens for the building under the card command.
    bool oncard(int64_t key, const std::function<void(TfSgradi &)> &step)
    {
        bool seen = false;
        kvtest::onmodal<TfSgradi>(
            [&](TfSgradi &card) {
                step(card);
                card.reject();
            },
            &seen);
        clickon(key);
        return seen;
    }
};

TEST_F(BuildingCard, TheMapWindowOpensTheCardOfTheBuilding)
{
    // The register's bytes are taken before the click and compared after the card is closed:
    // looking at a building must leave the tables as they were.
    const auto before = registerbytes();
    EXPECT_TRUE(oncard(b1, [&](TfSgradi &card) {
        EXPECT_EQ(card.key(), b1);
        EXPECT_EQ(card.numberedit->text(), u("12.34.1"));
        EXPECT_TRUE(card.windowTitle().startsWith(u("Сграда № 12.34.1 в ")))
            << card.windowTitle().toStdString();
        // The outline's area, written by the map window when it was clicked.
        EXPECT_EQ(card.box("PLOST")->text(), u("400.00"));
        // A coded field is shown in two boxes, the code in one and its nomenclature name in the
        // box with "name" added: 2 and Масивна.
        EXPECT_EQ(card.box("CONST")->text(), u("2"));
        EXPECT_EQ(card.box("CONSTname")->text(), u("Масивна"));
        EXPECT_EQ(card.box("ETAJ")->text(), u("3"));
        EXPECT_EQ(card.box("GOD")->text(), u("1975"));
        EXPECT_EQ(card.box("VSname")->text(), u("Държавна"));
        EXPECT_EQ(card.statuscombo->currentText(), u("Нормална сграда"));
        ASSERT_EQ(card.ownersgrid->rowCount(), 1);
        EXPECT_EQ(card.ownersgrid->item(0, 0)->text(), fromwin(egn3));
        EXPECT_EQ(card.ownersgrid->item(0, 1)->text(), u("Георги Стоев"));
        EXPECT_EQ(card.pointsview->model()->rowCount(), 4);
        // The outline clicked is the file's current object.
        EXPECT_TRUE(card.selectedcheck->isEnabled());
        // The card opens for viewing, so its fields are locked until editing is begun.
        EXPECT_TRUE(card.box("GOD")->isReadOnly());
        EXPECT_FALSE(card.statuscombo->isEnabled());
        EXPECT_TRUE(card.buildingpanel->isVisibleTo(&card));
    }));
    EXPECT_TRUE(asker.asked().empty()) << asker.asked()[0].text;
    EXPECT_EQ(registerbytes(), before);
}

TEST_F(BuildingCard, MovesTypedNumbersAndTypes)
{
    EXPECT_TRUE(oncard(b1, [&](TfSgradi &card) {
        // The cases run in this order on one open card, each starting where the one before left
        // it. From b1, next gives b2 and last gives b3, where next stays put; typing 12.34.1 then
        // returns to b1. The two refused numbers after it must leave b1 showing. Reordering the
        // rows changes the expected keys.
        const struct {
            const char *what;
            std::function<void()> act;
            int64_t key;
            bool whole; // the building panel and every page shown
        } cases[] = {
            {"next: a building of type 2", [&] { card.nextbutton->click(); }, b2, false},
            {"last", [&] { card.lastbutton->click(); }, b3, true},
            {"next on the last", [&] { card.nextbutton->click(); }, b3, true},
            {"typed building",
             [&] {
                 // setText() does not move the focus, so numberleft() is called by hand to have
                 // the typed number taken up.
                 card.numberedit->setText(u("12.34.1"));
                 card.numberleft();
             },
             b1, true},
            {"typed property restores",
             [&] {
                 card.numberedit->setText(u("12.34"));
                 card.numberleft();
             },
             b1, true},
            {"typed unknown building restores",
             [&] {
                 card.numberedit->setText(u("12.34.9"));
                 card.numberleft();
             },
             b1, true},
        };
        for (const auto &c : cases) {
            c.act();
            EXPECT_EQ(card.key(), c.key) << c.what;
            // The expected text is built from the key, so a refused entry such as 12.34.9 must
            // have been replaced by 12.34.1 in the edit as well.
            EXPECT_EQ(card.numberedit->text(), fromwin(cadidstr(0, true, c.key))) << c.what;
            // For the building of type 2 the panel and page 0 are hidden together, while page 2
            // stays. isVisibleTo() asks about the panel's state relative to the card.
            EXPECT_EQ(card.buildingpanel->isVisibleTo(&card), c.whole) << c.what;
            EXPECT_EQ(card.PageControl1->isTabVisible(0), c.whole) << c.what;
            EXPECT_TRUE(card.PageControl1->isTabVisible(2)) << c.what;
        }
        // A project building in green.
        card.lastbutton->click();
        EXPECT_EQ(card.statuscombo->currentText(), u("Проектна сграда"));
    }));
}

TEST_F(BuildingCard, TheOutlineOfThreePointsGoesToTheClipboardAsThreeLines)
{
    EXPECT_TRUE(oncard(b2, [&](TfSgradi &card) {
        EXPECT_EQ(card.key(), b2);
        card.copypoints();
    }));
    const QString text = QApplication::clipboard()->text();
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Each of the three points ends in a line break, so splitting gives three lines and an empty
    // fourth piece.
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines.back().isEmpty());
    // A line holds four fields separated by tabs.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lines[i].split(u'\t').size(), 4) << lines[i].toStdString();
}

TEST_F(BuildingCard, AnUnknownBuildingShowsTheFirstAfterTheMessage)
{
    // The card is built directly here, without the map window's command, so the data module must
    // first be pointed at the folder and district. The folder is passed with its closing slash.
    forms->data().SetDirEknm(dir.string() + "/", "12345");
    TfSgradi card(window.get(), forms->data(), std::to_string(makenomke(12, 34, 9)), cadastre);
    // The message is expected before show(), so the constructor itself looks up the key and falls
    // back to the first building.
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(
        asker.asked()[0].text,
        "Сградата 12.34.9 не е намерена в базата данни. Ще ви бъде показана първата сграда от землището."_w);
    card.show();
    EXPECT_EQ(card.key(), b1);
}

TEST_F(BuildingCard, TheMenuCommandsWalkToTheNextPropertyOrBuilding)
{
    int64_t property = 0, building = 0;
    // The handler must be in place before the command runs, because the command opens a modal
    // card. Should no card open, property stays 0 and the comparison with p1 fails.
    kvtest::onmodal<TfImoti>([&](TfImoti &card) {
        property = card.key();
        card.reject();
    });
    // The building 12.34.1 current: "Имоти" opens the property it stands on.
    cadastre->currentobject = contours[b1];
    window->showcurrentproperty();
    EXPECT_EQ(property, p1);
    kvtest::onmodal<TfSgradi>([&](TfSgradi &card) {
        building = card.key();
        card.reject();
    });
    // The way back: with the outline of property 12.34 current, the command opens its first
    // building, 12.34.1.
    cadastre->currentobject = contours[p1];
    window->showcurrentbuilding();
    EXPECT_EQ(building, b1);
}

TEST_F(BuildingCard, TheOwnersAreWrittenInTheBuildingsColourWhateverTheirDataType)
{
    // Rights of every data type on the project building.
    append("12345OT.DBF", {{"NOMKE", std::to_string(b3)}, {"EGN", egn1}});
    // The three rights differ in DATATYPE: none given for egn1, 1 for egn2 and 5 for egn3. Only
    // the one with 1 counts as the project building's own, so the list has one row until all
    // rights are asked for.
    append("12345OT.DBF", {{"NOMKE", std::to_string(b3)}, {"EGN", egn2}, {"DATATYPE", "1"}});
    append("12345OT.DBF", {{"NOMKE", std::to_string(b3)}, {"EGN", egn3}, {"DATATYPE", "5"}});
    const QColor green(0, 128, 0);
    struct tcase {
        const char *what;
        bool all;
        QStringList egns;
    };
    // The switch is turned on and off again, so the test also shows that the list shrinks back and
    // that the shared setting ends up off.
    const tcase cases[] = {
        {"its own rights", false, {fromwin(egn2)}},
        {"all rights", true, {fromwin(egn1), fromwin(egn2), fromwin(egn3)}},
        {"its own again", false, {fromwin(egn2)}},
    };
    // The project building has no outline on the map: the card opens on its key.
    forms->data().SetDirEknm(dir.string() + "/", "12345");
    TfSgradi card(window.get(), forms->data(), std::to_string(b3), cadastre);
    card.show();
    ASSERT_EQ(card.key(), b3);
    for (const tcase &c : cases) {
        SCOPED_TRACE(c.what);
        // A click toggles the box, so it is made only when the state differs. Clicking each time
        // would set the wrong state in the first case.
        if (card.allownerscheck->isChecked() != c.all)
            card.allownerscheck->click();
        EXPECT_EQ(sgradiallowners(), c.all);
        ASSERT_EQ(card.ownersgrid->rowCount(), c.egns.size());
        for (int r = 0; r < card.ownersgrid->rowCount(); ++r) {
            EXPECT_EQ(card.ownersgrid->item(r, 0)->text(), c.egns[r]) << r;
            for (int col = 0; col < card.ownersgrid->columnCount(); ++col) {
                // Cells without an item have no colour to check and are passed over.
                if (const QTableWidgetItem *item = card.ownersgrid->item(r, col)) {
                    EXPECT_EQ(item->foreground().color(), green) << r << " " << col;
                }
            }
        }
    }
    EXPECT_TRUE(asker.asked().empty());
}

} // namespace
