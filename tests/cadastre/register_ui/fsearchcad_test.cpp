// The cadastral nomenclature picker over a generated district: each mode's
// caption, data set and chosen code and name; searches by code, by name and
// by typing; the shared histories; the table put back as it was.
#include "cadastre/register/ui/fsearchcad.h"
#include "foundation/ui/codepageqt.h"
#include "tests/cadastre/register_ui/cadfixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <cstdlib>

namespace
{

using cadtest::District;

// The histories are static members reached through the class, so they outlive a picker and the
// fixture has to look after them between tests. The district file, the data module and the
// recorded messages (file, data, asker) are inherited from District.
class PickerTest : public District
{
  protected:
    void TearDown() override
    {
        // Without clearing, a code searched in one test would still be listed in the next. The
        // history test counts exactly one entry in ListBox1 and would then depend on the order the
        // tests run in.
        TfSearchCad::codehistory().clear();
        TfSearchCad::namehistory().clear();
        District::TearDown();
    }
    std::unique_ptr<TfSearchCad> picker(int mode)
    {
        auto p = std::make_unique<TfSearchCad>(nullptr, mode, file.get(), std::string(), *data);
        // The picker is shown, not run modally, so the test keeps control and calls the handlers
        // itself. Showing is needed because isVisible() on a child such as toppanel is false while
        // its window is hidden.
        p->show();
        return p;
    }
    static QString grid(const TfSearchCad &p, int row, int column)
    {
        // A cell without an item and a cell with empty text both come back as an empty string, so
        // an expected "" does not tell the two apart.
        const QTableWidgetItem *item = p.InfoGrid->item(row, column);
        return item ? item->text() : QString();
    }
};

TEST_F(PickerTest, EachModeShowsItsDataSetAndHandsBackItsFields)
{
    const QString t = fromwin(title());
    // firstcolumn is the text of cell (0, 0), while code and name belong to the row picked. In
    // mode 25 row 0 shows 1200, and picking row 1 gives 2000 and Нива. Codes keep their leading
    // blanks: street 17 is expected as three blanks and two digits, and subject 123 is padded to
    // ten characters. An empty name means that mode hands back a code only.
    const struct {
        int mode;
        QString caption;
        bool panel;
        int row; // picked
        QString firstcolumn, code, name;
    } cases[] = {
        {25, QStringLiteral("Избор на начин на трайно ползване за - ") + t, true, 1, QStringLiteral("1200"),
         QStringLiteral("2000"), QStringLiteral("Нива")},
        {2, QStringLiteral("Избор на нов начин на трайно ползване за - ") + t, true, 1,
         QStringLiteral("2010"), QStringLiteral("2020"), QStringLiteral("Пасище")},
        {3, QStringLiteral("Вид територия за - ") + t, false, 1, QStringLiteral("1"), QStringLiteral("2"),
         QStringLiteral("Горска")},
        {4, QStringLiteral("Избор на начин на трайно предназначение за - ") + t, false, 0,
         QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("Урбанизирана")},
        {6, QStringLiteral("Номенклатура улици за - ") + t, true, 1, QStringLiteral("   17"),
         QStringLiteral("   18"), QStringLiteral("Бор")},
        {7, QStringLiteral("Номенклатура местности за - ") + t, true, 1, QStringLiteral("5"),
         QStringLiteral("6"), QStringLiteral("Дъбрава")},
        {10, QStringLiteral("Физ. и юрид. лица за - ") + t, true, 1, QString(), QStringLiteral("       123"),
         QStringLiteral("Фирма")},
        {1, QStringLiteral("Избор на начин на трайно ползване за - ") + t, true, 2, QStringLiteral("1200"),
         QStringLiteral("3000"), QString()},
        {9, QStringLiteral("Държава"), true, 1, QStringLiteral("BG"), QStringLiteral("GR"), QString()},
    };
    for (const auto &c : cases) {
        auto p = picker(c.mode);
        EXPECT_EQ(p->windowTitle(), c.caption) << c.mode;
        EXPECT_EQ(p->toppanel->isVisible(), c.panel) << c.mode;
        EXPECT_EQ(grid(*p, 0, 0), c.firstcolumn) << c.mode;
        // The row must be made current before Button6Click, which takes the code and name from the
        // current row.
        p->InfoGrid->setCurrentCell(c.row, 0);
        p->Button6Click();
        EXPECT_EQ(p->result(), QDialog::Accepted) << c.mode;
        EXPECT_EQ(fromwin(p->chosencode), c.code) << c.mode;
        EXPECT_EQ(fromwin(p->chosenname), c.name) << c.mode;
    }
    EXPECT_TRUE(asker.asked().empty());
}

TEST_F(PickerTest, ColumnsOfTheSearchModesCarryTheirTitles)
{
    const struct {
        int mode;
        QStringList titles;
        QStringList firstrow;
    } cases[] = {
        {25, {"Номер", "Име", "Нов номер"}, {"1200", "Лозе", ""}},
        {3, {"Номер", "Наименование", "Кр. наименование"}, {"1", "Земеделска", "земед."}},
        {6,
         {"Улица №", "Вид", "Име", "Kод на землище", "Населено място", "Код по ГРАО"},
         {"   17", "ул.", "Липа", "12345", "с. Бяла", ""}},
        {10, {"ЕГН", "Име", "Адрес", "VIDSname"}, {"", "Нов", "", "Държавна"}},
    };
    for (const auto &c : cases) {
        auto p = picker(c.mode);
        // A wrong count has to stop the test here: horizontalHeaderItem() returns null past the
        // last column, and the loop below dereferences it.
        ASSERT_EQ(p->InfoGrid->columnCount(), c.titles.size()) << c.mode;
        for (int i = 0; i < int(c.titles.size()); ++i) {
            EXPECT_EQ(p->InfoGrid->horizontalHeaderItem(i)->text(), c.titles[i]) << c.mode;
            EXPECT_EQ(grid(*p, 0, i), c.firstrow[i]) << c.mode << " " << i;
        }
        // The count in the status bar is checked against the rows really in the grid, so the test
        // does not fix the size of the data.
        EXPECT_EQ(p->StatusBar1->text(),
                  QStringLiteral("Брой записи : ") + QString::number(p->InfoGrid->rowCount()));
    }
}

// A mode that shows a district table whole (the related subjects) titles its
// columns with the table's own labels and leaves out what the table hides.
TEST_F(PickerTest, AWholeTableShowsItsColumnsUnderTheTablesLabels)
{
    auto p = picker(13);
    QStringList shown;
    for (int i = 0; i < p->InfoGrid->columnCount(); ++i)
        shown << p->InfoGrid->horizontalHeaderItem(i)->text();
    for (const char *title : {"ЕГН/Б|ЛСТАТ", "Име", "Вид на субекта", "страна", "Дата чл.11"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(title))) << title;
    // contains() on a string list compares whole titles. The check therefore fails only if a
    // column is headed by exactly the bare field name, not if a label merely has it inside.
    for (const char *field : {"RAJON", "EGN", "IME"})
        EXPECT_FALSE(shown.contains(QString::fromLatin1(field))) << field;
}

TEST_F(PickerTest, CancelAndEscapeChooseNothingAndPutTheTableBack)
{
    db::Table *t = _dmNom()->table("tNntp");
    ASSERT_NE(t, nullptr);
    // The table is placed on 3000, which is neither the first row nor the one the searches below
    // find. A picker that merely went back to the top, or stayed on its find, would fail the recno
    // comparison.
    ASSERT_TRUE(t->findkey({"3000"}));
    const uint32_t recno = t->recno();
    const std::string index = t->indexname();
    // One pass leaves by Button7 and the other by the Escape key pressed in the grid; both must
    // end in the same state.
    for (const bool escape : {false, true}) {
        auto p = picker(25);
        // A search by name changes the order and the row.
        p->Edit1->setText(QStringLiteral("ни"));
        // Both checks after the search prove that the shared table really moved: it is now in NAME
        // order and on Нива. Without them the later comparison could pass because nothing had
        // happened.
        p->bSearchClick();
        EXPECT_EQ(t->indexname(), "NAME");
        EXPECT_EQ(t->asstring("NAME"), std::string("Нива"_w));
        if (escape)
            QTest::keyClick(p->InfoGrid, Qt::Key_Escape);
        else
            p->Button7->click();
        EXPECT_EQ(p->result(), QDialog::Rejected);
        EXPECT_TRUE(p->chosencode.empty());
        EXPECT_EQ(t->indexname(), index);
        EXPECT_EQ(t->recno(), recno);
    }
    // OK puts it back too; the code is read before.
    auto p = picker(25);
    p->Edit2->setText(QStringLiteral("2"));
    p->bSearchClick();
    p->Button6Click();
    // Finding 2000 for a typed 2 shows that the choice came from the search, since the table stood
    // on 3000 before and stands there again afterwards.
    EXPECT_EQ(p->chosencode, "2000");
    EXPECT_EQ(t->indexname(), index);
    EXPECT_EQ(t->recno(), recno);
}

TEST_F(PickerTest, TheScanFindsByCodeAndNameIgnoringCase)
{
    // When both fields are filled, one row has to satisfy both. "2" with "нИ" gives 2000, which is
    // Нива, but "3" with "нива" finds nothing, because 3000 is Гора. The street case shows that
    // "18" matches a stored code with blanks in front.
    const struct {
        int mode;
        const char *code, *name;
        QString found; // code of the current row; empty: not found
    } cases[] = {
        {25, "1", "", QStringLiteral("1200")},    {25, "3", "", QStringLiteral("3000")},
        {25, "", "гора", QStringLiteral("3000")}, {25, "", "ЛОЗ", QStringLiteral("1200")},
        {25, "2", "нИ", QStringLiteral("2000")},  {25, "3", "нива", QString()},
        {6, "18", "", QStringLiteral("   18")},   {6, "", "ли", QStringLiteral("   17")},
        {7, "", "дъб", QStringLiteral("6")},
    };
    for (const auto &c : cases) {
        // Messages pile up in asker across the cases. Clearing it lets each case expect exactly
        // one message or none.
        asker.clear();
        auto p = picker(c.mode);
        p->Edit2->setText(QString::fromUtf8(c.code));
        p->Edit1->setText(QString::fromUtf8(c.name));
        p->bSearchClick();
        if (c.found.isEmpty()) {
            // This is an assertion because the next line reads element 0 of the list.
            ASSERT_EQ(asker.asked().size(), 1u) << c.code << c.name;
            EXPECT_EQ(asker.asked()[0].text, "Не е намерен такъв запис"_w);
            continue;
        }
        EXPECT_TRUE(asker.asked().empty()) << c.code << c.name;
        p->Button6Click();
        EXPECT_EQ(fromwin(p->chosencode), c.found) << c.code << c.name;
    }
}

TEST_F(PickerTest, SubjectsAreFoundByEgnAlsoWithBlanksInFront)
{
    // "123" has to find the number stored with seven blanks in front, and "800" finds 8001011234
    // by its beginning. "3" with "иван" matches no single subject. A lone percent sign is expected
    // to find nothing, so it must not act as a wildcard that matches every row.
    const struct {
        const char *egn, *name;
        std::string found; // empty: none
    } cases[] = {
        {"123", "", "       123"},
        {"800", "", "8001011234"},
        {"", "мар", "3333333333"},
        {"3", "мария", "3333333333"},
        {"3", "иван", ""},
        {"999", "", ""},
        {"%", "", ""},
    };
    for (const auto &c : cases) {
        asker.clear();
        auto p = picker(10);
        p->Edit2->setText(QString::fromUtf8(c.egn));
        p->Edit1->setText(QString::fromUtf8(c.name));
        p->bSearchClick();
        if (c.found.empty()) {
            ASSERT_EQ(asker.asked().size(), 1u) << c.egn << c.name;
            // The subject search reports a miss in other words than the scan of the other modes
            // does.
            EXPECT_EQ(asker.asked()[0].text, "Няма намерени записи"_w);
            continue;
        }
        EXPECT_TRUE(asker.asked().empty()) << c.egn << c.name;
        p->Button6Click();
        EXPECT_EQ(p->chosencode, c.found) << c.egn << c.name;
    }
}

TEST_F(PickerTest, EmptySearchChangesNothingAndTheHistoriesKeepFifteen)
{
    auto p = picker(25);
    // Row 2 is chosen so that a search falling back to the first row would be noticed.
    p->InfoGrid->setCurrentCell(2, 0);
    p->bSearchClick();
    EXPECT_EQ(p->InfoGrid->currentRow(), 2);
    EXPECT_TRUE(TfSearchCad::codehistory().empty());
    EXPECT_TRUE(TfSearchCad::namehistory().empty());
    EXPECT_TRUE(asker.asked().empty());

    // addelement() puts a new text in front and keeps at most fifteen. After 1 to 16 are added, 16
    // is first, 1 has dropped out and 2 is last.
    std::vector<std::string> h;
    for (int i = 1; i <= 16; ++i)
        addelement(h, std::to_string(i));
    ASSERT_EQ(h.size(), 15u);
    EXPECT_EQ(h.front(), "16");
    EXPECT_EQ(h.back(), "2");
    // A text already held only costs the oldest.
    addelement(h, "10");
    // Adding 10 again drops 2 from the end and does not bring 10 to the front, which leaves
    // fourteen entries. The next new text, 17, goes to the front as usual.
    EXPECT_EQ(h.size(), 14u);
    EXPECT_EQ(h.front(), "16");
    EXPECT_EQ(h.back(), "3");
    addelement(h, "17");
    EXPECT_EQ(h.front(), "17");

    // The histories are shared by the next picker.
    p->Edit2->setText(QStringLiteral(" 3 "));
    // The code is typed with blanks around it and expected in the history as a bare "3", so it is
    // trimmed before it is stored.
    p->bSearchClick();
    p->reject();
    // A picker of a different mode is used on purpose: the histories are common to the modes.
    auto q = picker(2);
    ASSERT_EQ(q->ListBox1->count(), 1);
    EXPECT_EQ(q->ListBox1->item(0)->text(), QStringLiteral("3"));
    q->SpeedButton8->click();
    EXPECT_TRUE(q->ListBox1->isVisible());
    // The signal is emitted by hand in place of a mouse click. Choosing an entry must both close
    // the list and copy its text to Edit2.
    q->ListBox1->itemClicked(q->ListBox1->item(0));
    EXPECT_FALSE(q->ListBox1->isVisible());
    EXPECT_EQ(q->Edit2->text(), QStringLiteral("3"));
    // An empty history does not drop.
    q->SpeedButton1->click();
    EXPECT_FALSE(q->ListBox2->isVisible());
}

TEST_F(PickerTest, TypingInTheGridFindsTheNextRowAndEnterGoesToOk)
{
    auto p = picker(25); // rows in NTP order: 1200, 2000, 3000
    p->InfoGrid->setFocus();
    // The digit is matched against the codes: 3 goes to 3000 in row 2.
    QTest::keyClicks(p->InfoGrid, QStringLiteral("3"));
    EXPECT_EQ(p->InfoGrid->currentRow(), 2);
    // From the row after the current one, without wrapping.
    QTest::keyClicks(p->InfoGrid, QStringLiteral("1"));
    // Row 0 holds 1200, but the search starts below row 2 and does not return to the top, so the
    // message is expected.
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, "Не е намерен такъв запис"_w);
    p->InfoGrid->setCurrentCell(0, 0);
    // A Cyrillic letter, which the test keyboard does not type.
    QKeyEvent letter(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("н"));
    // The event carries the letter only as text, with key code 0, so the grid has to go by the
    // text. The small "н" reaches Нива in row 1, which shows that letters search the names and
    // ignore case.
    QApplication::sendEvent(p->InfoGrid, &letter);
    EXPECT_EQ(p->InfoGrid->currentRow(), 1);
    QTest::keyClick(p->InfoGrid, Qt::Key_Return);
    // A result of 0 is also what a rejected dialog has, so visibility is checked too: Enter in the
    // grid must not close the picker.
    EXPECT_EQ(p->result(), 0);
    EXPECT_TRUE(p->isVisible());

    // The query-backed modes do not search by typing.
    auto q = picker(1);
    q->InfoGrid->setFocus();
    q->InfoGrid->setCurrentCell(0, 0);
    // Row 2 of this mode holds 3000, so a working search by typing would have moved there.
    QTest::keyClicks(q->InfoGrid, QStringLiteral("3"));
    EXPECT_EQ(q->InfoGrid->currentRow(), 0);
}

TEST_F(PickerTest, TitleClicksSortTablesByTheirTagsAndQueriesByTheirColumn)
{
    auto p = picker(25);
    // The argument is the column number. By name the order is Гора, Лозе, Нива, so Гора comes
    // first.
    p->InfoGridTitleClick(1); // NAME
    EXPECT_EQ(grid(*p, 0, 1), QStringLiteral("Гора"));
    p->InfoGridTitleClick(2); // NTPNEW: the one with a new code last
    EXPECT_EQ(grid(*p, 2, 1), QStringLiteral("Нива"));
    p->reject();
    auto q = picker(1);
    const int name = 1;
    // The query's columns are headed by field names. This guard makes sure that column 1 is still
    // NAME before the sort on it is judged.
    ASSERT_EQ(q->InfoGrid->horizontalHeaderItem(name)->text(), QStringLiteral("NAME"));
    q->InfoGridTitleClick(name);
    EXPECT_EQ(grid(*q, 0, name), QStringLiteral("Гора"));
    EXPECT_EQ(grid(*q, 2, name), QStringLiteral("Нива"));
}

TEST_F(PickerTest, WithoutADistrictTheCaptionSaysSo)
{
    // The third argument is the district file; null is accepted here, and the caption gets a fixed
    // text in place of the district's title.
    TfSearchCad p(nullptr, 7, nullptr, std::string(), *data);
    EXPECT_EQ(p.windowTitle(), QStringLiteral("Номенклатура местности за - Няма землище"));
}

TEST_F(PickerTest, Screenshot)
{
    const char *shot = std::getenv("KV_PICKER_SCREENSHOT");
    // An unset variable and an empty one both skip the test, so an ordinary run writes no picture.
    if (!shot || !*shot)
        GTEST_SKIP() << "KV_PICKER_SCREENSHOT names no file";
    auto p = picker(6);
    p->resize(700, 300);
    p->Edit2->setText(QStringLiteral("18"));
    p->bSearchClick();
    // Pending layout and paint events are handled first, so that the picture shows the new size
    // and the row found.
    QApplication::processEvents();
    p->grab().save(QString::fromLocal8Bit(shot), "PNG");
}

} // namespace
