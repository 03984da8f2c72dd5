/*
 * Types into real fields and checks which characters the key filters let through, what they say
 * about a refused one and where Enter moves the focus. The fixture shows a form with two fields
 * and catches the notices with a scripted asker, so no dialog stops the typing. Some checks call
 * the filter functions directly, and the last test covers the class that turns wheel notches into
 * row moves in a grid.
 */
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/numtext.h"
#include "foundation/ui/keyfilters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace
{

// A form with two edit fields, the first filtered, shown and active.
class KeyFilters : public testing::Test
{
  protected:
    QWidget form;
    // Both fields are children of the form, which deletes them.
    QLineEdit *first = new QLineEdit(&form);
    QLineEdit *second = new QLineEdit(&form);
    tscriptedasker script;
    // Declared after the script, so it is destroyed first and the asker is never in place without
    // its object.
    taskerscope scope{&script};

    void SetUp() override
    {
        auto *layout = new QVBoxLayout(&form);
        layout->addWidget(first);
        layout->addWidget(second);
        form.show();
        // The focus checks need an active window. The events are processed here so that the focus
        // has settled before a test starts typing.
        QApplication::setActiveWindow(&form);
        first->setFocus();
        QApplication::processEvents();
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> m;
        for (const tmsgrequest &r : script.asked())
            m.push_back(cp1251::toutf8(r.text));
        return m;
    }
};

} // namespace

TEST_F(KeyFilters, DigitsOnlySaysWhyAndKeepsTheFocus)
{
    addkeyfilter(first, kfDigit);
    QTest::keyClicks(first, "12a3");
    // The refused "a" raises one notice and is dropped, and typing goes on with the 3.
    EXPECT_EQ(first->text(), QStringLiteral("123"));
    ASSERT_EQ(script.asked().size(), 1u);
    EXPECT_EQ(messages()[0], "Това поле може да съдържа само цифри!");
    EXPECT_EQ(script.asked()[0].kind, tmsgrequest::notice);
    EXPECT_TRUE(first->hasFocus());

    // Shortcuts pass: Ctrl+A selects all, Backspace clears.
    QTest::keyClick(first, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(first, Qt::Key_Backspace);
    EXPECT_EQ(first->text(), QString());
    // Still the one notice from before: neither shortcut counted as a refused character.
    EXPECT_EQ(script.asked().size(), 1u);
}

TEST_F(KeyFilters, EachFilterAcceptsItsOwnCharacters)
{
    // The decimal filter takes its separator from this global setting, so it is fixed before any
    // typing.
    formatsettings.decimalseparator = ',';
    struct tcase {
        tkeyfilterkind kind;
        const char *typed;
        const char *kept;
        const char *message; // of the first refusal, UTF-8
    } cases[] = {
        {kfDigitStar, "1 2*x", "1 2*", "Това поле може да съдържа само цифри, интервал и * !"},
        {kfDate, "01.02-2024", "01.022024", "Това поле може да съдържа само цифри (0 - 9) и символа \" . \""},
        {kfDecimal, "1.5,2,5", "15,25", "Това поле може да съдържа само цифри (0 - 9) и символа \",\""},
        {kfDot, "1,5.2", "15.2", "Това поле може да съдържа само цифри (0 - 9) и символа \".\""},
        {kfEnter, "a b,*", "a b,*", nullptr},
    };
    for (const tcase &c : cases) {
        // A new field for each case, so that no earlier filter acts on it. It leaves the form when
        // the turn ends.
        QLineEdit edit(&form);
        edit.show();
        edit.setFocus();
        // The check below looks at the first notice, so those of the previous case must go.
        script.clear();
        addkeyfilter(&edit, c.kind);
        QTest::keyClicks(&edit, c.typed);
        // In the decimal case "1.5,2,5" the dot is refused with a notice, the first comma stays
        // and the second is dropped, which leaves "15,25". In the dot case the roles of the two
        // signs are reversed.
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.kept)) << c.typed;
        if (c.message) {
            ASSERT_FALSE(script.asked().empty()) << c.typed;
            EXPECT_EQ(cp1251::toutf8(script.asked()[0].text), c.message);
        } else {
            EXPECT_TRUE(script.asked().empty());
        }
    }
}

TEST_F(KeyFilters, SecondDecimalSeparatorIsDroppedSilently)
{
    formatsettings.decimalseparator = ',';
    addkeyfilter(first, kfDecimal);
    QTest::keyClicks(first, "1,5,");
    EXPECT_EQ(first->text(), QStringLiteral("1,5"));
    // A second separator is an allowed character in the wrong place, so it disappears without a
    // notice.
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(KeyFilters, EnterMovesToTheNextField)
{
    int returns = 0;
    QObject::connect(first, &QLineEdit::returnPressed, [&] { ++returns; });
    auto *filter = addkeyfilter(first, kfDot);
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(returns, 0); // cleared: the field never sees it

    // A digit filter moves on too, but the Enter still reaches the field.
    delete filter;
    addkeyfilter(first, kfDigit);
    // The first Enter moved the focus to the second field, so it is brought back.
    first->setFocus();
    QTest::keyClick(first, Qt::Key_Return);
    EXPECT_TRUE(second->hasFocus());
    EXPECT_EQ(returns, 1);
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(KeyFilters, CyrillicCapitalIBecomesLatin)
{
    addkeyfilter(first, kfEnter);
    QKeyEvent i(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(QChar(u'\u0406')));
    QApplication::sendEvent(first, &i);
    EXPECT_EQ(first->text(), QStringLiteral("I")); // the Latin letter
}

TEST_F(KeyFilters, RejectedKeyGoesThroughTheHookFirst)
{
    // The function form, as a form's own key handler calls it.
    QChar key(u'x');
    // The key is passed by reference, and a refusal sets it to null.
    digitkeypress(&form, first, key);
    EXPECT_TRUE(key.isNull());
    QChar esc(QChar(27));
    digitkeypress(&form, first, esc);
    EXPECT_EQ(esc, QChar(27));
    QChar escdate(QChar(27));
    datekeypress(&form, first, escdate); // dates take no Esc
    EXPECT_TRUE(escdate.isNull());
    // One notice for "x" and one for Esc in the date handler. The Esc that the digit handler
    // accepted raised none.
    EXPECT_EQ(script.asked().size(), 2u);
}

TEST(WheelToArrows, OneNotchTowardTheUserMovesOneRowDown)
{
    QWidget form;
    auto *layout = new QVBoxLayout(&form);
    QTableView grid;
    layout->addWidget(&grid);
    QStandardItemModel model(10, 2);
    grid.setModel(&model);
    form.show();
    QApplication::setActiveWindow(&form);
    grid.setFocus();
    grid.setCurrentIndex(model.index(3, 0));
    // The form is its parent and deletes it, so the pointer is not kept.
    new twheeltoarrows(&form);

    auto wheel = [&](int delta) {
        QPoint at = grid.viewport()->rect().center();
        // The event carries just an angle, where 120 units are one notch and a negative value
        // means toward the user.
        QWheelEvent e(at, grid.viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(grid.viewport(), &e);
    };
    // From row 3 one notch down gives 4, and the two notches up that follow give 2.
    wheel(-120);
    EXPECT_EQ(grid.currentIndex().row(), 4);
    wheel(120);
    wheel(120);
    EXPECT_EQ(grid.currentIndex().row(), 2);
}
