// The ownership-right card over a generated district: what it shows, that
// opening and leaving it without "Запис" leave every table file as it was,
// what "Запис" writes, and the rules of its boxes.
#include "cadastre/register/ui/cardlinks.h"
#include "cadastre/register/ui/fperson.h"
#include "cadastre/register/ui/fsearchcad.h"
#include "foundation/strutil.h"
#include "foundation/ui/codepageqt.h"
#include "tests/cadastre/register_ui/cadfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>

namespace
{

using cadtest::District;
using cadtest::property1;

// Each test opens the card on a right of property1 in the fixture's district, drives it through
// its public methods and boxes, and then reads either the card or the table files. Questions the
// card puts to the user go to the fixture's asker, where a test queues the answer beforehand and
// checks the wording afterwards.
class RightCardTest : public District
{
  protected:
    void TearDown() override
    {
        // Both values are static in TfPerson and outlive any one card. A document left in the
        // history by one test would break the next one that counts the entries, as the save test
        // does when it expects exactly one.
        TfPerson::documenthistory().clear();
        TfPerson::lastrightkind() = 0;
        District::TearDown();
    }
    // The register is moved to the right of this EGN first, and the card is then built for
    // property1 with the same EGN. The caller owns the card. An empty EGN stands for a right
    // without a subject, which the save test sees as a new right.
    std::unique_ptr<TfPerson> card(const std::string &egn, int kind = 1)
    {
        onright(egn);
        auto c = std::make_unique<TfPerson>(nullptr, std::to_string(property1), egn, file.get(), kind, "", -1,
                                            0, *data);
        // Shown without exec, so control comes back to the test. Showing is needed because
        // isVisible of a child box stays false while its window is hidden.
        c->show();
        return c;
    }
    static QString text(const TfPerson &c, const char *field, bool subject = false)
    {
        // The card hands out its texts in the Windows code page, so they are converted before
        // being compared with QString literals. The subject flag picks the table: IME, for
        // example, is read from the subject, NOMDOK from the right.
        return fromwin(subject ? c.subjecttext(field) : c.righttext(field));
    }
    // The rights of the property as "EGN|NOMDOK|VPR|IMTYPE" texts.
    std::vector<std::string> rightrows() const
    {
        std::vector<std::string> out;
        // A table object of its own, opened read-only, shows what was stored and not what the card
        // holds in its boxes. Rows come in file order, so an appended right is expected last.
        db::Table t(dir / "12345OT.DBF", db::Table::Mode::readonly);
        for (t.first(); !t.eof(); t.next())
            out.push_back(t.asstring("EGN") + "|" + t.asstring("NOMDOK") + "|" +
                          trimspaces(t.asstring("VPR")) + "|" + trimspaces(t.asstring("IMTYPE")));
        return out;
    }
};

TEST_F(RightCardTest, ShowsTheRightItsSubjectAndDocument)
{
    auto c = card("8001011234");
    EXPECT_EQ(c->windowTitle(), QStringLiteral("Собственост/Права за - ") + fromwin(title()));
    EXPECT_EQ(text(*c, "EGN"), QStringLiteral("8001011234"));
    EXPECT_EQ(text(*c, "NOMDOK"), QStringLiteral("Д-15"));
    EXPECT_EQ(text(*c, "DATDOK"), QStringLiteral("01.02.2003"));
    // For a list the caption is compared, which also proves that the stored code was found in its
    // nomenclature; righttext would give the code itself.
    EXPECT_EQ(c->list("VIDDOK", false)->currentText(), QStringLiteral("Нотариален акт"));
    EXPECT_EQ(c->list("IZ", false)->currentText(), QStringLiteral("Районен съд"));
    EXPECT_EQ(c->list("VPR", false)->currentText(), QStringLiteral("Собственост"));
    EXPECT_EQ(text(*c, "PTYPE"), QString());
    EXPECT_EQ(text(*c, "IME", true), QStringLiteral("Иван Петров"));
    EXPECT_EQ(c->list("VID", true)->currentText(), QStringLiteral("Физическо лице"));
    EXPECT_EQ(c->list("KODSTR", true)->currentText(), QStringLiteral("България"));
    EXPECT_EQ(c->list("EKNM", true)->currentText(), QStringLiteral("Бяла"));
    // A fraction: both boxes.
    EXPECT_EQ(c->idpkind->currentText(), QStringLiteral("Дроб"));
    EXPECT_TRUE(c->edit("IDP1", false)->isVisible());
    EXPECT_EQ(text(*c, "IDP1"), QStringLiteral("3"));
    EXPECT_TRUE(c->writable());
    EXPECT_FALSE(c->newright());
    EXPECT_TRUE(c->nasle->isEnabled());
    EXPECT_TRUE(c->parcellabel->isVisible());
    // Controls with nothing to do are disabled.
    EXPECT_FALSE(c->otherdata->isEnabled());
    EXPECT_FALSE(c->scanned->isEnabled());
    EXPECT_FALSE(c->grao->isEnabled());
    EXPECT_TRUE(asker.asked().empty());

    // An optional picture of the card for a person to look at, taken only when the variable is set
    // and not empty. Pending events are processed first so that layout and painting are done
    // before the grab.
    if (const char *shot = std::getenv("KV_RIGHTCARD_SCREENSHOT"); shot && *shot) {
        QApplication::processEvents();
        c->grab().save(QString::fromLocal8Bit(shot), "PNG");
    }
}

TEST_F(RightCardTest, OpeningAndLeavingWithoutSaveWriteNothing)
{
    // Each case is a right on which merely opening the card, or editing and then cancelling, could
    // leave a trace in the tables. The step runs on the open card before it is left.
    const struct {
        const char *what;
        std::string egn;
        bool readonly;
        std::function<void(TfPerson &)> step;
    } cases[] = {
        // The register would add a right for it.
        {"right without subject", "", false, [](TfPerson &) {}},
        // The subject's country would be completed.
        {"subject without country", "       123", false, [](TfPerson &) {}},
        // The deceased mark would be cleared.
        {"deceased of kind 3", "3333333333", false, [](TfPerson &) {}},
        {"write-protected file", "", true, [](TfPerson &) {}},
        {"edited and cancelled", "8001011234", false,
         [](TfPerson &c) {
             c.setrighttext("NOMDOK", "X-1");
             c.setsubjecttext("IME", std::string("Друг"_w));
             // setCurrentIndex does not emit the activated signal, which Qt keeps for choices made
             // by the user, so the step calls choosesubjectkind itself.
             c.list("VID", true)->setCurrentIndex(2);
             c.choosesubjectkind();
         }},
    };
    for (const auto &c : cases) {
        const auto before = files();
        // Set before the card is built, since the card is given this file object. It is put back
        // after both rounds so that the next case starts writable.
        file->readonly = c.readonly;
        // Both ways out are tried, Escape and Button2. The files are compared after the two
        // rounds, so a write by either one fails the case.
        for (const bool escape : {false, true}) {
            auto form = card(c.egn);
            EXPECT_EQ(form->writable(), !c.readonly) << c.what;
            c.step(*form);
            if (escape)
                QTest::keyClick(form.get(), Qt::Key_Escape);
            else
                form->Button2->click();
            EXPECT_EQ(form->result(), QDialog::Rejected) << c.what;
        }
        file->readonly = false;
        // The module's tables are closed before the comparison, so a write made while closing
        // would be noticed too. SetDirEknm then opens the same district again for the next case.
        data->CloseTables();
        EXPECT_TRUE(files() == before) << c.what;
        data->SetDirEknm(dir.string(), "12345");
    }
}

// The new name is typed while the card still shows the subject 8001011234, and the EGN is changed
// afterwards. Whichever answer is given, that name must not end up in the row of 8001011234 once
// the card is rejected.
TEST_F(RightCardTest, ANewSubjectDeclinedOrCancelledLeavesOtherRowsOfItsName)
{
    const std::vector<std::string> subjects = subjectrows();
    for (const int answer : {mrYes, mrNo}) {
        auto c = card("8001011234");
        c->setsubjecttext("IME", std::string("Нов"_w));
        c->leavename();
        c->setrighttext("EGN", "5555");
        // Queued before leaveegn, because the question is asked and answered inside that call.
        asker.answer(answer);
        c->leaveegn();
        ASSERT_EQ(asker.asked().size(), 1u);
        EXPECT_EQ(asker.asked()[0].text,
                  std::string("Желаете ли да добавите ново физ./ юрид. лице с ЕГН/Булстат  5555?"_w));
        if (answer == mrYes) {
            // With yes, the typed name moves on to the new subject, and the country and kind are
            // filled with BG and 1.
            EXPECT_TRUE(c->newsubject());
            EXPECT_EQ(text(*c, "IME", true), QStringLiteral("Нов"));
            EXPECT_EQ(text(*c, "KODSTR", true), QStringLiteral("BG"));
            EXPECT_EQ(text(*c, "VID", true), QStringLiteral("1"));
        } else {
            // Back to the EGN the box had when it was entered.
            EXPECT_EQ(text(*c, "EGN"), QStringLiteral("8001011234"));
        }
        c->reject();
        // Clears the recorded questions, so the next round again expects exactly one.
        asker.clear();
        EXPECT_EQ(subjectrows(), subjects);
    }
}

TEST_F(RightCardTest, SaveWritesANewRightAndSubjectByTheirKeysOnly)
{
    const std::vector<std::string> rightsbefore = rightrows();
    auto c = card("");
    EXPECT_TRUE(c->newright());
    // A new right starts with VPR 1 and today's date before anything is typed.
    EXPECT_EQ(text(*c, "VPR"), QStringLiteral("1"));
    EXPECT_EQ(text(*c, "REGDATE"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    // Without a name the card stays.
    c->setrighttext("EGN", "6006");
    c->Button1Click();
    ASSERT_EQ(asker.asked().size(), 1u);
    EXPECT_EQ(asker.asked()[0].text, std::string("Моля въведете информация в полетата ИМЕ и ЕГН/ЕИК... "_w));
    // QDialog's result is 0 until the dialog is finished, and Accepted is 1, so the refused save
    // did not accept the card.
    EXPECT_EQ(c->result(), 0);
    // focusWidget gives the child that would have the focus if the window were active, so the
    // check does not depend on the test window being the active one.
    EXPECT_EQ(c->focusWidget(), c->edit("EGN", false));
    asker.clear();

    // This answers the question whether to add 6006 as a new subject, which leaveegn asks further
    // down.
    asker.answer(mrYes);
    c->setsubjecttext("IME", std::string("Петър"_w));
    c->leavename();
    c->leaveegn();
    c->setrighttext("NOMDOK", "N-7");
    c->setrighttext("VPR", "2");
    c->Button1Click();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    std::vector<std::string> rights = rightsbefore;
    // EGN, NOMDOK and VPR are as typed above. The last 2 is IMTYPE, which the test never sets, so
    // the card supplies it. The old rights must stand before this row unchanged.
    rights.push_back("6006|N-7|2|2");
    EXPECT_EQ(rightrows(), rights);
    const std::vector<std::string> subjects = subjectrows();
    EXPECT_EQ(subjects.back(), "6006|" + std::string("Петър"_w));
    // The local list hides the fixture's member of the same name, hence this->. One more row than
    // the member holds means that the subject was added once.
    EXPECT_EQ(subjects.size(), this->subjects.size() + 1);
    // The document went into the history.
    ASSERT_EQ(TfPerson::documenthistory().size(), 1u);
    // A history line holds the document's fields separated by semicolons, with the number first.
    // Fields left empty keep their separators, so the positions stay fixed for reading the line
    // back.
    EXPECT_EQ(TfPerson::documenthistory()[0], "N-7;;;;;;;;;;;");
}

TEST_F(RightCardTest, SaveWritesOnlyTheChangedFieldsOfTheShownRight)
{
    auto c = card("3333333333");
    c->setrighttext("NOMDOK", "Z-9");
    c->Button1Click();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    db::Table t(dir / "12345OT.DBF", db::Table::Mode::readonly);
    int changed = 0;
    for (t.first(); !t.eof(); t.next()) {
        // The loop checks both sides: the shown right has the new number and the others still have
        // the old one. The count makes sure that exactly one row belongs to this EGN.
        const bool mine = t.asstring("EGN") == "3333333333";
        EXPECT_EQ(t.asstring("NOMDOK"), mine ? "Z-9" : std::string("Д-15"_w));
        changed += mine;
    }
    EXPECT_EQ(changed, 1);
    // The deceased mark of a subject of kind 3 is no change of the user's.
    db::Table so(dir / "12345SO.DBF", db::Table::Mode::readonly);
    // Asserted, because asboolean below reads the row that locate has found.
    ASSERT_TRUE(so.locate("EGN", {"3333333333"}));
    EXPECT_TRUE(so.asboolean("NASLE"));
}

// The cases show when an ownership kind is kept. Subject kind 2 turns 5 into 2 but leaves 12, and
// kind 4 turns 5 into 4 but leaves 99, while kind 1 replaces 21 by 1.
TEST_F(RightCardTest, OwnershipKindFollowsTheSubjectKind)
{
    const struct {
        int vid, vids, expected;
    } cases[] = {
        {2, 5, 2}, {2, 12, 12}, {4, 99, 99}, {4, 5, 4}, {7, 5, 7}, {1, 21, 1},
    };
    auto c = card("8001011234");
    for (const auto &k : cases) {
        c->setrighttext("VIDS", std::to_string(k.vids));
        c->setsubjecttext("VID", std::to_string(k.vid));
        c->choosesubjectkind();
        EXPECT_EQ(c->righttext("VIDS"), std::to_string(k.expected)) << k.vid << " " << k.vids;
    }
    // The deceased box is for kinds 1 and 5 only.
    const struct {
        const char *vid;
        bool enabled;
    } kinds[] = {{"1", true}, {"5", true}, {"2", false}, {"3", false}};
    for (const auto &k : kinds) {
        c->setsubjecttext("VID", k.vid);
        c->choosesubjectkind();
        EXPECT_EQ(c->nasle->isEnabled(), k.enabled) << k.vid;
    }
}

// IDP1 doubles as a marker: -1 makes IDP2 a percentage and -2 an area, and the IDP1 box is then
// hidden. Thus -1 with 150 is refused and with 100 accepted, and -2 with -3 is refused. With 3 in
// IDP1 it is a fraction, where even -0,5 raises no message.
TEST_F(RightCardTest, IdealPartsAreCheckedByTheirKind)
{
    const struct {
        const char *idp1, *idp2;
        QString kind;
        bool idp1shown;
        std::string message; // empty: none
    } cases[] = {
        {"-1", "150", QStringLiteral("%"), false,
         std::string("Моля въведете стойност в интервала (0-100)"_w)},
        {"-1", "100", QStringLiteral("%"), false, ""},
        {"-2", "-3", QStringLiteral("Площ"), false, std::string("Моля въведете стойност >=0"_w)},
        {"3", "4", QStringLiteral("Дроб"), true, ""},
        {"3", "-0,5", QStringLiteral("Дроб"), true, ""},
    };
    auto c = card("8001011234");
    for (const auto &k : cases) {
        asker.clear();
        c->setrighttext("IDP1", k.idp1);
        c->setrighttext("IDP2", k.idp2);
        // The kind and the box's visibility are expected as soon as the texts are set, before
        // leaveidp2 checks the value.
        EXPECT_EQ(c->idpkind->currentText(), k.kind) << k.idp1;
        EXPECT_EQ(c->edit("IDP1", false)->isVisible(), k.idp1shown) << k.idp1;
        c->leaveidp2();
        if (k.message.empty()) {
            EXPECT_TRUE(asker.asked().empty()) << k.idp1 << " " << k.idp2;
        } else {
            ASSERT_EQ(asker.asked().size(), 1u) << k.idp1 << " " << k.idp2;
            EXPECT_EQ(asker.asked()[0].text, k.message);
        }
    }
}

TEST_F(RightCardTest, AWriteProtectedFileMakesEveryBoxReadOnly)
{
    file->readonly = true;
    auto c = card("8001011234");
    EXPECT_FALSE(c->writable());
    for (QLineEdit *e : c->findChildren<QLineEdit *>())
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
    for (QComboBox *l : c->findChildren<QComboBox *>())
        EXPECT_FALSE(l->isEnabled()) << l->objectName().toStdString();
    // Button1 alone stays enabled. On a write-protected file it closes the card as accepted and
    // must write nothing, which the comparison of the files below confirms.
    for (QPushButton *b : c->findChildren<QPushButton *>())
        EXPECT_EQ(b->isEnabled(), b == c->Button1) << b->text().toStdString();
    EXPECT_FALSE(c->dopdoc->isEnabled());
    EXPECT_FALSE(c->nasle->isEnabled());
    const auto before = files();
    c->Button1Click();
    EXPECT_EQ(c->result(), QDialog::Accepted);
    data->CloseTables();
    EXPECT_TRUE(files() == before);
}

// Types 1 and 5 have a caption and a colour of their own. An empty type gives an empty black line,
// and the unlisted type 7 is shown as its bare code in black.
TEST_F(RightCardTest, TheStatusLineNamesTheDataType)
{
    const struct {
        const char *datatype;
        QString text, colour;
    } cases[] = {
        {"1", QStringLiteral("Проектен собственик"), QStringLiteral("green")},
        {"5", QStringLiteral("Исторически собственик"), QStringLiteral("red")},
        {"", QString(), QStringLiteral("black")},
        {"7", QStringLiteral("7"), QStringLiteral("black")},
    };
    for (const auto &k : cases) {
        // Every right of the property takes the type, and so does the property.
        for (const char *name : {"12345OT.DBF", "12345KE.DBF"}) {
            db::Table t(dir / name);
            for (t.first(); !t.eof(); t.next()) {
                t.edit();
                t.setstring("DATATYPE", k.datatype);
                t.post();
            }
        }
        // The rows were changed through separate table objects, closed by now, so the module is
        // made to take up the new contents before the card is opened.
        data->Refreshtables();
        auto c = card("8001011234");
        EXPECT_EQ(c->statusline->text(), k.text) << k.datatype;
        EXPECT_TRUE(c->statusline->styleSheet().contains(k.colour)) << k.datatype;
    }
}

TEST_F(RightCardTest, AHistoryLineFillsTheDocumentBoxes)
{
    // Set before the card is built, since the list is expected to hold the line as soon as the
    // card is up. The fields are in the order of the cases below; 0042 appears in NOMZAV as 42,
    // without its leading zeros.
    TfPerson::documenthistory() = {"A-1;05.06.2007;2;T1;11;12;1;0042;06.06.2007;TZ;21;22"};
    auto c = card("8001011234");
    ASSERT_EQ(c->history->count(), 1);
    c->historybutton->click();
    EXPECT_TRUE(c->history->isVisible());
    // The signal is emitted directly, which stands for a click on the line without needing its
    // position on the screen.
    c->history->itemClicked(c->history->item(0));
    EXPECT_FALSE(c->history->isVisible());
    const struct {
        const char *field;
        QString value;
    } cases[] = {
        {"NOMDOK", QStringLiteral("A-1")},
        {"DATDOK", QStringLiteral("05.06.2007")},
        {"VIDDOK", QStringLiteral("2")},
        {"TOM", QStringLiteral("T1")},
        {"REG", QStringLiteral("11")},
        {"DELO", QStringLiteral("12")},
        {"IZ", QStringLiteral("1")},
        {"NOMZAV", QStringLiteral("42")},
        {"DATZAV", QStringLiteral("06.06.2007")},
        {"TOMzav", QStringLiteral("TZ")},
        {"REGzav", QStringLiteral("21")},
        {"DELOzav", QStringLiteral("22")},
    };
    for (const auto &k : cases)
        EXPECT_EQ(text(*c, k.field), k.value) << k.field;
    EXPECT_EQ(c->list("VIDDOK", false)->currentText(), QStringLiteral("Решение"));
}

TEST_F(RightCardTest, TheOpenersRunTheCardAndThePickerModally)
{
    installrightcard(*data);
    installnomenclaturepicker(*data);
    // Acts on the modal window once it is up.
    const auto onmodal = [](std::function<void(QWidget *)> step) {
        // The openers block in the modal window's own event loop, so the step has to be started
        // from there. The timer is set up before the call and looks for a modal window every 5 ms.
        // It captures the step by value because onmodal has returned by then.
        auto *watch = new QTimer;
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, [watch, step] {
            if (QWidget *w = QApplication::activeModalWidget()) {
                // Stopped before the step, so the step runs once even if it processes events
                // itself. The timer is released with deleteLater because this code runs inside its
                // own signal.
                watch->stop();
                watch->deleteLater();
                step(w);
            }
        });
        watch->start();
    };
    std::string code, name;
    onmodal([](QWidget *w) {
        auto *p = dynamic_cast<TfSearchCad *>(w);
        ASSERT_NE(p, nullptr);
        // The second row is picked, and its code 6 and name must come back through the picker's
        // output arguments.
        p->InfoGrid->setCurrentCell(1, 0);
        p->Button6Click();
    });
    EXPECT_TRUE(cadcards::nomenclaturepicker()(nullptr, 7, file.get(), "", code, name));
    EXPECT_EQ(code, "6");
    EXPECT_EQ(name, std::string("Дъбрава"_w));
    // A rejected picker must return false.
    onmodal([](QWidget *w) { static_cast<QDialog *>(w)->reject(); });
    EXPECT_FALSE(cadcards::nomenclaturepicker()(nullptr, 7, file.get(), "", code, name));

    onright("8001011234");
    // Set by the step while the card is open. It proves that the opener really showed the card,
    // and on the right it was asked for.
    bool seen = false;
    onmodal([&seen](QWidget *w) {
        auto *c = dynamic_cast<TfPerson *>(w);
        ASSERT_NE(c, nullptr);
        seen = c->righttext("EGN") == "8001011234";
        c->reject();
    });
    cadcards::rightcard()(nullptr, {std::to_string(property1), "8001011234", file.get(), 1, 0, -1, 0});
    EXPECT_TRUE(seen);
    // The openers are reachable from the whole program and were installed with this fixture's
    // data, so they are removed before that data goes away.
    cadcards::rightcard() = nullptr;
    cadcards::nomenclaturepicker() = nullptr;
}

} // namespace
