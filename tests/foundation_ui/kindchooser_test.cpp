/*
 * Checks the dialog that picks a kind code, either typed into a field or chosen from a list. The
 * fixture replaces the source of the list with fixed entries and records each request for them,
 * and a scripted asker catches the notices. Since the dialog is modal, the steps of a simulated
 * user are queued first and run once it is open. The output code changes only when the dialog is
 * confirmed with a value.
 */
#include "foundation/ask.h"
#include "foundation/cp1251.h"
#include "foundation/ui/kindchooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

namespace
{

class KindChooser : public testing::Test
{
  protected:
    tscriptedasker script;
    taskerscope scope{&script};
    std::vector<std::string> asked;

    void SetUp() override
    {
        // Ownership kinds come from tNVS, with codes 1 and 5, and any other table gives the single
        // entry 10. The request is stored as one text, such as "tNVS VS;name".
        setkindlistsource([this](std::string_view table, std::string_view key, std::string_view name) {
            asked.push_back(std::string(table) + " " + std::string(key) + ";" + std::string(name));
            if (table == "tNVS")
                return std::vector<tkindentry>{{"1", std::string("Държавна"_w)},
                                               {"5", std::string("Частна"_w)}};
            return std::vector<tkindentry>{{"10", std::string("Горска"_w)}};
        });
    }
    // The source holds a pointer to this fixture, so it must be removed before the fixture is
    // destroyed.
    void TearDown() override { setkindlistsource(nullptr); }

    // Runs the steps on the modal dialog once it is up, then calls choosekindcode.
    static bool choose(int32_t &code, bool territory, std::function<void(QDialog &)> steps)
    {
        // Queued before the dialog opens, so the steps run in its event loop. Called after
        // choosekindcode they would come too late, since that call blocks.
        QTimer::singleShot(0, [steps] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The steps may already have closed the dialog. The check that follows then leaves its
            // result alone.
            steps(*dialog);
            // A dialog the steps left open is closed, so the test never hangs.
            if (dialog->isVisible())
                dialog->reject();
        });
        return Tfselkriterii::choosekindcode(code, territory);
    }
    static QLineEdit *edit(QDialog &d) { return d.findChild<QLineEdit *>("Edit1"); }
    static QPushButton *button(QDialog &d, const char *name) { return d.findChild<QPushButton *>(name); }
};

TEST_F(KindChooser, KindsSetCaptionLabelAndList)
{
    Tfselkriterii ownership(false);
    EXPECT_EQ(ownership.windowTitle(), QString::fromUtf8("Избор на вид собственост"));
    EXPECT_EQ(ownership.findChild<QLabel *>("Label1")->text(), QString::fromUtf8("Вид собств."));
    Tfselkriterii territory(true);
    EXPECT_EQ(territory.windowTitle(), QString::fromUtf8("Избор на вид територия"));
    EXPECT_EQ(territory.findChild<QLabel *>("Label1")->text(), QString::fromUtf8("Вид терит."));
    // Each dialog asks for its list once, while it is being built, and for its own table only.
    EXPECT_EQ(asked, (std::vector<std::string>{"tNVS VS;name", "tNVT VT;name"}));
    EXPECT_EQ(button(territory, "Button1")->text(), QString::fromUtf8("ОК"));
    EXPECT_EQ(button(territory, "Button2")->text(), QString::fromUtf8("Изход"));
}

TEST_F(KindChooser, TypedCodeAndListFollowEachOther)
{
    Tfselkriterii dialog(false);
    auto *list = dialog.findChild<QComboBox *>("DBLookupComboBox2");
    QLineEdit *code = edit(dialog);
    // Nothing is selected at first, although the list has two entries.
    EXPECT_EQ(list->currentIndex(), -1);

    list->setCurrentIndex(1);
    // Setting the index from code stands for the user's choice, and the handler is called by hand
    // with the same row. Row 1 holds code 5.
    dialog.DBLookupComboBox2Click(1);
    EXPECT_EQ(code->text(), "5");

    code->setText("01");
    dialog.Edit1Exit();
    // "01" finds the entry with code "1", so a leading zero makes no difference.
    EXPECT_EQ(list->currentText(), QString::fromUtf8("Държавна"));
    code->setText("7");
    dialog.Edit1Exit();
    // An unknown code clears the selection. Otherwise the list would go on showing the name of the
    // earlier code.
    EXPECT_EQ(list->currentIndex(), -1);
    EXPECT_EQ(list->currentText(), "");
}

TEST_F(KindChooser, OkWithoutACodeSaysSoAndStaysOpen)
{
    int32_t code = 99;
    bool stayedopen = false;
    const bool chosen = choose(code, false, [&](QDialog &d) {
        QTest::mouseClick(button(d, "Button1"), Qt::LeftButton);
        edit(d)->setText("   ");
        QTest::mouseClick(button(d, "Button1"), Qt::LeftButton);
        // Read inside the steps, because choose closes a dialog that is still open right after
        // them.
        stayedopen = d.isVisible();
    });
    EXPECT_TRUE(stayedopen);
    EXPECT_FALSE(chosen);
    // A refused OK must not write to the caller's variable, which keeps its 99.
    EXPECT_EQ(code, 99);
    // One notice for the empty field and one for the blanks, which count as empty.
    ASSERT_EQ(script.asked().size(), 2u);
    EXPECT_EQ(script.asked()[0].text, "Моля въведете стойност или натиснете бутона изход"_w);
    EXPECT_EQ(script.asked()[0].kind, tmsgrequest::notice);
}

TEST_F(KindChooser, ReturnsTheCodeTypedOrPasted)
{
    const struct {
        const char *typed;
        bool paste;
        int32_t code;
    } cases[] = {
        {"5", false, 5},
        {"77", false, 77}, // not in the nomenclature: still taken
        {"  42 ", true, 42},
    };
    for (const auto &c : cases) {
        int32_t code = -1;
        const bool chosen = choose(code, true, [&](QDialog &d) {
            // Setting the text stands for pasting: it arrives at once, without key events. In that
            // case the blanks around 42 must be removed before the number is read.
            if (c.paste)
                edit(d)->setText(c.typed);
            else
                QTest::keyClicks(edit(d), c.typed);
            QTest::mouseClick(button(d, "Button1"), Qt::LeftButton);
        });
        EXPECT_TRUE(chosen) << c.typed;
        EXPECT_EQ(code, c.code) << c.typed;
    }
    // Code 77 is in no list entry, yet it is accepted without a notice.
    EXPECT_TRUE(script.asked().empty());
}

TEST_F(KindChooser, ExitAndEscReturnFalse)
{
    int32_t code = 3;
    EXPECT_FALSE(choose(code, false, [](QDialog &d) {
        QTest::keyClicks(edit(d), "12");
        QTest::mouseClick(button(d, "Button2"), Qt::LeftButton);
    }));
    EXPECT_FALSE(choose(code, false, [](QDialog &d) {
        QTest::keyClicks(edit(d), "12");
        QTest::keyClick(&d, Qt::Key_Escape);
    }));
    // Both ways out were tried after typing 12, and the 3 is still there.
    EXPECT_EQ(code, 3);
}

// Keeps a picture of the dialog for a look when KV_SHOTS names a folder.
TEST_F(KindChooser, RendersWithTheNameOfTheTypedCode)
{
    Tfselkriterii dialog(false);
    dialog.show();
    edit(dialog)->setText("5");
    // Changing the text from code does not leave the field, so the handler that looks up the name
    // is called directly.
    dialog.Edit1Exit();
    QApplication::processEvents();
    const QImage shot = dialog.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    if (const char *dir = std::getenv("KV_SHOTS"))
        shot.save(QString::fromLocal8Bit(dir) + "/kindchooser.png");
    // Code 5 belongs to the second ownership entry, whose name the list must now show.
    EXPECT_EQ(dialog.findChild<QComboBox *>("DBLookupComboBox2")->currentText(), QString::fromUtf8("Частна"));
}

} // namespace
