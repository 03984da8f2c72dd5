// The compartment and sub-compartment pickers over a small map file: lookups
// of typed numbers, the new modes, what chooses a sub-compartment, and what a
// cancelled choice leaves current. Messages are answered by a script.
#include "forest/ui/chooseotd.h"
#include "forest/ui/choosepod.h"
#include "forest/ui/pickerlists.h"
#include "foundation/ask.h"
#include "foundation/codepage.h"
#include "foundation/cp1251.h"
#include "foundation/strutil.h"
#include "foundation/ui/params.h"
#include "mapdoc/document/afile.h"
#include "mapdoc/elements/contours.h"
#include "mapdoc/elements/otdels.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

std::string w(const char *utf8)
{
    return cp1251::fromutf8(utf8);
}

// A picture of the dialog for a look, when KV_SHOTS names a folder.
void keepshot(QWidget &dialog, const char *name)
{
    if (const char *dir = std::getenv("KV_SHOTS"))
        dialog.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

class Pickers : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // Compartment 7 holds 1, 2, 3 and а; 12 holds 1; a long name holds 4.
        for (const char *name : {"1", "2", "3", "а"})
            pod(map, "7", name);
        pod(map, "12", "1");
        pod(map, "123456", "4");
    }

    // A contour of the compartment, made when missing; names as typed (UTF-8).
    static tcontour *pod(tafile &file, const char *otdel, const char *name)
    {
        const std::string otdelmik = wintomik(w(otdel));
        totdel *entry = nullptr;
        if (!file.findotdel(otdelmik, entry))
            entry = file.addotdel(otdelmik);
        for (tcontour *c = entry->contours; c; c = c->next)
            if (c->name == wintomik(w(name)))
                return c;
        tcontour *c = newpodcontour();
        c->name = wintomik(w(name));
        file.insertcontour(entry, c);
        return c;
    }
    totdel *otdel(const char *name)
    {
        totdel *entry = nullptr;
        return map.findotdeltrim(trimblanks(wintomik(w(name))), entry) ? entry : nullptr;
    }

    template <class T> static T *child(QDialog &dialog, const char *name)
    {
        T *found = dialog.findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void open(QDialog &dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        QApplication::processEvents();
    }
    static void type(QDialog &dialog, const char *field, const char *text)
    {
        auto *edit = child<QLineEdit>(dialog, field);
        edit->setFocus();
        edit->clear();
        // Key by key with its text, Cyrillic letters too.
        for (const QChar c : u(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }
    static void press(QDialog &dialog, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(dialog, button), Qt::LeftButton);
        QApplication::processEvents();
    }
    static void clickitem(QDialog &dialog, const char *list, const char *text)
    {
        auto *box = child<QListWidget>(dialog, list);
        const QList<QListWidgetItem *> items = box->findItems(u(text), Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << text;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(items.front()).center());
        QApplication::processEvents();
    }
    std::vector<std::string> messages() const
    {
        std::vector<std::string> texts;
        for (const tmsgrequest &r : answers.asked())
            texts.push_back(r.text);
        return texts;
    }

    tafile map;
    tscriptedasker answers;
    taskerscope scope{&answers};
};

struct temptycase {
    bool pod;
    const char *message;
};

TEST_F(Pickers, WithoutCompartmentsOkInTheChooseModeAsksForANumberAndStaysOpen)
{
    for (const temptycase &k : {temptycase{false, "Моля изберете номер на отдел"},
                                temptycase{true, "Моля изберете номер на подотдел"}}) {
        SCOPED_TRACE(k.message);
        tafile empty;
        answers.clear();
        std::unique_ptr<QDialog> dialog;
        if (k.pod)
            dialog = std::make_unique<Tfchoosepod>(nullptr, empty, false);
        else
            dialog = std::make_unique<Tfchooseotd>(nullptr, empty, false);
        open(*dialog);
        EXPECT_EQ(child<QListWidget>(*dialog, "ListBox1")->count(), 0);
        press(*dialog, "OKButton");
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(messages(), std::vector<std::string>{w(k.message)});
    }
}

struct tlookupcase {
    const char *otdel;
    const char *pod;     // the sub-compartment picker's field; null: the compartment picker
    const char *item;    // the compartment item found; null: none
    const char *contour; // the contour made current
    const char *message; // null: none
};

// Names are padded on the left to 5 in the list; a longer one is its own item.
TEST_F(Pickers, TypedNumbersFindTheirPaddedItemsInTheChooseMode)
{
    const std::vector<tlookupcase> cases{
        {"7", nullptr, "    7", nullptr, nullptr},
        {" 12", nullptr, "   12", nullptr, nullptr},
        {"123456", nullptr, "123456", nullptr, nullptr},
        {"99", nullptr, nullptr, nullptr, "Не е намерен такъв отдел."},
        {"7", "а", "    7", "а", nullptr},
        {"12", "1", "   12", "1", nullptr},
        {"7", "9", "    7", nullptr, "Не е намерен такъв подотдел. Моля въведете валиден номер."},
    };
    for (const tlookupcase &k : cases) {
        SCOPED_TRACE(std::string(k.otdel) + "/" + (k.pod ? k.pod : "-"));
        answers.clear();
        map.curotdel = nullptr;
        map.curcontour = nullptr;
        std::unique_ptr<QDialog> dialog;
        if (k.pod)
            dialog = std::make_unique<Tfchoosepod>(nullptr, map, false);
        else
            dialog = std::make_unique<Tfchooseotd>(nullptr, map, false);
        open(*dialog);
        type(*dialog, "Edit1", k.otdel);
        if (k.pod)
            type(*dialog, "Edit2", k.pod);
        press(*dialog, "OKButton");
        if (k.message) {
            ASSERT_FALSE(messages().empty());
            EXPECT_EQ(messages().front(), w(k.message));
            EXPECT_TRUE(dialog->isVisible());
            continue;
        }
        EXPECT_TRUE(messages().empty()) << (messages().empty() ? "" : messages().front());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        auto *list = child<QListWidget>(*dialog, "ListBox1");
        ASSERT_NE(list->currentItem(), nullptr);
        EXPECT_EQ(list->currentItem()->text(), u(k.item));
        ASSERT_NE(map.curotdel, nullptr);
        EXPECT_EQ(map.curotdel, otdel(k.otdel));
        if (k.contour) {
            ASSERT_NE(map.curcontour, nullptr);
            EXPECT_EQ(map.curcontour->name, wintomik(w(k.contour)));
            EXPECT_EQ(map.curcontour->owner, map.curotdel);
        }
    }
}

struct tleavecase {
    const char *typed;
    const char *to;      // the control the focus goes to
    const char *message; // null: no lookup
};

// Leaving the field runs its lookup, unless it is empty, unchanged or left
// for "Изход".
TEST_F(Pickers, LeavingTheCompartmentFieldLooksTheNumberUp)
{
    const std::vector<tleavecase> cases{
        {"99", "ListBox1", "Не е намерен такъв отдел."},
        {"99", "ExitButton", nullptr},
        {"  ", "ListBox1", nullptr},
        {"7", "ListBox1", nullptr},
    };
    for (const tleavecase &k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " " + k.to);
        answers.clear();
        map.curotdel = otdel("12");
        Tfchooseotd dialog(nullptr, map, false);
        open(dialog);
        type(dialog, "Edit1", k.typed);
        child<QWidget>(dialog, k.to)->setFocus();
        QApplication::processEvents();
        EXPECT_EQ(messages(),
                  k.message ? std::vector<std::string>{w(k.message)} : std::vector<std::string>{});
        EXPECT_EQ(dialog.focusWidget(), child<QWidget>(dialog, k.message ? "Edit1" : k.to));
        EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->currentItem()->text(),
                  u(std::string(k.typed) == "7" ? "    7" : "   12"));
    }
}

struct tnewotdelcase {
    const char *typed;
    int answer; // to the creation question; mrNone: none asked
    bool open;  // the picker stays open
    int result;
};

TEST_F(Pickers, TheNewCompartmentModeClosesSilentlyOnAnExistingNumberAndCreatesAFreeOneAfterAsking)
{
    const std::vector<tnewotdelcase> cases{
        {"7", mrNone, false, QDialog::Rejected},
        {"9", mrNo, true, 0},
        {"9", mrYes, false, QDialog::Accepted},
    };
    for (const tnewotdelcase &k : cases) {
        SCOPED_TRACE(std::string(k.typed) + " " + std::to_string(k.answer));
        answers.clear();
        if (k.answer != mrNone)
            answers.answer(k.answer);
        const int32_t before = map.otdelcount();
        map.saved = 1;
        map.curotdel = otdel("12");
        Tfchooseotd dialog(nullptr, map, true);
        EXPECT_EQ(dialog.windowTitle(), u("Нов отдел"));
        open(dialog);
        type(dialog, "Edit1", k.typed);
        press(dialog, "OKButton");
        EXPECT_EQ(dialog.isVisible(), k.open);
        if (k.answer == mrNone) {
            EXPECT_TRUE(messages().empty());
        } else {
            ASSERT_FALSE(messages().empty());
            EXPECT_EQ(messages().front(),
                      w("Не е намерен отдел с номер ") + k.typed + w(". Желаете ли да го създадете?"));
            EXPECT_EQ(answers.asked().front().buttons, mbYesNo);
        }
        if (k.open) {
            EXPECT_EQ(map.otdelcount(), before);
            continue;
        }
        EXPECT_EQ(dialog.result(), k.result);
        if (k.result == QDialog::Accepted) {
            EXPECT_EQ(map.otdelcount(), before + 1);
            ASSERT_NE(map.curotdel, nullptr);
            EXPECT_EQ(map.curotdel->name, k.typed);
            EXPECT_EQ(map.saved, 0);
            EXPECT_EQ(child<QListWidget>(dialog, "ListBox1")->currentItem()->text(), u("    9"));
        } else {
            EXPECT_EQ(map.otdelcount(), before);
            EXPECT_EQ(map.curotdel, otdel("12")) << "unconfirmed, the current compartment is as it was";
        }
    }
}

struct tnewpodcase {
    const char *otdel;
    const char *pod;
    const char *message; // null: none
};

TEST_F(Pickers, TheNewSubCompartmentModeTellsAnExistingNumberAndClosesWithOkEitherWay)
{
    const std::vector<tnewpodcase> cases{
        {"7", "2", "Номерът съществува"},
        {"12", "1", "Номерът съществува"},
        {"7", "5", nullptr},
        {"12", "а", nullptr},
    };
    for (const tnewpodcase &k : cases) {
        SCOPED_TRACE(std::string(k.otdel) + "/" + k.pod);
        answers.clear();
        Tfchoosepod dialog(nullptr, map, true);
        EXPECT_EQ(dialog.windowTitle(), u("Нов подотдел"));
        open(dialog);
        type(dialog, "Edit1", k.otdel);
        type(dialog, "Edit2", k.pod);
        press(dialog, "OKButton");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(messages(),
                  k.message ? std::vector<std::string>{w(k.message)} : std::vector<std::string>{});
        EXPECT_EQ(dialog.podtext(), w(k.pod));
    }
}

// Moving through the list, however fast, only shows the row; Enter or a
// double click chooses the row reached.
TEST_F(Pickers, OnlyEnterOrADoubleClickChoosesTheSubCompartment)
{
    enum class tconfirm { none, enter, doubleclick };
    for (const tconfirm confirm : {tconfirm::none, tconfirm::enter, tconfirm::doubleclick}) {
        SCOPED_TRACE(int(confirm));
        map.curotdel = otdel("7");
        map.curcontour = nullptr;
        Tfchoosepod dialog(nullptr, map, false);
        open(dialog);
        auto *list = child<QListWidget>(dialog, "ListBox2");
        ASSERT_EQ(list->currentRow(), 0);
        list->setFocus();
        // Back to back, well within any double-click time.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(list, Qt::Key_Down);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(child<QLineEdit>(dialog, "Edit2")->text(), u("а"));
        EXPECT_EQ(map.curcontour, nullptr);
        if (confirm == tconfirm::enter) {
            QTest::keyClick(list, Qt::Key_Return);
        } else if (confirm == tconfirm::doubleclick) {
            const QPoint p = list->visualItemRect(list->item(2)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, p);
        }
        QApplication::processEvents();
        if (confirm == tconfirm::none) {
            EXPECT_TRUE(dialog.isVisible());
            continue;
        }
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        ASSERT_NE(map.curcontour, nullptr);
        EXPECT_EQ(map.curcontour->name, wintomik(w(confirm == tconfirm::enter ? "а" : "3")));
    }
    EXPECT_TRUE(answers.asked().empty());
}

struct texitcase {
    bool subcompartments;
    bool newmode;
};

// The pickers change the map's current compartment as the user clicks; a
// close without OK puts it back, in the new mode too.
TEST_F(Pickers, ExitPutsBackTheCurrentCompartmentAndContour)
{
    for (const texitcase &k :
         {texitcase{false, false}, texitcase{true, false}, texitcase{false, true}, texitcase{true, true}}) {
        SCOPED_TRACE(std::to_string(k.subcompartments) + std::to_string(k.newmode));
        totdel *seven = otdel("7");
        tcontour *two = pod(map, "7", "2");
        map.curotdel = seven;
        map.curcontour = two;
        std::unique_ptr<QDialog> dialog;
        if (k.subcompartments)
            dialog = std::make_unique<Tfchoosepod>(nullptr, map, k.newmode);
        else
            dialog = std::make_unique<Tfchooseotd>(nullptr, map, k.newmode);
        open(*dialog);
        EXPECT_EQ(child<QLineEdit>(*dialog, "Edit1")->text(), u("7"));
        if (k.subcompartments) {
            EXPECT_EQ(child<QLineEdit>(*dialog, "Edit2")->text(), u("2"));
        }
        clickitem(*dialog, "ListBox1", "   12");
        EXPECT_EQ(map.curotdel, otdel("12"));
        EXPECT_EQ(child<QLineEdit>(*dialog, "Edit1")->text(), u("12"));
        if (k.subcompartments) {
            EXPECT_EQ(child<QLineEdit>(*dialog, "Edit2")->text(), u("1"));
            EXPECT_EQ(child<QListWidget>(*dialog, "ListBox2")->count(), 1);
        }
        if (!k.newmode)
            keepshot(*dialog, k.subcompartments ? "choosepod" : "chooseotd");
        dialog->resize(dialog->width() + 17, dialog->height());
        const int width = dialog->width();
        press(*dialog, "ExitButton");
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
        EXPECT_EQ(map.curotdel, seven);
        EXPECT_EQ(map.curcontour, two);
        EXPECT_EQ(pickerplacement(k.subcompartments ? "fchoosepod" : "fchooseotd").width(), width);
    }
    EXPECT_TRUE(answers.asked().empty());
}

} // namespace
