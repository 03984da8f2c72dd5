// The number search over the district's register: the parts of the number
// filter the rows, keys other than digits are refused, "." moves on, OK gives
// the key of the parts typed or of the row chosen, and another land district
// of the map file re-points the data module.
#include "cadastre/register/ui/ftarsene.h"
#include "foundation/ui/codepageqt.h"
#include "tests/cadastre/register_ui/cardsdistrict.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

namespace
{

using namespace cardstest;

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

class NumberSearch : public CardsDistrict
{
  protected:
    // The base class prepares the folder and its tables first; only then can the data module be
    // pointed at district 12345, which the dialogs read from.
    void SetUp() override
    {
        CardsDistrict::SetUp();
        forms->data().SetDirEknm(dir.string() + "/", "12345");
    }
    // kind 1 searches properties and kind 2 buildings. The key supplies the parts the dialog opens
    // with.
    std::unique_ptr<TfTarsene> search(int64_t key, int32_t kind)
    {
        auto dialog = std::make_unique<TfTarsene>(window.get(), forms->data(), key, kind, cadastre, map);
        dialog->show();
        return dialog;
    }
    static void type(QComboBox *combo, const QString &text)
    {
        combo->setFocus();
        combo->setCurrentText(text);
        // Setting the text from code does not emit editingFinished, so it is emitted by hand to
        // make the dialog filter its rows.
        emit combo->lineEdit()->editingFinished();
    }
};

TEST_F(NumberSearch, ThePartsFilterTheRows)
{
    // A null part leaves the combo as the dialog opened it, while an empty string clears it.
    // Opened from p1 the region is 12 and the list is p1 and p2; clearing the region adds p3,
    // which lies in region 13.
    const struct {
        const char *what;
        int32_t kind;
        int64_t from;
        const char *region, *property, *building;
        std::vector<int64_t> listed;
    } cases[] = {
        {"properties of the region", 1, p1, nullptr, nullptr, nullptr, {p1, p2}},
        {"one property", 1, p1, nullptr, "35", nullptr, {p2}},
        {"no region: every property", 1, p1, "", nullptr, nullptr, {p1, p2, p3}},
        {"another region", 1, p1, "13", nullptr, nullptr, {p3}},
        {"buildings of the property", 2, b1, nullptr, nullptr, nullptr, {b1, b2, b3}},
        {"one building", 2, b1, nullptr, nullptr, "2", {b2}},
        {"no region: every building", 2, b1, "", nullptr, nullptr, {b1, b2, b3}},
        {"a property without buildings", 2, b1, nullptr, "35", nullptr, {}},
    };
    for (const auto &c : cases) {
        // A new dialog for each case keeps the parts typed in one from narrowing the next.
        auto dialog = search(c.from, c.kind);
        if (c.region)
            type(dialog->regioncombo, u(c.region));
        if (c.property)
            type(dialog->propertycombo, u(c.property));
        if (c.building)
            type(dialog->buildingcombo, u(c.building));
        EXPECT_EQ(dialog->listed(), c.listed) << c.what;
        EXPECT_EQ(dialog->grid->rowCount(), int(c.listed.size())) << c.what;
    }
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(NumberSearch, OpensOnTheCallersObject)
{
    auto properties = search(p1, 1);
    EXPECT_TRUE(properties->windowTitle().startsWith(u("Търсене на имот в  ")));
    EXPECT_FALSE(properties->buildingcombo->isVisible());
    EXPECT_EQ(properties->regioncombo->currentText(), u("12"));
    // A property search takes only the region from the caller's key and leaves the property empty,
    // so the whole region is listed. A building search, further down, takes the property as well.
    EXPECT_EQ(properties->propertycombo->currentText(), QString());
    EXPECT_EQ(properties->propertycombo->count(), 2);
    EXPECT_EQ(properties->grid->item(1, 0)->text(), u("12.35"));
    EXPECT_EQ(properties->grid->item(1, 1)->text(), u("Проектен имот"));
    // Project objects are written in green, here property 12.35.
    EXPECT_EQ(properties->grid->item(1, 0)->foreground().color(), QColor(0, 128, 0));

    auto buildings = search(b1, 2);
    EXPECT_TRUE(buildings->windowTitle().startsWith(u("Търсене на сграда в  ")));
    EXPECT_EQ(buildings->regioncombo->currentText(), u("12"));
    EXPECT_EQ(buildings->propertycombo->currentText(), u("34"));
    EXPECT_EQ(buildings->buildingcombo->count(), 3);
    EXPECT_EQ(buildings->grid->item(0, 0)->text(), u("12.34.1"));
    EXPECT_EQ(buildings->grid->item(2, 1)->text(), u("Проектна сграда"));
}

TEST_F(NumberSearch, DigitsOnlyAndThePointMovesOn)
{
    auto dialog = search(p1, 1);
    QLineEdit *region = dialog->regioncombo->lineEdit();
    dialog->regioncombo->setFocus();
    region->clear();
    QTest::keyClicks(region, u("12"));
    EXPECT_EQ(region->text(), u("12"));
    QTest::keyClicks(region, u("."));
    EXPECT_EQ(region->text(), u("12"));
    QWidget *focused = dialog->focusWidget();
    // The focus may be held by the combo itself or by the line edit inside it, so both are
    // accepted.
    EXPECT_TRUE(focused == dialog->propertycombo || dialog->propertycombo->isAncestorOf(focused));
    // The point is swallowed without a complaint, unlike the letter typed next, which is refused
    // with a message while the 3 before it stays.
    EXPECT_TRUE(asker.asked().empty());
    QTest::keyClicks(dialog->propertycombo->lineEdit(), u("3x"));
    EXPECT_EQ(dialog->propertycombo->currentText(), u("3"));
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "Това поле може да съдържа само цифри (0 - 9)"_w);
}

TEST_F(NumberSearch, OkGivesTheKeyOfThePartsOrOfTheRowChosen)
{
    // A clicked value of -1 means no row is clicked. Typed parts are composed into a key even if
    // no such object exists: region 12 with property 77 gives 12.77. With only the region filled,
    // the current row decides, which is p1 on opening.
    const struct {
        const char *what;
        int32_t kind;
        int64_t from;
        const char *property, *building;
        int clicked;
        int64_t key;
    } cases[] = {
        {"region and property typed", 1, p1, "34", nullptr, -1, p1},
        {"a property the register lacks", 1, p1, "77", nullptr, -1, makenomke(12, 77, 0)},
        {"a row clicked", 1, p1, nullptr, nullptr, 1, p2},
        {"the current row", 1, p1, nullptr, nullptr, -1, p1},
        {"a building row clicked", 2, b1, nullptr, nullptr, 2, b3},
        {"all three typed", 2, b1, "34", "2", -1, b2},
    };
    for (const auto &c : cases) {
        auto dialog = search(c.from, c.kind);
        // Unlike type(), this emits no editingFinished, so confirm() has to work from the text
        // standing in the combos.
        if (c.property)
            dialog->propertycombo->setCurrentText(u(c.property));
        if (c.building)
            dialog->buildingcombo->setCurrentText(u(c.building));
        if (c.clicked >= 0) {
            dialog->grid->setCurrentCell(c.clicked, 0);
            // The grid row is made current and the handler is called directly, as a click would
            // do. Rows count from 0, so row 1 is p2.
            dialog->rowclicked(c.clicked);
        }
        dialog->confirm();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << c.what;
        EXPECT_EQ(dialog->chosen(), c.key) << c.what;
    }
}

TEST_F(NumberSearch, AnotherDistrictRepointsTheDataModule)
{
    const fs::path other = dir / "other";
    fs::create_directories(other);
    // The second district gets a full set of empty tables, one for each suffix; only the KE table
    // then receives a row, property 1.1.
    for (std::string_view suffix : cadreg::zemlsuffixes)
        db::Table::create(other / ("54321" + std::string(suffix) + ".DBF"), cadreg::cadtabledefinition(suffix),
                          db::Table::Names::asspelled);
    append("other/54321KE.DBF", {{"NOMKE", std::to_string(makenomke(1, 1, 0))}, {"IMTYPE", "2"}});
    auto second = std::make_unique<cadfiles::tafilec>(nullptr, floatrect(1000, 1000, 0, 0));
    second->setfilename((other / "54321.cad").string());
    second->setzeml("54321");
    // The plain pointer is taken before ownership moves to the map's collection, because second is
    // empty afterwards. The object stays where it is, so the pointer can be compared below.
    cadfiles::tafilec *file = second.get();
    map->cadastres().insert(std::move(second));

    auto dialog = search(p1, 1);
    ASSERT_EQ(dialog->zemlcombo->count(), 2);
    // The entry is found by its beginning, since its text may go on after the code.
    const int at = dialog->zemlcombo->findText(u("54321"), Qt::MatchStartsWith);
    ASSERT_GE(at, 0);
    dialog->districtchanged(at);
    // The data module, the map and the dialog must all have switched; if one stayed behind, the
    // rows and the outlines would come from different districts.
    EXPECT_EQ(forms->data().code(), "54321");
    EXPECT_EQ(map->curcadastre, file);
    EXPECT_EQ(dialog->file(), file);
    // Region 12 kept: the new district has none.
    EXPECT_TRUE(dialog->listed().empty());
    // With the region cleared the only property of the new district appears, which shows that the
    // empty list came from the filter and not from a failed switch.
    type(dialog->regioncombo, QString());
    EXPECT_EQ(dialog->listed(), std::vector<int64_t>{makenomke(1, 1, 0)});
}

} // namespace
